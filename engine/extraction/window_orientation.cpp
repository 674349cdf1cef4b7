#include "engine/extraction/window_orientation.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/extraction/extraction_workspace.h"
#include "engine/extraction/orientation_estimator.h"
#include "engine/extraction/orientation_rows.h"
#include "engine/extraction/window_sums.h"

namespace lorix {

namespace {

constexpr int kMeasures = 4;  // h, md, v, ad

// What the estimate keeps between calls on one thread: the differences of the rows in the window (one plane per measure), their column sums, one row of
// window sums and of estimates.
struct WindowScratch {
    std::vector<uint16_t> ring;
    std::vector<int32_t> columns, measures, largest, prefix32;
    std::vector<int64_t> prefix64;
    std::vector<uint8_t> code, unreliability;

};

int saturated(int64_t v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v); }

// The window sums along a row when a row of column sums may pass 2^31.
void wideMeasuresRow(int width, int radius, const int32_t* columns, int64_t* prefix, int32_t* measures) {
    for (int k = 0; k < kMeasures; ++k) {
        const int32_t* column = columns + static_cast<size_t>(k) * width;
        int32_t* out = measures + static_cast<size_t>(k) * width;
        prefix[0] = 0;
        for (int x = 0; x < width; ++x) prefix[x + 1] = prefix[x] + column[x];
        for (int x = 0; x < width; ++x) {
            int64_t s = prefix[std::min(x + radius + 1, width)] - prefix[std::max(x - radius, 0)];
            if (k % 2 == 1) s = s * 71 / 100;
            out[x] = saturated(s);
        }
    }
}

}  // namespace

void windowOrientationRows(int width, int height, const uint8_t* const* image, int radius, OrientationRowSink sink,
                           void* context, int firstRow, int endRow) {
    firstRow = std::max(firstRow, 0);
    endRow = std::min(endRow, height);
    if (width <= 0 || height <= 0 || firstRow >= endRow) return;
    const int r = usefulRadius(radius, width, height);
    // 32-bit sums hold when a row of column sums, and a window sum scaled by 71, stay below 2^31.
    const int64_t rows = std::min<int64_t>(2 * int64_t{r} + 1, height);
    const int64_t columns = std::min<int64_t>(2 * int64_t{r} + 1, width);
    const bool narrow = 510 * rows * width < INT32_MAX && 510 * 71 * rows * columns < INT32_MAX;

    thread_local WindowScratch s;
    const size_t plane = static_cast<size_t>(width), row = kMeasures * plane;
    // A spare slot lets the entering row be prepared while the leaving one still counts.
    const int slots = std::min(2 * r + 2, height);
    uint16_t* ring = keptBuffer(s.ring, row * static_cast<size_t>(slots));
    int32_t* columnSums = keptBuffer(s.columns, row);
    int32_t* measures = keptBuffer(s.measures, row);
    int32_t* largest = keptBuffer(s.largest, plane);
    int32_t* prefix32 = keptBuffer(s.prefix32, kMeasures * (plane + 1));
    int64_t* prefix64 = keptBuffer(s.prefix64, narrow ? 0 : plane + 1);
    uint8_t* code = keptBuffer(s.code, plane);
    uint8_t* unreliability = keptBuffer(s.unreliability, plane);
    std::fill(columnSums, columnSums + row, 0);

    auto slot = [&](int y) { return ring + row * static_cast<size_t>(y % slots); };
    auto load = [&](int y) {  // the outermost rows and columns contribute nothing
        uint16_t* d = slot(y);
        std::memset(d, 0, sizeof(uint16_t) * row);
        if (y < 1 || y > height - 2) return d;
        directionalDifferencesRow(width, image[y - 1], image[y], image[y + 1], d, d + plane, d + 2 * plane,
                                  d + 3 * plane);
        return d;
    };
    // The window of the first row: rows firstRow - r .. firstRow + r clipped to the image.
    for (int y = std::max(firstRow - r, 0); y <= std::min(firstRow + r, height - 1); ++y)
        updateColumnSums(static_cast<int>(row), load(y), nullptr, columnSums);
    const OrientationRow out{code, unreliability, largest};
    for (int y = firstRow; y < endRow; ++y) {
        if (narrow)
            windowMeasuresRow(width, r, columnSums, prefix32, measures);
        else
            wideMeasuresRow(width, r, columnSums, prefix64, measures);
        estimateOrientationRow(width, measures, measures + plane, measures + 2 * plane, measures + 3 * plane, code,
                               unreliability, largest);
        // The entering row is taken from the image before the sink may overwrite row y.
        const int entering = y + r + 1;
        const uint16_t* in = entering < height && y + 1 < endRow ? load(entering) : nullptr;
        const uint16_t* leaving = y - r >= 0 ? slot(y - r) : nullptr;
        sink(context, y, out);
        updateColumnSums(static_cast<int>(row), in, leaving, columnSums);
    }
}

}  // namespace lorix
