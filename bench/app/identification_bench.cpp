// Identification of one probe against a database, serially and with parallel workers: a few
// thousand synthetic records (BM_IdentifyUnknownFinger, items_per_second is records compared per
// second) and tens of thousands of copies of the shared FVC templates (BM_IdentificationScaling,
// the speed-up per worker beside what the machine's cores give at the same moment).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/core/log.h"
#include "app/identification/identification.h"
#include "bench/app/fvc_templates.h"
#include "bench/app/synthetic_features.h"
#include "engine/identification/identification_pool.h"
#include "lorix/parts/database_record.h"
#include "lorix/parts/extraction_threads.h"
#include "lorix/parts/features.h"
#include "lorix/parts/fingerprint_database.h"
#include "lorix/parts/match_workspace.h"

namespace {

using namespace lorix;

using bench::syntheticFeatures;

struct Fixture {
    FingerprintDatabase database;
    FeaturesBuffer probe;

    explicit Fixture(int records) {
        std::mt19937 rng(2024);
        syntheticFeatures(rng, *probe);
        for (int i = 0; i < records; ++i) {
            FeaturesBuffer f;
            syntheticFeatures(rng, *f);
            SingularPoints sp;
            sp.unsaturatedShare = static_cast<uint8_t>(rng() % 256);
            database.addRecord(makeRecord(*f, "bench/record_" + std::to_string(i) + ".tif", sp));
        }
        database.sortRecords();
    }
};

// A full search (no record is recognised), which is what every unknown finger costs.
void BM_IdentifyUnknownFinger(benchmark::State& state) {
    engineInit();
    StringLogSink log;
    LogSink* previous = registerLogSink(&log);
    Fixture fixture(static_cast<int>(state.range(0)));
    AppSettings settings;
    IdentificationArea area;
    area.workerCount = static_cast<int>(state.range(1));
    std::string message;
    int64_t compared = 0;
    for (auto _ : state) {
        message.clear();
        log.clear();
        const IdentificationOutcome outcome =
            identifyFingerprint(*fixture.probe, 128, fixture.database, settings, nullptr, message, area);
        compared += outcome.compared;
        benchmark::DoNotOptimize(outcome.score);
    }
    state.SetItemsProcessed(compared);
    state.counters["records"] = static_cast<double>(state.range(0));
    registerLogSink(previous);
    engineShutdown();
}
BENCHMARK(BM_IdentifyUnknownFinger)
    ->ArgNames({"records", "workers"})
    ->Args({1000, 1})
    ->Args({4000, 1})
    ->Args({4000, 2})
    ->Args({4000, 4})
    ->Args({4000, 8})
    ->Args({4000, 15})
    ->Args({4000, 16})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A database of copies of the templates of both shared FVC sets, each copy's minutiae moved by up
// to 2 pixels and 3 degrees and its share drawn at random. The probe is the first impression of
// fvc2004-db2b's first finger, whose impressions are left out: no record is recognised, so every
// search compares them all, as for an unknown finger.
struct RealFixture {
    FingerprintDatabase database;
    FeaturesBuffer probe;
    bool loaded = false;

