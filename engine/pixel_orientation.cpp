#include "engine/pixel_orientation.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/engine_params.h"
#include "engine/features.h"
#include "engine/orientation_estimator.h"
#include "engine/window_sums.h"

namespace lorix {

namespace {

constexpr int kMeasures = 4;  // h, md, v, ad, interleaved per pixel

// The differences of one row; the outermost rows and columns contribute nothing.
void differencesOfRow(int width, int height, uint8_t** image, int y, uint16_t* out) {
    std::memset(out, 0, sizeof(uint16_t) * kMeasures * static_cast<size_t>(width));
    if (y < 1 || y > height - 2) return;
    for (int x = 1; x <= width - 2; ++x) {
        const DirectionalDifferences d = directionalDifferences(image[y - 1], image[y], image[y + 1], x);
        uint16_t* o = out + kMeasures * x;
        o[0] = static_cast<uint16_t>(d.h);
        o[1] = static_cast<uint16_t>(d.md);
        o[2] = static_cast<uint16_t>(d.v);
        o[3] = static_cast<uint16_t>(d.ad);
    }
}

int saturated(int64_t v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v); }

// The contrast floor minPixelContrast * (2 radius + 1)^2 * 2; radii beyond any image only make it
// unreachable, so they are bounded before squaring.
int64_t pixelContrastFloor(int radius) {
    const int64_t side = 2 * int64_t{std::clamp(radius, 0, 1 << 20)} + 1;
    return int64_t{currentEngineParams().minPixelContrast} * side * side * 2;
}

}  // namespace

void estimatePixelOrientation(int width, int height, uint8_t** image, uint8_t** pixelMap, int radius) {
    if (width <= 0 || height <= 0) return;
    const int64_t contrastFloor = pixelContrastFloor(radius);
    const int r = usefulRadius(radius, width, height);
    const size_t rowValues = static_cast<size_t>(kMeasures) * width;

    // The differences of each row are kept while the window covers it, so that rows already
    // overwritten with unreliability never feed the sums. The spare slot lets the entering row be
    // taken from the image before the current row is written.
    RowRing<uint16_t> ring(width, height, r, kMeasures, 1);
    std::vector<int32_t> columnSum(rowValues, 0);
    auto addRow = [&](int y, int sign) {
        const uint16_t* d = ring.row(y);
        for (size_t i = 0; i < rowValues; ++i) columnSum[i] += sign * d[i];
    };
    for (int y = 0; y <= std::min(r, height - 1); ++y) {
        differencesOfRow(width, height, image, y, ring.row(y));
        addRow(y, +1);
    }
    for (int y = 0; y < height; ++y) {
        const int entering = y + r + 1;
        if (entering < height) differencesOfRow(width, height, image, entering, ring.row(entering));

        int64_t sum[kMeasures] = {0, 0, 0, 0};
        auto addColumn = [&](int x, int sign) {
            const int32_t* c = &columnSum[static_cast<size_t>(kMeasures) * x];
            for (int k = 0; k < kMeasures; ++k) sum[k] += sign * c[k];
        };
        for (int x = 0; x <= std::min(r, width - 1); ++x) addColumn(x, +1);
        uint8_t* codes = pixelMap[y];
        uint8_t* out = image[y];
        for (int x = 0; x < width; ++x) {
            OrientationEstimate e = estimateOrientation(saturated(sum[0]), saturated(sum[1] * 71 / 100),
                                                        saturated(sum[2]), saturated(sum[3] * 71 / 100));
            if (contrastFloor >= e.largest) e.unreliability = 255;
            codes[x] = static_cast<uint8_t>((codes[x] & kBackgroundFlag) | e.code);
            out[x] = e.unreliability;
            if (x + r + 1 < width) addColumn(x + r + 1, +1);
            if (x - r >= 0) addColumn(x - r, -1);
        }
        if (y - r >= 0) addRow(y - r, -1);
        if (entering < height) addRow(entering, +1);
    }
}

}  // namespace lorix
