#include "engine/extraction/minutiae/minutiae_detection.h"

#include <algorithm>

#include "engine/core/geometry.h"
#include "engine/extraction/skeleton/ridge_walk.h"
#include "engine/extraction/thinning/thinning.h"

namespace lorix {

namespace {

constexpr int kRidgeSteps = 20;
constexpr int kShortestBranch = 10;
constexpr int kCurvatureRadius = 10;

// A walk along the skeleton that erases each pixel it leaves and puts every one back when it
// goes out of scope, so the skeleton is unchanged afterwards.
class ErasingWalk {
public:
    ErasingWalk(uint8_t** skeleton, int width, int height, int x, int y)
        : skeleton_(skeleton), width_(width), height_(height), x(x), y(y) {}
    ~ErasingWalk() {
        for (int i = 0; i < erasedCount_; ++i) skeleton_[erased_[i].y][erased_[i].x] = 0;
    }
    ErasingWalk(const ErasingWalk&) = delete;
    ErasingWalk& operator=(const ErasingWalk&) = delete;

    // Erases the current pixel and moves to its first black neighbour. False, without moving,
    // when there is none or when the move would stand on the image border.
    bool step() {
        int nx = x, ny = y;
        const uint8_t before = skeleton_[y][x];
        skeleton_[y][x] = 255;
        if (!stepToBlackNeighbour(skeleton_, nx, ny) || nx <= 0 || ny <= 0 || nx >= width_ - 1 || ny >= height_ - 1) {
            skeleton_[y][x] = before;
            return false;
        }
        if (before == 0) erased_[erasedCount_++] = {x, y};
        x = nx;
        y = ny;
        return true;
    }
    // Continues the walk from (x0, y0) for the next branch, keeping what was erased.
    void restart(int x0, int y0) {
        x = x0;
        y = y0;
    }

private:
    uint8_t** skeleton_;
    int width_, height_;
    // At most 20 steps along each of three branches.
    struct Erased {
        int x, y;
    } erased_[3 * kRidgeSteps];
    int erasedCount_ = 0;

public:
    int x, y;
};

}  // namespace

int closestPairBisector(const int direction[3]) {
    const int d01 = foldedDegrees(direction[0], direction[1]);
    const int d12 = foldedDegrees(direction[1], direction[2]);
    const int d02 = foldedDegrees(direction[0], direction[2]);
    if (std::min({d01, d12, d02}) == 0 || std::max({d01, d12, d02}) < 90) return kRejectedNoDirection;
    int a, b;
    if (d02 < d01 && d02 < d12) {
        a = direction[2], b = direction[0];
    } else if (d01 < d12) {
        a = direction[1], b = direction[0];
    } else {
        a = direction[2], b = direction[1];
    }
    const int f = a > b ? a - b : b - a;
    if (f <= 180) return (a + b) / 2;
    const int bisector = std::max(a, b) + (360 - f) / 2;
    return bisector >= 360 ? bisector - 360 : bisector;
}

int endingDirection(int width, int height, uint8_t** skeleton, int y, int x) {
    ErasingWalk walk(skeleton, width, height, x, y);
    for (int steps = 0; steps < kRidgeSteps; ++steps) {
        if (crossingNumber(skeleton, walk.y, walk.x) != 1) return kRejectedNoDirection;
        if (!walk.step()) return kRejectedNoDirection;
    }
    return directionBetween(x, y, walk.x, walk.y);
}

int bifurcationDirection(int width, int height, uint8_t** skeleton, int y, int x) {
    int direction[3];
    ErasingWalk walk(skeleton, width, height, x, y);
    for (int& branchDirection : direction) {
        walk.restart(x, y);
        int steps = 0;
        // The bifurcation's side neighbours, whitened for the second step.
        int heldX[2] = {0, 0}, heldY[2] = {0, 0};
        uint8_t heldValue[2] = {0, 0};
        bool holding = false;
        auto release = [&] {
            if (!holding) return;
            for (int i = 0; i < 2; ++i) skeleton[heldY[i]][heldX[i]] = heldValue[i];
            holding = false;
        };
        while (steps < kRidgeSteps) {
            if (steps >= 3 && crossingNumber(skeleton, walk.y, walk.x) != 1) break;
            const int px = walk.x, py = walk.y;
            if (!walk.step()) break;
            ++steps;
            if (steps == 2) release();
            if (steps == 1 && (walk.x == px) != (walk.y == py)) {
                const bool vertical = walk.x == px;
                heldX[0] = vertical ? x - 1 : x;
                heldY[0] = vertical ? y : y - 1;
                heldX[1] = vertical ? x + 1 : x;
                heldY[1] = vertical ? y : y + 1;
                for (int i = 0; i < 2; ++i) {
                    heldValue[i] = skeleton[heldY[i]][heldX[i]];
                    skeleton[heldY[i]][heldX[i]] = 255;
                }
                holding = true;
            }
        }
        release();
        if (steps < kShortestBranch) return kRejectedNoDirectionBifurcation;  // the walk restores
        branchDirection = directionBetween(x, y, walk.x, walk.y);
    }
    return closestPairBisector(direction);
}

int orientationSpread(int width, int height, uint8_t** pixelMap, int y, int x, int radius) {
    const int k = pixelMap[y][x] & kCodeMask;
    if (k == kNoOrientation) return 0;
    int64_t sum = 0, count = 0;
    const int first = std::max(x - radius, 0), last = std::min(x + radius, width - 1);
    for (int yy = std::max(y - radius, 0); yy <= std::min(y + radius, height - 1); ++yy) {
        // Branch-free over the row so that it vectorises: min(d, 120 - d) is the folded difference.
        const uint8_t* row = pixelMap[yy];
        int rowSum = 0, rowCount = 0;
        for (int xx = first; xx <= last; ++xx) {
            const int c = row[xx] & kCodeMask;
            const int d = std::abs(c - k);
            const bool oriented = c != kNoOrientation;
            rowSum += oriented ? std::min(d, 120 - d) : 0;
            rowCount += oriented;
        }
        sum += rowSum;
        count += rowCount;
    }
    return count == 0 ? 0 : static_cast<int>(sum * 255 / (count * 60));
}

void detectMinutiaAt(int width, int height, uint8_t** skeleton, uint8_t** pixelMap, int y, int x,
                     ExtractionResult& result) {
    if (pixelMap[y][x] & kBackgroundFlag) return;
    const int n = crossingNumber(skeleton, y, x);
    if (n != 1 && n != 3) return;
    if (result.count >= kMaxMinutiae) return;
    const int i = result.count++;
    result.x[i] = x;
    result.y[i] = y;
    result.direction[i] =
        n == 1 ? endingDirection(width, height, skeleton, y, x) : bifurcationDirection(width, height, skeleton, y, x);
    result.minutiaKind[i] = n == 1 ? kRidgeEnding : kBifurcation;
    result.curvature[i] = orientationSpread(width, height, pixelMap, y, x, kCurvatureRadius);
}

void detectMinutiae(int width, int height, uint8_t** skeleton, uint8_t** pixelMap, ExtractionResult& result) {
    result.count = 0;
    // Only endings and forks are minutiae.
    sweepCrossings(width, height, skeleton, pixelMap, 2, width - 3, 2, height - 3, 1 << 1 | 1 << 3,
                   [&](int x, int y) { detectMinutiaAt(width, height, skeleton, pixelMap, y, x, result); });
}

}  // namespace lorix
