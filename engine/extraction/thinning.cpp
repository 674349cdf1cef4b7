#include "engine/extraction/thinning.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "engine/core/engine_params.h"
#include "engine/extraction/extraction_threads.h"
#include "engine/extraction/extraction_workspace.h"
#include "engine/extraction/ridge_walk.h"

namespace lorix {

void thinRidges(int width, int height, uint8_t** image, ExtractionThreads* threads) {
    if (width < 3 || height < 3) return;
    const size_t plane = static_cast<size_t>(width) * height;
    // The rows at the edges of the bands as they were at the start of the pass, for the band on
    // the other side: the pass reads one plane while its bands fill the other for the next pass.
    thread_local std::vector<uint8_t> planes;
    uint8_t* start[2] = {keptBuffer(planes, 2 * plane), nullptr};
    start[1] = start[0] + plane;
    auto startRow = [&](int pass, int y) { return start[pass % 2] + static_cast<size_t>(y) * width; };
    // Rows 1 .. height - 2 are thinned, in the same bands every pass; the first and last rows never
    // change.
    auto keepEdges = [&](int pass, int first, int end) {
        std::memcpy(startRow(pass, first), image[first], width);
        std::memcpy(startRow(pass, end - 1), image[end - 1], width);
    };
    for (int pass : {0, 1}) keepEdges(pass, 0, height);
    forEachRowBand(threads, height - 2, [&](int first, int end) { keepEdges(0, first + 1, end + 1); });
    // A row in which a pass deleted nothing is settled and not visited again.
    thread_local std::vector<char> settledRows;
    char* settled = keptBuffer(settledRows, static_cast<size_t>(height));
    std::memset(settled, 0, static_cast<size_t>(height));
    const int passes = currentEngineParams().thinningPasses;
    for (int pass = 0; pass < passes; ++pass) {
        std::atomic<int> deletions{0};
        forEachRowBand(threads, height - 2, [&](int firstInner, int endInner) {
            const int first = firstInner + 1, end = endInner + 1;
            // The row above and the row itself as they were at the start of the pass; the row
            // below has not been visited yet when a row is processed. A settled row does not
            // change in the pass and is read where it is; the others are copied before thinning.
            thread_local std::vector<uint8_t> rowCopies;
            uint8_t* copies = keptBuffer(rowCopies, 2 * static_cast<size_t>(width));
            const uint8_t* above = startRow(pass, first - 1);
            int nextCopy = 0;
            int deleted = 0;
            for (int y = first; y < end; ++y) {
                if (settled[y]) {
                    above = image[y];
                    continue;
                }
                uint8_t* rowCopy = copies + nextCopy * static_cast<size_t>(width);
                nextCopy ^= 1;
                std::memcpy(rowCopy, image[y], width);
                const uint8_t* below = y + 1 < end ? image[y + 1] : startRow(pass, y + 1);
                const int n = thinRow(width, above, rowCopy, below, image[y]);
                settled[y] = n == 0;
                deleted += n;
                above = rowCopy;
            }
            keepEdges(pass + 1, first, end);
            deletions.fetch_add(deleted, std::memory_order_relaxed);
        });
        if (deletions.load(std::memory_order_relaxed) == 0) break;
    }
}

}  // namespace lorix