    explicit RealFixture(int records) {
        std::vector<bench::FvcTemplate> references = bench::extractFvcSet("fvc2002-db1b");
        std::vector<bench::FvcTemplate> second = bench::extractFvcSet("fvc2004-db2b");
        if (references.empty() || second.empty() || second[0].name != "101_1.tif") return;
        copyFeatures(**second[0].features, *probe);
        std::memcpy(probe->blockMap, (*second[0].features)->blockMap, kBlockMapBytes);
        for (auto& t : second)
            if (t.name.rfind("101_", 0) != 0) references.push_back(std::move(t));
        std::mt19937 rng(2026);
        std::uniform_int_distribution<int> move(-2, 2), turn(-3, 3), share(0, 255);
        FeaturesBuffer copy;
        for (int i = 0; i < records; ++i) {
            const FingerprintFeatures& source = **references[static_cast<size_t>(i) % references.size()].features;
            copyFeatures(source, *copy);
            for (int m = 0; m < copy->minutiaCount; ++m) {
                copy->minutiaX[m] += move(rng);
                copy->minutiaY[m] += move(rng);
                copy->minutiaDirection[m] = (copy->minutiaDirection[m] + turn(rng) + 360) % 360;
            }
            SingularPoints sp;
            sp.unsaturatedShare = static_cast<uint8_t>(share(rng));
            database.addRecord(makeRecord(*copy, "bench/copy_" + std::to_string(i) + ".tif", sp));
        }
        database.sortRecords();
        loaded = true;
    }
};

const RealFixture& realFixture(int records) {
    static std::map<int, std::unique_ptr<RealFixture>> fixtures;
    auto& fixture = fixtures[records];
    if (!fixture) fixture = std::make_unique<RealFixture>(records);
    return *fixture;
}

struct Timing {
    double wall = 0;  // seconds
    double cpu = 0;   // seconds of all the process's threads
    int32_t compared = 0;
};

Timing identifyTimed(const FeaturesBuffer& probe, FingerprintDatabase& database, const AppSettings& settings,
                     IdentificationArea& area, StringLogSink& log) {
    std::string message;
    log.clear();
    const double cpuStart = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const IdentificationOutcome outcome = identifyFingerprint(*probe, 128, database, settings, nullptr, message, area);
    benchmark::DoNotOptimize(outcome.score);
    return Timing{secondsSince(start), processCpuSeconds() - cpuStart, outcome.compared};
}

// Threads that each compare the probe with the records in search order on their own (no shared
// cursor, no early stop), all at once: what the machine's cores give together while they are all
// busy, the ceiling of a search shared out among as many workers. They run on a pool of their
// own, so they are woken and placed as the search's workers are (on a busy machine, threads
// started afresh get less of it than threads woken from sleep).
class IndependentComparers {
public:
    // Comparisons per second of `copies` threads together over about `seconds`; each counts
    // from the moment it starts, so the time threads take to wake is left out.
    double rate(const FingerprintDatabase& database, const std::vector<int32_t>& order, const FeaturesBuffer& probe,
                const AppSettings& settings, int copies, double seconds) {
        while (static_cast<int>(copies_.size()) < copies) copies_.push_back(ProbeMatcher::withOwnWorkspace());
        if (!pool_ || pool_->threads() < copies - 1) pool_ = std::make_unique<IdentificationPool>(copies - 1);
        for (int c = 0; c < copies; ++c)
            copies_[static_cast<size_t>(c)]->startProbe(*probe, settings.maxRotation, settings.matchThreshold);
        std::vector<double> rates(static_cast<size_t>(copies), 0.0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        pool_->run(copies - 1, [&](int c) {
            ProbeMatcher& copy = *copies_[static_cast<size_t>(c)];
            const auto start = std::chrono::steady_clock::now();
            size_t p = order.size() * static_cast<size_t>(c) / static_cast<size_t>(copies);
            int64_t compared = 0;
            while (std::chrono::steady_clock::now() < deadline) {
                benchmark::DoNotOptimize(copy.compareRecord(database, order[p]));
                ++compared;
                if (++p == order.size()) p = 0;
            }
            rates[static_cast<size_t>(c)] = static_cast<double>(compared) / secondsSince(start);
        });
        double sum = 0;
        for (double r : rates) sum += r;
        return sum;
    }

private:
    std::vector<std::unique_ptr<ProbeMatcher>> copies_;
    std::unique_ptr<IdentificationPool> pool_;  // ended before the copies' workspaces are freed
};

double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : 0;
}

// A full search of real records with one worker, then the same search with N workers and N
// independent comparers (which of the two goes first alternates), so that all three meet the
// same load of the machine:
// - "speed-up": the one-worker time over the N-worker time; "per worker": that over N;
// - "ceiling": the comparisons per second of the N independent comparers together over N times
//   those of the one-worker search, what N busy cores give here (below 1 where they slow each
//   other or other programs take them);
// - "of ceiling": "per worker" over "ceiling", what the sharing out of the search costs;
// - "work": the CPU time of all threads with N workers over that of one (1: no work added);
// - "load": the one-minute load average of the machine.
// Medians over the iterations; the reported time is that of N workers.
void BM_IdentificationScaling(benchmark::State& state) {
    engineInit();
    StringLogSink log;
    LogSink* previous = registerLogSink(&log);
    const int records = static_cast<int>(state.range(0));
    const int workers = static_cast<int>(state.range(1));
    auto& fixture = const_cast<RealFixture&>(realFixture(records));
    if (!fixture.loaded) {
        registerLogSink(previous);
        engineShutdown();
        state.SkipWithError("the shared FVC sets are not there");
        return;
    }
    AppSettings settings;
    const std::vector<int32_t> order = searchOrder(fixture.database, 128);
    IdentificationArea serial;
    serial.workerCount = 1;
    IdentificationArea parallel;
    parallel.workerCount = workers;
    IndependentComparers independent;
    identifyTimed(fixture.probe, fixture.database, settings, parallel, log);  // workers started and warm
    std::vector<double> speedUps, ceilings, ofCeiling, work, loads;
    int32_t compared = records;
    bool comparersFirst = false;
    for (auto _ : state) {
        const Timing one = identifyTimed(fixture.probe, fixture.database, settings, serial, log);
        const auto comparers = [&] {
            return independent.rate(fixture.database, order, fixture.probe, settings, workers, one.wall / workers);
        };
        // Right after N busy threads a loaded machine serves the other programs first: the
        // search and the comparers take turns at going first.
        const double firstTogether = comparersFirst ? comparers() : 0;
        const Timing many = identifyTimed(fixture.probe, fixture.database, settings, parallel, log);
        const double together = comparersFirst ? firstTogether : comparers();
        comparersFirst = !comparersFirst;
        state.SetIterationTime(many.wall);
        const double speedUp = one.wall / many.wall;
        const double ceiling = together * one.wall / (static_cast<double>(one.compared) * workers);
        speedUps.push_back(speedUp);
        ceilings.push_back(ceiling);
        ofCeiling.push_back(speedUp / workers / ceiling);
        work.push_back(many.cpu / one.cpu);
        loads.push_back(loadAverage());
        compared = std::min({compared, one.compared, many.compared});
    }
    const double speedUp = median(speedUps);
    state.counters["speed-up"] = speedUp;
    state.counters["per worker"] = speedUp / workers;
    state.counters["ceiling"] = median(ceilings);
    state.counters["of ceiling"] = median(ofCeiling);
    state.counters["work"] = median(work);
    state.counters["load"] = median(loads);
    if (compared != records) state.counters["compared"] = compared;
    registerLogSink(previous);
    engineShutdown();
}
BENCHMARK(BM_IdentificationScaling)
    ->ArgNames({"records", "workers"})
    ->ArgsProduct({{20000}, {1, 2, 4, 8, 12, 15}})
    ->Args({4000, 15})
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
