#include "app/identification/identification.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "app/identification/identification_pool.h"
#include "app/core/log.h"

namespace lorix {

namespace {

// Matching rate in samples per second for a time per sample; a time below one microsecond
// (rounded to 0) is taken from the totals, and no time at all (no counter) gives 0.
uint32_t samplesPerSecond(uint32_t perSample, uint32_t total, uint32_t samples) {
    if (perSample != 0) return 1000000u / perSample;
    if (total == 0) return 0;
    return static_cast<uint32_t>(uint64_t{1000000} * samples / total);
}

std::string resultLine(const IdentificationOutcome& outcome) {
    if (!outcome.recognised) return "Recognized fingerprint:\tNot recognized.\n";
    return "Recognized fingerprint:\t" + outcome.recordName + ": " + std::to_string(outcome.score) + ".\n";
}

struct WorkspaceDeleter {
    void operator()(MatchWorkspace* ws) const { freeMatchWorkspace(ws); }
};

}  // namespace

// One parallel comparer: a workspace of its own, so that its probe tables and scratch never meet
// another thread's, and lines of its own for the matcher's context that every comparison writes.
struct alignas(64) IdentificationWorker {
    std::unique_ptr<MatchWorkspace, WorkspaceDeleter> workspace;
    FeaturesBuffer reference;
    EngineMatcher matcher;

    explicit IdentificationWorker(MatchWorkspace* ws) : workspace(ws), matcher(ws) {}
};

int32_t EngineMatcher::matchReference(const FingerprintFeatures& probe, FingerprintFeatures& reference,
                                      int32_t allowedRotation, int32_t threshold, bool newProbe) {
    context_.contextSize = kMatchContextBasic;
    context_.probe = &probe;
    context_.reference = &reference;
    context_.allowedRotation = allowedRotation;
    context_.threshold = threshold;
    context_.probeState = newProbe ? kProbeStateNew : kProbeStateReuse;
    return matchFeatures(context_, nullptr, nullptr);
}

IdentificationArea::IdentificationArea() = default;
IdentificationArea::~IdentificationArea() = default;

int suggestedIdentificationWorkers() {
    const unsigned threads = std::thread::hardware_concurrency();
    return threads == 0 ? 1 : static_cast<int>(std::min(threads, 16u));
}

namespace {

// Makes sure the area has count workers and count - 1 pool threads; false when a workspace
// cannot be had.
bool prepareWorkers(IdentificationArea& area, int count) {
    while (static_cast<int>(area.workers.size()) < count) {
        MatchWorkspace* ws = createMatchWorkspace(kDefaultWorkspaceCapacity1, kDefaultWorkspaceCapacity2);
        if (!ws) return false;
        area.workers.push_back(std::make_unique<IdentificationWorker>(ws));
    }
    if (!area.pool || area.pool->threads() < count - 1) {
        area.pool.reset();
        area.pool = std::make_unique<IdentificationPool>(count - 1);
    }
    return true;
}

// Hands out the positions of the search order in chunks from one shared cursor. Chunks shrink as
// the order runs out, so that the workers finish close together, but hold no more than kMaxChunk
// positions: a record that reaches the threshold stops the others soon.
class ChunkCursor {
public:
    ChunkCursor(int total, int workers) : total_(total), workers_(workers) {}

