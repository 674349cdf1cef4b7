// The repair sweeps as first written, visiting every pixel: the twins the tests compare with.
#include <cstdint>

#include "engine/extraction/skeleton/bridge_from_ending.h"
#include "engine/extraction/skeleton/skeleton_repair.h"
#include "engine/extraction/thinning/thinning.h"
#include "lorix/parts/features.h"

namespace lorix {

// The crossing number is read when the sweep reaches a pixel, so bridges drawn earlier in the
// sweep are taken into account.
void bridgeRidgeGapsPlain(int width, int height, uint8_t** skeleton, uint8_t** pixelMap) {
    for (int y = 1; y <= height - 2; ++y)
        for (int x = 1; x <= width - 2; ++x) {
            if (pixelMap[y][x] & kBackgroundFlag) continue;
            if (crossingNumber(skeleton, y, x) != 1) continue;
            bridgeFromEnding<false>(width, height, skeleton, x, y);
        }
}

// No crossing test is needed here: cleanBifurcation returns without a change unless the number is
// 3. It reads the skeleton as earlier repairs left it.
void cleanSkeletonPlain(int width, int height, uint8_t** skeleton, uint8_t** pixelMap) {
    for (int y = 21; y <= height - 22; ++y)
        for (int x = 21; x <= width - 22; ++x)
            if (!(pixelMap[y][x] & kBackgroundFlag)) cleanBifurcation(skeleton, width, height, x, y);
}

}  // namespace lorix
