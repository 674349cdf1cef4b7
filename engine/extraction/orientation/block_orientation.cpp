#include "engine/extraction/orientation/block_orientation.h"

#include <algorithm>
#include <vector>

#include "engine/extraction/orientation/orientation_estimator.h"
#include "engine/extraction/threads/extraction_workspace.h"
#include "lorix/parts/engine_params.h"
#include "lorix/parts/extraction_threads.h"
#include "lorix/parts/features.h"

namespace lorix {

namespace {

struct BlockSums {
    int h = 0, md = 0, v = 0, ad = 0;

    void add(const BlockSums& o, int sign = 1) {
        h += sign * o.h;
        md += sign * o.md;
        v += sign * o.v;
        ad += sign * o.ad;
    }
};

// The four differences summed over the pixels of each block of block rows firstRow .. endRow - 1
// into sums (one block row of columns after another), with four rows of width values to work in.
void sumBlockRows(int width, int height, uint8_t** image, int columns, int firstRow, int endRow, BlockSums* sums,
                  uint16_t* planes) {
    std::fill(sums + static_cast<size_t>(firstRow) * columns, sums + static_cast<size_t>(endRow) * columns,
              BlockSums{});
    if (width < 3 || height < 3) return;
    const int lastX = std::min(width - 2, columns * kBlockSize - 1);
    uint16_t* h = planes;
    uint16_t* md = h + width;
    uint16_t* v = md + width;
    uint16_t* ad = v + width;
    auto sum = [](const uint16_t* p, int from, int to) {
        int s = 0;
        for (int x = from; x <= to; ++x) s += p[x];
        return s;
    };
    for (int r = firstRow; r < endRow; ++r) {
        const int firstY = std::max(1, r * kBlockSize);
        const int lastY = std::min(height - 2, r * kBlockSize + kBlockSize - 1);
        BlockSums* rowSums = sums + static_cast<size_t>(r) * columns;
        for (int y = firstY; y <= lastY; ++y) {
            directionalDifferencesRow(width, image[y - 1], image[y], image[y + 1], h, md, v, ad);
            for (int c = 0; c < columns; ++c) {
                const int from = std::max(1, c * kBlockSize);
                const int to = std::min(lastX, c * kBlockSize + kBlockSize - 1);
                if (from > to) break;
                BlockSums& s = rowSums[c];
                s.h += sum(h, from, to), s.md += sum(md, from, to);
                s.v += sum(v, from, to), s.ad += sum(ad, from, to);
            }
        }
    }
}

// The codes and unreliability of block rows firstRow .. endRow - 1 from the sums of every block
// row: running sums over three block rows per column (in columnSums), then over three columns
// along the row.
void estimateBlockRows(int columns, int rows, const BlockSums* sums, int firstRow, int endRow, uint8_t** blockCodes,
                       uint8_t** blockUnreliability, BlockSums* columnSums) {
    const int contrastFloor = currentEngineParams().minBlockContrast * 512;
    std::fill(columnSums, columnSums + columns, BlockSums{});
    auto addRow = [&](int r, int sign) {
        for (int c = 0; c < columns; ++c) columnSums[c].add(sums[static_cast<size_t>(r) * columns + c], sign);
    };
    for (int r = std::max(firstRow - 1, 0); r <= std::min(firstRow + 1, rows - 1); ++r) addRow(r, +1);
    for (int r = firstRow; r < endRow; ++r) {
        const int rowCount = std::min(r + 1, rows - 1) - std::max(r - 1, 0) + 1;
        BlockSums window;
        window.add(columnSums[0]);
        if (columns > 1) window.add(columnSums[1]);
        for (int c = 0; c < columns; ++c) {
            const int n = rowCount * (std::min(c + 1, columns - 1) - std::max(c - 1, 0) + 1);
            OrientationEstimate e =
                estimateOrientation(window.h / n, window.md * 71 / (100 * n), window.v / n, window.ad * 71 / (100 * n));
            if (contrastFloor >= e.largest) e.unreliability = 255;
            blockCodes[r][c] = e.code;
            blockUnreliability[r][c] = e.unreliability;
            if (c + 2 < columns) window.add(columnSums[c + 2]);
            if (c - 1 >= 0) window.add(columnSums[c - 1], -1);
        }
        if (r - 1 >= 0) addRow(r - 1, -1);
        if (r + 2 < rows) addRow(r + 2, +1);
    }
}

}  // namespace

void estimateBlockOrientation(int width, int height, uint8_t** image, int columns, int rows, uint8_t** blockCodes,
                              uint8_t** blockUnreliability, ExtractionThreads* threads) {
    if (columns <= 0 || rows <= 0) return;
    const int bands = std::min(rowBandCount(threads, height), rows);
    // The sums of every block, then each band's scratch: kept by the caller, so that a thread
    // taking a band for the first time allocates nothing either.
    thread_local std::vector<BlockSums> keptSums;
    thread_local std::vector<uint16_t> keptPlanes;
    BlockSums* sums = keptBuffer(keptSums, static_cast<size_t>(columns) * (rows + bands));
    BlockSums* columnSums = sums + static_cast<size_t>(columns) * rows;
    uint16_t* planes = keptBuffer(keptPlanes, 4 * static_cast<size_t>(std::max(width, 0)) * bands);
    // A block row's estimate reads the sums of the block rows up to two below and one above it:
    // the sums of a band, then its estimate once the bands that far away have their sums.
    forEachBandStep(threads, bands, 2, bandReach(rows, bands, 2), [&](int band, int step) {
        const int first = bandStart(rows, bands, band), end = bandStart(rows, bands, band + 1);
        if (step == 0)
            sumBlockRows(width, height, image, columns, first, end, sums,
                         planes + 4 * static_cast<size_t>(width) * band);
        else
            estimateBlockRows(columns, rows, sums, first, end, blockCodes, blockUnreliability,
                              columnSums + static_cast<size_t>(columns) * band);
        return true;
    });
}

void cleanBlockMap(int columns, int rows, uint8_t** blockCodes, uint8_t** blockUnreliability) {
    const uint8_t reliable = currentEngineParams().blockReliabilityLevel;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            int count = 0;
            for (int j = std::max(r - 1, 0); j <= std::min(r + 1, rows - 1); ++j)
                for (int i = std::max(c - 1, 0); i <= std::min(c + 1, columns - 1); ++i)
                    count += blockUnreliability[j][i] < reliable;
            if (count <= 4) blockCodes[r][c] = kBackgroundBlock;
        }
}

}  // namespace lorix
