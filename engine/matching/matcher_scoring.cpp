// The matcher's last stage: verification of the candidates after alignment, the extended lists
// of matched minutiae, and the final total with or without grouping.
#include <algorithm>
#include <cstdlib>

#include "engine/matching/matcher_internal.h"

namespace lorix::matching {

namespace {

bool isVerified(const OneWay& run, const MatchCandidate& c) {
    const PairTable& probe = run.probePairs;
    const PairTable& reference = run.referencePairs;
    const FingerprintFeatures& pf = run.probe;
    const FingerprintFeatures& rf = run.reference;
    const int tolerance = run.params.matchDistanceTolerance;
    const int p = c.probePair;
    const int r = c.referencePair;
    return std::abs(pf.minutiaX[probe.first[p]] - rf.minutiaX[reference.first[r]]) < tolerance &&
           std::abs(pf.minutiaY[probe.first[p]] - rf.minutiaY[reference.first[r]]) < tolerance &&
           std::abs(pf.minutiaX[probe.second[p]] - rf.minutiaX[reference.second[r]]) < tolerance &&
           std::abs(pf.minutiaY[probe.second[p]] - rf.minutiaY[reference.second[r]]) < tolerance;
}

// Keeps only the verified candidates in the index list, in their order.
void dropUnverified(OneWay& run) {
    const MatchCandidate* candidates = run.candidates();
    int kept = 0;
    for (int i = 0; i < run.indexCount; ++i) {
        const uint32_t at = run.ws.indexList[i];
        if (isVerified(run, candidates[at])) run.ws.indexList[kept++] = at;
    }
    run.indexCount = kept;
    run.arrays.verifiedCount = kept;
}

// Lists each (probe minutia, reference minutia) pair of the verified candidates once, up to 255.
void recordMatchedMinutiae(OneWay& run) {
    MatcherArrays& a = run.arrays;
    const MatchCandidate* candidates = run.candidates();
    int listed = 0;
    auto record = [&](int probeMinutia, int referenceMinutia) {
        const int bit = probeMinutia * kMaxMinutiae + referenceMinutia;
        uint64_t& word = a.matchedBits[bit / 64];
        const uint64_t mask = uint64_t{1} << (bit % 64);
        if (word & mask) return;
        word |= mask;
        a.matchedProbe[listed] = probeMinutia;
        a.matchedReference[listed] = referenceMinutia;
        ++listed;
    };
    for (int i = 0; i < run.indexCount && listed < kMaxMatchedPairs; ++i) {
        const MatchCandidate& c = candidates[run.ws.indexList[i]];
        record(run.probePairs.first[c.probePair], run.referencePairs.first[c.referencePair]);
        if (listed < kMaxMatchedPairs)
            record(run.probePairs.second[c.probePair], run.referencePairs.second[c.referencePair]);
    }
    for (int i = 0; i < listed; ++i) {
        const int bit = a.matchedProbe[i] * kMaxMinutiae + a.matchedReference[i];
        a.matchedBits[bit / 64] &= ~(uint64_t{1} << (bit % 64));
        run.ctx.matchedProbeMinutiae[i] = static_cast<uint8_t>(a.matchedProbe[i] & 0xff);
        run.ctx.matchedReferenceMinutiae[i] = static_cast<uint8_t>(a.matchedReference[i] & 0xff);
    }
    run.ctx.matchedCount = static_cast<uint8_t>(listed);
}

// Sum over probe pairs of the best J of their verified candidates (the index list holds the
// verified ones only, the candidates of one probe pair next to each other).
int64_t bestPerProbePair(const OneWay& run) {
    const MatchCandidate* candidates = run.candidates();
    int64_t total = 0;
    int current = -1;
    int best = 0;
    for (int i = 0; i < run.indexCount; ++i) {
        const MatchCandidate& c = candidates[run.ws.indexList[i]];
        if (c.probePair != current) {
            total += best;
            best = 0;
            current = c.probePair;
        }
        best = std::max<int>(best, c.similarity);
    }
    return total + best;
}

int findRoot(int32_t* parent, int node) {
    while (parent[node] != node) {
        parent[node] = parent[parent[node]];
        node = parent[node];
    }
    return node;
}

// Groups are the sets of candidates linked by a shared probe pair or a shared reference pair;
// they are found as the connected parts of the graph of pairs, which gives the same groups as
// sweeping the list until no candidate joins, however large a group grows.
int64_t groupedTotal(OneWay& run) {
    MatcherArrays& a = run.arrays;
    const MatchCandidate* candidates = run.candidates();
    int32_t* parent = a.groupParent;
    int32_t* best = a.nodeBest;
    int touched = 0;
    auto touch = [&](int node, int similarity) {
        if (best[node] < 0) {
            best[node] = similarity;
            parent[node] = node;
            a.groups[node] = GroupTally{};
            a.touchedNodes[touched++] = node;
        } else {
            best[node] = std::max(best[node], similarity);
        }
    };
    for (int i = 0; i < run.indexCount; ++i) {
        const MatchCandidate& c = candidates[run.ws.indexList[i]];
        best[c.probePair] = -1;
        best[kReferenceNodeBase + c.referencePair] = -1;
    }
    for (int i = 0; i < run.indexCount; ++i) {
        const MatchCandidate& c = candidates[run.ws.indexList[i]];
        const int probeNode = c.probePair;
        const int referenceNode = kReferenceNodeBase + c.referencePair;
        touch(probeNode, c.similarity);
        touch(referenceNode, c.similarity);
        const int rootA = findRoot(parent, probeNode);
        const int rootB = findRoot(parent, referenceNode);
        if (rootA != rootB) parent[rootB] = rootA;
    }
    for (int i = 0; i < run.indexCount; ++i) {
        const MatchCandidate& c = candidates[run.ws.indexList[i]];
        GroupTally& g = a.groups[findRoot(parent, c.probePair)];
        ++g.members;
        g.bestSimilarity = std::max<int>(g.bestSimilarity, c.similarity);
    }
    for (int i = 0; i < touched; ++i) {
        const int node = a.touchedNodes[i];
        GroupTally& g = a.groups[findRoot(parent, node)];
        if (node < kReferenceNodeBase) {
            ++g.probePairs;
            g.probeSideSum += best[node];
        } else {
            ++g.referencePairs;
            g.referenceSideSum += best[node];
        }
    }
    int64_t total = 0;
    for (int i = 0; i < touched; ++i) {
        const int node = a.touchedNodes[i];
        if (findRoot(parent, node) != node) continue;
        const GroupTally& g = a.groups[node];
        if (g.members <= 3)
            total += g.bestSimilarity;
        else
            total += g.probePairs > g.referencePairs ? g.referenceSideSum : g.probeSideSum;
    }
    return total;
}

}  // namespace

int64_t verifyAndScore(OneWay& run) {
    dropUnverified(run);
    if (run.extended) recordMatchedMinutiae(run);
    return run.params.useSecondPass == 1 ? groupedTotal(run) : bestPerProbePair(run);
}

}  // namespace lorix::matching
