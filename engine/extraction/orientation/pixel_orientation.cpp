#include "engine/extraction/orientation/pixel_orientation.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/extraction/orientation/orientation_rows.h"
#include "engine/extraction/orientation/window_orientation.h"
#include "engine/extraction/threads/extraction_workspace.h"
#include "lorix/parts/engine_params.h"
#include "lorix/parts/extraction_threads.h"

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
    const auto bytes = static_cast<size_t>(width);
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
    // A band's estimate reads radius + 1 rows beyond it; its rows are overwritten once the bands
    // whose estimate reads them are done.
    const int bands = std::min(rowBandCount(threads, height), kMaxStepBands);
    forEachBandStep(threads, bands, 2, bandReach(height, bands, radius + 1), [&](int band, int step) {
        const int first = bandStart(height, bands, band), end = bandStart(height, bands, band + 1);
        if (step == 0)
            forEachWindowOrientationRow(width, height, image, radius, needs, first, end,
                                        [&](int y, const OrientationRow& row) {
                                            mergeCodesRow(width, row.code, pixelMap[y]);
                                            std::memcpy(rowOf(y), row.unreliability, bytes);
                                        });
        else
            for (int y = first; y < end; ++y) std::memcpy(image[y], rowOf(y), bytes);
        return true;
    });
}

}  // namespace lorix
