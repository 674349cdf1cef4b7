// Feature extraction per image: one 388 x 374 image, the median and 90th percentile over each FVC
// set, and the time of every stage, single thread; then one image at a time on several threads
// (the option the window and the scanners use), in wall time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/byte_image.h"
#include "engine/extraction/binarization/binarization.h"
#include "engine/extraction/image_filters/image_filters.h"
#include "engine/extraction/orientation/block_orientation.h"
#include "engine/extraction/orientation/pixel_orientation.h"
#include "engine/extraction/reorientation/reorientation.h"
#include "engine/extraction/ridge_smoothing/ridge_smoothing.h"
#include "engine/extraction/segmentation/segmentation.h"
#include "engine/extraction/thinning/thinning.h"
#include "lorix/parts/database_record.h"
#include "lorix/parts/extraction.h"
#include "lorix/parts/extraction_capture.h"
#include "lorix/parts/extraction_threads.h"
#include "lorix/parts/features.h"
#include "lorix/parts/fingerprint_image.h"

namespace {

using Clock = std::chrono::steady_clock;

// The processor time of the calling thread in ms: on a shared machine, time other processes take
// from the core does not count.
double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

const std::filesystem::path kData = LORIX_SHARED_DATA;

// A grey image in one block with its row pointers.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t*> rows;

    void aim() {
        rows.resize(static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * width;
    }
};

bool readImage(const std::filesystem::path& path, GreyImage& out) {
    lorix::FingerprintImage image;
    if (image.loadFromFile(path.string()) != 0 || image.empty()) return false;
    out.width = image.width();
    out.height = image.height();
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        std::copy_n(image.rowPointers()[y], out.width, out.pixels.data() + static_cast<size_t>(y) * out.width);
    out.aim();
    return true;
}

std::vector<std::filesystem::path> setImages(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".tif") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The first image of the 388 x 374 set, or concentric ridges of that size when it is absent.
const GreyImage& sampleImage() {
    static const GreyImage image = [] {
        GreyImage g;
        if (readImage(kData / "fvc2002-db1b" / "101_1.tif", g)) return g;
        g.width = 388;
        g.height = 374;
        g.pixels.resize(size_t{388} * 374);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                g.pixels[y * g.width + x] =
                    static_cast<uint8_t>(128 + 100 * std::cos(2 * M_PI * std::hypot(x - 194.0, y - 187.0) / 9.0));
        g.aim();
        return g;
    }();
    return image;
}

struct Output {
    lorix::FeaturesBuffer features;
    lorix::SingularPoints singular;
};

// Extracts from a fresh copy, since extraction overwrites the image with the enhanced one.
int extractCopy(const GreyImage& image, GreyImage& work, Output& out, lorix::ExtractionTrace* trace = nullptr) {
    work.pixels = image.pixels;
    return lorix::extractFeatures(work.width, work.height, work.rows.data(), 100, *out.features, out.singular, trace);
}

GreyImage workFor(const GreyImage& image) {
    GreyImage work = image;
    work.aim();
    return work;
}

void BM_ExtractFeatures388x374(benchmark::State& state) {
    const GreyImage& image = sampleImage();
    GreyImage work = workFor(image);
    auto out = std::make_unique<Output>();
    for (auto _ : state) benchmark::DoNotOptimize(extractCopy(image, work, *out));
    state.counters["minutiae"] = out->features->minutiaCount;
    state.SetLabel(std::to_string(image.width) + "x" + std::to_string(image.height));
}
BENCHMARK(BM_ExtractFeatures388x374)->Unit(benchmark::kMillisecond);

double wallMs() { return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count(); }

// The thread's processor time (or the wall time) between consecutive stage reports, summed per stage.
class StageClock : public lorix::ExtractionTrace {
public:
    explicit StageClock(double (*now)() = threadMs) : now_(now) {}
    void start() { last_ = now_(); }
    void stageDone(const char* stage, lorix::TraceView, int, int, uint8_t* const*) override { lap(stage); }
    void extractionDone(int, int, uint8_t* const*, const lorix::ExtractionResult&) override { lap("filtering"); }
    std::vector<std::pair<std::string, double>> totals;  // in order of first report

private:
    void lap(const std::string& stage) {
        const double ms = now_() - last_;
        auto it = std::find_if(totals.begin(), totals.end(), [&](const auto& t) { return t.first == stage; });
        if (it == totals.end())
            totals.emplace_back(stage, ms);
        else
            it->second += ms;
        last_ = now_();
    }
    double (*now_)();
    double last_ = 0;
};

// The stages' processor time on one thread (no argument), or their wall time on state.range(0)
// threads (0: every core the process may use).
void BM_ExtractionStages388x374(benchmark::State& state) {
    const GreyImage& image = sampleImage();
    GreyImage work = workFor(image);
    auto out = std::make_unique<Output>();
    const bool banded = state.range(0) >= 0;
    std::unique_ptr<lorix::ExtractionThreads> threads;
    if (banded) {
        const int count = state.range(0) > 0 ? static_cast<int>(state.range(0)) : lorix::availableCores();
        threads = std::make_unique<lorix::ExtractionThreads>(count);
    }
    StageClock clock(banded ? wallMs : threadMs);
    for (auto _ : state) {
        work.pixels = image.pixels;
        clock.start();
        benchmark::DoNotOptimize(lorix::extractFeatures(work.width, work.height, work.rows.data(), 100, *out->features,
                                                        out->singular, &clock, threads.get()));
    }
    // Stage names carry the order, so the report lists them from the first stage to the last.
    int order = 0;
    for (const auto& [stage, ms] : clock.totals) {
        char name[64];
        std::snprintf(name, sizeof name, "%02d %s ms", order++, stage.c_str());
        state.counters[name] = benchmark::Counter(ms / static_cast<double>(state.iterations()));
    }
}
BENCHMARK(BM_ExtractionStages388x374)->Arg(-1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractionStages388x374)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The median and the 90th percentile of the times per image, as counters.
void reportPerImage(benchmark::State& state, std::vector<double>& perImage) {
    std::sort(perImage.begin(), perImage.end());
    state.counters["median ms/image"] = perImage[perImage.size() / 2];
    state.counters["p90 ms/image"] = perImage[perImage.size() * 9 / 10];
}

// The readable images of one shared set.
std::vector<GreyImage> loadSet(const char* set) {
    std::vector<GreyImage> images;
    for (const auto& file : setImages(kData / set)) {
        GreyImage g;
        if (readImage(file, g)) images.push_back(std::move(g));
    }
    return images;
}

// Every image of one set once per iteration; the counters are the median and the 90th percentile
// of the thread's processor time per image. Run pinned to one core (taskset -c N).
void BM_ExtractFeaturesFvcSet(benchmark::State& state, const char* set) {
    const std::vector<GreyImage> images = loadSet(set);
    if (images.empty()) {
        state.SkipWithError("no FVC images");
        return;
    }
    auto out = std::make_unique<Output>();
    std::vector<double> perImage;
    for (auto _ : state) {
        for (const GreyImage& image : images) {
            GreyImage work = workFor(image);
            const double t0 = threadMs();
            benchmark::DoNotOptimize(extractCopy(image, work, *out));
            perImage.push_back(threadMs() - t0);
        }
    }
    reportPerImage(state, perImage);
    state.counters["images"] = static_cast<double>(images.size());
}
BENCHMARK_CAPTURE(BM_ExtractFeaturesFvcSet, fvc2002_db1b, "fvc2002-db1b")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExtractFeaturesFvcSet, fvc2004_db2b, "fvc2004-db2b")->Unit(benchmark::kMillisecond);

