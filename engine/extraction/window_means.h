// Clipped window sums and truncated means of a byte image, streamed row by row while the sums fit
// 32 bits: running column sums, window sums along the row, and exact divisions, with the row
// kernels compiled for every instruction set and chosen at run time. The image is only read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/extraction/window_sums.h"

namespace lorix {

// True when the streams below hold every sum of this window radius in 32 bits (with room for the
// exact division): at most 256 times a whole row of column sums below 2^31.
bool windowRowsFit(int width, int height, int radius);

// columns[x] += entering[x] - leaving[x]; either row may be nullptr (nothing).
void updateByteColumnSums(int width, const uint8_t* entering, const uint8_t* leaving, int32_t* columns);

// The truncated means of one row of clipped window sums.
class RowMeans {
public:
    RowMeans(int width, int radius);
    // out[x] = sums[x] / (span(x) * rowCount), truncated.
    void operator()(int rowCount, const int32_t* sums, uint8_t* out);

private:
    int width_, radius_, rowCount_ = 0;
    std::vector<int32_t> divisor_;
    std::vector<float> inverse_;
};

// Calls emit(y, sums, rowCount) for rows 0 .. height - 1 in order with the sums of src over the
// windows of rows y - radius .. y + radius and columns x - radius .. x + radius clipped to the
// image; rowCount is the number of rows the windows of row y cover. windowRowsFit must hold.
template <class Emit>
void forEachWindowSumRow(int width, int height, const uint8_t* const* src, int radius, Emit&& emit) {
    if (width <= 0 || height <= 0) return;
    const int r = usefulRadius(radius, width, height);
    std::vector<int32_t> columns(static_cast<size_t>(width), 0), prefix(static_cast<size_t>(width) + 1),
        sums(static_cast<size_t>(width));
    for (int y = 0; y <= std::min(r, height - 1); ++y) updateByteColumnSums(width, src[y], nullptr, columns.data());
    for (int y = 0; y < height; ++y) {
        windowSumsAlongRow<int32_t>(width, r, columns.data(), prefix.data(), sums.data());
        emit(y, static_cast<const int32_t*>(sums.data()), clippedSpan(y, r, height));
        updateByteColumnSums(width, y + r + 1 < height ? src[y + r + 1] : nullptr, y - r >= 0 ? src[y - r] : nullptr,
                             columns.data());
    }
}

// Calls emit(y, means) in order with the truncated clipped window means of row y.
template <class Emit>
void forEachWindowMeanRow(int width, int height, const uint8_t* const* src, int radius, Emit&& emit) {
    if (width <= 0 || height <= 0) return;
    RowMeans divide(width, usefulRadius(radius, width, height));
    std::vector<uint8_t> means(static_cast<size_t>(width));
    forEachWindowSumRow(width, height, src, radius, [&](int y, const int32_t* sums, int rowCount) {
        divide(rowCount, sums, means.data());
        emit(y, static_cast<const uint8_t*>(means.data()));
    });
}

}  // namespace lorix
