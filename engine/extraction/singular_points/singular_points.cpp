#include "engine/extraction/singular_points/singular_points.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "engine/core/geometry.h"
#include "engine/extraction/singular_points/singular_refinement.h"

namespace lorix {

namespace {

// The folded distance of two codes on the 0..119 scale: 0..60.
int foldedDifference(int a, int b) {
    const int d = std::abs(a - b);
    return d > 60 ? 120 - d : d;
}

// A distance on the 240-unit circle of directed readings.
int circleDistance(int a, int b) {
    const int d = std::abs(a - b);
    return d > 120 ? 240 - d : d;
}

bool ringHasBackground(uint8_t** codes, int r, int c) {
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) {
            const bool corner = std::abs(i) == 2 && std::abs(j) == 2;
            if (corner || (i == 0 && j == 0)) continue;
            if (codes[r + j][c + i] == kBackgroundBlock) return true;
        }
    return false;
}

}  // namespace

int poincareIndex(int count, const uint8_t* codes) {
    if (count <= 0) return 0;
    int prev = codes[count - 1];
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        int c = codes[i];
        const int other = static_cast<uint8_t>(c + 120);  // the opposite reading, as a byte
        const int a = circleDistance(prev, c);
        const int d = circleDistance(prev, other);
        if (a == d) return 0;
        if (d < a) c = other;
        int step = c - prev;
        if (step > 120) step -= 240;
        if (step < -120) step += 240;
        sum += step;
        prev = c;
    }
    return sum / 120;
}

void findSingularCandidates(int columns, int rows, uint8_t** blockCodes, SingularPointList& candidates) {
    // The two rings around a block, each in clockwise order on the screen starting at the top left.
    static constexpr int kInner[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}};
    static constexpr int kOuter[12][2] = {{-2, -1}, {-2, 0}, {-2, 1}, {-1, 2}, {0, 2},  {1, 2},
                                          {2, 1},   {2, 0},  {2, -1}, {1, -2}, {0, -2}, {-1, -2}};
    candidates.count = 0;
    for (int r = 2; r <= rows - 3; ++r)
        for (int c = 2; c <= columns - 3; ++c) {
            if (ringHasBackground(blockCodes, r, c)) continue;
            uint8_t inner[8], outer[12];
            for (int k = 0; k < 8; ++k) inner[k] = blockCodes[r + kInner[k][0]][c + kInner[k][1]];
            for (int k = 0; k < 12; ++k) outer[k] = blockCodes[r + kOuter[k][0]][c + kOuter[k][1]];
            const int d = poincareIndex(8, inner);
            const int e = poincareIndex(12, outer);
            if (e == 0 || (d != e && d * e <= 0)) continue;
            if (candidates.count == kMaxSingularPoints) return;
            const int n = candidates.count++;
            candidates.x[n] = c;
            candidates.y[n] = r;
            candidates.direction[n] = -1;
            candidates.type[n] = e;
        }
}

int orientationVariation(uint8_t** pixelMap, int y, int x) {
    const int k = pixelMap[y][x];
    if (k == kNoOrientation) return 0;
    int sum = 0;
    for (int j = y - 2; j <= y + 2; ++j)
        for (int i = x - 2; i <= x + 2; ++i) {
            const int code = pixelMap[j][i];
            if (code != kNoOrientation) sum += foldedDifference(k, code);
        }
    return sum;
}

