#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/matching/block_map_alignment.h"
#include "engine/matching/matching_fixtures.h"
#include "lorix/parts/features.h"

namespace lorix {
namespace {

struct Map {
    uint8_t cells[kBlockMapBytes];
    Map() { std::memset(cells, kBackgroundBlock, sizeof cells); }
    uint8_t& at(int row, int column) { return cells[row * kBlockMapSide + column]; }
};

TEST(RotateBlockMap, ZeroTurnKeepsPositionsAndFoldsHighCodes) {
    Map map;
    const int n = 6;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) map.at(i, j) = static_cast<uint8_t>((i * n + j) * 4);  // 0..140
    map.at(1, 1) = 127;
    map.at(2, 3) = kBackgroundBlock;
    map.at(0, 7) = 9;  // outside the square: untouched
    Map before = map;
    rotateBlockMap(40, 40, 0, n, map.cells);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const int old = before.at(i, j);
            const int expected = old == kBackgroundBlock ? old : (old >= 120 ? old - 120 : old);
            EXPECT_EQ(map.at(i, j), expected) << i << "," << j;
        }
    EXPECT_EQ(map.at(1, 1), 7);
    EXPECT_EQ(map.at(0, 7), 9);
}

TEST(RotateBlockMap, HalfTurnMirrorsPositionsAndKeepsCodes) {
    Map map;
    const int n = 5;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) map.at(i, j) = static_cast<uint8_t>(i * 10 + j);
    Map before = map;
    // About pixel (32, 32), the top-left of cell (2, 2): cell (i, j) takes cell (4 - i, 4 - j).
    rotateBlockMap(32, 32, 128, n, map.cells);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) EXPECT_EQ(map.at(i, j), before.at(n - 1 - i, n - 1 - j)) << i << "," << j;
}

TEST(RotateBlockMap, TurnsCodesAgainstTheRotation) {
    // rotation 10 is 9 orientation steps; the centre cell keeps its place.
    struct Case {
        uint8_t code;
        uint8_t turned;
    };
    for (const Case& c :
         {Case{5, 116}, Case{100, 91}, Case{9, 0}, Case{127, 118}, Case{kBackgroundBlock, kBackgroundBlock}}) {
        Map map;
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j) map.at(i, j) = 0;
        map.at(2, 2) = c.code;
        rotateBlockMap(32, 32, 10, 5, map.cells);
        EXPECT_EQ(map.at(2, 2), c.turned) << int(c.code);
    }
}

TEST(RotateBlockMap, CellsFromOutsideBecomeBackground) {
    Map map;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) map.at(i, j) = 30;
    // A quarter turn about a far corner moves every source outside the square.
    rotateBlockMap(0, 0, 64, 4, map.cells);
    int background = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) background += map.at(i, j) == kBackgroundBlock;
    EXPECT_GT(background, 0);
}

TEST(ShiftBlockMap, RoundsToTheNearestBlock) {
    struct Case {
        int shift;
        int blocks;
    };
    for (const Case& c : {Case{8, 1}, Case{-8, -1}, Case{7, 0}, Case{-7, 0}, Case{24, 2}, Case{-24, -2}, Case{15, 1},
                          Case{16, 1}, Case{0, 0}}) {
        Map map;
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) map.at(i, j) = 0;
        map.at(4, 4) = 50;
        shiftBlockMap(c.shift, 0, 8, map.cells);
        EXPECT_EQ(map.at(4, 4 + c.blocks), 50) << c.shift;
        Map vertical;
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) vertical.at(i, j) = 0;
        vertical.at(4, 4) = 50;
        shiftBlockMap(0, c.shift, 8, vertical.cells);
        EXPECT_EQ(vertical.at(4 + c.blocks, 4), 50) << c.shift;
    }
}

TEST(ShiftBlockMap, MovesRightAndUpFillingWithBackground) {
    Map map;
    const int n = 4;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) map.at(i, j) = static_cast<uint8_t>(i * 10 + j);
    Map before = map;
    shiftBlockMap(15, -8, n, map.cells);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const int si = i + 1;
            const int sj = j - 1;
            const int expected = (si < n && sj >= 0) ? before.at(si, sj) : kBackgroundBlock;
            EXPECT_EQ(map.at(i, j), expected) << i << "," << j;
        }
}

TEST(BlockMapSimilarity, CountsAgreementOfDefinedCells) {
    struct Case {
        uint8_t probe;
        uint8_t reference;
        float expected;
    };
    const Case cases[] = {
        {40, 40, 1.0f}, {0, 119, 1.0f},  // one step apart across the fold
        {20, 24, 1.0f},                  // within 4 steps counts fully
        {0, 30, 0.5f},                   // 30 steps
        {10, 70, 0.0f},                  // 60 steps: practically nothing
        {0, 51, 0.0f},                   // folded to 51, beyond 50
    };
    for (const Case& c : cases) {
        Map p, r;
        p.at(0, 0) = c.probe;
        r.at(0, 0) = c.reference;
        EXPECT_NEAR(blockMapSimilarity(p.cells, r.cells, 3), c.expected, 1e-5f)
            << int(c.probe) << " " << int(c.reference);
    }
}

