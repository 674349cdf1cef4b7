// Time of each extraction stage of the first half of the chain on a 388 x 374 image: the first
// impression of the first FVC 2002 set when it is there (uncompressed single-strip TIFF, read by
// the few lines below), otherwise synthetic ridges (circular ridges around a core, flat background
// at the margins). The in-place stages restore their input by copying it each round;
// BM_CopyImage shows what that costs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/byte_image.h"
#include "engine/core/geometry.h"
#include "engine/extraction/image_filters/image_filters.h"
#include "engine/extraction/orientation/block_orientation.h"
#include "engine/extraction/orientation/pixel_orientation.h"
#include "engine/extraction/segmentation/segmentation.h"
#include "engine/extraction/singular_points/singular_points.h"
#include "lorix/parts/database_record.h"
#include "lorix/parts/features.h"

namespace {

using namespace lorix;

constexpr int kWidth = 388;
constexpr int kHeight = 374;

// Reads an 8-bit, uncompressed, single-strip little-endian TIFF of exactly kWidth x kHeight;
// anything else is refused and the synthetic image is used.
bool readPlainTiff(const std::string& path, ByteImage& image) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](size_t at) { return at + 2 <= d.size() ? uint32_t(d[at] | d[at + 1] << 8) : 0u; };
    auto u32 = [&](size_t at) { return at + 4 <= d.size() ? u16(at) | u16(at + 2) << 16 : 0u; };
    if (d.size() < 8 || d[0] != 'I' || d[1] != 'I' || u16(2) != 42) return false;
    const size_t ifd = u32(4);
    uint32_t width = 0, height = 0, bits = 0, compression = 0, offset = 0, bytes = 0, strips = 0;
    for (uint32_t i = 0, n = u16(ifd); i < n; ++i) {
        const size_t e = ifd + 2 + 12 * size_t{i};
        const uint32_t tag = u16(e), type = u16(e + 2), value = type == 3 ? u16(e + 8) : u32(e + 8);
        if (tag == 256) width = value;
        if (tag == 257) height = value;
        if (tag == 258) bits = value;
        if (tag == 259) compression = value;
        if (tag == 273) offset = value, strips = u32(e + 4);
        if (tag == 279) bytes = value;
    }
    if (width != kWidth || height != kHeight || bits != 8 || compression != 1 || strips != 1 ||
        bytes < uint32_t{kWidth} * kHeight || size_t{offset} + bytes > d.size())
        return false;
    for (int y = 0; y < kHeight; ++y) std::memcpy(image[y], &d[offset + static_cast<size_t>(y) * kWidth], kWidth);
    return true;
}

ByteImage syntheticFingerprint() {
    ByteImage image(kWidth, kHeight);
    const double cx = kWidth * 0.48, cy = kHeight * 0.45;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double dx = x - cx, dy = (y - cy) * 0.8;
            const double inside = (dx * dx) / (150.0 * 150.0) + (dy * dy) / (140.0 * 140.0);
            double g = 200;
            if (inside < 1.0) g = 128 + 90 * std::cos(2 * 3.14159265358979 * std::sqrt(dx * dx + dy * dy) / 9.0);
            g += ((x * 7 + y * 13) % 11) - 5;  // a little texture
            image[y][x] = static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, g))));
        }
    return image;
}

// The images the stages read, made once by running the chain up to each stage.
ByteImage benchImage(bool& real) {
    ByteImage image(kWidth, kHeight);
    real = readPlainTiff(std::string(LORIX_SHARED_DATA) + "/fvc2002-db1b/101_1.tif", image);
    return real ? std::move(image) : syntheticFingerprint();
}

struct Stages {
    bool real = false;
    ByteImage input = benchImage(real);
    ByteImage smoothed{kWidth, kHeight};
    ByteImage normalised{kWidth, kHeight};
    ByteImage unreliability{kWidth, kHeight};
    ByteImage pixelMap{kWidth, kHeight};
    ByteImage binary{kWidth, kHeight};
    static constexpr int kColumns = kWidth / kBlockSize, kRows = kHeight / kBlockSize;
    ByteImage blockCodes{kColumns, kRows};
    ByteImage blockUnreliability{kColumns, kRows};
    SingularPointList candidates;
    SingularPointList singular;

    Stages() {
        copyImage(kWidth, kHeight, input.rows(), smoothed.rows());
        smooth3x3(kWidth, kHeight, smoothed.rows());
        copyImage(kWidth, kHeight, smoothed.rows(), normalised.rows());
        boxMean(kWidth, kHeight, normalised.rows(), 16);
        stretchContrast(kWidth, kHeight, smoothed.rows(), normalised.rows(), 16);
        smooth3x3(kWidth, kHeight, normalised.rows());
        smooth3x3(kWidth, kHeight, normalised.rows());
        estimateBlockOrientation(kWidth, kHeight, normalised.rows(), kColumns, kRows, blockCodes.rows(),
                                 blockUnreliability.rows());
        cleanBlockMap(kColumns, kRows, blockCodes.rows(), blockUnreliability.rows());
        findSingularCandidates(kColumns, kRows, blockCodes.rows(), candidates);
        copyImage(kWidth, kHeight, normalised.rows(), unreliability.rows());
        estimatePixelOrientation(kWidth, kHeight, unreliability.rows(), pixelMap.rows(), 12);
        SingularPointList work = candidates;
        refineSingularPoints(kWidth, kHeight, pixelMap.rows(), work, singular);
        segmentFingerprint(kWidth, kHeight, pixelMap.rows(), unreliability.rows(), singular, 16);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) binary[y][x] = normalised[y][x] < 128 ? 0 : 255;
    }
};

