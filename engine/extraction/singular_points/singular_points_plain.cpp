// The direction and peak searches as first written, pixel by pixel: the twins the tests compare
// with.
#include "engine/extraction/singular_points/singular_points.h"

#include <cstdlib>

#include "engine/core/geometry.h"
#include "engine/extraction/singular_points/singular_refinement.h"

namespace lorix {

namespace {

int foldedDifference(int a, int b) {
    const int d = std::abs(a - b);
    return d > 60 ? 120 - d : d;
}

}  // namespace

int singularDirectionPlain(int width, int height, uint8_t** pixelMap, int y, int x) {
    constexpr int kRadius = 40;
    constexpr int kRingTolerance = 40;  // on the squared distance
    int best = 120;
    int result = -1;
    for (int py = y - kRadius; py <= y + kRadius; ++py)
        for (int px = x - kRadius; px <= x + kRadius; ++px) {
            const int dx = x - px, dy = y - py;
            if (std::abs(dx * dx + dy * dy - kRadius * kRadius) >= kRingTolerance) continue;
            const int dir = directionBetween(x, y, px, py);
            int lineCode = dir * 120 / 180;
            if (lineCode > 119) lineCode -= 120;
            const int target = 120 - lineCode;
            int sum = 0, count = 0;
            walkLine(px, py, x, y, [&](int vx, int vy) {
                if (vx < 0 || vy < 0 || vx >= width || vy >= height) return;
                sum += foldedDifference(pixelMap[vy][vx] & kCodeMask, target);
                ++count;
            });
            const int mean = count > 0 ? sum / count : 60;
            if (mean < best) {
                best = mean;
                result = dir;
            }
        }
    return result;
}

namespace {

// The landed search, pixel by pixel: the plain twin's.
void searchPeakPlain(int width, int height, uint8_t** pixelMap, int x0, int y0, int x1, int y1, Peak& peak) {
    for (int py = y0; py <= y1; ++py) {
        if (py < 2 || py > height - 3) continue;
        for (int px = x0; px <= x1; ++px) {
            if (px < 2 || px > width - 3) continue;
            const int v = orientationVariation(pixelMap, py, px);
            if (v > peak.variation) peak = {px, py, v};
        }
    }
}

}  // namespace

void refineSingularPointsPlain(int width, int height, uint8_t** pixelMap, SingularPointList& candidates,
                               SingularPointList& singular) {
    refineWith<searchPeakPlain, singularDirectionPlain>(width, height, pixelMap, candidates, singular);
}

}  // namespace lorix
