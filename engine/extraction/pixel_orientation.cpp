#include "engine/extraction/pixel_orientation.h"

#include <algorithm>
#include <climits>

#include "engine/core/engine_params.h"
#include "engine/extraction/orientation_rows.h"
#include "engine/extraction/window_orientation.h"

namespace lorix {

// Radii beyond any image only make the floor unreachable, so they are bounded before squaring.
int64_t pixelContrastFloor(int radius) {
    const int64_t side = 2 * int64_t{std::clamp(radius, 0, 1 << 20)} + 1;
    return int64_t{currentEngineParams().minPixelContrast} * side * side * 2;
}

void estimatePixelOrientation(int width, int height, uint8_t** image, uint8_t** pixelMap, int radius) {
    if (width <= 0 || height <= 0) return;
    // The largest measure is at most INT_MAX, so a higher floor acts as INT_MAX.
    const int32_t contrastFloor = static_cast<int32_t>(std::min<int64_t>(pixelContrastFloor(radius), INT32_MAX));
    forEachWindowOrientationRow(width, height, image, radius, [&](int y, const OrientationRow& row) {
        floorAndCodesRow(width, contrastFloor, row.largest, row.unreliability, row.code, image[y], pixelMap[y]);
    });
}

}  // namespace lorix
