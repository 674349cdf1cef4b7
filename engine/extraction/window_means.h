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

// out[x] = the sum of columns x - radius .. x + radius clipped to the row (0 <= radius); prefix
// holds width + 1 values. Every partial sum must fit 32 bits.
void windowSumsRow(int width, int radius, const int32_t* columns, int32_t* prefix, int32_t* out);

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

// The sums of src over the windows of rows y - radius .. y + radius and columns x - radius ..
// x + radius clipped to the image, one row after the other from firstRow (a band of rows reads
// the radius rows above it too). windowRowsFit must hold.
class WindowSumStream {
public:
    WindowSumStream(int width, int height, const uint8_t* const* src, int radius, int firstRow = 0)
        : width_(width), height_(height), radius_(usefulRadius(radius, width, height)), src_(src),
          y_(firstRow - 1), columns_(static_cast<size_t>(width), 0), prefix_(static_cast<size_t>(width) + 1),
          sums_(static_cast<size_t>(width)) {
        for (int y = std::max(firstRow - radius_, 0); y <= std::min(firstRow + radius_, height - 1); ++y)
            updateByteColumnSums(width, src[y], nullptr, columns_.data());
    }
    int radius() const { return radius_; }
    // The number of rows the windows of the row that next() delivers cover.
    int rowCount() const { return clippedSpan(y_ + 1, radius_, height_); }
    // The sums of the next row. Its window's rows of src are read when the row after it is asked for.
    const int32_t* next() {
        if (started_) {
            const int y = y_;
            updateByteColumnSums(width_, y + radius_ + 1 < height_ ? src_[y + radius_ + 1] : nullptr,
                                 y - radius_ >= 0 ? src_[y - radius_] : nullptr, columns_.data());
        }
        started_ = true;
        ++y_;
        windowSumsRow(width_, radius_, columns_.data(), prefix_.data(), sums_.data());
        return sums_.data();
    }

private:
    int width_, height_, radius_;
    const uint8_t* const* src_;
    int y_;  // the row last delivered
    bool started_ = false;
    std::vector<int32_t> columns_, prefix_, sums_;
};

// The truncated means of the same windows, row after row.
class WindowMeanStream {
public:
    WindowMeanStream(int width, int height, const uint8_t* const* src, int radius, int firstRow = 0)
        : sums_(width, height, src, radius, firstRow), divide_(width, sums_.radius()),
          means_(static_cast<size_t>(width)) {}
    const uint8_t* next() {
        const int rowCount = sums_.rowCount();
        divide_(rowCount, sums_.next(), means_.data());
        return means_.data();
    }

private:
    WindowSumStream sums_;
    RowMeans divide_;
    std::vector<uint8_t> means_;
};

// Calls emit(y, sums) for rows 0 .. height - 1 in order with the sums of WindowSumStream.
template <class Emit>
void forEachWindowSumRow(int width, int height, const uint8_t* const* src, int radius, Emit&& emit) {
    if (width <= 0 || height <= 0) return;
    WindowSumStream stream(width, height, src, radius);
    for (int y = 0; y < height; ++y) emit(y, stream.next());
}

// Calls emit(y, means) in order with the truncated clipped window means of row y, for the rows
// firstRow .. endRow - 1 (all when not given).
template <class Emit>
void forEachWindowMeanRow(int width, int height, const uint8_t* const* src, int radius, Emit&& emit,
                          int firstRow = 0, int endRow = -1) {
    if (endRow < 0) endRow = height;
    if (width <= 0 || height <= 0 || firstRow >= endRow) return;
    WindowMeanStream stream(width, height, src, radius, firstRow);
    for (int y = firstRow; y < endRow; ++y) emit(y, stream.next());
}

}  // namespace lorix
