// Clipped window sums by running sums, for the binarisation stages: the cost per pixel does not
// depend on the radius. Internal to the engine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace lorix {

// floor(n / d) for 0 <= n <= 255 d as one multiplication while d < 2^16 (then n e < 2^40 for
// the excess e = m d - 2^40 <= d, so the floor cannot move), a division beyond.
class MeanDivider {
public:
    explicit MeanDivider(int d) : d_(d), m_((uint64_t{1} << 40) / static_cast<uint64_t>(d) + 1) {}
    int divisor() const { return d_; }
    int operator()(int64_t n) const {
        return d_ < (1 << 16) ? static_cast<int>((static_cast<uint64_t>(n) * m_) >> 40) : static_cast<int>(n / d_);
    }

private:
    int d_;
    uint64_t m_;
};

// Calls emit(y, x, sum, mean) in raster order with the sum of src over the window of rows
// y - radius .. y + radius and columns x - radius .. x + radius clipped to the image, and that
// sum divided by the number of pixels in the window (truncated). src is only read. A negative
// radius acts as 0.
template <class Emit>
void forEachWindowSum(int width, int height, const uint8_t* const* src, int radius, Emit&& emit) {
    if (width <= 0 || height <= 0) return;
    radius = std::clamp(radius, 0, std::max(width, height));  // larger windows give the same sums
    std::vector<int32_t> columnSum(static_cast<size_t>(width), 0);
    auto addRow = [&](int y, int sign) {
        const uint8_t* row = src[y];
        for (int x = 0; x < width; ++x) columnSum[x] += sign * row[x];
    };
    for (int y = 0; y <= std::min(radius, height - 1); ++y) addRow(y, +1);
    for (int y = 0; y < height; ++y) {
        const int rowCount = std::min(y + radius, height - 1) - std::max(y - radius, 0) + 1;
        int64_t sum = 0;
        for (int x = 0; x <= std::min(radius, width - 1); ++x) sum += columnSum[x];
        MeanDivider divide(1);
        for (int x = 0; x < width; ++x) {
            const int columnCount = std::min(x + radius, width - 1) - std::max(x - radius, 0) + 1;
            if (columnCount * rowCount != divide.divisor()) divide = MeanDivider(columnCount * rowCount);
            emit(y, x, sum, divide(sum));
            if (x + radius + 1 < width) sum += columnSum[x + radius + 1];
            if (x - radius >= 0) sum -= columnSum[x - radius];
        }
        if (y - radius >= 0) addRow(y - radius, -1);
        if (y + radius + 1 < height) addRow(y + radius + 1, +1);
    }
}

// dst = the truncated clipped window mean of src; dst must not be src.
inline void localMeans(int width, int height, const uint8_t* const* src, int radius, uint8_t* const* dst) {
    forEachWindowSum(width, height, src, radius,
                     [&](int y, int x, int64_t, int mean) { dst[y][x] = static_cast<uint8_t>(mean); });
}

// A scratch image of the given size as one block with row pointers into it.
class ScratchImage {
public:
    ScratchImage(int width, int height)
        : pixels_(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0)),
          rows_(static_cast<size_t>(std::max(height, 0))) {
        for (size_t y = 0; y < rows_.size(); ++y) rows_[y] = pixels_.data() + y * width;
    }
    uint8_t** rows() { return rows_.data(); }

private:
    std::vector<uint8_t> pixels_;
    std::vector<uint8_t*> rows_;
};

}  // namespace lorix