const Stages& stages() {
    static const Stages s;
    return s;
}

void setPixels(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
    state.SetLabel(stages().real ? "fvc2002-db1b/101_1" : "synthetic");
}

void BM_CopyImage(benchmark::State& state) {
    ByteImage work(kWidth, kHeight);
    for (auto _ : state) {
        copyImage(kWidth, kHeight, stages().input.rows(), work.rows());
        benchmark::ClobberMemory();
    }
    setPixels(state);
}
BENCHMARK(BM_CopyImage);

void BM_Smooth3x3(benchmark::State& state) {
    ByteImage work(kWidth, kHeight);
    for (auto _ : state) {
        copyImage(kWidth, kHeight, stages().input.rows(), work.rows());
        smooth3x3(kWidth, kHeight, work.rows());
        benchmark::ClobberMemory();
    }
    setPixels(state);
}
BENCHMARK(BM_Smooth3x3);

void BM_BoxMean(benchmark::State& state) {
    ByteImage work(kWidth, kHeight);
    const int radius = static_cast<int>(state.range(0));
    for (auto _ : state) {
        copyImage(kWidth, kHeight, stages().smoothed.rows(), work.rows());
        boxMean(kWidth, kHeight, work.rows(), radius);
        benchmark::ClobberMemory();
    }
    setPixels(state);
}
BENCHMARK(BM_BoxMean)->Arg(3)->Arg(16)->Arg(64);

void BM_StretchContrast(benchmark::State& state) {
    const Stages& s = stages();
    ByteImage mean(kWidth, kHeight), meanOfSmoothed(kWidth, kHeight);
    copyImage(kWidth, kHeight, s.smoothed.rows(), meanOfSmoothed.rows());
    boxMean(kWidth, kHeight, meanOfSmoothed.rows(), 16);
    for (auto _ : state) {
        copyImage(kWidth, kHeight, meanOfSmoothed.rows(), mean.rows());
        stretchContrast(kWidth, kHeight, s.smoothed.rows(), mean.rows(), 16);
        benchmark::ClobberMemory();
    }
    setPixels(state);
}
BENCHMARK(BM_StretchContrast);

void BM_BlockOrientation(benchmark::State& state) {
    const Stages& s = stages();
    ByteImage codes(Stages::kColumns, Stages::kRows), unreliability(Stages::kColumns, Stages::kRows);
    for (auto _ : state) {
        estimateBlockOrientation(kWidth, kHeight, s.normalised.rows(), Stages::kColumns, Stages::kRows, codes.rows(),
                                 unreliability.rows());
        cleanBlockMap(Stages::kColumns, Stages::kRows, codes.rows(), unreliability.rows());
        benchmark::ClobberMemory();
    }
    setPixels(state);
}
BENCHMARK(BM_BlockOrientation);

void BM_PixelOrientation(benchmark::State& state) {
    const Stages& s = stages();
    ByteImage work(kWidth, kHeight), codes(kWidth, kHeight);
    const int radius = static_cast<int>(state.range(0));
    for (auto _ : state) {
        copyImage(kWidth, kHeight, s.normalised.rows(), work.rows());
        estimatePixelOrientation(kWidth, kHeight, work.rows(), codes.rows(), radius);
        benchmark::ClobberMemory();
    }
    setPixels(state);
}
BENCHMARK(BM_PixelOrientation)->Arg(12)->Arg(40);

void BM_SingularPoints(benchmark::State& state) {
    const Stages& s = stages();
    SingularPointList candidates, singular;
    for (auto _ : state) {
        findSingularCandidates(Stages::kColumns, Stages::kRows, s.blockCodes.rows(), candidates);
        refineSingularPoints(kWidth, kHeight, s.pixelMap.rows(), candidates, singular);
        benchmark::DoNotOptimize(singular.count);
    }
    state.counters["candidates"] = s.candidates.count;
    state.counters["points"] = s.singular.count;
    setPixels(state);
}
BENCHMARK(BM_SingularPoints);

void BM_SegmentFingerprint(benchmark::State& state) {
    const Stages& s = stages();
    ByteImage codes(kWidth, kHeight);
    int m = 0;
    for (auto _ : state) {
        m = segmentFingerprint(kWidth, kHeight, codes.rows(), s.unreliability.rows(), s.singular, 16);
        benchmark::DoNotOptimize(m);
    }
    state.counters["m"] = m;
    setPixels(state);
}
BENCHMARK(BM_SegmentFingerprint);

void BM_Majority3x3(benchmark::State& state) {
    ByteImage work(kWidth, kHeight);
    for (auto _ : state) {
        copyImage(kWidth, kHeight, stages().binary.rows(), work.rows());
        majority3x3(kWidth, kHeight, work.rows());
        benchmark::ClobberMemory();
    }
    setPixels(state);
}
BENCHMARK(BM_Majority3x3);

void BM_BackgroundAndShare(benchmark::State& state) {
    const Stages& s = stages();
    ByteImage work(kWidth, kHeight);
    int share = 0;
    for (auto _ : state) {
        copyImage(kWidth, kHeight, s.binary.rows(), work.rows());
        share = measureUnsaturatedShare(kWidth, kHeight, work.rows(), s.pixelMap.rows());
        whitenBackground(kWidth, kHeight, work.rows(), s.pixelMap.rows());
        benchmark::DoNotOptimize(share);
    }
    state.counters["share"] = share;
    setPixels(state);
}
BENCHMARK(BM_BackgroundAndShare);

}  // namespace
