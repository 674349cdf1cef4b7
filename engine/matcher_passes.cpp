// The matcher's two voting passes: candidates and rotation votes, then the rotation check and
// the shift votes.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/fast_distance.h"
#include "engine/matcher_internal.h"

namespace lorix::matching {

namespace {

constexpr int kShiftReach = 500;  // a shift vote needs less than this in either direction

void addVote(int32_t& bin, int weight) {
    bin = static_cast<int32_t>(std::min<int64_t>(int64_t{bin} + weight, INT32_MAX));
}

// Grows a list to hold at least one more entry: by kListGrowth entries, or by half its size
// when that is more, so that large records do not copy the list over and over.
template <class T>
bool growList(T*& list, int32_t& capacity) {
    const int64_t grown = int64_t{capacity} + std::max<int64_t>(kListGrowth, capacity / 2);
    if (grown > INT32_MAX / static_cast<int64_t>(sizeof(T))) return false;
    void* bigger = std::realloc(list, static_cast<size_t>(grown) * sizeof(T));
    if (!bigger) return false;
    list = static_cast<T*>(bigger);
    capacity = static_cast<int32_t>(grown);
    return true;
}

bool appendCandidate(OneWay& run, int similarity, int referencePair, int probePair) {
    if (run.candidateCount >= run.ws.capacity1) {
        MatchCandidate* list = run.candidates();
        int32_t capacity = run.ws.capacity1;
        if (!growList(list, capacity)) return false;
        run.ws.byteBuffer = reinterpret_cast<uint8_t*>(list);
        run.ws.capacity1 = capacity;
    }
    run.candidates()[run.candidateCount++] =
        MatchCandidate{static_cast<uint8_t>(std::min(similarity, 255)), static_cast<uint16_t>(referencePair),
                       static_cast<uint16_t>(probePair)};
    return true;
}

bool appendIndex(OneWay& run, int candidate) {
    if (run.indexCount >= run.ws.indexCapacity && !growList(run.ws.indexList, run.ws.indexCapacity)) return false;
    run.ws.indexList[run.indexCount++] = static_cast<uint32_t>(candidate);
    return true;
}

// The factor 0..range that a difference beyond the slack leaves.
int64_t closeness(int64_t a, int64_t b, int64_t slack, int64_t range) {
    const int64_t excess = std::max<int64_t>(std::abs(a - b) - slack, 0);
    return std::max<int64_t>(range - excess, 0);
}

// Division by a divisor fixed for a whole pass. Small dividends are divided by a multiplication
// with the rounded-up reciprocal, exact because dividend * divisor < 2^40.
class Divider {
public:
    explicit Divider(int32_t divisor)
        : d_(std::max(divisor, 1)),
          reciprocal_(((uint64_t{1} << kShift) + static_cast<uint64_t>(d_) - 1) / static_cast<uint64_t>(d_)) {}
    int64_t divide(int64_t x) const {
        if (x >= 0 && x < kSmall && d_ < kSmall)
            return static_cast<int64_t>((static_cast<uint64_t>(x) * reciprocal_) >> kShift);
        return x / d_;
    }

private:
    static constexpr int kShift = 40;
    static constexpr int64_t kSmall = int64_t{1} << 20;
    int64_t d_;
    uint64_t reciprocal_;
};

struct Divisors {
    Divider core;
    Divider curvature;
};

// Similarity of probe pair p and reference pair r once they are inside the rel1 tolerance.
int pairSimilarity(const OneWay& run, int p, int r, int rel1Difference, const uint16_t* roots,
                   const Divisors& divisors) {
    const EngineParams& params = run.params;
    const PairTable& probe = run.probePairs;
    const PairTable& reference = run.referencePairs;
    const int m = std::abs(probe.length[p] - reference.length[r]);
    if (m >= params.matchDistanceTolerance) return 0;
    const int n = circularDifference(probe.rel2[p], reference.rel2[r]);
    if (n >= params.matchAngleTolerance) return 0;
    const int ceiling = (params.matchDistanceTolerance + params.matchAngleTolerance) * 600 / 1000;
    const int distance = m < 256 ? fastDistance3Small(m, rel1Difference, n, roots)
                                 : approxDistance3(m, rel1Difference, n);
    int64_t j = ceiling - distance;
    if (j <= 0) return 0;
    if (run.referenceCoreOn) {
        const int32_t* w = run.arrays.probeCoreDistance;
        const int32_t* a = run.arrays.referenceCoreDistance;
        const int64_t f1 = closeness(w[probe.first[p]], a[reference.first[r]], params.weightSlack, params.weightRange);
        const int64_t f2 =
            closeness(w[probe.second[p]], a[reference.second[r]], params.weightSlack, params.weightRange);
        j = divisors.core.divide(f1 * f2 * j);
    }
    if (params.useCurvatureWeighting == 1) {
        const int32_t* pc = run.probe.minutiaCurvature;
        const int32_t* rc = run.reference.minutiaCurvature;
        const int64_t g1 = closeness(pc[probe.first[p]], rc[reference.first[r]], 0, params.curvatureWeightRange);
        const int64_t g2 = closeness(pc[probe.second[p]], rc[reference.second[r]], 0, params.curvatureWeightRange);
        j = divisors.curvature.divide(g1 * g2 * j);
    }
    return static_cast<int>(std::clamp<int64_t>(j, 0, INT32_MAX));
}

int rotationBin(int probeDirection, int referenceDirection) {
    const int d = probeDirection - referenceDirection;
    return d < 0 ? d + kTurn : d;
}

void voteRotation(OneWay& run, int p, int r, int similarity) {
    const int32_t* probeDirections = run.arrays.probeDirections;
    const int32_t* referenceDirections = run.reference.minutiaDirection;
    int32_t* histogram = run.arrays.rotationHistogram;
    const PairTable& probe = run.probePairs;
    const PairTable& reference = run.referencePairs;
    addVote(histogram[rotationBin(probeDirections[probe.first[p]], referenceDirections[reference.first[r]])],
            similarity);
    addVote(histogram[rotationBin(probeDirections[probe.second[p]], referenceDirections[reference.second[r]])],
            similarity);
}

void voteShift(OneWay& run, int p, int r, int similarity) {
    const PairTable& probe = run.probePairs;
    const PairTable& reference = run.referencePairs;
    const FingerprintFeatures& pf = run.probe;
    const FingerprintFeatures& rf = run.reference;
    const int tolerance = run.params.matchDistanceTolerance;
    const int dx1 = pf.minutiaX[probe.first[p]] - rf.minutiaX[reference.first[r]];
    const int dx2 = pf.minutiaX[probe.second[p]] - rf.minutiaX[reference.second[r]];
    const int dy1 = pf.minutiaY[probe.first[p]] - rf.minutiaY[reference.first[r]];
    const int dy2 = pf.minutiaY[probe.second[p]] - rf.minutiaY[reference.second[r]];
    if (std::abs(dx1 - dx2) >= tolerance || std::abs(dy1 - dy2) >= tolerance) return;
    if (std::abs(dx1) >= kShiftReach || std::abs(dx2) >= kShiftReach || std::abs(dy1) >= kShiftReach ||
        std::abs(dy2) >= kShiftReach)
        return;
    addVote(run.arrays.shiftHistogramX[(dx1 + dx2) / 2 + kShiftZeroBin], similarity);
    addVote(run.arrays.shiftHistogramY[(dy1 + dy2) / 2 + kShiftZeroBin], similarity);
}

// One past the run of inside pairs that starts at `start`. The table is sorted by rel1, so the
// run ends after the last value of the tolerance window on the way up from rel1[start]; when the
// window wraps past 255, values on its upper arc run to the end of the table. rel1Ends[v] is one
// past the last pair whose rel1 is at most v.
int insideRunEnd(const PairTable& reference, const int32_t* rel1Ends, int start, int probeRel1, int tolerance) {
    if (tolerance > kTurn / 2) return reference.count;  // every value is inside
    const int startValue = reference.rel1[start];
    const int upper = probeRel1 + tolerance - 1;  // last inside value above probeRel1, maybe past 255
    const int lastUpward = upper < kTurn ? upper : upper - kTurn;
    return startValue <= lastUpward ? rel1Ends[lastUpward] : reference.count;
}

}  // namespace

// Pass 1 walks the sorted reference table with a sliding start w. For one probe row the visit
// is: the reference pairs outside the rel1 tolerance up to the first inside one (each moves w
// onto itself), then the run of inside pairs up to the first outside one, which ends the row.
// A row with no inside pair runs to the end of the table and puts w back where the row began;
// an inside pair across the wrap of 0/256 sends the next row back to the start of the table.
int64_t runRotationPass(OneWay& run) {
    std::memset(run.arrays.rotationHistogram, 0, sizeof run.arrays.rotationHistogram);
    run.candidateCount = 0;
    const PairTable& probe = run.probePairs;
    const PairTable& reference = run.referencePairs;
    const int angleTolerance = run.params.matchAngleTolerance;
    const int distanceTolerance = run.params.matchDistanceTolerance;
    const int count = reference.count;
    const int32_t* rel1 = reference.rel1;
    const int32_t* rel2 = reference.rel2;
    const int32_t* length = reference.length;
    const int32_t* rel1Ends = run.arrays.rel1Buckets;  // left so by the counting sort
    int32_t* hits = run.arrays.rowHits;
    const uint16_t* roots = rootSearchTable();
    const Divisors divisors{Divider(run.params.weightDivisor), Divider(run.params.curvatureWeightDivisor)};
    int64_t total = 0;
    if (distanceTolerance <= 0 || angleTolerance <= 0) return 0;  // nothing can be inside
    // Lengths never exceed 8193, and circular differences 128: larger tolerances admit all.
    const int lengthSlack = std::min(distanceTolerance, 1 << 20) - 1;
    const uint32_t lengthSpan = 2 * static_cast<uint32_t>(lengthSlack) + 1;
    const int angleSlack = std::min(angleTolerance, 129) - 1;
    const uint32_t angleSpan = 2 * static_cast<uint32_t>(angleSlack) + 1;
    int w = 0;
    for (int p = 0; p < probe.count; ++p) {
        const int probeRel1 = probe.rel1[p];
        const int rowStart = w;
        int start = w;
        while (start < count && circularDifference(probeRel1, rel1[start]) >= angleTolerance) ++start;
        if (start == count) {
            w = rowStart;  // no inside pair in the rest of the table
            continue;
        }
        if (start > rowStart) w = start - 1;
        const int end = insideRunEnd(reference, rel1Ends, start, probeRel1, angleTolerance);
        // The raw difference is largest at one end of the run.
        if (std::abs(probeRel1 - rel1[start]) > kTurn - angleTolerance ||
            std::abs(probeRel1 - rel1[end - 1]) > kTurn - angleTolerance)
            w = 0;
        // Most inside pairs fail on length or rel2: gather the few that pass without branching.
        // |x| < t is tested as x + t - 1 in 0 .. 2t - 2; rel2 differences are taken mod 256.
        const int probeLength = probe.length[p];
        const int probeRel2 = probe.rel2[p];
        int hitCount = 0;
        for (int r = start; r < end; ++r) {
            const uint32_t lengthOk = static_cast<uint32_t>(probeLength - length[r] + lengthSlack) < lengthSpan;
            const uint32_t rel2Ok = static_cast<uint32_t>((probeRel2 - rel2[r] + angleSlack) & (kTurn - 1)) < angleSpan;
            hits[hitCount] = r;
            hitCount += static_cast<int>(lengthOk & rel2Ok);
        }
        int best = 0;
        for (int h = 0; h < hitCount; ++h) {
            const int r = hits[h];
            const int j = pairSimilarity(run, p, r, circularDifference(probeRel1, rel1[r]), roots, divisors);
            if (j <= 0) continue;
            if (!appendCandidate(run, j, r, p)) return -1;
            voteRotation(run, p, r, j);
            best = std::max(best, j);
        }
        total += best;
    }
    run.arrays.candidateCount = run.candidateCount;
    return total;
}

int64_t runShiftPass(OneWay& run) {
    std::memset(run.arrays.shiftHistogramX, 0, sizeof run.arrays.shiftHistogramX);
    std::memset(run.arrays.shiftHistogramY, 0, sizeof run.arrays.shiftHistogramY);
    run.indexCount = 0;
    const PairTable& probe = run.probePairs;
    const PairTable& reference = run.referencePairs;
    const int tolerance = run.params.matchAngleTolerance;
    const MatchCandidate* candidates = run.candidates();
    int64_t total = 0;
    int currentProbePair = -1;
    int best = 0;
    for (int i = 0; i < run.candidateCount; ++i) {
        const MatchCandidate c = candidates[i];
        if (circularDifference(reference.heading[c.referencePair], probe.heading[c.probePair]) >= tolerance) continue;
        voteShift(run, c.probePair, c.referencePair, c.similarity);
        if (!appendIndex(run, i)) return -1;
        candidates = run.candidates();
        if (c.probePair != currentProbePair) {
            total += best;
            best = 0;
            currentProbePair = c.probePair;
        }
        best = std::max<int>(best, c.similarity);
    }
    return total + best;
}

}  // namespace lorix::matching
