#include <algorithm>
#include <vector>

#include "engine/identification/parallel_scoring.h"
#include "engine/identification/search_steps.h"

namespace lorix {

namespace {

constexpr int64_t kNone = ShardSearchOrder::kNone;

// Takes up to block records of the shard, in search order, that come before recognised.
void takeBlock(ShardSearchOrder& order, size_t block, int64_t recognised, std::vector<ShardComparison>& compared) {
    const size_t from = compared.size();
    ShardComparison record;
    while (compared.size() - from < block && order.nextPosition() < recognised &&
           order.next(record.shardIndex, record.position))
        compared.push_back(record);
}

// Scores compared[from, end) on the area's workers; the earliest position among them that
// reaches the threshold, kNone when none does.
int64_t scoreBlock(std::vector<ShardComparison>& compared, size_t from, const FingerprintDatabase& shard,
                   int32_t threshold, IdentificationArea& area, int count) {
    const size_t size = compared.size() - from;
    std::vector<int32_t> indexes(size), scores(size, 0);
    for (size_t i = 0; i < size; ++i) indexes[i] = compared[from + i].shardIndex;
    scoreInParallel(indexes, shard, threshold, area, static_cast<int>(std::min<size_t>(count, size)), scores);
    for (size_t i = 0; i < size; ++i) compared[from + i].score = scores[i];
    for (size_t i = from; i < compared.size(); ++i)
        if (compared[i].score >= threshold) return compared[i].position;
    return kNone;
}

// Compares this shard's records in search order, block by block, until the earliest recognised
// position over all shards lies before everything this shard has left. Returns that position
// (kNone when no record reached the threshold).
int64_t searchShard(const FingerprintDatabase& shard, const ShardedSearch& sharded, uint8_t share, int32_t threshold,
                    IdentificationArea& area, int count, std::vector<ShardComparison>& compared) {
    ShardSearchOrder order(*sharded.layout, share);
    const size_t block = static_cast<size_t>(std::max(sharded.blockRecords, 1));
    int64_t recognised = kNone;  // the earliest known over all shards
    for (;;) {
        if (order.nextPosition() < recognised) {
            const size_t from = compared.size();
            takeBlock(order, block, recognised, compared);
            recognised = std::min(recognised, scoreBlock(compared, from, shard, threshold, area, count));
        }
        bool done = order.nextPosition() >= recognised;
        sharded.exchange->exchangeEarliest(recognised, done);
        if (done) return recognised;
    }
}

}  // namespace

IdentificationOutcome shardedIdentification(const FingerprintFeatures& probe, uint8_t unsaturatedShare,
                                            const FingerprintDatabase& shard, const IdentifyOptions& options,
                                            IdentificationArea& area, const ComparisonListener& listener) {
    const ShardedSearch& sharded = *options.sharded;
    IdentificationOutcome outcome;
    const bool reports = sharded.exchange->reports();
    if (reports) startTiming(outcome, options);
    const int32_t total = sharded.layout->totalRecords;
    const int count = std::clamp(area.workerCount, 1, IdentificationArea::kMaxWorkers);
    if (total == 0 || !area.prepareWorkers(count)) return outcome;
    outcome.searched = true;

    startWorkers(area, count, probe, options);
    std::vector<ShardComparison> compared;
    const int64_t recognised = searchShard(shard, sharded, unsaturatedShare, options.threshold, area, count, compared);
    outcome.recognised = recognised != kNone;
    outcome.compared = static_cast<int32_t>(recognised == kNone ? total : recognised + 1);
    std::vector<GatheredComparison> inOrder;
    if (!sharded.exchange->gather(compared, recognised, inOrder) || !reports) return outcome;

    outcome.compared = 0;
    for (const GatheredComparison& record : inOrder)
        if (tally(outcome, options.threshold, static_cast<int32_t>(record.index), record.name.c_str(), record.score,
                  listener))
            break;
    stopTiming(outcome);
    return outcome;
}

}  // namespace lorix
