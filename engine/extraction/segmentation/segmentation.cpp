#include "engine/extraction/segmentation/segmentation.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "engine/extraction/binarization/binarization_rows.h"
#include "engine/extraction/segmentation/segmentation_area.h"
#include "engine/extraction/segmentation/segmentation_rows.h"
#include "engine/extraction/threads/extraction_workspace.h"
#include "engine/extraction/windows/window_means.h"
#include "engine/extraction/windows/window_sums.h"
#include "lorix/parts/engine_params.h"
#include "lorix/parts/extraction_threads.h"
#include "lorix/parts/features.h"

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

}  // namespace

template <class Count>
AreaSums segmentRows(int width, int height, uint8_t** pixelMap, uint8_t** unreliability,
                     const SingularPointList& singular, int radius, int firstRow, int endRow) {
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
    for (int y = std::max(firstRow - r, 0); y <= std::min(firstRow + r, height - 1); ++y) addRow(y, +1);

    AreaSums area;
    for (int y = firstRow; y < endRow; ++y) {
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
        area.sum += rowSum;
        area.count += rowCount;
        if (y + 1 == endRow) break;
        if (y - r >= 0) addRow(y - r, -1);
        if (y + r + 1 < height) addRow(y + r + 1, +1);
    }
    return area;
}

template AreaSums segmentRows<int32_t>(int, int, uint8_t**, uint8_t**, const SingularPointList&, int, int, int);
template AreaSums segmentRows<int64_t>(int, int, uint8_t**, uint8_t**, const SingularPointList&, int, int, int);

namespace {

// segmentRows where every window holds at most 65535 pixels: 16-bit counts on vectors, the
// buffers from the thread's scratch.
AreaSums segmentRows16(int width, int height, uint8_t** pixelMap, uint8_t** unreliability,
                       const SingularPointList& singular, int radius, int firstRow, int endRow) {
    const uint8_t darkBelow = currentEngineParams().segmentationLevel;
    const int64_t side = 2 * int64_t{std::min(radius, 1 << 20)} + 1;
    const uint16_t needed = static_cast<uint16_t>(std::min<int64_t>(side * side / 2, 65535));
    const int64_t radiusSquared = int64_t{radius} * radius;
    const int r = usefulRadius(radius, width, height);
    const size_t stride = (static_cast<size_t>(width) + 32) & ~size_t{31};
    ScratchLease scratch(stride * 7);
    auto* columns = scratch.at<uint16_t>(0);
    auto* prefix = scratch.at<uint16_t>(2 * stride);
    auto* dark = scratch.at<uint16_t>(4 * stride);
    auto* inside = scratch.at<uint8_t>(6 * stride);
    std::fill_n(columns, width, uint16_t{0});
    for (int y = std::max(firstRow - r, 0); y <= std::min(firstRow + r, height - 1); ++y)
        updateColumnCountsBelow16(width, unreliability[y], nullptr, darkBelow, columns);
    AreaSums area;
    for (int y = firstRow; y < endRow; ++y) {
        windowSumsRow16(width, r, columns, prefix, dark);
        darkMajorityRow(width, dark, needed, inside);
        markDisks(width, y, singular, radiusSquared, inside);
        maskRow(width, inside, unreliability[y], pixelMap[y], area.sum, area.count);
        if (y + 1 == endRow) break;
        updateColumnCountsBelow16(width, y + r + 1 < height ? unreliability[y + r + 1] : nullptr,
                                  y - r >= 0 ? unreliability[y - r] : nullptr, darkBelow, columns);
    }
    return area;
}

template <class Count>
int segment(int width, int height, uint8_t** pixelMap, uint8_t** unreliability, const SingularPointList& singular,
            int radius, ExtractionThreads* threads) {
    std::atomic<int64_t> sum{0}, count{0};
    forEachRowBand(threads, height, [&](int first, int end) {
        const AreaSums band =
            windowSumsFit16(width, height, usefulRadius(radius, width, height), 1)
                ? segmentRows16(width, height, pixelMap, unreliability, singular, radius, first, end)
                : segmentRows<Count>(width, height, pixelMap, unreliability, singular, radius, first, end);
        sum.fetch_add(band.sum, std::memory_order_relaxed);
        count.fetch_add(band.count, std::memory_order_relaxed);
    });
    return count > 0 ? static_cast<int>(sum / count) : kEmptyAreaUnreliability;
}

}  // namespace

int segmentFingerprint(int width, int height, uint8_t** pixelMap, uint8_t** unreliability,
                       const SingularPointList& singular, int radius, ExtractionThreads* threads) {
    if (width <= 0 || height <= 0) return kEmptyAreaUnreliability;
    radius = std::max(radius, 0);
    // A threshold above the pixel count can never be passed, so it may be bounded by that count.
    if (int64_t{width} * height < INT32_MAX)
        return segment<int32_t>(width, height, pixelMap, unreliability, singular, radius, threads);
    return segment<int64_t>(width, height, pixelMap, unreliability, singular, radius, threads);
}

namespace {

// A row function with its size as a parameter, so that the loop runs on vectors (a captured size
// would be reloaded after every byte stored).
void whitenBackgroundRow(int width, const uint8_t* __restrict map, uint8_t* __restrict row) {
    for (int x = 0; x < width; ++x) row[x] = map[x] & kBackgroundFlag ? 255 : row[x];
}

}  // namespace

void whitenBackground(int width, int height, uint8_t** image, uint8_t** pixelMap, ExtractionThreads* threads) {
    forEachRowBand(threads, height, [&](int first, int end) {
        for (int y = first; y < end; ++y) whitenBackgroundRow(width, pixelMap[y], image[y]);
    });
}

namespace {

// Adds the fingerprint pixels of rows firstRow .. endRow - 1 (inside 1 .. height - 2) to total,
// and those whose 3 x 3 neighbourhood is neither (almost) all black nor all white to counted: the
// transition pixels of the density.
void countUnsaturated(int width, uint8_t** binary, uint8_t** pixelMap, int firstRow, int endRow,
                      std::atomic<int64_t>& total, std::atomic<int64_t>& counted) {
    int64_t bandTotal = 0, bandCounted = 0;
    const size_t stride = (static_cast<size_t>(std::max(width, 0)) + 63) & ~size_t{63};
    ScratchLease scratch(2 * stride);
    auto* fingerprint = scratch.at<uint8_t>(0);
    auto* transition = scratch.at<uint8_t>(stride);
    for (int y = firstRow; y < endRow; ++y) {
        transitionRow(width, binary[y - 1], binary[y], binary[y + 1], pixelMap[y], fingerprint, transition);
        bandTotal += static_cast<int64_t>(sumRow(width, fingerprint));
        bandCounted += static_cast<int64_t>(sumRow(width, transition));
    }
    total.fetch_add(bandTotal, std::memory_order_relaxed);
    counted.fetch_add(bandCounted, std::memory_order_relaxed);
}

}  // namespace

int measureUnsaturatedShare(int width, int height, uint8_t** binary, uint8_t** pixelMap, ExtractionThreads* threads) {
    std::atomic<int64_t> total{0}, counted{0};
    forEachRowBand(threads, height - 2, [&](int first, int end) {
        countUnsaturated(width, binary, pixelMap, first + 1, end + 1, total, counted);
    });
    return total > 0 ? static_cast<int>(counted * 255 / total) : 0;
}

}  // namespace lorix
