// From candidate blocks to located singular points, with the peak and direction searches as
// parameters: the stage runs it with its fast searches, the plain twin with the first ones.
#pragma once

#include "engine/extraction/singular_points/singular_points.h"
#include "lorix/parts/features.h"

namespace lorix {

struct Peak {
    int x = 0, y = 0, variation = -1;
};

// Takes the next group of touching candidates: passes over the list until one takes nothing.
SingularPointList takeGroup(SingularPointList& candidates, int& remaining);

bool allOfOneType(const SingularPointList& group);

// Each group of touching candidates of one type gives one point: the peak of orientation
// variation over its blocks, searched again in the square of 33 around it, with its direction.
template <auto kSearch, auto kDirection>
void refineWith(int width, int height, uint8_t** pixelMap, SingularPointList& candidates, SingularPointList& singular) {
    singular.count = 0;
    int remaining = candidates.count;
    while (remaining > 0) {
        const SingularPointList group = takeGroup(candidates, remaining);
        if (group.count == 0) break;  // the rest have type 0 and can never be taken
        if (!allOfOneType(group)) continue;

        Peak peak;
        for (int i = 0; i < group.count; ++i) {
            const int bx = kBlockSize * group.x[i], by = kBlockSize * group.y[i];
            kSearch(width, height, pixelMap, bx, by, bx + kBlockSize - 1, by + kBlockSize - 1, peak);
        }
        if (peak.variation < 0) continue;
        const int cx = peak.x, cy = peak.y;
        kSearch(width, height, pixelMap, cx - 16, cy - 16, cx + 16, cy + 16, peak);

        if (singular.count == kMaxSingularPoints) break;
        const int n = singular.count++;
        singular.x[n] = peak.x;
        singular.y[n] = peak.y;
        singular.direction[n] = kDirection(width, height, pixelMap, peak.y, peak.x);
        singular.type[n] = group.type[0];
    }
}

}  // namespace lorix
