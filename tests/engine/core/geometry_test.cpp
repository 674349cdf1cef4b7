#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/extraction/orientation/orientation_estimator.h"

namespace lorix {
namespace {

struct DirectionCase {
    int x1, y1, x2, y2, expected;
};

TEST(DirectionBetween, WorkedExamples) {
    const DirectionCase cases[] = {
        {0, 0, 10, 0, 180},   {0, 0, -10, 0, 0},   {0, 0, 0, 10, 90},     {0, 0, 0, -10, 270}, {5, 5, 5, 5, 270},
        {0, 0, 100, -1, 180}, {0, 0, 10, 10, 135}, {0, 0, -10, -10, 315}, {0, 0, -10, 10, 45}, {0, 0, 10, -10, 225},
    };
    for (const auto& c : cases)
        EXPECT_EQ(directionBetween(c.x1, c.y1, c.x2, c.y2), c.expected)
            << "(" << c.x1 << "," << c.y1 << ")->(" << c.x2 << "," << c.y2 << ")";
}

TEST(DirectionBetween, StaysInRangeAndNearTrueAngle) {
    for (int dy = -120; dy <= 120; dy += 7)
        for (int dx = -120; dx <= 120; dx += 5) {
            const int d = directionBetween(0, 0, dx, dy);
            ASSERT_GE(d, 0);
            ASSERT_LE(d, 359);
            if (dx == 0 && dy == 0) continue;
            // 0 points left and angles grow towards +y.
            double expected = std::atan2(dy, -dx) * 180.0 / M_PI;
            if (expected < 0) expected += 360;
            double diff = std::fabs(expected - d);
            diff = std::min(diff, 360 - diff);
            EXPECT_LE(diff, 3.0) << dx << "," << dy;
        }
}

TEST(Arctangent, TableRule) {
    EXPECT_EQ(arctangent(0, 0), 90);
    for (int e = 1; e < 50; ++e) EXPECT_EQ(arctangent(e, 0), 90);
    for (int f = 1; f < 50; ++f) EXPECT_EQ(arctangent(0, f), 0);
    EXPECT_EQ(arctangent(1, 1), 45);
    EXPECT_EQ(arctangent(49, 49), 45);
    EXPECT_EQ(arctangent(1, 2), 27);  // 26.57
}

// A plain restatement of the 13-round search, over the whole sum as a 64-bit value.
int referenceSearch(long long s) {
    if (s > (1LL << 26)) return 8193;
    long long r = 8192, step = 8192;
    do {
        step >>= 1;
        if (r * r <= s)
            r += step;
        else
            r -= step;
    } while (step != 1);
    return static_cast<int>(r);
}

TEST(ApproxDistance, WorkedExamples) {
    EXPECT_EQ(approxDistance(3, 4), 5);
    EXPECT_EQ(approxDistance(1, 1), 1);
    EXPECT_EQ(approxDistance(0, 0), 1);
    EXPECT_EQ(approxDistance(10, 10), 15);
    EXPECT_EQ(approxDistance(5, 12), 13);
    EXPECT_EQ(approxDistance(8193, 0), 8193);
    EXPECT_EQ(approxDistance(0, 8193), 8193);
    EXPECT_EQ(approxDistance(6000, 6000), 8193);
    EXPECT_EQ(approxDistance(8192, 0), 8192);
    EXPECT_EQ(approxDistance(0, 8192), 8192);
    EXPECT_EQ(approxDistance(2, 0), 3);    // s = 4
    EXPECT_EQ(approxDistance(10, 0), 11);  // s = 100
}

TEST(ApproxDistance, MatchesTheSearchEverywhere) {
    for (int a = 0; a < 400; a += 3)
        for (int b = 0; b < 400; b += 1)
            ASSERT_EQ(approxDistance(a, b), referenceSearch(1LL * a * a + 1LL * b * b)) << a << "," << b;
    for (int a = 5000; a < 8193; a += 97)
        for (int b = 0; b < 8193; b += 331)
            ASSERT_EQ(approxDistance(a, b), referenceSearch(1LL * a * a + 1LL * b * b)) << a << "," << b;
}

TEST(ApproxDistance, ResultIsFloorOrOneAbove) {
    for (long long s = 0; s < 70000; ++s) {
        const int a = static_cast<int>(std::sqrt(static_cast<double>(s)));
        if (1LL * a * a != s) continue;  // only sums that are squares plus zero
        const int r = approxDistance(a, 0);
        EXPECT_TRUE(r == a || r == a + 1) << s;
    }
}

TEST(ApproxDistance3, MatchesTheSearchAndBounds) {
    for (int a = 0; a < 60; a += 2)
        for (int b = 0; b < 60; b += 3)
            for (int c = 0; c < 60; c += 5)
                ASSERT_EQ(approxDistance3(a, b, c), referenceSearch(1LL * a * a + b * b + c * c));
    EXPECT_EQ(approxDistance3(8193, 0, 0), 8193);
    EXPECT_EQ(approxDistance3(0, 0, 8193), 8193);
    EXPECT_EQ(approxDistance3(5000, 5000, 5000), 8193);
    EXPECT_EQ(approxDistance3(0, 8192, 0), 8192);
    EXPECT_EQ(approxDistance3(3, 4, 0), 5);
}

std::vector<std::pair<int, int>> walk(int x1, int y1, int x2, int y2) {
    std::vector<std::pair<int, int>> points;
    walkLine(x1, y1, x2, y2, [&](int x, int y) { points.emplace_back(x, y); });
    return points;
}

TEST(LineWalk, VisitsStartButNotEnd) {
    using P = std::vector<std::pair<int, int>>;
    EXPECT_EQ(walk(3, 3, 3, 3), P{});
    EXPECT_EQ(walk(0, 0, 3, 0), (P{{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(walk(0, 0, -3, 0), (P{{0, 0}, {-1, 0}, {-2, 0}}));
    EXPECT_EQ(walk(0, 0, 0, -2), (P{{0, 0}, {0, -1}}));
    EXPECT_EQ(walk(0, 0, 3, 3), (P{{0, 0}, {1, 1}, {2, 2}}));  // equal deltas: y is the main axis
    // s = 25: the term reaches exactly 50 at the second point, where nothing moves.
    EXPECT_EQ(walk(0, 0, 4, 1), (P{{0, 0}, {1, 0}, {2, 0}, {3, 1}}));
}

TEST(LineWalk, ErrorTermOfExactlyFiftyCancels) {
    using P = std::vector<std::pair<int, int>>;
    // s = 50: after the first step e is 50, both corrections fire and cancel, e stays 50.
    EXPECT_EQ(walk(0, 0, 4, 2), (P{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
    // Negative slope -50: e = -50 only triggers the second correction.
    EXPECT_EQ(walk(0, 0, 4, -2), (P{{0, 0}, {1, -1}, {2, -1}, {3, -2}}));
}

TEST(LineWalk, VisitorCanStopEarly) {
    int visited = 0;
    const bool completed = walkLine(0, 0, 10, 0, [&](int x, int) {
        ++visited;
        return x < 4;
    });
    EXPECT_FALSE(completed);
    EXPECT_EQ(visited, 5);
}

TEST(SineCosine, RoundedHalfAwayFromZero) {
    int32_t sine[360], cosine[360];
    fillSineCosine(sine, cosine);
    EXPECT_EQ(sine[0], 0);
    EXPECT_EQ(sine[30], 5000);
    EXPECT_EQ(sine[90], 10000);
    EXPECT_EQ(sine[180], 0);
    EXPECT_EQ(sine[270], -10000);
    EXPECT_EQ(sine[1], 175);
    EXPECT_EQ(sine[359], -175);
    EXPECT_EQ(cosine[0], 10000);
    EXPECT_EQ(cosine[60], 5000);
    EXPECT_EQ(cosine[90], 0);
    EXPECT_EQ(cosine[120], -5000);
    EXPECT_EQ(cosine[45], 7071);
}

}  // namespace
}  // namespace lorix
