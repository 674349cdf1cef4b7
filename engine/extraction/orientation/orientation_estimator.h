// The engine's one ridge orientation estimator: four sums of absolute grey-level differences
// between neighbouring pixels (horizontal, the diagonal towards the lower right, vertical, the
// diagonal towards the lower left) give an orientation code and an unreliability value.
#pragma once

#include <cstdint>

namespace lorix {

struct OrientationEstimate {
    uint8_t code = 127;           // 0..119, 127 when no orientation dominates
    uint8_t unreliability = 255;  // 0 clean parallel ridges .. 255 no usable orientation
    int largest = 0;              // the largest of the four measures, for the callers' contrast tests
};

// Measures up to this bound keep every intermediate value of the estimator (at most 255 times the
// largest measure) in 32 bits; larger ones take a 64-bit path.
inline constexpr int kEstimatorNarrowLimit = 8000000;

// On four non-negative measures; the callers pass the diagonal sums already scaled by 71 / 100
// because diagonal neighbours lie farther apart.
OrientationEstimate estimateOrientation(int h, int md, int v, int ad);

// estimateOrientation for count sets of measures at once, with the same results; faster on rows of
// pixels whose orientation varies.
void estimateOrientationRow(int count, const int32_t* h, const int32_t* md, const int32_t* v, const int32_t* ad,
                            uint8_t* code, uint8_t* unreliability, int32_t* largest);

// The four directional differences of one pixel.
struct DirectionalDifferences {
    int h = 0, md = 0, v = 0, ad = 0;
};

// The differences of pixel x of row, between its neighbours in row and in the rows above and
// below; only defined for pixels that have all eight neighbours.
inline DirectionalDifferences directionalDifferences(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                                                     int x) {
    const int g = row[x];
    auto diff = [g](int n) { return g > n ? g - n : n - g; };
    return {diff(row[x - 1]) + diff(row[x + 1]), diff(above[x - 1]) + diff(below[x + 1]),
            diff(above[x]) + diff(below[x]), diff(above[x + 1]) + diff(below[x - 1])};
}

// The four differences of pixels 1 .. width - 2 of row (x = 0 and width - 1 are not written).
void directionalDifferencesRow(int width, const uint8_t* above, const uint8_t* row, const uint8_t* below, uint16_t* h,
                               uint16_t* md, uint16_t* v, uint16_t* ad);

}  // namespace lorix
