#include "engine/extraction/segmentation.h"

#include <algorithm>
#include <vector>

#include "engine/core/engine_params.h"
#include "engine/core/features.h"
#include "engine/extraction/window_sums.h"

namespace lorix {

namespace {

// The largest d >= 0 with d * d < limit, for limit >= 1.
int64_t largestBelow(int64_t limit) {
    int64_t lo = 0, hi = 1;
    while (hi * hi < limit) hi *= 2;
    while (hi - lo > 1) {  // lo * lo < limit <= hi * hi
        const int64_t mid = lo + (hi - lo) / 2;
        (mid * mid < limit ? lo : hi) = mid;
    }
    return lo;
}

// Marks the pixels of row y that lie at squared distance below radiusSquared from a singular point.
void markDisks(int width, int y, const SingularPointList& singular, int64_t radiusSquared, uint8_t* inside) {
    for (int i = 0; i < singular.count; ++i) {
        const int64_t dy = int64_t{singular.y[i]} - y;
        if (dy * dy >= radiusSquared) continue;
        const int64_t reach = largestBelow(radiusSquared - dy * dy);
        const int64_t from = std::max<int64_t>(singular.x[i] - reach, 0);
        const int64_t to = std::min<int64_t>(singular.x[i] + reach, width - 1);
        for (int64_t x = from; x <= to; ++x) inside[x] = 1;
    }
}

template <class Count>
int segment(int width, int height, uint8_t** pixelMap, uint8_t** unreliability, const SingularPointList& singular,
            int radius) {
    const uint8_t darkBelow = currentEngineParams().segmentationLevel;
    const int64_t side = 2 * int64_t{std::min(radius, 1 << 20)} + 1;
    const int64_t needed = side * side / 2;  // more than this many dark pixels
    const Count neededCount = static_cast<Count>(std::min<int64_t>(needed, int64_t{width} * height));
    const int64_t radiusSquared = int64_t{radius} * radius;
    const int r = usefulRadius(radius, width, height);

    // The unreliability map is only read, so rows can enter and leave the column counts straight
    // from it.
    std::vector<Count> columnCount(static_cast<size_t>(width), 0), prefix(static_cast<size_t>(width) + 1),
        dark(static_cast<size_t>(width));
    std::vector<uint8_t> inside(static_cast<size_t>(width));
    auto addRow = [&](int y, Count sign) {
        const uint8_t* row = unreliability[y];
        for (int x = 0; x < width; ++x) columnCount[x] += sign * Count(row[x] < darkBelow);
    };
    for (int y = 0; y <= std::min(r, height - 1); ++y) addRow(y, +1);

    int64_t areaSum = 0, areaCount = 0;
    for (int y = 0; y < height; ++y) {
        windowSumsAlongRow<Count>(width, r, columnCount.data(), prefix.data(), dark.data());
        for (int x = 0; x < width; ++x) inside[x] = dark[x] > neededCount;
        markDisks(width, y, singular, radiusSquared, inside.data());
        const uint8_t* u = unreliability[y];
        uint8_t* map = pixelMap[y];
        int32_t rowSum = 0, rowCount = 0;
        for (int x = 0; x < width; ++x) {
            rowSum += inside[x] ? u[x] : 0;
            rowCount += inside[x];
            map[x] |= inside[x] ? 0 : kBackgroundFlag;
        }
        areaSum += rowSum;
        areaCount += rowCount;
        if (y - r >= 0) addRow(y - r, -1);
        if (y + r + 1 < height) addRow(y + r + 1, +1);
    }
    return areaCount > 0 ? static_cast<int>(areaSum / areaCount) : kEmptyAreaUnreliability;
}

}  // namespace

int segmentFingerprint(int width, int height, uint8_t** pixelMap, uint8_t** unreliability,
                       const SingularPointList& singular, int radius) {
    if (width <= 0 || height <= 0) return kEmptyAreaUnreliability;
    radius = std::max(radius, 0);
    // A threshold above the pixel count can never be passed, so it may be bounded by that count.
    if (int64_t{width} * height < INT32_MAX)
        return segment<int32_t>(width, height, pixelMap, unreliability, singular, radius);
    return segment<int64_t>(width, height, pixelMap, unreliability, singular, radius);
}

void whitenBackground(int width, int height, uint8_t** image, uint8_t** pixelMap) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixelMap[y][x] & kBackgroundFlag) image[y][x] = 255;
}

int measureUnsaturatedShare(int width, int height, uint8_t** binary, uint8_t** pixelMap) {
    int64_t total = 0, counted = 0;
    std::vector<int32_t> columnSum(static_cast<size_t>(std::max(width, 0)));
    for (int y = 1; y <= height - 2; ++y) {
        const uint8_t* above = binary[y - 1];
        const uint8_t* row = binary[y];
        const uint8_t* below = binary[y + 1];
        for (int x = 0; x < width; ++x) columnSum[x] = above[x] + row[x] + below[x];
        const uint8_t* map = pixelMap[y];
        for (int x = 1; x <= width - 2; ++x) {
            if (map[x] & kBackgroundFlag) continue;
            ++total;
            // Neither (almost) all black nor (almost) all white.
            const int sum = columnSum[x - 1] + columnSum[x] + columnSum[x + 1];
            counted += sum >= 9 && sum <= 2286;
        }
    }
    return total > 0 ? static_cast<int>(counted * 255 / total) : 0;
}

}  // namespace lorix
