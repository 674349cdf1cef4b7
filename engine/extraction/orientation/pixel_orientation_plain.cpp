// The pixel orientation map as first written, with its own window sums: the twin that the tests
// and the benchmarks compare the shared window estimate with.
#include "engine/extraction/orientation/pixel_orientation.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/extraction/orientation/orientation_estimator.h"
#include "engine/extraction/windows/window_sums.h"
#include "lorix/parts/engine_params.h"
#include "lorix/parts/features.h"

namespace lorix {

namespace {

constexpr int kMeasures = 4;  // h, md, v, ad

// The differences of the rows in the window: one plane per measure, each row of width values.
class DifferenceRing {
public:
    DifferenceRing(int width, int height, int radius) : width_(width), ring_(width, height, radius, kMeasures, 1) {}

    uint16_t* plane(int y, int k) { return ring_.row(y) + static_cast<size_t>(k) * width_; }

    // The outermost rows and columns contribute nothing.
    void load(int height, uint8_t** image, int y) {
        std::memset(plane(y, 0), 0, sizeof(uint16_t) * kMeasures * static_cast<size_t>(width_));
        if (y < 1 || y > height - 2) return;
        directionalDifferencesRow(width_, image[y - 1], image[y], image[y + 1], plane(y, 0), plane(y, 1), plane(y, 2),
                                  plane(y, 3));
    }

private:
    int width_;
    RowRing<uint16_t> ring_;
};

int saturated(int64_t v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v); }

// Sums along the row of the column sums over a window of the given radius, through a prefix sum
// in Sum; the diagonals are scaled by 71 / 100 on the way.
template <class Sum, bool kDiagonal>
void windowAlongRow(int width, int radius, const int32_t* __restrict column, Sum* __restrict prefix,
                    int32_t* __restrict out) {
    prefix[0] = 0;
    for (int x = 0; x < width; ++x) prefix[x + 1] = prefix[x] + column[x];
    auto store = [&](int x, Sum s) {
        if constexpr (kDiagonal) s = s * 71 / 100;
        if constexpr (sizeof(Sum) == 4)
            out[x] = s;
        else
            out[x] = saturated(s);
    };
    // Clipped at the left, whole, and clipped at the right; the middle part runs on vectors.
    const int leftEnd = std::min(radius, width);
    const int rightStart = std::max(leftEnd, width - radius - 1);
    for (int x = 0; x < leftEnd; ++x) store(x, prefix[std::min(x + radius + 1, width)]);
    for (int x = leftEnd; x < rightStart; ++x) store(x, prefix[x + radius + 1] - prefix[x - radius]);
    for (int x = rightStart; x < width; ++x) store(x, prefix[width] - prefix[std::max(x - radius, 0)]);
}

// The contrast test, and the codes into the pixel map under its bit 7.
void applyFloorAndCodes(int width, int32_t contrastFloor, const int32_t* __restrict largest,
                        const uint8_t* __restrict codes, uint8_t* __restrict unreliability, uint8_t* __restrict map) {
    for (int x = 0; x < width; ++x) {
        unreliability[x] = contrastFloor >= largest[x] ? 255 : unreliability[x];
        map[x] = static_cast<uint8_t>((map[x] & kBackgroundFlag) | codes[x]);
    }
}

template <class Sum>
void pixelOrientation(int width, int height, uint8_t** image, uint8_t** pixelMap, int r, int64_t contrastFloor) {
    // The largest measure is at most INT_MAX, so a higher floor acts as INT_MAX.
    const int32_t floor32 = static_cast<int32_t>(std::min<int64_t>(contrastFloor, INT32_MAX));
    DifferenceRing ring(width, height, r);
    std::vector<int32_t> columnSum(static_cast<size_t>(kMeasures) * width, 0);
    auto column = [&](int k) { return columnSum.data() + static_cast<size_t>(k) * width; };
    auto addRow = [&](int y, int sign) {
        for (int k = 0; k < kMeasures; ++k) {
            const uint16_t* d = ring.plane(y, k);
            int32_t* c = column(k);
            for (int x = 0; x < width; ++x) c[x] += sign * d[x];
        }
    };
    std::vector<Sum> prefix(static_cast<size_t>(width) + 1);
    std::vector<int32_t> measure(static_cast<size_t>(kMeasures) * width), largest(width);
    auto measures = [&](int k) { return measure.data() + static_cast<size_t>(k) * width; };
    std::vector<uint8_t> codes(width);

    for (int y = 0; y <= std::min(r, height - 1); ++y) {
        ring.load(height, image, y);
        addRow(y, +1);
    }
    for (int y = 0; y < height; ++y) {
        // The entering row is taken from the image before this row is overwritten.
        const int entering = y + r + 1;
        if (entering < height) ring.load(height, image, entering);

        windowAlongRow<Sum, false>(width, r, column(0), prefix.data(), measures(0));
        windowAlongRow<Sum, true>(width, r, column(1), prefix.data(), measures(1));
        windowAlongRow<Sum, false>(width, r, column(2), prefix.data(), measures(2));
        windowAlongRow<Sum, true>(width, r, column(3), prefix.data(), measures(3));
        uint8_t* out = image[y];
        estimateOrientationRow(width, measures(0), measures(1), measures(2), measures(3), codes.data(), out,
                               largest.data());
        applyFloorAndCodes(width, floor32, largest.data(), codes.data(), out, pixelMap[y]);

        if (y - r >= 0) addRow(y - r, -1);
        if (entering < height) addRow(entering, +1);
    }
}

}  // namespace

void estimatePixelOrientationPlain(int width, int height, uint8_t** image, uint8_t** pixelMap, int radius) {
    if (width <= 0 || height <= 0) return;
    const int64_t contrastFloor = pixelContrastFloor(radius);
    const int r = usefulRadius(radius, width, height);
    // 32-bit sums hold when a row of column sums, and a window sum scaled by 71, stay below 2^31.
    const int64_t rows = std::min<int64_t>(2 * int64_t{r} + 1, height);
    const int64_t columns = std::min<int64_t>(2 * int64_t{r} + 1, width);
    const bool narrow = 510 * rows * width < INT32_MAX && 510 * 71 * rows * columns < INT32_MAX;
    if (narrow)
        pixelOrientation<int32_t>(width, height, image, pixelMap, r, contrastFloor);
    else
        pixelOrientation<int64_t>(width, height, image, pixelMap, r, contrastFloor);
}

}  // namespace lorix
