// Each rewritten extraction stage against its plain twin on the same input in the same run, the
// two alternating: the median ms (thread processor time) of each and the speed-up. The inputs
// come from the chain run on the first image of the FVC 2002 set (synthetic ridges when absent).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/byte_image.h"
#include "engine/extraction/binarization/binarization.h"
#include "engine/extraction/image_filters/image_filters.h"
#include "engine/extraction/minutiae/minutiae_detection.h"
#include "engine/extraction/minutiae/minutiae_filtering.h"
#include "engine/extraction/orientation/pixel_orientation.h"
#include "engine/extraction/reorientation/reorientation.h"
#include "engine/extraction/ridge_smoothing/ridge_smoothing.h"
#include "engine/extraction/segmentation/segmentation.h"
#include "engine/extraction/singular_points/singular_points.h"
#include "engine/extraction/skeleton/skeleton_repair.h"
#include "engine/extraction/thinning/thinning.h"
#include "lorix/parts/database_record.h"
#include "lorix/parts/extraction.h"
#include "lorix/parts/extraction_capture.h"
#include "lorix/parts/extraction_threads.h"
#include "lorix/parts/features.h"
#include "lorix/parts/fingerprint_image.h"

namespace {

using namespace lorix;
// The processor time of the calling thread in ms: time other processes take from the core does
// not count.
double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A copy of each traced stage image of one extraction, by stage name.
class StageImages : public ExtractionTrace {
public:
    int width = 0, height = 0;
    std::map<std::string, ByteImage> images;
    void stageDone(const char* stage, TraceView, int w, int h, uint8_t* const* rows) override {
        width = w, height = h;
        if (!rows) return;
        ByteImage copy(w, h);
        copyImage(w, h, rows, copy.rows());
        images[stage] = std::move(copy);
    }
    std::unique_ptr<ExtractionResult> detected = std::make_unique<ExtractionResult>();
    void minutiaeDetected(const ExtractionResult& result) override { *detected = result; }
};

ByteImage loadSample(int& width, int& height) {
    FingerprintImage image;
    if (image.loadFromFile(std::string(LORIX_SHARED_DATA) + "/fvc2002-db1b/101_1.tif") == 0 && !image.empty()) {
        width = image.width(), height = image.height();
        ByteImage out(width, height);
        copyImage(width, height, image.rowPointers(), out.rows());
        return out;
    }
    width = 388, height = 374;
    ByteImage out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[y][x] = static_cast<uint8_t>(128 + 100 * std::cos(2 * M_PI * std::hypot(x - 194.0, y - 187.0) / 9.0));
    return out;
}

struct Inputs {
    int width = 0, height = 0;
    ByteImage grey = loadSample(width, height);
    StageImages stages;
    Inputs() {
        ByteImage work(width, height);
        copyImage(width, height, grey.rows(), work.rows());
        FeaturesBuffer features;
        extractFeatures(width, height, work.rows(), 100, *features, singular, &stages);
    }
    SingularPoints singular;
    uint8_t** at(const char* stage) const { return stages.images.at(stage).rows(); }
};

const Inputs& inputs() {
    static const Inputs in;
    return in;
}

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// reset() restores the input, then the row version and the plain twin run in turn.
template <class Reset, class Fast, class Plain>
void sideBySide(benchmark::State& state, Reset reset, Fast fast, Plain plain) {
    std::vector<double> fastMs, plainMs;
    auto timed = [&](auto&& run, std::vector<double>& into) {
        reset();
        const double t0 = threadMs();
        run();
        benchmark::ClobberMemory();
        into.push_back(threadMs() - t0);
    };
    for (auto _ : state) {
        timed(fast, fastMs);
        timed(plain, plainMs);
    }
    const double f = median(fastMs), p = median(plainMs);
    state.counters["new ms"] = f;
    state.counters["plain ms"] = p;
    state.counters["speed-up"] = p / f;
}

// Argument 0: the ridge smoothing of the normalised image; 1: the first extra smoothing pass of
// the re-oriented image, only at the pixels its plan counts.
void BM_TwinRidgeSmoothing(benchmark::State& state) {
    const Inputs& in = inputs();
    const int w = in.width, h = in.height;
    const bool extra = state.range(0) == 1;
    ByteImage work(w, h), pix(w, h), counts(w, h);
    copyImage(w, h, in.at("mask"), pix.rows());
    if (extra) planExtraSmoothing(w, h, in.at("reoriented"), pix.rows(), counts.rows(), SingularPointList{}, 12);
    uint8_t* const* countRows = extra ? counts.rows() : nullptr;
    sideBySide(
        state, [&] { copyImage(w, h, in.at(extra ? "reoriented" : "normalized"), work.rows()); },
        [&] { smoothAlongCodes(w, h, work.rows(), pix.rows(), countRows); },
        [&] { smoothAlongCodesPlain(w, h, work.rows(), pix.rows(), countRows); });
}
BENCHMARK(BM_TwinRidgeSmoothing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// On the normalised image (the stage itself) and on the binary image that the re-orientation
// passes estimate from (their window estimate without the smoothing).
void BM_TwinPixelOrientation(benchmark::State& state) {
    const Inputs& in = inputs();
    const char* input = state.range(0) ? "binary" : "normalized";
    ByteImage work(in.width, in.height), codes(in.width, in.height);
    sideBySide(
        state, [&] { copyImage(in.width, in.height, in.at(input), work.rows()); },
        [&] { estimatePixelOrientation(in.width, in.height, work.rows(), codes.rows(), 12); },
        [&] { estimatePixelOrientationPlain(in.width, in.height, work.rows(), codes.rows(), 12); });
    state.SetLabel(input);
}
BENCHMARK(BM_TwinPixelOrientation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TwinReorientation(benchmark::State& state) {
    const Inputs& in = inputs();
    ByteImage work(in.width, in.height);
    sideBySide(
        state, [&] { copyImage(in.width, in.height, in.at("binary"), work.rows()); },
        [&] { reorientAndSmooth(in.width, in.height, work.rows(), 12); },
        [&] { reorientAndSmoothPlain(in.width, in.height, work.rows(), 12); });
}
BENCHMARK(BM_TwinReorientation)->Unit(benchmark::kMillisecond);

void BM_TwinExtraSmoothingPlan(benchmark::State& state) {
    const Inputs& in = inputs();
    ByteImage pix(in.width, in.height), counts(in.width, in.height);
    const SingularPointList none;
    uint8_t** image = in.at("reoriented");
    sideBySide(
        state, [&] { copyImage(in.width, in.height, in.at("mask"), pix.rows()); },
        [&] { planExtraSmoothing(in.width, in.height, image, pix.rows(), counts.rows(), none, 12); },
        [&] { planExtraSmoothingPlain(in.width, in.height, image, pix.rows(), counts.rows(), none, 12); });
}
BENCHMARK(BM_TwinExtraSmoothingPlan)->Unit(benchmark::kMillisecond);

// The whole adaptive chain of the first binarisation: two means, density, adaptive thresholds.
void BM_TwinAdaptiveBinarisation(benchmark::State& state) {
    const Inputs& in = inputs();
    const int w = in.width, h = in.height;
    ByteImage work(w, h), aux(w, h), pix(w, h);
    auto plainChain = [&](auto twoMeans, auto density, auto adaptive) {
        twoMeans(w, h, work.rows(), aux.rows());
        density(w, h, aux.rows(), pix.rows(), 16);
        boxMean(w, h, aux.rows(), 16);
        adaptive(w, h, work.rows(), aux.rows());
    };
    sideBySide(
        state,
        [&] {
            copyImage(w, h, in.at("smoothed"), work.rows());
            copyImage(w, h, in.at("mask"), pix.rows());
        },
        [&] { binarizeAdaptiveChain(w, h, work.rows(), aux.rows(), pix.rows(), 16); },
        [&] { plainChain(binarizeTwoMeansPlain, transitionDensityPlain, binarizeAdaptivePlain); });
}
BENCHMARK(BM_TwinAdaptiveBinarisation)->Unit(benchmark::kMillisecond);

void BM_TwinFixedBinarisation(benchmark::State& state) {
    const Inputs& in = inputs();
    ByteImage work(in.width, in.height);
    sideBySide(
        state, [&] { copyImage(in.width, in.height, in.at("smoothed"), work.rows()); },
        [&] { binarizeFixed(in.width, in.height, work.rows(), 5); },
        [&] { binarizeFixedPlain(in.width, in.height, work.rows(), 5); });
}
BENCHMARK(BM_TwinFixedBinarisation)->Unit(benchmark::kMillisecond);

// The contrast normalisation: 3 x 3 smoothing, box mean, contrast stretch, two more smoothings.
void BM_TwinNormalisation(benchmark::State& state) {
    const Inputs& in = inputs();
    const int w = in.width, h = in.height;
    ByteImage work(w, h), aux(w, h);
    sideBySide(
        state, [&] { copyImage(w, h, in.grey.rows(), work.rows()); },
        [&] {  // as the extraction runs it
            smooth3x3(w, h, work.rows());
            boxMeanInto(w, h, work.rows(), aux.rows(), 16);
            stretchContrast(w, h, work.rows(), aux.rows(), 16);
            smooth3x3Twice(w, h, aux.rows());
        },
        [&] {
            smooth3x3Plain(w, h, work.rows());
            copyImage(w, h, work.rows(), aux.rows());
            boxMeanPlain(w, h, aux.rows(), 16);
            stretchContrastPlain(w, h, work.rows(), aux.rows(), 16);
            smooth3x3Plain(w, h, aux.rows());
            smooth3x3Plain(w, h, aux.rows());
        });
}
BENCHMARK(BM_TwinNormalisation)->Unit(benchmark::kMillisecond);

// The second binarisation: adaptive thresholds by the density the first one left.
void BM_TwinRebinarisation(benchmark::State& state) {
    const Inputs& in = inputs();
    ByteImage work(in.width, in.height), density(in.width, in.height);
    sideBySide(
        state,
        [&] {
            copyImage(in.width, in.height, in.at("extra smoothed"), work.rows());
            copyImage(in.width, in.height, in.at("binary"), density.rows());
        },
        [&] { binarizeAdaptive(in.width, in.height, work.rows(), density.rows()); },
        [&] { binarizeAdaptivePlain(in.width, in.height, work.rows(), density.rows()); });
}
BENCHMARK(BM_TwinRebinarisation)->Unit(benchmark::kMillisecond);

void BM_TwinSegmentation(benchmark::State& state) {
    const Inputs& in = inputs();
    ByteImage pix(in.width, in.height);
    const SingularPointList none;
    uint8_t** unreliability = in.at("unreliability");
    sideBySide(
        state, [&] { copyImage(in.width, in.height, in.at("orientation"), pix.rows()); },
        [&] { segmentFingerprint(in.width, in.height, pix.rows(), unreliability, none, 16); },
        [&] { segmentFingerprintPlain(in.width, in.height, pix.rows(), unreliability, none, 16); });
}
BENCHMARK(BM_TwinSegmentation)->Unit(benchmark::kMillisecond);

void BM_TwinThinning(benchmark::State& state) {
    const Inputs& in = inputs();
    ByteImage work(in.width, in.height);
    sideBySide(
        state, [&] { copyImage(in.width, in.height, in.at("rebinarized"), work.rows()); },
        [&] { thinRidges(in.width, in.height, work.rows()); },
        [&] { thinRidgesPlain(in.width, in.height, work.rows()); });
}
BENCHMARK(BM_TwinThinning)->Unit(benchmark::kMillisecond);

// Gap bridging, fork cleaning and minutiae detection on the thinned skeleton.
void BM_TwinSkeletonSweeps(benchmark::State& state) {
    const Inputs& in = inputs();
    ByteImage work(in.width, in.height);
    auto result = std::make_unique<ExtractionResult>();
    uint8_t** pix = in.at("mask");
    sideBySide(
        state, [&] { copyImage(in.width, in.height, in.at("thinned"), work.rows()); },
        [&] {
            bridgeRidgeGaps(in.width, in.height, work.rows(), pix);
            cleanSkeleton(in.width, in.height, work.rows(), pix);
            detectMinutiae(in.width, in.height, work.rows(), pix, *result);
        },
        [&] {
            bridgeRidgeGapsPlain(in.width, in.height, work.rows(), pix);
            cleanSkeletonPlain(in.width, in.height, work.rows(), pix);
            detectMinutiaePlain(in.width, in.height, work.rows(), pix, *result);
        });
}
BENCHMARK(BM_TwinSkeletonSweeps)->Unit(benchmark::kMillisecond);

// The patch check of every detected minutia with a direction.
void BM_TwinPatchCheck(benchmark::State& state) {
    const Inputs& in = inputs();
    const ExtractionResult& r = *in.stages.detected;
    uint8_t** grey = in.grey.rows();
    int kept = 0;
    auto checkAll = [&](auto check) {
        for (int i = 0; i < r.count; ++i)
            if (r.direction[i] >= 0) kept += check(in.width, in.height, grey, r.x[i], r.y[i], r.direction[i]);
    };
    sideBySide(
        state, [] {}, [&] { checkAll(patchShowsRidges); }, [&] { checkAll(patchShowsRidgesPlain); });
    benchmark::DoNotOptimize(kept);
}
BENCHMARK(BM_TwinPatchCheck)->Unit(benchmark::kMillisecond);

// The refinement of the image's singular points from candidates at their blocks and the blocks
// around them.
void BM_TwinSingularPoints(benchmark::State& state) {
    const Inputs& in = inputs();
    SingularPointList candidates;
    for (int i = 0; i < in.singular.singularCount; ++i)
        for (int d = -1; d <= 1 && candidates.count < kMaxSingularPoints; ++d) {
            const int n = candidates.count++;
            candidates.x[n] = in.singular.singularX[i] / kBlockSize + d;
            candidates.y[n] = in.singular.singularY[i] / kBlockSize;
            candidates.direction[n] = -1;
            candidates.type[n] = in.singular.singularType[i];
        }
    SingularPointList work, singular;
    uint8_t** pix = in.at("orientation");
    sideBySide(
        state, [&] { work = candidates; }, [&] { refineSingularPoints(in.width, in.height, pix, work, singular); },
        [&] { refineSingularPointsPlain(in.width, in.height, pix, work, singular); });
}
BENCHMARK(BM_TwinSingularPoints)->Unit(benchmark::kMillisecond);

}  // namespace
