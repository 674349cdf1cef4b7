// Identification of one probe against databases of a few thousand synthetic records, serially
// and with parallel workers. items_per_second is records compared per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "app/identification.h"
#include "app/log.h"
#include "bench/app/synthetic_features.h"
#include "engine/engine.h"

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

struct Timing {
    double wall = 0;  // seconds
    double cpu = 0;   // seconds of all the process's threads
};

Timing identifyTimed(Fixture& fixture, AppSettings& settings, IdentificationArea& area, StringLogSink& log) {
    std::string message;
    log.clear();
    const double cpuStart = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const IdentificationOutcome outcome =
        identifyFingerprint(*fixture.probe, 128, fixture.database, settings, nullptr, message, area);
    benchmark::DoNotOptimize(outcome.score);
    return Timing{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  processCpuSeconds() - cpuStart};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The same full search with one worker and with N in turn, so that both meet the same load of the
// machine: "speed-up" is the one-worker time over the N-worker time, "per worker" that over N, and
// "work" the CPU time of all threads with N workers over that of one (1: no work added by
// sharing it out; what is left of "per worker" below it is time the workers waited for a core).
// The reported time is that of N workers.
void BM_IdentificationScaling(benchmark::State& state) {
    engineInit();
    StringLogSink log;
    LogSink* previous = registerLogSink(&log);
    Fixture fixture(4000);
    AppSettings settings;
    IdentificationArea serial;
    serial.workerCount = 1;
    IdentificationArea parallel;
    parallel.workerCount = static_cast<int>(state.range(0));
    identifyTimed(fixture, settings, parallel, log);  // workers started and warm
    std::vector<double> speedUps, work;
    for (auto _ : state) {
        const Timing one = identifyTimed(fixture, settings, serial, log);
        const Timing many = identifyTimed(fixture, settings, parallel, log);
        state.SetIterationTime(many.wall);
        speedUps.push_back(one.wall / many.wall);
        work.push_back(many.cpu / one.cpu);
    }
    const double speedUp = median(speedUps);
    state.counters["speed-up"] = speedUp;
    state.counters["per worker"] = speedUp / static_cast<double>(state.range(0));
    state.counters["work"] = median(work);
    registerLogSink(previous);
    engineShutdown();
}
BENCHMARK(BM_IdentificationScaling)
    ->ArgName("workers")
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