    // The next chunk [start, end); false when the order is exhausted.
    bool next(int& start, int& end) {
        int at = next_.load(std::memory_order_relaxed);
        for (;;) {
            if (at >= total_) return false;
            const int size = std::clamp((total_ - at) / (4 * workers_), 1, kMaxChunk);
            if (next_.compare_exchange_weak(at, at + size, std::memory_order_relaxed)) {
                start = at;
                end = at + size;
                return true;
            }
        }
    }

private:
    static constexpr int kMaxChunk = 16;
    const int total_;
    const int workers_;
    alignas(64) std::atomic<int> next_{0};
};

// Scores of the records in search order, computed by the workers. Every position before the
// first one that reaches the threshold gets its score; positions after it may stay unscored.
void scoreInParallel(const std::vector<int32_t>& order, const FingerprintFeatures& probe,
                     const FingerprintDatabase& database, const AppSettings& settings, IdentificationArea& area,
                     int count, std::vector<int32_t>& scores) {
    const int total = static_cast<int>(order.size());
    ChunkCursor cursor(total, count);
    alignas(64) std::atomic<int> firstRecognised{total};

    const IdentificationPool::Job work = [&](int index) {
        IdentificationWorker& worker = *area.workers[static_cast<size_t>(index)];
        bool newProbe = true;
        int start = 0, end = 0;
        while (cursor.next(start, end)) {
            for (int p = start; p < end; ++p) {
                if (p > firstRecognised.load(std::memory_order_relaxed)) return;
                database.copyRecordFeatures(order[static_cast<size_t>(p)], *worker.reference);
                const int32_t score = worker.matcher.matchReference(probe, *worker.reference, settings.maxRotation,
                                                                    settings.matchThreshold, newProbe);
                newProbe = false;
                scores[static_cast<size_t>(p)] = score;
                if (score >= settings.matchThreshold) {
                    int seen = firstRecognised.load(std::memory_order_relaxed);
                    while (p < seen && !firstRecognised.compare_exchange_weak(seen, p, std::memory_order_relaxed)) {
                    }
                }
            }
        }
    };
    area.pool->run(count - 1, work);
}

bool useParallel(const IdentificationArea& area, const FingerprintDatabase& database) {
    return !area.matcher && area.workerCount > 1 && database.recordCount() >= IdentificationArea::kParallelRecords;
}

}  // namespace

std::string_view listedName(std::string_view recordName) {
    const size_t cut = recordName.find_last_of("/\\");
    return cut == std::string_view::npos ? recordName : recordName.substr(cut + 1);
}

std::string identificationResultLine(const IdentificationOutcome& outcome) { return resultLine(outcome); }

std::string identificationStatistics(const Stopwatch& stopwatch, int32_t compared, int32_t recordCount) {
    // The time is divided as an unsigned value, as the statistics always have been.
    const auto total = static_cast<uint32_t>(stopwatch.elapsedMicroseconds);
    const auto samples = static_cast<uint32_t>(compared > 0 ? compared : 1);
    const auto records = static_cast<uint32_t>(recordCount > 0 ? recordCount : 1);
    const uint32_t perSample = total / samples;
    const uint32_t effective = total / records;
    char text[640];
    std::snprintf(text, sizeof text,
                  "Total matching time:\t\t%s.\nSamples matched:\t\t%d.\nMatching time per sample:\t%d mcs.\n"
                  "Matching rate:\t%d smpl/sec.\nSamples in the database:\t%d.\nEffective time per sample:\t%d mcs.\n"
                  "Effective matching rate:\t%d smpl/sec.",
                  stopwatch.text, compared, static_cast<int32_t>(perSample),
                  static_cast<int32_t>(samplesPerSecond(perSample, total, samples)), recordCount,
                  static_cast<int32_t>(effective), static_cast<int32_t>(samplesPerSecond(effective, total, records)));
    return text;
}

IdentificationOutcome identifyFingerprint(const FingerprintFeatures& probe, uint8_t unsaturatedShare,
                                          FingerprintDatabase& database, const AppSettings& settings,
                                          SimilarityListSink* list, std::string& messageText,
                                          IdentificationArea& area) {
    IdentificationOutcome outcome;
    if (list) list->clearLines();

    Stopwatch stopwatch;
    startStopwatch(stopwatch);
    int32_t index = -1;
    database.startSearch(unsaturatedShare, index);
    if (index == -1) return outcome;
    outcome.searched = true;

    size_t longestLine = 0;
    std::string line;
    // Lists one compared record; true when it is recognised.
    auto take = [&](int32_t current, int32_t score) {
        const char* name = database.record(current).name;
        if (list) {
            line.assign(listedName(name)).append(": ").append(std::to_string(score));
            list->addLine(line);
            longestLine = std::max(longestLine, line.size());
        }
        ++outcome.compared;
        if (score < settings.matchThreshold) return false;
        outcome.recognised = true;
        outcome.recordIndex = current;
        outcome.score = score;
        outcome.recordName = name;
        return true;
    };

    const int workerCount = std::min(area.workerCount, 64);
    if (useParallel(area, database) && prepareWorkers(area, workerCount)) {
        std::vector<int32_t> order;
        order.reserve(static_cast<size_t>(database.recordCount()));
        for (; index != -1; database.nextSearchIndex(index)) order.push_back(index);
        std::vector<int32_t> scores(order.size(), 0);
        scoreInParallel(order, probe, database, settings, area, workerCount, scores);
        for (size_t p = 0; p < order.size(); ++p)
            if (take(order[p], scores[p])) break;
    } else {
        ReferenceMatcher& matcher = area.matcher ? *area.matcher : area.engineMatcher;
        bool newProbe = true;
        while (index != -1) {
            const int32_t current = index;
            database.copyRecordFeatures(current, *area.reference);
            database.nextSearchIndex(index);
            const int32_t score = matcher.matchReference(probe, *area.reference, settings.maxRotation,
                                                         settings.matchThreshold, newProbe);
            newProbe = false;
            if (take(current, score)) break;
        }
    }
    stopStopwatch(stopwatch);
    outcome.elapsedMicroseconds = stopwatch.elapsedMicroseconds;
    if (list) list->fitColumnWidth(static_cast<int>(longestLine));

    const std::string result = resultLine(outcome);
    if (outcome.recognised)
        logColoredText(result, kSuccessColour);
    else
        logColoredText(result, kFailureColour);
    messageText += result;

    const std::string statistics = identificationStatistics(stopwatch, outcome.compared, database.recordCount());
    logText(statistics);
    messageText += statistics;
    return outcome;
}

}  // namespace lorix
