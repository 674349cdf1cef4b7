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

// Similarity of probe pair p and reference pair r once they are inside the rel1 tolerance.
int pairSimilarity(const OneWay& run, int p, int r, int rel1Difference, const uint16_t* roots) {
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
        j = f1 * f2 * j / std::max(params.weightDivisor, 1);
    }
    if (params.useCurvatureWeighting == 1) {
        const int32_t* pc = run.probe.minutiaCurvature;
        const int32_t* rc = run.reference.minutiaCurvature;
        const int64_t g1 = closeness(pc[probe.first[p]], rc[reference.first[r]], 0, params.curvatureWeightRange);
        const int64_t g2 = closeness(pc[probe.second[p]], rc[reference.second[r]], 0, params.curvatureWeightRange);
        j = g1 * g2 * j / std::max(params.curvatureWeightDivisor, 1);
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

}  // namespace

int64_t runRotationPass(OneWay& run) {
    std::memset(run.arrays.rotationHistogram, 0, sizeof run.arrays.rotationHistogram);
    run.candidateCount = 0;
    const PairTable& probe = run.probePairs;
    const PairTable& reference = run.referencePairs;
    const int tolerance = run.params.matchAngleTolerance;
    const int count = reference.count;
    const uint16_t* roots = rootSearchTable();
    int64_t total = 0;
    int w = 0;  // start of the window of reference pairs that the next row scans
    for (int p = 0; p < probe.count; ++p) {
        const int rel1 = probe.rel1[p];
        int best = 0;
        bool matched = false;
        const int rowStart = w;
        for (int r = w; r < count; ++r) {
            const int l = circularDifference(rel1, reference.rel1[r]);
            int j = 0;
            if (l >= tolerance) {
                if (matched) break;
                w = r;
            } else {
                matched = true;
                j = pairSimilarity(run, p, r, l, roots);
                if (j > 0) {
                    if (!appendCandidate(run, j, r, p)) return -1;
                    voteRotation(run, p, r, j);
                }
                // Inside across the wrap of 0/256: the next rows start from the beginning.
                if (std::abs(rel1 - reference.rel1[r]) > kTurn - tolerance) w = 0;
            }
            if (r == count - 1 && !matched) w = rowStart;
            best = std::max(best, j);
        }
        total += best;
    }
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