TEST(BlockMapSimilarity, EmptyAndUndefinedMaps) {
    Map p, r;
    EXPECT_EQ(blockMapSimilarity(p.cells, r.cells, 0), 1.0f);
    EXPECT_EQ(blockMapSimilarity(p.cells, r.cells, 10), 0.0f);  // nothing defined in both
    p.at(1, 1) = 20;
    EXPECT_EQ(blockMapSimilarity(p.cells, r.cells, 10), 0.0f);
    r.at(1, 1) = 20;
    r.at(2, 2) = 80;  // defined in one map only: not counted
    EXPECT_EQ(blockMapSimilarity(p.cells, r.cells, 10), 1.0f);
    // Average of a full and a half agreement.
    p.at(3, 3) = 0;
    r.at(3, 3) = 30;
    EXPECT_NEAR(blockMapSimilarity(p.cells, r.cells, 10), 0.75f, 1e-6f);
    // Cells outside the square are not read.
    EXPECT_EQ(blockMapSimilarity(p.cells, r.cells, 2), 1.0f);
}

TEST(BlockMapOperations, HostileSidesStayInsideTheMap) {
    Map map;
    for (int i = 0; i < kBlockMapBytes; ++i) map.cells[i] = static_cast<uint8_t>(i % 120);
    rotateBlockMap(1 << 30, -(1 << 30), 77, 1000, map.cells);
    shiftBlockMap(1 << 30, -(1 << 30), 1000, map.cells);
    const float s = blockMapSimilarity(map.cells, map.cells, 1000);
    EXPECT_GE(s, 0.0f);
    EXPECT_LE(s, 1.0f);
    Map untouched = map;
    rotateBlockMap(10, 10, 50, -3, map.cells);
    shiftBlockMap(10, 10, -3, map.cells);
    EXPECT_EQ(std::memcmp(map.cells, untouched.cells, kBlockMapBytes), 0);
}

}  // namespace
}  // namespace lorix

namespace lorix {
namespace {

// The turn as the plain per-cell formula.
void plainRotate(int cx, int cy, int rotation, int n, uint8_t* map) {
    int r = static_cast<int>(static_cast<float>(rotation) * 0.941176f);
    if (r > 120) r -= 240;
    uint8_t saved[kBlockMapBytes];
    std::memcpy(saved, map, kBlockMapBytes);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) map[i * kBlockMapSide + j] = kBackgroundBlock;
    const double theta = -r * 0.0261799395;
    const double s = std::sin(theta), c = std::cos(theta);
    auto round = [](double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double fx = 16 * j - cx, fy = 16 * i - cy;
            const int col = (round(fx * c + fy * s) + cx) / 16;
            const int row = (round(fy * c - fx * s) + cy) / 16;
            if (col < 0 || col >= n || row < 0 || row >= n) continue;
            const int o = saved[row * kBlockMapSide + col];
            if (o == kBackgroundBlock) continue;
            int w = o - r;
            if (w >= 240)
                w -= 240;
            else if (w < 0)
                w += 240;
            if (w >= 120) w -= 120;
            map[i * kBlockMapSide + j] = static_cast<uint8_t>(w);
        }
}

TEST(RotateBlockMap, SameAsThePlainFormula) {
    uint32_t state = 99;
    auto next = [&](int m) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(m));
    };
    for (int round = 0; round < 400; ++round) {
        uint8_t map[kBlockMapBytes];
        for (uint8_t& cell : map) cell = next(5) == 0 ? kBackgroundBlock : static_cast<uint8_t>(next(128));
        uint8_t plain[kBlockMapBytes];
        std::memcpy(plain, map, kBlockMapBytes);
        const int n = next(31), rotation = next(256), cx = next(600) - 100, cy = next(600) - 100;
        rotateBlockMap(cx, cy, rotation, n, map);
        plainRotate(cx, cy, rotation, n, plain);
        ASSERT_EQ(std::memcmp(map, plain, kBlockMapBytes), 0) << round;
    }
}

// The similarity as a plain sum with the differences' cases spelled out.
float plainSimilarity(const uint8_t* probeMap, const uint8_t* referenceMap, int n) {
    if (n == 0) return 1.0f;
    float sum = 0.0f;
    int count = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const int p = probeMap[i * kBlockMapSide + j], q = referenceMap[i * kBlockMapSide + j];
            if (p == kBackgroundBlock || q == kBackgroundBlock) continue;
            int d = std::abs(q - p);
            if (d > 60) d = 120 - d;
            if (d < 5)
                d = 0;
            else if (d > 50)
                d = 60;
            sum += 1.0f - static_cast<float>(d) * 0.016666668f;
            ++count;
        }
    return count == 0 ? 0.0f : sum / static_cast<float>(count);
}

TEST(BlockMapSimilarity, SameAsThePlainSum) {
    testing::Lcg random(7);
    auto next = [&](int m) { return random.below(m); };
    for (int round = 0; round < 400; ++round) {
        uint8_t probe[kBlockMapBytes], reference[kBlockMapBytes];
        // Mostly codes 0..119 and background, now and then any byte.
        auto cell = [&] {
            const int kind = next(10);
            return static_cast<uint8_t>(kind == 0 ? kBackgroundBlock : (kind == 1 ? next(256) : next(120)));
        };
        for (int i = 0; i < kBlockMapBytes; ++i) {
            probe[i] = cell();
            reference[i] = cell();
        }
        const int n = next(31);
        const float fast = blockMapSimilarity(probe, reference, n);
        const float plain = plainSimilarity(probe, reference, n);
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the same bits, not only the same value
        ASSERT_EQ(std::memcmp(&fast, &plain, sizeof fast), 0) << round << ": " << fast << " " << plain;
    }
}

}  // namespace
}  // namespace lorix
