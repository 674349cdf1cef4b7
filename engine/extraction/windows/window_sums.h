// Helpers shared by the engine's running-sum filters: clipped window extents and a ring of row
// copies that keeps the rows a window still covers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lorix {

// The number of positions of i - radius .. i + radius that lie in 0 .. size - 1.
inline int clippedSpan(int i, int radius, int size) {
    return std::min(i + radius, size - 1) - std::max(i - radius, 0) + 1;
}

// A window wider than the image in both directions covers the whole image; larger radii give the
// same sums, so this keeps the buffers and the arithmetic bounded. Negative radii act as 0.
inline int usefulRadius(int radius, int width, int height) { return std::clamp(radius, 0, std::max(width, height)); }

// Copies of the rows of a window of the given radius: row y lives in slot y mod (2 radius + 1 +
// spare), or in its own slot when the image has fewer rows than that. When a row leaves the
// window before the next one enters, 2 radius + 1 slots suffice; a spare slot lets the entering
// row be prepared while the leaving one is still in use.
template <class T>
class RowRing {
public:
    RowRing(int rowLength, int height, int radius, int valuesPerPixel = 1, int spare = 0)
        : stride_(static_cast<size_t>(rowLength) * valuesPerPixel),
          slots_(std::max(1, std::min(2 * radius + 1 + spare, height))),
          data_(stride_ * static_cast<size_t>(slots_)) {}

    T* row(int y) { return data_.data() + stride_ * static_cast<size_t>(y % slots_); }

private:
    size_t stride_;
    int slots_;
    std::vector<T> data_;
};

// Window sums along a row of column sums, through a prefix sum: clipped at the left, whole, and
// clipped at the right.
template <class Sum, class Column>
inline void windowSumsAlongRow(int width, int radius, const Column* __restrict column, Sum* __restrict prefix,
                               Sum* __restrict out) {
    prefix[0] = 0;
    for (int x = 0; x < width; ++x) prefix[x + 1] = prefix[x] + column[x];
    const int leftEnd = std::min(radius, width);
    const int rightStart = std::max(leftEnd, width - radius - 1);
    for (int x = 0; x < leftEnd; ++x) out[x] = prefix[std::min(x + radius + 1, width)];
    for (int x = leftEnd; x < rightStart; ++x) out[x] = prefix[x + radius + 1] - prefix[x - radius];
    for (int x = rightStart; x < width; ++x) out[x] = prefix[width] - prefix[std::max(x - radius, 0)];
}

}  // namespace lorix
