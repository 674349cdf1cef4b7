// Integer geometry by lookup tables: directions in whole degrees and approximate distances.
// Every angle and distance of the engine comes from here; nothing else re-derives them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <type_traits>

namespace lorix {

inline constexpr int kArctangentSide = 50;
inline constexpr int kSquareCount = 8193;  // squares of 0..8192
inline constexpr int kDistanceOutOfRange = 8193;

// atan2(e, f) in whole degrees, rounded half up; [0][0] is 90.
int arctangent(int e, int f);
// i * i for i in 0..8192.
int32_t squareOf(int i);

// Direction from (x1, y1) to (x2, y2) in degrees 0..359: left 0, down 90, right 180, up 270.
int directionBetween(int x1, int y1, int x2, int y2);

// The direction in degrees (0..359) of the vector (dx, dy) whose first-quadrant angle, looked up
// in the arctangent table, is g: the signs of dx and dy choose the quadrant.
inline int directionInQuadrant(int g, int dx, int dy) {
    if (dx > 0) {
        if (dy < 0) g = 360 - g;
    } else if (dy > 0) {
        g = 180 - g;
    } else {
        g = g + 180;
    }
    const int result = 180 - g;
    return result < 0 ? result + 360 : result;
}
// About sqrt(a^2 + b^2) by a fixed 13-round search over the table of squares (which may end one
// above the floor of the root); 8193 for arguments or sums out of range. Arguments >= 0.
int approxDistance(int a, int b);
int approxDistance3(int a, int b, int c);
// That search for a sum of squares s >= 0: 8193 above 2^26.
int searchRoot(int64_t s);

// sin(i degrees) and cos(i degrees) times 10000, rounded half away from zero, i in 0..359.
void fillSineCosine(int32_t* sine, int32_t* cosine);

// Visits the integer points of the engine's line walk from (x1, y1) towards (x2, y2): the start
// point is visited, the end point is not, nothing when the two coincide. The error term moves in
// hundredths; a term of exactly 50 triggers both corrections, which cancel. The visitor takes
// (x, y) and may return bool: false ends the walk early. Returns false when it was ended early.
template <class Visit>
bool walkLine(int x1, int y1, int x2, int y2, Visit&& visit) {
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    auto call = [&](int x, int y) {
        if constexpr (std::is_same_v<std::invoke_result_t<Visit&, int, int>, bool>)
            return visit(x, y);
        else {
            visit(x, y);
            return true;
        }
    };
    const bool xMain = std::abs(dy) < std::abs(dx);
    const int mainDelta = xMain ? dx : dy;
    if (mainDelta == 0) return true;  // both deltas are 0
    const int slope = (xMain ? dy : dx) * 100 / std::abs(mainDelta);
    const int mainStep = mainDelta > 0 ? 1 : -1;
    int main = xMain ? x1 : y1;
    int cross = xMain ? y1 : x1;
    const int mainEnd = xMain ? x2 : y2;
    int error = 0;
    while (main != mainEnd) {
        if (!(xMain ? call(main, cross) : call(cross, main))) return false;
        error += slope;
        if (error >= 50) {
            error -= 100;
            cross += 1;
        }
        if (error <= -50) {
            error += 100;
            cross -= 1;
        }
        main += mainStep;
    }
    return true;
}

}  // namespace lorix
