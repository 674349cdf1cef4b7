#include "app/identification/distributed_identification.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "app/identification/features_packing.h"
#include "app/core/log.h"

namespace lorix {

namespace {

constexpr int64_t kNone = ShardSearchOrder::kNone;

std::string shardLoadError(const std::string& path, const DatabaseLoadReport& report) {
    if (report.damaged)
        return "Database file " + path + " holds a damaged record after " + std::to_string(report.recordsRead) +
               " good ones";
    if (report.tornBytes > 0) return "Database file " + path + " ends inside a record";
    return "Cannot read the database file " + path;
}

// What the root sends out before a search: its settings, the probe's share and the probe whole
// (its block map included, which the matcher reads beyond the probe's own square).
struct SearchRequest {
    int32_t threshold = 0;
    int32_t maxRotation = 0;
    uint8_t share = 0;
    FeaturesBuffer probe;
};

Bytes packRequest(const FingerprintFeatures& probe, uint8_t share, const AppSettings& settings) {
    Bytes out;
    packValue(out, settings.matchThreshold);
    packValue(out, settings.maxRotation);
    packValue(out, share);
    packFeatures(out, probe);
    return out;
}

bool unpackRequest(const Bytes& bytes, SearchRequest& request) {
    ByteReader in(bytes);
    return in.value(request.threshold) && in.value(request.maxRotation) && in.value(request.share) &&
           unpackFeatures(in, *request.probe) && in.atEnd();
}

struct WorkspaceDeleter {
    void operator()(MatchWorkspace* ws) const { freeMatchWorkspace(ws); }
};

// One comparing thread of a process: its own workspace, so that probe tables never meet.
struct ShardWorker {
    std::unique_ptr<MatchWorkspace, WorkspaceDeleter> workspace;
    FeaturesBuffer reference;
    EngineMatcher matcher;
    bool newProbe = true;

