// The matcher's second pass: the rotation check of every candidate and the shift votes.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/matching/matcher_internal.h"

namespace lorix::matching {

namespace {

constexpr int kShiftReach = 500;  // a shift vote needs less than this in either direction

bool appendIndex(OneWay& run, int candidate) {
    if (run.indexCount >= run.ws.indexCapacity && !growList(run.ws.indexList, run.ws.indexCapacity)) return false;
    run.ws.indexList[run.indexCount++] = static_cast<uint32_t>(candidate);
    return true;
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
    MatcherArrays& a = run.arrays;
    const int binX = (dx1 + dx2) / 2 + kShiftZeroBin;
    const int binY = (dy1 + dy2) / 2 + kShiftZeroBin;
    addVote(a.shiftHistogramX[binX], similarity);
    addVote(a.shiftHistogramY[binY], similarity);
    // Every vote weighs at least 1, so the voted bins are exactly the non-zero ones.
    a.shiftSpanX[0] = std::min(a.shiftSpanX[0], binX);
    a.shiftSpanX[1] = std::max(a.shiftSpanX[1], binX);
    a.shiftSpanY[0] = std::min(a.shiftSpanY[0], binY);
    a.shiftSpanY[1] = std::max(a.shiftSpanY[1], binY);
}

}  // namespace

int64_t runShiftPass(OneWay& run) {
    std::memset(run.arrays.shiftHistogramX, 0, sizeof run.arrays.shiftHistogramX);
    std::memset(run.arrays.shiftHistogramY, 0, sizeof run.arrays.shiftHistogramY);
    run.arrays.shiftSpanX[0] = run.arrays.shiftSpanY[0] = kShiftBins;
    run.arrays.shiftSpanX[1] = run.arrays.shiftSpanY[1] = -1;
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
