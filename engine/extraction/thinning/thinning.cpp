#include "engine/extraction/thinning/thinning.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/extraction/skeleton/ridge_walk.h"
#include "engine/extraction/threads/extraction_workspace.h"
#include "lorix/parts/engine_params.h"
#include "lorix/parts/extraction_threads.h"

namespace lorix {

void thinRidges(int width, int height, uint8_t** image, ExtractionThreads* threads) {
    const int passes = currentEngineParams().thinningPasses;
    if (width < 3 || height < 3 || passes <= 0) return;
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
    // A row in which a pass deleted nothing is settled and not visited again.
    thread_local std::vector<char> settledRows;
    char* settled = keptBuffer(settledRows, static_cast<size_t>(height));
    std::memset(settled, 0, static_cast<size_t>(height));
    // All passes in one run: step 0 of a band keeps its edges, step p + 1 is pass p, which needs
    // only the edges of the bands above and below as they were after their pass p - 1. A band in
    // which a pass deleted nothing has settled all its rows and is done; when every band is, the
    // image no longer changes.
    const int bands = std::min(rowBandCount(threads, height - 2), kMaxStepBands);
    // Each band's two row copies, kept by the caller: a pool thread on its first band allocates nothing.
    thread_local std::vector<uint8_t> rowCopies;
    uint8_t* bandCopies = keptBuffer(rowCopies, 2 * static_cast<size_t>(width) * bands);
    forEachBandStep(threads, bands, passes + 1, 1, [&](int band, int step) {
        const int first = bandStart(height - 2, bands, band) + 1, end = bandStart(height - 2, bands, band + 1) + 1;
        if (step == 0) {
            keepEdges(0, first, end);
            return true;
        }
        const int pass = step - 1;
        // The row above and the row itself as they were at the start of the pass; the row
        // below has not been visited yet when a row is processed. A settled row does not
        // change in the pass and is read where it is; the others are copied before thinning.
        uint8_t* copies = bandCopies + 2 * static_cast<size_t>(width) * band;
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
            settled[y] = static_cast<char>(n == 0);
            deleted += n;
            above = rowCopy;
        }
        keepEdges(pass + 1, first, end);
        return deleted != 0;
    });
}

}  // namespace lorix
