#include "engine/extraction/orientation/window_orientation.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/extraction/orientation/orientation_estimator.h"
#include "engine/extraction/orientation/orientation_rows.h"
#include "engine/extraction/threads/extraction_workspace.h"
#include "engine/extraction/windows/window_sums.h"

namespace lorix {

namespace {

constexpr int kMeasures = 4;  // h, md, v, ad

// What the estimate keeps between calls on one thread. Row first: the differences of one row
// (padded), their prefix or block sums, the window sums of the rows in the window and their
// sums down the columns. Column first: the differences of the rows in the window, their column
// sums and one row of window sums. Both: one row of estimates.
struct WindowScratch {
    std::vector<uint16_t> ring, differences, rowScratch;
    std::vector<uint32_t> sums;
    std::vector<int32_t> columns, measures, largest, prefix32;
    std::vector<int64_t> prefix64;
    std::vector<uint8_t> code, unreliability;
};

struct Request {
    int width, height;
    const uint8_t* const* image;
    int radius;
    EstimateNeeds needs;
    OrientationRowSink sink;
    void* context;
    int firstRow, endRow;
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

void addRowSums(size_t count, const uint16_t* __restrict row, uint32_t* __restrict sums) {
    for (size_t i = 0; i < count; ++i) sums[i] += row[i];
}

// The window sums of a row's differences along the row first, in 16 bits, kept for the rows in
// the window; their sums down the columns move with the row being estimated.
void rowFirst(const Request& q, WindowScratch& s) {
    const int width = q.width, height = q.height, r = q.radius;
    // Rows padded to whole vectors: the columns past the image are estimated too, from windows that
    // reach fewer differences than the last column's (so no larger sums), and never delivered.
    const int lanes = orientationRowLanes();
    const int padded = (width + lanes - 1) / lanes * lanes;
    const int rowRadius = std::min(r, width - 1), length = 2 * rowRadius + 1, stride = padded + 2 * rowRadius;
    const size_t plane = static_cast<size_t>(padded), row = kMeasures * plane;
    const int slots = std::min(2 * r + 2, height);  // the window, and the row leaving it
    uint16_t* ring = keptBuffer(s.ring, row * static_cast<size_t>(slots));
    const size_t differenceCount = static_cast<size_t>(kMeasures) * stride + kRowSlack;
    uint16_t* differences = keptBuffer(s.differences, differenceCount);
    uint16_t* rowScratch = keptBuffer(s.rowScratch, rowWindowSumsScratch(kMeasures, stride, length));
    uint32_t* sums = keptBuffer(s.sums, row);
    uint8_t* code = keptBuffer(s.code, plane);
    uint8_t* unreliability = q.needs.unreliability ? keptBuffer(s.unreliability, plane) : nullptr;
    // The padding and the outermost columns stay 0: they contribute nothing.
    std::fill(differences, differences + differenceCount, 0);
    std::fill(sums, sums + row, 0u);

    auto slot = [&](int y) { return ring + row * static_cast<size_t>(y % slots); };
    auto load = [&](int y) {
        uint16_t* d = slot(y);
        if (y < 1 || y > height - 2) {  // the outermost rows contribute nothing
            std::memset(d, 0, sizeof(uint16_t) * row);
            return;
        }
        uint16_t* p = differences + rowRadius;
        directionalDifferencesRow(width, q.image[y - 1], q.image[y], q.image[y + 1], p, p + stride, p + 2 * stride,
                                  p + 3 * stride);
        // NOLINTNEXTLINE(readability-suspicious-call-argument): the order is right, differences are the rows summed
        rowWindowSums(kMeasures, stride, padded, length, differences, rowScratch, d);
    };
    // Rows firstRow - r .. firstRow + r clipped wait in the ring, all but the last in the sums.
    const int first = q.firstRow;
    for (int y = std::max(first - r, 0); y <= std::min(first + r, height - 1); ++y) {
        load(y);
        if (y < first + r) addRowSums(row, slot(y), sums);
    }
    const OrientationRow out{code, unreliability};
    for (int y = first; y < q.endRow; ++y) {
        const uint16_t* entering = y + r < height ? slot(y + r) : nullptr;
        const uint16_t* leaving = y > first && y - r - 1 >= 0 ? slot(y - r - 1) : nullptr;
        windowEstimatesRow(padded, sums, entering, leaving, q.needs, code, unreliability);
        // The next entering row is taken from the image before the sink may overwrite row y.
        if (y + 1 < q.endRow && y + r + 1 < height) load(y + r + 1);
        q.sink(q.context, y, out);
    }
}

// Column sums first, in 32 bits, then the window sums along the row in 32 or 64 bits: for the
// windows too wide for 16-bit row sums.
void columnFirst(const Request& q, WindowScratch& s) {
    const int width = q.width, height = q.height, r = q.radius;
    // 32-bit sums hold when a row of column sums, and a window sum scaled by 71, stay below 2^31.
    const int64_t rows = std::min<int64_t>(2 * int64_t{r} + 1, height);
    const int64_t columns = std::min<int64_t>(2 * int64_t{r} + 1, width);
    const bool narrow = 510 * rows * width < INT32_MAX && 510 * 71 * rows * columns < INT32_MAX;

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
        directionalDifferencesRow(width, q.image[y - 1], q.image[y], q.image[y + 1], d, d + plane, d + 2 * plane,
                                  d + 3 * plane);
        return d;
    };
    // The window of the first row: rows firstRow - r .. firstRow + r clipped to the image.
    for (int y = std::max(q.firstRow - r, 0); y <= std::min(q.firstRow + r, height - 1); ++y)
        updateColumnSums(static_cast<int>(row), load(y), nullptr, columnSums);
    const OrientationRow out{code, q.needs.unreliability ? unreliability : nullptr};
    for (int y = q.firstRow; y < q.endRow; ++y) {
        if (narrow)
            windowMeasuresRow(width, r, columnSums, prefix32, measures);
        else
            wideMeasuresRow(width, r, columnSums, prefix64, measures);
        estimateOrientationRow(width, measures, measures + plane, measures + 2 * plane, measures + 3 * plane, code,
                               unreliability, largest);
        for (int x = 0; x < width; ++x)
            if (q.needs.contrastFloor >= largest[x]) unreliability[x] = 255;
        // The entering row is taken from the image before the sink may overwrite row y.
        const int entering = y + r + 1;
        const uint16_t* in = entering < height && y + 1 < q.endRow ? load(entering) : nullptr;
        const uint16_t* leaving = y - r >= 0 ? slot(y - r) : nullptr;
        q.sink(q.context, y, out);
        updateColumnSums(static_cast<int>(row), in, leaving, columnSums);
    }
}

}  // namespace

void windowOrientationRows(int width, int height, const uint8_t* const* image, int radius, const EstimateNeeds& needs,
                           OrientationRowSink sink, void* context, int firstRow, int endRow) {
    firstRow = std::max(firstRow, 0);
    endRow = std::min(endRow, height);
    if (width <= 0 || height <= 0 || firstRow >= endRow) return;
    const int r = usefulRadius(radius, width, height);
    const Request request{width, height, image, r, needs, sink, context, firstRow, endRow};
    thread_local WindowScratch scratch;
    // Row sums hold 16 bits up to 128 columns of differences (each at most 510); the sums down the
    // columns, scaled by 71, 31 bits.
    const int64_t rows = std::min<int64_t>(2 * int64_t{r} + 1, height);
    const int64_t columns = std::min<int64_t>(2 * int64_t{r} + 1, width);
    if (510 * columns <= UINT16_MAX && 510 * 71 * rows * columns < INT32_MAX)
        rowFirst(request, scratch);
    else
        columnFirst(request, scratch);
}

}  // namespace lorix
