// The window mean that works for any radius: running column sums over a ring of rows, the
// sweep the fast filters fall back on beyond kFastWindowRadius and the plain twins use throughout.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/extraction/windows/window_means.h"
#include "engine/extraction/windows/window_sums.h"

namespace lorix {

// The mean over the clipped window for rows firstRow .. endRow - 1, with the input rows fetched
// by loadRow(y, dst) as they enter the window (from firstRow - radius on); each row of means is
// handed to emitRow(y, means) before later rows are loaded. 32-bit sums divide on vectors
// (RowMeans), 64-bit ones one by one.
template <class Sum, class LoadRow, class EmitRow>
void clippedWindowMeanOf(int width, int height, int radius, int firstRow, int endRow, LoadRow&& loadRow,
                         EmitRow&& emitRow) {
    RowRing<uint8_t> ring(width, height, radius);
    std::vector<int32_t> columnSum(static_cast<size_t>(width), 0);
    std::vector<Sum> prefix(static_cast<size_t>(width) + 1), sums(static_cast<size_t>(width));
    std::vector<uint8_t> means(static_cast<size_t>(width));
    std::vector<int> spanOf(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) spanOf[x] = clippedSpan(x, radius, width);
    RowMeans divide(width, radius);
    for (int y = std::max(firstRow - radius, 0); y <= std::min(firstRow + radius, height - 1); ++y) {
        loadRow(y, ring.row(y));
        updateByteColumnSums(width, ring.row(y), nullptr, columnSum.data());
    }
    for (int y = firstRow; y < endRow; ++y) {
        const int rowCount = clippedSpan(y, radius, height);
        if constexpr (sizeof(Sum) == 4) {
            windowSumsRow(width, radius, columnSum.data(), prefix.data(), sums.data());
            divide(rowCount, sums.data(), means.data());
        } else {
            windowSumsAlongRow<Sum>(width, radius, columnSum.data(), prefix.data(), sums.data());
            for (int x = 0; x < width; ++x) means[x] = static_cast<uint8_t>(sums[x] / (Sum{spanOf[x]} * rowCount));
        }
        emitRow(y, means.data());
        if (y + 1 == endRow) break;
        // The leaving row goes first so that the entering one can take its place in the ring.
        if (y - radius >= 0) updateByteColumnSums(width, nullptr, ring.row(y - radius), columnSum.data());
        if (y + radius + 1 < height) {
            loadRow(y + radius + 1, ring.row(y + radius + 1));
            updateByteColumnSums(width, ring.row(y + radius + 1), nullptr, columnSum.data());
        }
    }
}

// clippedWindowMeanOf with 32-bit sums where the window's sums fit them, 64-bit ones elsewhere.
template <class LoadRow, class EmitRow>
void clippedWindowMean(int width, int height, int radius, int firstRow, int endRow, LoadRow&& loadRow,
                       EmitRow&& emitRow) {
    if (windowRowsFit(width, height, radius))
        clippedWindowMeanOf<int32_t>(width, height, radius, firstRow, endRow, loadRow, emitRow);
    else
        clippedWindowMeanOf<int64_t>(width, height, radius, firstRow, endRow, loadRow, emitRow);
}

}  // namespace lorix
