// The row kernels of the window orientation estimate, compiled for every instruction set the
// build knows and chosen at run time: the running column sums of the four directional differences
// and their window sums along a row. The estimator's row form (estimateOrientationRow) and the
// differences of a row (directionalDifferencesRow) are compiled the same way.
#pragma once

#include <cstdint>

namespace lorix {

// columns[i] += entering[i] - leaving[i] for i < count; either row may be nullptr (nothing).
void updateColumnSums(int count, const uint16_t* entering, const uint16_t* leaving, int32_t* columns);

// For each of the four planes of width column sums (h, md, v, ad): the sums over the window of
// columns x - radius .. x + radius clipped to the row, the diagonals scaled by 71 / 100. All sums
// must stay below 2^31 (a whole row of column sums, times 71); prefix holds 4 (width + 1) values.
void windowMeasuresRow(int width, int radius, const int32_t* columns, int32_t* prefix, int32_t* measures);

// The pixel map's row from a row of estimates: unreliabilityOut[x] = 255 where the largest measure
// does not pass contrastFloor, else unreliability[x]; the codes into pixelMap under its bit 7.
void floorAndCodesRow(int width, int32_t contrastFloor, const int32_t* largest, const uint8_t* unreliability,
                      const uint8_t* code, uint8_t* unreliabilityOut, uint8_t* pixelMap);

}  // namespace lorix