// Every image of one set once per iteration, each extracted on state.range(0) threads (0: every
// core the process may use); the counters are the median and the 90th percentile of the wall time
// per image. Pin to as many cores as threads (taskset -c 0-7): on a shared machine the slowest
// band sets the time.
void BM_ExtractFvcSetOnThreads(benchmark::State& state, const char* set) {
    const std::vector<GreyImage> images = loadSet(set);
    if (images.empty()) {
        state.SkipWithError("no FVC images");
        return;
    }
    const int count = state.range(0) > 0 ? static_cast<int>(state.range(0)) : lorix::availableCores();
    lorix::ExtractionThreads threads(count);
    auto out = std::make_unique<Output>();
    std::vector<double> perImage;
    for (auto _ : state) {
        for (const GreyImage& image : images) {
            GreyImage work = workFor(image);
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(lorix::extractFeatures(work.width, work.height, work.rows.data(), 100,
                                                            *out->features, out->singular, nullptr, &threads));
            perImage.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
    }
    const auto extracted = static_cast<double>(perImage.size());
    reportPerImage(state, perImage);
    state.counters["threads"] = count;
    state.counters["runs/image"] = static_cast<double>(threads.runCount()) / extracted;
}

// One run of the pool whose bands do nothing: what starting and joining a banded stage costs, in
// wall time, on state.range(0) threads (0: every core). Back to back (the threads still awake),
// and after 5 ms of the caller's own work, long enough for them to go to sleep.
void BM_ExtractionThreadsEmptyRun(benchmark::State& state) {
    const int count = state.range(0) > 0 ? static_cast<int>(state.range(0)) : lorix::availableCores();
    const bool afterPause = state.range(1) != 0;
    lorix::ExtractionThreads threads(count);
    for (auto _ : state) {
        if (afterPause) {
            state.PauseTiming();
            const auto until = Clock::now() + std::chrono::milliseconds(5);
            while (Clock::now() < until) {
            }
            state.ResumeTiming();
        }
        threads.run(
            count, [](void*, int) {}, nullptr);
    }
}
BENCHMARK(BM_ExtractionThreadsEmptyRun)->ArgsProduct({{2, 4, 8, 0}, {0}})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ExtractionThreadsEmptyRun)
    ->ArgsProduct({{2, 4, 8, 0}, {1}})
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

BENCHMARK_CAPTURE(BM_ExtractFvcSetOnThreads, fvc2002_db1b, "fvc2002-db1b")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ExtractFvcSetOnThreads, fvc2004_db2b, "fvc2004-db2b")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