namespace {

constexpr int kRingRadius = 40;
constexpr int kRingTolerance = 40;  // on the squared distance

bool onRing(int dx, int dy) { return std::abs(dx * dx + dy * dy - kRingRadius * kRingRadius) < kRingTolerance; }

// A point of the ring of singularDirection, as offsets from the centre, with its direction seen
// from the centre, the code a line in that direction would have, and the points of the line walk
// from it to the centre (which depend on the offsets only).
struct RingPoint {
    int8_t dx = 0, dy = 0;
    int16_t direction = 0, target = 0;
    int8_t steps = 0;
    int8_t x[kRingRadius] = {}, y[kRingRadius] = {};
};

constexpr int kRingPoints = [] {
    int n = 0;
    for (int dy = -kRingRadius; dy <= kRingRadius; ++dy)
        for (int dx = -kRingRadius; dx <= kRingRadius; ++dx) {
            const int sq = dx * dx + dy * dy - kRingRadius * kRingRadius;
            n += (sq < 0 ? -sq : sq) < kRingTolerance;
        }
    return n;
}();

// In the order the plain search visits them: row by row from the top.
const std::array<RingPoint, kRingPoints>& ring() {
    static const std::array<RingPoint, kRingPoints> points = [] {
        std::array<RingPoint, kRingPoints> r{};
        int n = 0;
        for (int dy = -kRingRadius; dy <= kRingRadius; ++dy)
            for (int dx = -kRingRadius; dx <= kRingRadius; ++dx) {
                if (!onRing(dx, dy)) continue;
                RingPoint& p = r[n++];
                p.dx = static_cast<int8_t>(dx);
                p.dy = static_cast<int8_t>(dy);
                p.direction = static_cast<int16_t>(directionBetween(0, 0, dx, dy));
                int lineCode = p.direction * 120 / 180;
                if (lineCode > 119) lineCode -= 120;
                p.target = static_cast<int16_t>(120 - lineCode);
                walkLine(dx, dy, 0, 0, [&](int vx, int vy) {
                    p.x[p.steps] = static_cast<int8_t>(vx);
                    p.y[p.steps] = static_cast<int8_t>(vy);
                    ++p.steps;
                });
            }
        return r;
    }();
    return points;
}

}  // namespace

int singularDirection(int width, int height, uint8_t** pixelMap, int y, int x) {
    // Far enough from the border, no point of any line leaves the map.
    const bool inside = x >= kRingRadius && y >= kRingRadius && x + kRingRadius < width && y + kRingRadius < height;
    int best = 120;
    int result = -1;
    for (const RingPoint& p : ring()) {
        int sum = 0, count = 0;
        for (int i = 0; i < p.steps; ++i) {
            const int vx = x + p.x[i], vy = y + p.y[i];
            if (!inside && (vx < 0 || vy < 0 || vx >= width || vy >= height)) continue;
            sum += foldedDifference(pixelMap[vy][vx] & kCodeMask, p.target);
            ++count;
        }
        const int mean = count > 0 ? sum / count : 60;
        if (mean < best) {
            best = mean;
            result = p.direction;
        }
    }
    return result;
}

SingularPointList takeGroup(SingularPointList& candidates, int& remaining) {
    SingularPointList group;
    bool took = true;
    while (took) {
        took = false;
        for (int i = 0; i < candidates.count; ++i) {
            if (candidates.type[i] == 0) continue;
            if (group.count > 0 && !nearSingularPoint(group, candidates.x[i], candidates.y[i], 2)) continue;
            const int n = group.count++;
            group.x[n] = candidates.x[i];
            group.y[n] = candidates.y[i];
            group.direction[n] = candidates.direction[i];
            group.type[n] = candidates.type[i];
            candidates.type[i] = 0;
            --remaining;
            took = true;
        }
    }
    return group;
}

bool allOfOneType(const SingularPointList& group) {
    for (int i = 1; i < group.count; ++i)
        if (group.type[i] != group.type[0]) return false;
    return true;
}

namespace {

// Remembers the first pixel of the square whose variation beats the best so far; pixels whose
// 5 x 5 neighbourhood would leave the map are not looked at (only hand-made candidate lists
// reach them).
void searchPeak(int width, int height, uint8_t** pixelMap, int x0, int y0, int x1, int y1, Peak& peak) {
    constexpr int kRun = 64;
    int16_t variation[kRun];
    const int first = std::max(x0, 2), last = std::min(x1, width - 3);
    for (int py = std::max(y0, 2); py <= std::min(y1, height - 3); ++py)
        for (int from = first; from <= last; from += kRun) {
            const int n = std::min(kRun, last - from + 1);
            const uint8_t* rows[5] = {pixelMap[py - 2], pixelMap[py - 1], pixelMap[py], pixelMap[py + 1],
                                      pixelMap[py + 2]};
            orientationVariationsRow(rows, from, n, variation);
            for (int i = 0; i < n; ++i)
                if (variation[i] > peak.variation) peak = {from + i, py, variation[i]};
        }
}

}  // namespace

void refineSingularPoints(int width, int height, uint8_t** pixelMap, SingularPointList& candidates,
                          SingularPointList& singular) {
    refineWith<searchPeak, singularDirection>(width, height, pixelMap, candidates, singular);
}

}  // namespace lorix
