// The binarisation stages as first written, pixel by pixel over the running sums: the twins that
// the tests and the benchmarks compare the row versions with, and the path for windows whose sums
// would pass 32 bits.
#include "engine/extraction/binarization/binarization.h"

#include <climits>
#include <cstring>

#include "engine/extraction/windows/local_means.h"
#include "lorix/parts/engine_params.h"
#include "lorix/parts/features.h"

namespace lorix {

void binarizeFixedPlain(int width, int height, uint8_t** image, int radius) {
    if (width <= 0 || height <= 0) return;
    ScratchImage means(width, height);
    localMeans(width, height, image, radius, means.rows());
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image[y];
        const uint8_t* mean = means.rows()[y];
        for (int x = 0; x < width; ++x) row[x] = row[x] >= mean[x] ? 255 : 0;
    }
}

void binarizeTwoMeansPlain(int width, int height, uint8_t** image, uint8_t** out) {
    if (width <= 0 || height <= 0) return;
    const EngineParams& p = currentEngineParams();
    // The small means wait in out until the large mean of the same pixel is known.
    localMeans(width, height, image, p.smallWindowRadius, out);
    forEachWindowSum(width, height, image, p.largeWindowRadius, [&](int y, int x, int64_t, int large) {
        const int threshold = (out[y][x] + large) >> 1;
        out[y][x] = image[y][x] >= threshold ? 255 : 0;
    });
}

void transitionDensityPlain(int width, int height, uint8_t** binaryImage, uint8_t** pixelMap, int radius) {
    if (width <= 0 || height <= 0) return;
    ScratchImage fingerprint(width, height);  // f: inner pixel of the fingerprint area
    ScratchImage transition(width, height);   // t: such a pixel whose neighbourhood is mixed
    for (int y = 0; y < height; ++y) {
        uint8_t* f = fingerprint.rows()[y];
        uint8_t* t = transition.rows()[y];
        std::memset(f, 0, width);
        std::memset(t, 0, width);
        if (y < 1 || y > height - 2) continue;
        const uint8_t* a = binaryImage[y - 1];
        const uint8_t* r = binaryImage[y];
        const uint8_t* b = binaryImage[y + 1];
        for (int x = 1; x <= width - 2; ++x) {
            if (pixelMap[y][x] & kBackgroundFlag) continue;
            f[x] = 1;
            const int sum = a[x - 1] + a[x] + a[x + 1] + r[x - 1] + r[x] + r[x + 1] + b[x - 1] + b[x] + b[x + 1];
            t[x] = isTransitionSum(sum);
        }
    }
    // Both window sums come in the same raster order; the fingerprint counts wait for the
    // transition counts of the same pixels.
    std::vector<int32_t> fingerprintCount(static_cast<size_t>(width) * height);
    forEachWindowSum(width, height, fingerprint.rows(), radius, [&](int y, int x, int64_t sum, int) {
        fingerprintCount[static_cast<size_t>(y) * width + x] = static_cast<int32_t>(sum);
    });
    forEachWindowSum(width, height, transition.rows(), radius, [&](int y, int x, int64_t sum, int) {
        const int32_t f = fingerprintCount[static_cast<size_t>(y) * width + x];
        int density = 0;
        if (f > 0) {
            // The transitions never outnumber the fingerprint pixels of a window.
            const int share =
                f < (INT32_MAX / 255) ? static_cast<int32_t>(sum) * 255 / f : static_cast<int>(sum * 255 / f);
            density = share * densityWeight[pixelMap[y][x] & kCodeMask] / 100;
        }
        binaryImage[y][x] = static_cast<uint8_t>(density);
    });
}

void binarizeAdaptivePlain(int width, int height, uint8_t** image, uint8_t** density) {
    if (width <= 0 || height <= 0) return;
    const EngineParams& p = currentEngineParams();
    const int high = p.highDensityLevel, low = p.lowDensityLevel;
    // The small, medium and large windows decide in this order where their condition holds, so
    // the last one that applies is the one that counts; 0 marks a pixel none applies to.
    ScratchImage choice(width, height);
    bool used[4] = {false, false, false, false};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int v = density[y][x];
            int w = 0;
            if (v >= high) w = 1;
            if (v >= low && v < high) w = 2;
            if (v < low) w = 3;
            choice.rows()[y][x] = static_cast<uint8_t>(w);
            used[w] = true;
        }
    const int radius[4] = {0, p.smallWindowRadius, p.mediumWindowRadius, p.largeWindowRadius};
    ScratchImage out(width, height);
    for (int y = 0; y < height; ++y) std::memcpy(out.rows()[y], image[y], width);
    for (int w = 1; w <= 3; ++w) {
        if (!used[w]) continue;
        forEachWindowSum(width, height, image, radius[w], [&](int y, int x, int64_t, int mean) {
            if (choice.rows()[y][x] == w) out.rows()[y][x] = image[y][x] >= mean ? 255 : 0;
        });
    }
    for (int y = 0; y < height; ++y) std::memcpy(image[y], out.rows()[y], width);
}

}  // namespace lorix
