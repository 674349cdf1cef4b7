#include "engine/image_filters.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/window_sums.h"

namespace lorix {

namespace {

// The mean over the clipped window, with the input rows fetched by loadRow(y, dst) as they enter
// the window; the result of a row is handed to emit(y, x, mean) before later rows are loaded.
template <class Sum, class LoadRow, class Emit>
void clippedWindowMean(int width, int height, int radius, LoadRow&& loadRow, Emit&& emit) {
    RowRing<uint8_t> ring(width, height, radius);
    std::vector<int32_t> columnSum(static_cast<size_t>(width), 0);
    auto addRow = [&](int y, int sign) {
        const uint8_t* row = ring.row(y);
        for (int x = 0; x < width; ++x) columnSum[x] += sign * row[x];
    };
    const int firstRows = std::min(radius, height - 1);
    for (int y = 0; y <= firstRows; ++y) {
        loadRow(y, ring.row(y));
        addRow(y, +1);
    }
    for (int y = 0; y < height; ++y) {
        const int rowCount = clippedSpan(y, radius, height);
        Sum sum = 0;
        for (int x = 0; x <= std::min(radius, width - 1); ++x) sum += columnSum[x];
        for (int x = 0; x < width; ++x) {
            const Sum count = static_cast<Sum>(clippedSpan(x, radius, width)) * rowCount;
            emit(y, x, static_cast<int>(sum / count));
            if (x + radius + 1 < width) sum += columnSum[x + radius + 1];
            if (x - radius >= 0) sum -= columnSum[x - radius];
        }
        // The leaving row goes first so that the entering one can take its place in the ring.
        if (y - radius >= 0) addRow(y - radius, -1);
        if (y + radius + 1 < height) {
            loadRow(y + radius + 1, ring.row(y + radius + 1));
            addRow(y + radius + 1, +1);
        }
    }
}

// Window sums of bytes fit in 32 bits unless the image holds more than 2^31 / 255 pixels.
template <class LoadRow, class Emit>
void windowMean(int width, int height, int radius, LoadRow&& loadRow, Emit&& emit) {
    if (int64_t{width} * height * 255 <= INT32_MAX)
        clippedWindowMean<int32_t>(width, height, radius, loadRow, emit);
    else
        clippedWindowMean<int64_t>(width, height, radius, loadRow, emit);
}

void meanInPlace(int width, int height, uint8_t** image, int radius) {
    if (width <= 0 || height <= 0) return;
    radius = usefulRadius(radius, width, height);
    windowMean(
        width, height, radius,
        [&](int y, uint8_t* dst) { std::memcpy(dst, image[y], static_cast<size_t>(width)); },
        [&](int y, int x, int mean) { image[y][x] = static_cast<uint8_t>(mean); });
}

uint8_t stretchPixel(int p, int m, int d) {
    const int lo = std::max(m - d, 0);
    const int hi = std::min(m + d, 255);
    if (lo == hi) return static_cast<uint8_t>(p);
    if (p <= lo) return 0;
    if (p >= hi) return 255;
    return static_cast<uint8_t>((p - lo) * 255 / (hi - lo));
}

}  // namespace

void smooth3x3(int width, int height, uint8_t** image) { meanInPlace(width, height, image, 1); }

void boxMean(int width, int height, uint8_t** image, int radius) {
    meanInPlace(width, height, image, radius);
}

void stretchContrast(int width, int height, uint8_t** input, uint8_t** meanImage, int radius) {
    if (width <= 0 || height <= 0) return;
    radius = usefulRadius(radius, width, height);
    // A row enters the window before the output reaches it, so its means are still unwritten.
    windowMean(
        width, height, radius,
        [&](int y, uint8_t* dst) {
            for (int x = 0; x < width; ++x)
                dst[x] = static_cast<uint8_t>(std::abs(meanImage[y][x] - input[y][x]));
        },
        [&](int y, int x, int d) { meanImage[y][x] = stretchPixel(input[y][x], meanImage[y][x], d); });
}

void majority3x3(int width, int height, uint8_t** image) {
    if (width <= 0 || height <= 0) return;
    if (width >= 3 && height >= 3) {
        std::vector<uint8_t> above(image[0], image[0] + width);
        std::vector<uint8_t> current(static_cast<size_t>(width));
        std::vector<int> columnSum(static_cast<size_t>(width));
        for (int y = 1; y <= height - 2; ++y) {
            std::memcpy(current.data(), image[y], static_cast<size_t>(width));
            const uint8_t* below = image[y + 1];  // not written yet
            for (int x = 0; x < width; ++x) columnSum[x] = above[x] + current[x] + below[x];
            uint8_t* out = image[y];
            for (int x = 1; x <= width - 2; ++x)
                out[x] = columnSum[x - 1] + columnSum[x] + columnSum[x + 1] >= 1152 ? 255 : 0;
            std::swap(above, current);
        }
    }
    std::memset(image[0], 255, static_cast<size_t>(width));
    std::memset(image[height - 1], 255, static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        image[y][0] = 255;
        image[y][width - 1] = 255;
    }
}

}  // namespace lorix
