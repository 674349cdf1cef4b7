#include "engine/extraction/thinning.h"

#include <cstring>
#include <vector>

#include "engine/core/engine_params.h"
#include "engine/extraction/ridge_walk.h"

namespace lorix {

namespace {

constexpr std::array<bool, 256> buildThinningTable() {
    constexpr int deleted[] = {7,   14,  15,  28,  30,  31,  56,  60,  62,  63,  67,  88,
                               97,  99,  112, 120, 124, 126, 131, 135, 143, 159, 191, 193,
                               195, 208, 216, 224, 225, 227, 240, 248, 252, 254};
    std::array<bool, 256> table{};
    for (int index : deleted) table[index] = true;
    return table;
}

}  // namespace

constinit const std::array<bool, 256> thinningTable = buildThinningTable();

void thinRidges(int width, int height, uint8_t** image) {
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
                const int deleted = thinRow(width, aboveCopy.data(), rowCopy.data(), image[y + 1], image[y]);
                settled[y] = deleted == 0;
                deletions += deleted;
            }
            aboveCopy.swap(rowCopy);
        }
        if (deletions == 0) break;
    }
}

int crossingNumber(uint8_t** image, int y, int x) {
    if (image[y][x] != 0) return -1;
    return ringTransitions(image, y, x);
}

}  // namespace lorix
