// Identification of one probe against databases of a few thousand synthetic records, serially
// and with parallel workers. items_per_second is records compared per second.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "app/identification.h"
#include "app/log.h"
#include "engine/engine.h"

namespace {

using namespace lorix;

// Random minutiae and a smooth block orientation field, roughly what extraction gives for a
// 300 x 400 image.
void syntheticFeatures(std::mt19937& rng, FingerprintFeatures& f) {
    std::uniform_int_distribution<int> count(30, 60), x(20, 280), y(20, 380), direction(0, 359), curvature(0, 255),
        phase(0, 119);
    f.minutiaCount = count(rng);
    for (int i = 0; i < f.minutiaCount; ++i) {
        f.minutiaX[i] = x(rng);
        f.minutiaY[i] = y(rng);
        f.minutiaDirection[i] = direction(rng);
        f.minutiaCurvature[i] = curvature(rng);
    }
    f.blockMapSize = 25;
    const int start = phase(rng);
    for (int r = 0; r < kBlockMapSide; ++r)
        for (int c = 0; c < kBlockMapSide; ++c)
            f.blockMap[r * kBlockMapSide + c] =
                r < 25 && c < 19 ? static_cast<uint8_t>((start + 3 * r + 2 * c) % 120) : kBackgroundBlock;
}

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
    ->Args({4000, 4})
    ->Args({4000, 16})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
