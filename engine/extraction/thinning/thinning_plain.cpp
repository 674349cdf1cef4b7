// Thinning as first written, pixel by pixel: the twin that the tests and the benchmarks compare the
// row version with.
#include "engine/extraction/thinning/thinning.h"

#include <cstring>
#include <vector>

#include "lorix/parts/engine_params.h"

namespace lorix {

void thinRidgesPlain(int width, int height, uint8_t** image) {
    if (width < 3 || height < 3) return;
    // A row in which a pass deleted nothing is settled and not visited again.
    std::vector<char> settled(static_cast<size_t>(height), 0);
    // The row above and the row itself as they were at the start of the pass; the row below has
    // not been visited yet when a row is processed.
    std::vector<uint8_t> aboveCopy(width), rowCopy(width);
    const int passes = currentEngineParams().thinningPasses;
    for (int pass = 0; pass < passes; ++pass) {
        int deletions = 0;
        std::memcpy(aboveCopy.data(), image[0], width);
        for (int y = 1; y <= height - 2; ++y) {
            std::memcpy(rowCopy.data(), image[y], width);
            if (!settled[y]) {
                settled[y] = 1;
                uint8_t* row = image[y];
                const uint8_t* below = image[y + 1];
                for (int x = 1; x <= width - 2; ++x) {
                    if (rowCopy[x] != 0) continue;
                    if (!thinningTable[neighbourhoodIndex(aboveCopy.data(), rowCopy.data(), below, x)]) continue;
                    row[x] = 255;
                    settled[y] = 0;
                    ++deletions;
                }
            }
            aboveCopy.swap(rowCopy);
        }
        if (deletions == 0) break;
    }
}

}  // namespace lorix
