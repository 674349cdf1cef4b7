/*
 * Repairs a thinned skeleton in place, ridges 0 on white 255. The sweeps hand endings to
 * bridgeFromEnding and forks to cleanBifurcation, and both explore by walking: a walk whitens the
 * pixels it leaves, so that it cannot turn back, and records them so that they can be painted
 * black again. cleanBifurcation gathers three walks in a BranchRecord, decides by their lengths,
 * end statuses and angles, and paints recorded branches white or black. The skeleton is incomplete
 * during a walk, so no other thread may read it meanwhile.
 */
#include "engine/extraction/skeleton/skeleton_repair.h"

#include <algorithm>

#include "engine/core/geometry.h"
#include "engine/extraction/skeleton/bridge_from_ending.h"
#include "engine/extraction/skeleton/ridge_walk.h"
#include "engine/extraction/thinning/thinning.h"
#include "lorix/parts/features.h"

namespace lorix {

namespace {

// The two branches other than b: kOthers[1] is {0, 2}.
constexpr int kOthers[3][2] = {{1, 2}, {0, 2}, {0, 1}};

struct Point {
    int x, y;
    bool operator==(const Point&) const = default;
};

// The points a bridging attempt erases or draws, without allocating: at most 10 walked and the
// line to an ending at most 15 pixels away.
class PointList {
public:
    void push_back(Point p) { points_[count_++] = p; }
    const Point* begin() const { return points_; }
    const Point* end() const { return points_ + count_; }

private:
    // push_back does not check the capacity, so a longer walk or a wider search window needs a
    // larger array.
    Point points_[32];
    int count_ = 0;
};

// The walk of gap bridging: before each step stop on the image border or where the crossing
// number is not 1; erase the point, remember it, move; at most 10 steps. Returns the steps taken
// and leaves (x, y) where the walk stopped.
int walkToBridge(uint8_t** skeleton, int width, int height, int& x, int& y, PointList& walked) {
    int steps = 0;
    while (steps < 10) {
        // Tested first, because on the border the step would read neighbours outside the image.
        if (x <= 0 || y <= 0 || x >= width - 1 || y >= height - 1) break;
        if (crossingNumber(skeleton, y, x) != 1) break;
        // Whitened before the step, or the next one could go straight back. The pixel where the
        // walk stops is left as it was and is not in walked.
        skeleton[y][x] = 255;
        walked.push_back({x, y});
        stepToBlackNeighbour(skeleton, x, y);
        ++steps;
    }
    return steps;
}

void paint(uint8_t** skeleton, const PointList& points, uint8_t value) {
    for (const Point& p : points) skeleton[p.y][p.x] = value;
}

// The direction the facing ending's ridge leaves in, or -20 for a ridge of 3 steps or fewer.
int facingRidgeDirection(uint8_t** skeleton, int width, int height, int m, int l) {
    PointList walked;
    int fx = m, fy = l;
    const int steps = walkToBridge(skeleton, width, height, fx, fy, walked);
    // Painted back at once, so that testing a candidate leaves the skeleton as the search found
    // it.
    paint(skeleton, walked, 0);
    return steps > 3 ? directionBetween(m, l, fx, fy) : -20;
}

}  // namespace

template <bool kSkipWhite>
void bridgeFromEnding(int width, int height, uint8_t** skeleton, int x, int y) {
    PointList remembered;
    int ex = x, ey = y;
    // The walked part of the ridge stays white during the search, so it cannot block the line to a
    // candidate.
    const int steps = walkToBridge(skeleton, width, height, ex, ey, remembered);
    if (steps > 3) {
        const int g = directionBetween(x, y, ex, ey);
        bool bridged = false;
        const int mFirst = std::max(x - 15, 1), mLast = std::min(x + 15, width - 2);
        // The first ending in row order that passes wins, not the nearest. The window is clamped
        // one pixel inside the image, so its pixels have all eight neighbours.
        for (int l = std::max(y - 15, 1); l <= std::min(y + 15, height - 2) && !bridged; ++l) {
            auto candidate = [&](int m) { return kSkipWhite ? nextBlack(skeleton[l], m, mLast) : m; };
            for (int m = candidate(mFirst); m <= mLast && !bridged; m = candidate(m + 1)) {
                if (crossingNumber(skeleton, l, m) != 1) continue;
                if (lineCrossesRidge(x, y, m, l, skeleton)) continue;
                const int c = directionBetween(x, y, m, l);
                // g points into the ridge and c across the gap, so a straight continuation has
                // them nearly opposite: g = 180 and c = 10 differ by 170 and pass, c = 20 gives
                // 160 and fails.
                if (foldedDegrees(c, g) <= 164) continue;
                const int o = facingRidgeDirection(skeleton, width, height, m, l);
                // t is c reversed, the direction from the facing ending back to this one. For c =
                // 10 it is 190; a facing ridge leaving at o = 5 differs by 185, folded to 175, and
                // passes.
                const int t = c + 180 >= 360 ? c - 180 : c + 180;
                if (o < 0 || foldedDegrees(o, t) <= 164) continue;
                walkLine(x, y, m, l, [&](int px, int py) { remembered.push_back({px, py}); });
                bridged = true;
            }
        }
    }
    paint(skeleton, remembered, 0);  // restores the walk and draws the bridge
}

// skeleton_repair_plain.cpp sees only the declaration, so it needs this instantiation to link; the
// true form is instantiated by its use in bridgeRidgeGaps.
template void bridgeFromEnding<false>(int width, int height, uint8_t** skeleton, int x, int y);

namespace {

Point lastPoint(const BranchRecord::Branch& b) { return {b.x[b.count - 1], b.y[b.count - 1]}; }

// Both branches have points and end at the same point.
bool sameEnd(const BranchRecord::Branch& a, const BranchRecord::Branch& b) {
    return a.count > 0 && b.count > 0 && lastPoint(a) == lastPoint(b);
}

bool hasPoint(const BranchRecord::Branch& b, Point p, int from = 0) {
    for (int i = from; i < b.count; ++i)
        if (b.x[i] == p.x && b.y[i] == p.y) return true;
    return false;
}

// Paints points from .. to - 1, cut off at the branch's count. From 1 to count - 1 spares both end
// points: a branch of 5 changes points 1, 2 and 3.
void paintBranch(uint8_t** skeleton, const BranchRecord::Branch& b, uint8_t value, int from = 0,
                 int to = kBranchPoints) {
    for (int i = from; i < std::min(b.count, to); ++i) skeleton[b.y[i]][b.x[i]] = value;
}

void paintRecord(uint8_t** skeleton, const BranchRecord& r, uint8_t value) {
    for (const auto& b : r.branch) paintBranch(skeleton, b, value);
}

// Walks branch b of the record; see traceBranches.
void walkBranch(uint8_t** skeleton, int width, int height, int x0, int y0, BranchRecord& record, int b) {
    // The earlier branches must already be walked and still be white: that is what makes this walk
    // leave the start by another neighbour.
    BranchRecord::Branch& branch = record.branch[b];
    branch = {};
    branch.status = kBranchAtBorder;
    int x = x0, y = y0;
    int moves = 0;
    // The bifurcation's side neighbours, whitened for the second step of the walk.
    struct Held {
        int x, y;
        uint8_t value;
    } held[2] = {};
    bool holding = false;
    auto release = [&] {
        if (!holding) return;
        for (const Held& h : held) skeleton[h.y][h.x] = h.value;
        holding = false;
    };
    bool ended = false;
    while (branch.count < kBranchPoints) {
        // A start inside this margin gives a branch without points whose status is
        // kBranchAtBorder, not kBranchEmpty.
        if (x < 2 || y < 2 || x > width - 3 || y > height - 3) {
            ended = true;  // status stays kBranchAtBorder
            break;
        }
        const int n = ringTransitions(skeleton, y, x);
        if (n == 0 && branch.count == 0) {
            branch.status = kBranchEmpty;
            ended = true;
            break;
        }
        branch.x[branch.count] = x;
        branch.y[branch.count] = y;
        ++branch.count;
        bool metEarlier = false;
        // An earlier walk that stopped at a junction left that pixel black, so this one can arrive
        // there too; both then end at the same point, which is how sameEnd finds a loop. Points 0
        // and 1 are left out because the branches share their start.
        for (int e = 0; e < b && !metEarlier; ++e) metEarlier = hasPoint(record.branch[e], {x, y}, 2);
        if (metEarlier) {
            skeleton[y][x] = 255;
            branch.status = kBranchJunction;
            ended = true;
            break;
        }
        // The first two points are exempt, since sibling branches beside the fork add runs to the
        // ring. With no black neighbour at the second point the step stays put and the point is
        // recorded again as the third.
        if (n != 1 && branch.count - 1 > 1) {
            // The pixel the walk came from is white by now, so a plain ridge shows one run, an end
            // none and a fork two.
            branch.status = n == 0 ? kBranchEnded : n == 2 ? kBranchJunction : kBranchOther;
            ended = true;
            break;
        }
        skeleton[y][x] = 255;
        const int px = x, py = y;
        stepToBlackNeighbour(skeleton, x, y);
        ++moves;
        // Released only after the second step, so that neither the ring count nor the step at the
        // second point sees the held pixels.
        if (moves == 2) release();
        if (moves == 1) {
            const bool up = skeleton[y0 - 1][x0] == 0, right = skeleton[y0][x0 + 1] == 0;
            const bool down = skeleton[y0 + 1][x0] == 0, left = skeleton[y0][x0 - 1] == 0;
            const bool adjacentPair = (up && right) || (right && down) || (down && left) || (left && up);
            const int dx = x - px, dy = y - py;
            // Touching neighbours of the start could draw the second step into a sibling branch.
            // After a move up from (10, 10) to (10, 9), a black (11, 10) is the lower-right
            // neighbour and would be tried before a continuation at the upper-left (9, 8).
            if (adjacentPair && (dx == 0) != (dy == 0)) {
                if (dx == 0) {  // straight up or down: hold the left and right neighbours
                    held[0] = {x0 - 1, y0, skeleton[y0][x0 - 1]};
                    held[1] = {x0 + 1, y0, skeleton[y0][x0 + 1]};
                } else {  // straight left or right: hold the upper and lower neighbours
                    held[0] = {x0, y0 - 1, skeleton[y0 - 1][x0]};
                    held[1] = {x0, y0 + 1, skeleton[y0 + 1][x0]};
                }
                for (const Held& h : held) skeleton[h.y][h.x] = 255;
                holding = true;
            }
        }
    }
    // A walk can stop at its second point, before the second move has released the held pixels.
    release();
    if (!ended) branch.status = kBranchFull;
}

}  // namespace

bool lineCrossesRidge(int x1, int y1, int x2, int y2, uint8_t** skeleton) {
    if (x1 == x2 && y1 == y2) return true;
    bool first = true;
    return !walkLine(x1, y1, x2, y2, [&](int x, int y) {
        // The start is exempt, so a black start pixel does not count as a crossing.
        if (first) {
            first = false;
            return true;
        }
        return skeleton[y][x] != 0;
    });
}

void drawRidgeLine(int x1, int y1, int x2, int y2, uint8_t** skeleton) {
    if (x1 == x2 && y1 == y2) return;
    skeleton[y2][x2] = 0;
    walkLine(x1, y1, x2, y2, [&](int x, int y) { skeleton[y][x] = 0; });
}

void bridgeRidgeGaps(int width, int height, uint8_t** skeleton, uint8_t** pixelMap) {
    // Only endings start a bridge; a bridge drawn ahead in the row is seen when reached.
    sweepCrossings(width, height, skeleton, pixelMap, 1, width - 2, 1, height - 2, 1 << 1,
                   [&](int x, int y) { bridgeFromEnding<true>(width, height, skeleton, x, y); });
}

void traceBranches(uint8_t** skeleton, int width, int height, int x0, int y0, BranchRecord& record, bool restore) {
    // All three walks finish before anything is repainted; a branch turned black too early could
    // be walked again by the next.
    for (int b = 0; b < 3; ++b) walkBranch(skeleton, width, height, x0, y0, record, b);
    for (auto& branch : record.branch)
        if (branch.count > 0) {
            const Point end = lastPoint(branch);
            branch.direction = directionBetween(x0, y0, end.x, end.y);
        }
    auto diff = [&](int i, int j) {
        const auto &a = record.branch[i], &b = record.branch[j];
        return a.count > 0 && b.count > 0 ? foldedDegrees(a.direction, b.direction) : kNoBranchDifference;
    };
    record.d01 = diff(0, 1);
    record.d12 = diff(1, 2);
    record.d02 = diff(0, 2);
    // This covers the stopping pixels too, which a walk may leave black, so without restore the
    // whole record ends white.
    paintRecord(skeleton, record, restore ? 0 : 255);
}

int classifyBranches(const BranchRecord& record) {
    // Directions 0, 180 and 90 give differences 180, 90 and 90, class 1; directions 0, 150 and 260
    // give 150, 110 and 100, class 2. The limits themselves are excluded.
    const int d[3] = {record.d01, record.d12, record.d02};
    int top = 0;
    for (int i = 1; i < 3; ++i)
        if (d[i] > d[top]) top = i;
    const int a = d[(top + 1) % 3], b = d[(top + 2) % 3];
    auto within = [](int v, int lo, int hi) { return v > lo && v < hi; };
    if (d[top] > 165 && within(a, 75, 105) && within(b, 75, 105)) return 1;
    if (d[top] > 140 && within(a, 45, 140) && within(b, 45, 140)) return 2;
    return -1;
}

// The margin leaves columns 21 .. width - 22: one column at width 43 and none below that, and
// likewise for rows.
void cleanSkeleton(int width, int height, uint8_t** skeleton, uint8_t** pixelMap) {
    // Only forks are cleaned (cleanBifurcation leaves every other pixel alone).
    sweepCrossings(width, height, skeleton, pixelMap, 21, width - 22, 21, height - 22, 1 << 3,
                   [&](int x, int y) { cleanBifurcation(skeleton, width, height, x, y); });
}

void cleanBifurcation(uint8_t** skeleton, int width, int height, int x0, int y0) {
    if (x0 < 1 || y0 < 1 || x0 > width - 2 || y0 > height - 2) return;
    if (crossingNumber(skeleton, y0, x0) != 3) return;
    BranchRecord w1;
    // Leaves the branches white, so each path from here must paint back what is to stay.
    traceBranches(skeleton, width, height, x0, y0, w1, false);
    bool anyJunction = false;
    for (const auto& b : w1.branch) anyJunction |= b.status == kBranchJunction;
    if (!anyJunction) {
        paintRecord(skeleton, w1, 0);
        return;
    }
    // A loop: two branches meeting again. The longer side stays deleted.
    int loopB = -1, loopS = -1;
    for (int b = 0; b < 3; ++b) {
        const int s = (b + 1) % 3;
        if (sameEnd(w1.branch[b], w1.branch[s])) loopB = b, loopS = s;
    }
    if (loopB >= 0) {
        // kept is the branch that stays white, loopB on equal lengths. The start and the meeting
        // point belong to both sides, so they turn black again with the other one.
        const int kept = w1.branch[loopS].count > w1.branch[loopB].count ? loopS : loopB;
        for (int i = 0; i < 3; ++i)
            if (i != kept) paintBranch(skeleton, w1.branch[i], 0);
        return;
    }
    paintRecord(skeleton, w1, 0);
    int shortBranches = 0;
    for (const auto& b : w1.branch) shortBranches += b.count < 11;

    // The triangle and bridge cases return at once, as w1 no longer matches the skeleton. The link
    // case goes on to the next branch with w1 as first walked.
    for (int b = 0; b < 3; ++b) {
        const auto& branch = w1.branch[b];
        if (branch.status != kBranchJunction) continue;
        const Point p = lastPoint(branch);
        BranchRecord w2;
        traceBranches(skeleton, width, height, p.x, p.y, w2, true);
        // A triangle collapses into a three-armed star.
        if (shortBranches > 1)
            for (int o : kOthers[b])
                for (const auto& back : w2.branch) {
                    if (!sameEnd(back, w1.branch[o])) continue;
                    paintBranch(skeleton, branch, 255);
                    paintBranch(skeleton, w1.branch[o], 255);
                    paintBranch(skeleton, back, 255);
                    const Point a = lastPoint(branch), c = lastPoint(w1.branch[o]);
                    // The centre is the mean of the corners in whole pixels: (30, 30), (36, 30)
                    // and (33, 36) give (33, 32). The corners were whitened with the sides, and
                    // the lines to them make them black again.
                    const int cx = (a.x + c.x + x0) / 3, cy = (a.y + c.y + y0) / 3;
                    drawRidgeLine(cx, cy, a.x, a.y, skeleton);
                    drawRidgeLine(cx, cy, c.x, c.y, skeleton);
                    drawRidgeLine(cx, cy, x0, y0, skeleton);
                    return;
                }
        // The W2 branch that runs back along this branch.
        const Point middle = {branch.x[branch.count / 2], branch.y[branch.count / 2]};
        // Stays 0 when no branch of w2 holds the middle point.
        int jj = 0;
        for (int j = 0; j < 3; ++j)
            if (hasPoint(w2.branch[j], middle)) {
                jj = j;
                break;
            }
        // A short bridge between two forks is cut; the junction pixels at both ends stay.
        if (branch.count < 15 && classifyBranches(w1) == 2 && classifyBranches(w2) == 2) {
            paintBranch(skeleton, branch, 255);
            // Whitening the bridge took both fork pixels with it. They are point 0 of the other
            // branches at either end, so painting those brings them back.
            for (int o : kOthers[b]) paintBranch(skeleton, w1.branch[o], 0, 0, 3);
            for (int j : kOthers[jj]) paintBranch(skeleton, w2.branch[j], 0);
            return;
        }
        // A short link between near-parallel ridges loses its interior.
        if (branch.count < 6 && w1.difference(kOthers[b][0], kOthers[b][1]) < 61 &&
            w2.difference(kOthers[jj][0], kOthers[jj][1]) < 61)
            paintBranch(skeleton, branch, 255, 1, branch.count - 1);
    }
}

}  // namespace lorix
