// The matcher's first pass: every probe pair against the window of reference pairs with a
// similar rel1; candidates and rotation votes.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/matching/fast_distance.h"
#include "engine/matching/matcher_internal.h"

namespace lorix::matching {

namespace {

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

// The first pair from w on that lies inside the rel1 tolerance of probeRel1, or the table's end.
// Values rise along the table and the inside values form one arc of the circle, so the answer is
// w itself or the first pair at the arc's lower edge.
int firstInside(const PairTable& reference, const int32_t* rel1Ends, int w, int probeRel1, int tolerance) {
    if (w >= reference.count) return reference.count;
    if (tolerance > kTurn / 2) return w;
    const int value = reference.rel1[w];
    if (circularDifference(probeRel1, value) < tolerance) return w;
    const int lowerEdge = (probeRel1 - tolerance + 1) & (kTurn - 1);
    if (lowerEdge <= value) return reference.count;  // the arc lies below: nothing inside further on
    const int at = rel1Ends[lowerEdge - 1];
    if (at < reference.count && circularDifference(probeRel1, reference.rel1[at]) < tolerance) return at;
    return reference.count;
}

// The reference pairs in [start, end) whose length and rel2 are inside the tolerances of probe
// pair p, in order. Lengths never exceed 8193 and circular differences 128, so larger
// tolerances admit every pair.
int gatherHits(const OneWay& run, int p, int start, int end, int32_t* hits) {
    const int lengthTolerance = std::min(run.params.matchDistanceTolerance, 16000);
    const int angleTolerance = std::min(run.params.matchAngleTolerance, 129);
    const int probeLength = run.probePairs.length[p];
    const int probeRel2 = run.probePairs.rel2[p];
    int count = 0;
#if defined(__SSE2__)
    const int16_t* length = run.arrays.referenceLength16;
    const int16_t* rel2 = run.arrays.referenceRel2_16;
    const __m128i vProbeLength = _mm_set1_epi16(static_cast<int16_t>(probeLength));
    const __m128i vProbeRel2 = _mm_set1_epi16(static_cast<int16_t>(probeRel2));
    const __m128i vLengthLow = _mm_set1_epi16(static_cast<int16_t>(-lengthTolerance));
    const __m128i vLengthHigh = _mm_set1_epi16(static_cast<int16_t>(lengthTolerance));
    const __m128i vAngleLow = _mm_set1_epi16(static_cast<int16_t>(angleTolerance));
    const __m128i vAngleHigh = _mm_set1_epi16(static_cast<int16_t>(kTurn - angleTolerance));
    const __m128i vByte = _mm_set1_epi16(kTurn - 1);
    for (int base = start; base < end; base += 8) {
        const __m128i d = _mm_sub_epi16(vProbeLength, _mm_loadu_si128(reinterpret_cast<const __m128i*>(length + base)));
        const __m128i lengthOk = _mm_and_si128(_mm_cmpgt_epi16(d, vLengthLow), _mm_cmplt_epi16(d, vLengthHigh));
        const __m128i e = _mm_and_si128(
            _mm_sub_epi16(vProbeRel2, _mm_loadu_si128(reinterpret_cast<const __m128i*>(rel2 + base))), vByte);
        const __m128i angleOk = _mm_or_si128(_mm_cmplt_epi16(e, vAngleLow), _mm_cmpgt_epi16(e, vAngleHigh));
        unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(lengthOk, angleOk))) & 0x5555u;
        while (bits) {
            const int r = base + (__builtin_ctz(bits) >> 1);
            if (r >= end) break;
            hits[count++] = r;
            bits &= bits - 1;
        }
    }
#else
    const int32_t* length = run.referencePairs.length;
    const int32_t* rel2 = run.referencePairs.rel2;
    for (int r = start; r < end; ++r) {
        const int e = (probeRel2 - rel2[r]) & (kTurn - 1);
        const bool lengthOk = std::abs(probeLength - length[r]) < lengthTolerance;
        const bool angleOk = e < angleTolerance || e > kTurn - angleTolerance;
        hits[count] = r;
        count += static_cast<int>(lengthOk & angleOk);
    }
#endif
    return count;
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
    const int32_t* rel1Ends = run.arrays.rel1Buckets;  // left so by the counting sort
    int32_t* hits = run.arrays.rowHits;
    const uint16_t* roots = rootSearchTable();
    const Divisors divisors{Divider(run.params.weightDivisor), Divider(run.params.curvatureWeightDivisor)};
    int64_t total = 0;
    if (distanceTolerance <= 0 || angleTolerance <= 0) return 0;  // nothing can be inside
    int w = 0;
    for (int p = 0; p < probe.count; ++p) {
        const int probeRel1 = probe.rel1[p];
        const int rowStart = w;
        const int start = firstInside(reference, rel1Ends, w, probeRel1, angleTolerance);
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
        // Most inside pairs fail on length or rel2: gather the few that pass.
        const int hitCount = gatherHits(run, p, start, end, hits);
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

}  // namespace lorix::matching
