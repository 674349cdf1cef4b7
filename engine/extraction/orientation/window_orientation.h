// The window orientation estimate of every pixel, row by row: the four directional differences
// (outermost rows and columns contribute nothing) summed over the pixel's (2 radius + 1)-square
// window clipped to the image, the diagonals scaled by 71 / 100, through the estimator. Shared by
// the pixel orientation map and the second enhancement round.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/extraction/orientation/orientation_rows.h"

namespace lorix {

// One row of estimates, valid until the next row is delivered. unreliability is nullptr when not
// asked for.
struct OrientationRow {
    const uint8_t* code;
    const uint8_t* unreliability;
};

using OrientationRowSink = void (*)(void* context, int y, const OrientationRow& row);

// Delivers rows firstRow .. endRow - 1 in order, reading image rows firstRow - radius - 1 ..
// endRow + radius. When row y is delivered, image row y is never read again by this call, so the
// sink may overwrite it (when no other band reads it). Negative radii act as 0.
void windowOrientationRows(int width, int height, const uint8_t* const* image, int radius, const EstimateNeeds& needs,
                           OrientationRowSink sink, void* context, int firstRow, int endRow);

template <class RowDone>
void forEachWindowOrientationRow(int width, int height, const uint8_t* const* image, int radius,
                                 const EstimateNeeds& needs, int firstRow, int endRow, RowDone&& rowDone) {
    using Done = std::remove_reference_t<RowDone>;
    windowOrientationRows(
        width, height, image, radius, needs,
        [](void* context, int y, const OrientationRow& row) { (*static_cast<Done*>(context))(y, row); }, &rowDone,
        firstRow, endRow);
}

template <class RowDone>
void forEachWindowOrientationRow(int width, int height, const uint8_t* const* image, int radius,
                                 const EstimateNeeds& needs, RowDone&& rowDone) {
    forEachWindowOrientationRow(width, height, image, radius, needs, 0, height, rowDone);
}

}  // namespace lorix
