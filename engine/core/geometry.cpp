#include "engine/core/geometry.h"

#include <array>
#include <cmath>

namespace lorix {

namespace {

struct Tables {
    std::array<std::array<int, kArctangentSide>, kArctangentSide> arctangent{};
    std::array<int32_t, kSquareCount> square{};

    Tables() {
        const double degreesPerRadian = 180.0 / 3.14159265358979323846;
        for (int e = 0; e < kArctangentSide; ++e)
            for (int f = 0; f < kArctangentSide; ++f)
                arctangent[e][f] =
                    (e == 0 && f == 0) ? 90 : static_cast<int>(std::floor(std::atan2(e, f) * degreesPerRadian + 0.5));
        for (int i = 0; i < kSquareCount; ++i) square[i] = i * i;
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

}  // namespace

int arctangent(int e, int f) { return tables().arctangent[e][f]; }

int32_t squareOf(int i) { return tables().square[i]; }

// The search starts at 8192 and moves by halving steps; without a final correction it ends at
// the floor of the root or one above it. A sum of exactly 2^26 would climb past the table.
int searchRoot(int64_t s) {
    if (s > (int64_t{1} << 26)) return kDistanceOutOfRange;
    if (s == (int64_t{1} << 26)) return 8192;
    const auto& square = tables().square;
    int r = 8192;
    int step = 8192;
    do {
        step >>= 1;
        if (square[r] <= s)
            r += step;
        else
            r -= step;
    } while (step != 1);
    return r;
}

int directionBetween(int x1, int y1, int x2, int y2) {
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    int a = std::abs(dy);
    int b = std::abs(dx);
    while (a > 49 || b > 49) {
        a >>= 1;
        b >>= 1;
    }
    return directionInQuadrant(tables().arctangent[a][b], dx, dy);
}

int approxDistance(int a, int b) {
    if (a >= kSquareCount || b >= kSquareCount) return kDistanceOutOfRange;
    const auto& square = tables().square;
    return searchRoot(int64_t{square[a]} + square[b]);
}

int approxDistance3(int a, int b, int c) {
    if (a >= kSquareCount || b >= kSquareCount || c >= kSquareCount) return kDistanceOutOfRange;
    const auto& square = tables().square;
    return searchRoot(int64_t{square[a]} + square[b] + square[c]);
}

void fillSineCosine(int32_t* sine, int32_t* cosine) {
    const double radiansPerDegree = 3.14159265358979323846 / 180.0;
    auto roundAway = [](double v) { return static_cast<int32_t>(v >= 0 ? v + 0.5 : v - 0.5); };
    for (int i = 0; i < 360; ++i) {
        sine[i] = roundAway(std::sin(i * radiansPerDegree) * 10000.0);
        cosine[i] = roundAway(std::cos(i * radiansPerDegree) * 10000.0);
    }
}

}  // namespace lorix
