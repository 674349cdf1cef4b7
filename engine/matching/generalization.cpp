// Features generalization: the six comparisons of three impressions, then the merge.
#include "lorix/parts/generalization.h"

#include <memory>

#include "engine/matching/match_workspace.h"
#include "engine/matching/matcher_internal.h"
#include "lorix/parts/matcher.h"

namespace lorix {

namespace {

struct WorkspaceDeleter {
    void operator()(MatchWorkspace* ws) const { freeMatchWorkspace(ws); }
};

// The six aligned copies and their matched lists.
struct Comparisons {
    CompactFeatures aligned[6];
    MinutiaPairList matched[6];
};

// Runs the six comparisons; false when one fails or scores below the threshold.
bool compareAll(const FingerprintFeatures* impressions[3], int threshold, MatchWorkspace* ws, Comparisons& result) {
    auto context = std::make_unique<MatchContext>();
    for (int c = 0; c < 6; ++c) {
        const int probe = kComparisonProbe[c];
        result.aligned[c] = cloneFeaturesOwned(*impressions[kComparisonReference[c]]);
        if (!result.aligned[c]) return false;
        MatchContext& ctx = *context;
        ctx = MatchContext{};
        ctx.contextSize = kMatchContextExtended;
        ctx.probe = impressions[probe];
        ctx.reference = result.aligned[c].get();
        ctx.allowedRotation = 360;
        ctx.threshold = threshold;
        ctx.probeState = (c % 2 == 0) ? kProbeStateNew : kProbeStateReuse;
        ctx.workspace = ws;
        const int32_t score = matching::matchOneWay(ctx, nullptr, nullptr);
        if (score < 0 || score < threshold) return false;
        MinutiaPairList& list = result.matched[c];
        list.count = ctx.matchedCount;
        for (int i = 0; i < ctx.matchedCount; ++i) {
            list.first[i] = ctx.matchedProbeMinutiae[i];
            list.second[i] = ctx.matchedReferenceMinutiae[i];
        }
    }
    return true;
}

void copyBaseData(const FingerprintFeatures& base, const SingularPoints* baseSingular, FingerprintFeatures& out,
                  SingularPoints& outSingular) {
    const int n = base.blockMapSize < 0 ? 0 : (base.blockMapSize > kBlockMapSide ? kBlockMapSide : base.blockMapSize);
    out.blockMapSize = base.blockMapSize;
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column)
            out.blockMap[row * kBlockMapSide + column] = base.blockMap[row * kBlockMapSide + column];
    if (!baseSingular) {
        outSingular.singularCount = 0;
        outSingular.unsaturatedShare = 0;
        return;
    }
    const int count = baseSingular->singularCount < 0                    ? 0
                      : baseSingular->singularCount > kMaxSingularPoints ? kMaxSingularPoints
                                                                         : baseSingular->singularCount;
    outSingular.singularCount = count;
    for (int i = 0; i < count; ++i) {
        outSingular.singularX[i] = baseSingular->singularX[i];
        outSingular.singularY[i] = baseSingular->singularY[i];
        outSingular.singularDirection[i] = baseSingular->singularDirection[i];
        outSingular.singularType[i] = baseSingular->singularType[i];
    }
    outSingular.unsaturatedShare = baseSingular->unsaturatedShare;
}

}  // namespace

int generalizeFeatures(const FingerprintFeatures* impressions[3], const SingularPoints* singular[3], int count,
                       int threshold, FingerprintFeatures& out, SingularPoints& outSingular) {
    if (count != kGeneralizationImpressions || !impressions) return -1;
    for (int i = 0; i < kGeneralizationImpressions; ++i)
        if (!impressions[i] || impressions[i]->minutiaCount < 0 ||
            impressions[i]->minutiaCount > kMaxGeneralizedMinutiae)
            return -1;
    std::unique_ptr<MatchWorkspace, WorkspaceDeleter> privateWorkspace(
        createMatchWorkspace(kDefaultWorkspaceCapacity1, kDefaultWorkspaceCapacity2));
    MatchWorkspace* ws = privateWorkspace ? privateWorkspace.get() : defaultMatchWorkspace();
    if (!ws) return -1;
    auto comparisons = std::make_unique<Comparisons>();
    if (!compareAll(impressions, threshold, ws, *comparisons)) return -1;
    privateWorkspace.reset();

    // Merged into scratch first, so that a refusal leaves the caller's records as they were.
    auto merged = std::make_unique<FeaturesBuffer>();
    const FingerprintFeatures* aligned[6];
    for (int c = 0; c < 6; ++c) aligned[c] = comparisons->aligned[c].get();
    const int base = mergeMatchedImpressions(comparisons->matched, impressions, aligned, **merged);
    if (base < 0) return -1;
    copyFeatures(**merged, out);
    copyBaseData(*impressions[base], singular ? singular[base] : nullptr, out, outSingular);
    return base;
}

}  // namespace lorix
