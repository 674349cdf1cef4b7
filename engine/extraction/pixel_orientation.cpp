#include "engine/extraction/pixel_orientation.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/core/engine_params.h"
#include "engine/extraction/extraction_threads.h"
#include "engine/extraction/extraction_workspace.h"
#include "engine/extraction/orientation_rows.h"
#include "engine/extraction/window_orientation.h"

namespace lorix {

// Radii beyond any image only make the floor unreachable, so they are bounded before squaring.
int64_t pixelContrastFloor(int radius) {
    const int64_t side = 2 * int64_t{std::clamp(radius, 0, 1 << 20)} + 1;
    return int64_t{currentEngineParams().minPixelContrast} * side * side * 2;
}

void estimatePixelOrientation(int width, int height, uint8_t** image, uint8_t** pixelMap, int radius,
                              ExtractionThreads* threads) {
    if (width <= 0 || height <= 0) return;
    // The largest measure is at most INT_MAX, so a higher floor acts as INT_MAX.
    EstimateNeeds needs;
    needs.contrastFloor = static_cast<int32_t>(std::min<int64_t>(pixelContrastFloor(radius), INT32_MAX));
    const size_t bytes = static_cast<size_t>(width);
    if (rowBandCount(threads, height) <= 1) {  // one pass overwrites each row once it is read
        forEachWindowOrientationRow(width, height, image, radius, needs, [&](int y, const OrientationRow& row) {
            mergeCodesRow(width, row.code, pixelMap[y]);
            std::memcpy(image[y], row.unreliability, bytes);
        });
        return;
    }
    // A band reads the rows around it that the next band writes: the unreliability waits in a plane.
    thread_local std::vector<uint8_t> plane;
    uint8_t* unreliability = keptBuffer(plane, bytes * height);
    auto rowOf = [&](int y) { return unreliability + static_cast<size_t>(y) * width; };
    forEachRowBand(threads, height, [&](int first, int end) {
        forEachWindowOrientationRow(width, height, image, radius, needs, first, end,
                                    [&](int y, const OrientationRow& row) {
                                        mergeCodesRow(width, row.code, pixelMap[y]);
                                        std::memcpy(rowOf(y), row.unreliability, bytes);
                                    });
    });
    forEachRowBand(threads, height, [&](int first, int end) {
        for (int y = first; y < end; ++y) std::memcpy(image[y], rowOf(y), bytes);
    });
}

}  // namespace lorix
