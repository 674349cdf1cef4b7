// The filters as first written, 32-bit running sums for every window: the twins the tests and
// benchmarks compare with.
#include <cstdint>
#include <cstring>

#include "engine/extraction/image_filters/clipped_window_mean.h"
#include "engine/extraction/image_filters/contrast_stretch_rows.h"
#include "engine/extraction/image_filters/image_filters.h"
#include "engine/extraction/windows/window_sums.h"

namespace lorix {

namespace {

void meanInPlacePlain(int width, int height, uint8_t** image, int radius) {
    if (width <= 0 || height <= 0) return;
    radius = usefulRadius(radius, width, height);
    clippedWindowMean(
        width, height, radius, 0, height,
        [&](int y, uint8_t* dst) { std::memcpy(dst, image[y], static_cast<size_t>(width)); },
        [&](int y, const uint8_t* means) { std::memcpy(image[y], means, static_cast<size_t>(width)); });
}

}  // namespace

void smooth3x3Plain(int width, int height, uint8_t** image) { meanInPlacePlain(width, height, image, 1); }

void boxMeanPlain(int width, int height, uint8_t** image, int radius) {
    meanInPlacePlain(width, height, image, radius);
}

void stretchContrastPlain(int width, int height, uint8_t** input, uint8_t** meanImage, int radius) {
    if (width <= 0 || height <= 0) return;
    radius = usefulRadius(radius, width, height);
    clippedWindowMean(
        width, height, radius, 0, height,
        [&](int y, uint8_t* dst) {
            const uint8_t* m = meanImage[y];
            const uint8_t* p = input[y];
            for (int x = 0; x < width; ++x) dst[x] = static_cast<uint8_t>(m[x] > p[x] ? m[x] - p[x] : p[x] - m[x]);
        },
        [&](int y, const uint8_t* deviation) { stretchRow(width, input[y], deviation, meanImage[y]); });
}

}  // namespace lorix
