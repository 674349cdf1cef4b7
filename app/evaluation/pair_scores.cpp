#include "app/evaluation/pair_scores.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/evaluation/parallel_for.h"
#include "app/evaluation/progress_bar.h"
#include "app/evaluation/thread_cpu_time.h"
#include "lorix/engine.h"

namespace lorix {

PairScores::PairScores(int count)
    : count(count),
      matrix(static_cast<size_t>(count) * static_cast<size_t>(count), 0),
      probeCpuSeconds(static_cast<size_t>(count), 0),
      probeComparisons(static_cast<size_t>(count), 0),
      probeFailed(static_cast<size_t>(count), 0) {}

void scoreProbe(const std::vector<ExtractedImage>& extracted, int probe, int rotation, PairScores& scores) {
    const auto p = static_cast<size_t>(probe);
    std::unique_ptr<MatchWorkspace, void (*)(MatchWorkspace*)> ws(
        createMatchWorkspace(kDefaultWorkspaceCapacity1, kDefaultWorkspaceCapacity2), freeMatchWorkspace);
    auto scratch = std::make_unique<FeaturesBuffer>();
    const double cpuStart = threadCpuSeconds();
    bool first = true;
    for (int r = 0; r < scores.count && ws && extracted[p].ok; ++r) {
        if (r == probe || !extracted[static_cast<size_t>(r)].ok) continue;
        const FingerprintFeatures& reference = **extracted[static_cast<size_t>(r)].features;
        copyFeatures(reference, **scratch);
        std::memcpy((*scratch)->blockMap, reference.blockMap, kBlockMapBytes);
        MatchContext ctx;
        ctx.probe = &**extracted[p].features;
        ctx.reference = &**scratch;
        ctx.allowedRotation = rotation;
        ctx.threshold = 0;  // no early stop hides a score
        ctx.probeState = first ? kProbeStateNew : kProbeStateReuse;
        ctx.workspace = ws.get();
        first = false;
        const int score = matchFeatures(ctx, nullptr, nullptr);
        if (score < 0) scores.probeFailed[p] = 1;
        scores.matrix[p * static_cast<size_t>(scores.count) + static_cast<size_t>(r)] = std::max(score, 0);
        ++scores.probeComparisons[p];
    }
    if (!ws) scores.probeFailed[p] = 1;
    scores.probeCpuSeconds[p] = threadCpuSeconds() - cpuStart;
}

void scoreProbes(const std::vector<ExtractedImage>& extracted, const std::vector<int>& probes, int rotation,
                 int threads, bool showProgress, PairScores& scores) {
    ProgressBar progress("matching", static_cast<int>(probes.size()), showProgress);
    parallelFor(static_cast<int>(probes.size()), threads, [&](int k) {
        scoreProbe(extracted, probes[static_cast<size_t>(k)], rotation, scores);
        progress.step();
    });
}

MatchingSummary summarizeMatching(const PairScores& scores) {
    MatchingSummary summary;
    for (int p = 0; p < scores.count; ++p) {
        summary.comparisons += scores.probeComparisons[static_cast<size_t>(p)];
        if (scores.probeFailed[static_cast<size_t>(p)]) summary.matcherFailed = true;
    }
    for (double s : scores.probeCpuSeconds) summary.cpuSeconds += s;
    return summary;
}

}  // namespace lorix
