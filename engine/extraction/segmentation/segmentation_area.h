// The mask sweep that works for any window: per-column counts as wide as the image needs. The
// fast stage falls back on it where 16-bit counts could overflow; the plain twin uses it for
// every row.
#pragma once

#include <cstdint>

#include "engine/extraction/singular_points/singular_points.h"

namespace lorix {

struct AreaSums {
    int64_t sum = 0, count = 0;
};

// Rows firstRow .. endRow - 1 of the mask; the unreliability summed and counted over their
// fingerprint pixels. Count is int32_t or int64_t.
template <class Count>
AreaSums segmentRows(int width, int height, uint8_t** pixelMap, uint8_t** unreliability,
                     const SingularPointList& singular, int radius, int firstRow, int endRow);

}  // namespace lorix