    explicit ShardWorker(MatchWorkspace* ws) : workspace(ws), matcher(ws) {}
};

struct ComparedRecord {
    int64_t position = 0;  // in the search order of the whole database
    int32_t shardIndex = 0;
    int32_t score = 0;
};

// Scores records [from, to) of compared on the workers.
void scoreRecords(std::vector<ComparedRecord>& compared, size_t from, size_t to, const SearchRequest& request,
                  const FingerprintDatabase& shard, std::vector<std::unique_ptr<ShardWorker>>& workers) {
    if (from == to) return;
    std::atomic<size_t> next{from};
    auto work = [&](ShardWorker& worker) {
        for (size_t i = next++; i < to; i = next++) {
            ComparedRecord& record = compared[i];
            shard.copyRecordFeatures(record.shardIndex, *worker.reference);
            record.score = worker.matcher.matchReference(*request.probe, *worker.reference, request.maxRotation,
                                                          request.threshold, worker.newProbe);
            worker.newProbe = false;
        }
    };
    const size_t helpers = std::min(workers.size(), to - from) - 1;
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (size_t t = 1; t <= helpers; ++t) threads.emplace_back(work, std::ref(*workers[t]));
    work(*workers[0]);
    for (std::thread& t : threads) t.join();
}

// Compares this process's records in search order, block by block, until the earliest
// recognised position over all processes lies before everything this process has left.
// Returns that position (kNone when no record reached the threshold).
int64_t searchShard(ProcessGroup& group, const SearchRequest& request, const DistributedDatabase& database,
                    const DistributedSearchOptions& options, std::vector<std::unique_ptr<ShardWorker>>& workers,
                    std::vector<ComparedRecord>& compared) {
    ShardSearchOrder order(database.layout, request.share);
    const size_t block = static_cast<size_t>(std::max(options.blockRecords, 1));
    int64_t recognised = kNone;  // the earliest known over all processes
    for (;;) {
        if (order.nextPosition() < recognised) {
            const size_t from = compared.size();
            ComparedRecord record;
            while (compared.size() - from < block && order.nextPosition() < recognised &&
                   order.next(record.shardIndex, record.position))
                compared.push_back(record);
            scoreRecords(compared, from, compared.size(), request, database.shard, workers);
            for (size_t i = from; i < compared.size(); ++i)
                if (compared[i].score >= request.threshold) {
                    recognised = std::min(recognised, compared[i].position);
                    break;
                }
        }
        std::array<int64_t, 2> exchange = {recognised, order.nextPosition() < recognised ? 0 : 1};
        group.minimum(exchange);
        recognised = exchange[0];
        if (exchange[1] == 1) return recognised;  // every process is done
    }
}

Bytes packCompared(const std::vector<ComparedRecord>& compared, int64_t recognised, const DistributedDatabase& db) {
    Bytes out;
    for (const ComparedRecord& r : compared) {
        if (r.position > recognised) continue;
        packValue(out, r.position);
        packValue(out, wholeDatabaseIndex(db.layout, r.shardIndex));
        packValue(out, r.score);
        packText(out, db.shard.record(r.shardIndex).name);
    }
    return out;
}

struct GatheredRecord {
    int64_t position = 0;
    int64_t index = 0;
    int32_t score = 0;
    std::string name;
};

// The compared records of every process in search order; false unless they are exactly the
// first expected positions of the search.
bool mergeCompared(const std::vector<Bytes>& parts, int64_t expected, std::vector<GatheredRecord>& merged) {
    for (const Bytes& part : parts) {
        ByteReader in(part);
        while (!in.atEnd()) {
            GatheredRecord r;
            if (!in.value(r.position) || !in.value(r.index) || !in.value(r.score) || !in.text(r.name)) return false;
            merged.push_back(std::move(r));
        }
    }
    std::sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
    if (static_cast<int64_t>(merged.size()) != expected) return false;
    for (size_t i = 0; i < merged.size(); ++i)
        if (merged[i].position != static_cast<int64_t>(i)) return false;
    return true;
}

// The root's report, line for line that of identifyFingerprint.
void reportOnRoot(const std::vector<GatheredRecord>& merged, int32_t threshold, int32_t recordCount,
                  Stopwatch& stopwatch, SimilarityListSink* list, std::string& messageText,
                  IdentificationOutcome& outcome) {
    size_t longestLine = 0;
    std::string line;
    for (const GatheredRecord& r : merged) {
        line.assign(listedName(r.name)).append(": ").append(std::to_string(r.score));
        if (list) list->addLine(line);
        longestLine = std::max(longestLine, line.size());
        ++outcome.compared;
        if (r.score < threshold) continue;
        outcome.recognised = true;
        outcome.recordIndex = static_cast<int32_t>(r.index);
        outcome.score = r.score;
        outcome.recordName = r.name;
        break;
    }
    stopStopwatch(stopwatch);
    outcome.elapsedMicroseconds = stopwatch.elapsedMicroseconds;
    if (list) list->fitColumnWidth(static_cast<int>(longestLine));

    const std::string result = identificationResultLine(outcome);
    logColoredText(result, outcome.recognised ? kSuccessColour : kFailureColour);
    messageText += result;
    const std::string statistics = identificationStatistics(stopwatch, outcome.compared, recordCount);
    logText(statistics);
    messageText += statistics;
}

// The workers, or the reason they cannot be had.
std::string prepareWorkers(int count, std::vector<std::unique_ptr<ShardWorker>>& workers) {
    for (int i = 0; i < count; ++i) {
        MatchWorkspace* ws = createMatchWorkspace(kDefaultWorkspaceCapacity1, kDefaultWorkspaceCapacity2);
        if (!ws) return "Not enough memory for the matching workspaces";
        workers.push_back(std::make_unique<ShardWorker>(ws));
    }
    return {};
}

}  // namespace

std::string loadDistributedDatabase(ProcessGroup& group, const std::string& path, DistributedDatabase& database) {
    database.shard.clearDatabase();
    std::string error;
    if (loadDatabaseShard(path, group.rank(), group.size(), database.shard, database.layout) != kSuccess)
        error = shardLoadError(path, database.layout.fileReport);
    std::string failure = firstFailure(group, error);
    if (failure.empty()) {
        // Every process must have seen the same file: one appended to meanwhile differs.
        Bytes mine;
        packValue(mine, database.layout.totalRecords);
        packValues(mine, database.layout.shareCounts.data(), database.layout.shareCounts.size());
        const std::vector<Bytes> all = group.allGather(mine);
        if (std::any_of(all.begin(), all.end(), [&](const Bytes& b) { return b != all.front(); }))
            failure = "Database file " + path + " changed while the processes loaded it";
    }
    if (!failure.empty()) {
        database.shard.clearDatabase();
        database.layout = ShardLayout{};
    }
    return failure;
}

DistributedIdentification identifyDistributed(ProcessGroup& group, const FingerprintFeatures& probe,
                                              uint8_t unsaturatedShare, DistributedDatabase& database,
                                              const AppSettings& settings, SimilarityListSink* list,
                                              std::string& messageText, const DistributedSearchOptions& options) {
    DistributedIdentification run;
    const bool root = group.isRoot();
    if (!root) list = nullptr;
    if (list) list->clearLines();
    Stopwatch stopwatch;
    if (root) startStopwatch(stopwatch);

    Bytes requestBytes;
    if (root) requestBytes = packRequest(probe, unsaturatedShare, settings);
    group.broadcast(requestBytes);
    auto request = std::make_unique<SearchRequest>();
    std::string error;
    if (!unpackRequest(requestBytes, *request)) error = "The probe did not arrive whole";
    if (database.layout.shard != group.rank() || database.layout.shardCount != group.size())
        error = "The database shard was not loaded for this run";
    const int32_t total = database.layout.totalRecords;
    std::vector<std::unique_ptr<ShardWorker>> workers;
    if (error.empty() && total > 0) error = prepareWorkers(std::clamp(options.threads, 1, 64), workers);
    run.error = firstFailure(group, error);
    if (!run.error.empty() || total == 0) return run;
    run.outcome.searched = true;

    std::vector<ComparedRecord> compared;
    const int64_t recognised = searchShard(group, *request, database, options, workers, compared);
    run.comparedHere = static_cast<int64_t>(compared.size());
    run.outcome.recognised = recognised != kNone;
    run.outcome.compared = static_cast<int32_t>(recognised == kNone ? total : recognised + 1);
    const std::vector<Bytes> parts = group.gather(packCompared(compared, recognised, database));
    if (!root) return run;

    std::vector<GatheredRecord> merged;
    if (!mergeCompared(parts, run.outcome.compared, merged)) {
        run.error = "The processes' compared records do not make up the search";
        return run;
    }
    run.outcome.compared = 0;
    reportOnRoot(merged, request->threshold, total, stopwatch, list, messageText, run.outcome);
    return run;
}

}  // namespace lorix
