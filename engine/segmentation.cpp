#include "engine/segmentation.h"

#include <algorithm>
#include <vector>

#include "engine/engine_params.h"
#include "engine/features.h"
#include "engine/window_sums.h"

namespace lorix {

namespace {

// True when (x, y) lies near a singular point; the points whose rows are too far are skipped
// before the distance is taken.
bool nearAny(const SingularPointList& singular, int x, int y, int64_t radiusSquared) {
    for (int i = 0; i < singular.count; ++i) {
        const int64_t dy = int64_t{singular.y[i]} - y;
        if (dy * dy >= radiusSquared) continue;
        const int64_t dx = int64_t{singular.x[i]} - x;
        if (dx * dx + dy * dy < radiusSquared) return true;
    }
    return false;
}

}  // namespace

int segmentFingerprint(int width, int height, uint8_t** pixelMap, uint8_t** unreliability,
                       const SingularPointList& singular, int radius) {
    if (width <= 0 || height <= 0) return kEmptyAreaUnreliability;
    radius = std::max(radius, 0);
    const uint8_t darkBelow = currentEngineParams().segmentationLevel;
    const int64_t side = 2 * int64_t{std::min(radius, 1 << 20)} + 1;
    const int64_t needed = side * side / 2;  // more than this many dark pixels
    const int64_t radiusSquared = int64_t{radius} * radius;
    const int r = usefulRadius(radius, width, height);

    // The unreliability map is only read, so rows can enter and leave the column counts straight
    // from it.
    std::vector<int32_t> columnCount(static_cast<size_t>(width), 0);
    auto addRow = [&](int y, int sign) {
        const uint8_t* row = unreliability[y];
        for (int x = 0; x < width; ++x) columnCount[x] += sign * (row[x] < darkBelow);
    };
    for (int y = 0; y <= std::min(r, height - 1); ++y) addRow(y, +1);

    int64_t areaSum = 0, areaCount = 0;
    for (int y = 0; y < height; ++y) {
        int64_t dark = 0;
        for (int x = 0; x <= std::min(r, width - 1); ++x) dark += columnCount[x];
        for (int x = 0; x < width; ++x) {
            if (dark > needed || nearAny(singular, x, y, radiusSquared)) {
                areaSum += unreliability[y][x];
                ++areaCount;
            } else {
                pixelMap[y][x] |= kBackgroundFlag;
            }
            if (x + r + 1 < width) dark += columnCount[x + r + 1];
            if (x - r >= 0) dark -= columnCount[x - r];
        }
        if (y - r >= 0) addRow(y - r, -1);
        if (y + r + 1 < height) addRow(y + r + 1, +1);
    }
    return areaCount > 0 ? static_cast<int>(areaSum / areaCount) : kEmptyAreaUnreliability;
}

void whitenBackground(int width, int height, uint8_t** image, uint8_t** pixelMap) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixelMap[y][x] & kBackgroundFlag) image[y][x] = 255;
}

int measureUnsaturatedShare(int width, int height, uint8_t** binary, uint8_t** pixelMap) {
    int64_t total = 0, counted = 0;
    for (int y = 1; y <= height - 2; ++y)
        for (int x = 1; x <= width - 2; ++x) {
            if (pixelMap[y][x] & kBackgroundFlag) continue;
            ++total;
            int sum = 0;
            for (int j = y - 1; j <= y + 1; ++j)
                sum += binary[j][x - 1] + binary[j][x] + binary[j][x + 1];
            counted += sum >= 9 && sum <= 2286;
        }
    return total > 0 ? static_cast<int>(counted * 255 / total) : 0;
}

}  // namespace lorix
