#include <gtest/gtest.h>

#include <vector>

#include "engine/core/geometry.h"
#include "engine/matching/pair_table.h"
#include "engine/matching/rotation_shift.h"
#include "lorix/parts/database_record.h"
#include "lorix/parts/features.h"

namespace lorix {
namespace {

std::vector<uint8_t> maskForTurnUnits(int c) {
    std::vector<uint8_t> mask(kRotationBins, 0);
    for (int b = 0; b < c; ++b) mask[b] = 1;
    for (int b = kRotationBins - c; b < kRotationBins && c > 0; ++b) mask[b] = 1;
    return mask;
}

TEST(EstimateRotation, VotesOnBinZeroGiveTwoTurnUnits) {
    std::vector<int> histogram(kRotationBins, 0);
    histogram[0] = 120;
    const auto mask = maskForTurnUnits(256);
    EXPECT_EQ(estimateRotation(histogram.data(), mask.data()), 2);
    for (int b = 0; b <= 5; ++b) EXPECT_EQ(histogram[b], 120) << b;
    for (int b = 252; b <= 256; ++b) EXPECT_EQ(histogram[b], 0) << b;
    EXPECT_EQ(histogram[6], 0);
}

TEST(EstimateRotation, BinTwoFiftySixIsABinOfItsOwn) {
    std::vector<int> histogram(kRotationBins, 0);
    histogram[0] = 50;
    histogram[1] = 7;
    histogram[256] = 1000;
    const auto mask = maskForTurnUnits(256);
    estimateRotation(histogram.data(), mask.data());
    EXPECT_EQ(histogram[256], 1000 + 7);  // its window reaches bin 1 upwards, never bin 0
    EXPECT_EQ(histogram[0], 50 + 7);      // bin 0's window wraps to 251..255, never to 256
    EXPECT_EQ(histogram[255], 1000 + 7);
}

TEST(EstimateRotation, TableOfHistograms) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> votes;  // bin, value
        int allowedTurnUnits;
        int expected;
    };
    const Case cases[] = {
        {"empty", {}, 256, 246},
        {"weak votes carry no weight", {{40, 20}}, 256, 246},
        {"single strong bin", {{100, 300}}, 256, 100},
        {"peak near the top", {{250, 300}}, 256, 250},
        {"mask keeps the peak near zero", {{128, 1000}, {5, 50}}, 21, 5},
        {"no allowed bin weighs strong bins around zero", {{3, 30}}, 0, 3},  // bin 255 sees bin 3 across the wrap
        {"no allowed bin and no strong bin near zero", {{100, 300}}, 0, 246},
        {"first of equal peaks wins", {{60, 100}, {160, 100}}, 256, 60},
        {"votes either side of zero", {{255, 100}, {1, 100}}, 256, 0},
    };
    for (const Case& c : cases) {
        std::vector<int> histogram(kRotationBins, 0);
        for (auto [bin, value] : c.votes) histogram[bin] += value;
        const auto mask = maskForTurnUnits(c.allowedTurnUnits);
        EXPECT_EQ(estimateRotation(histogram.data(), mask.data()), c.expected) << c.name;
    }
}

TEST(EstimateShift, TableOfHistograms) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> votes;
        int expected;
    };
    const Case cases[] = {
        {"empty", {}, 0},
        {"single vote in bin 503", {{503, 7}}, 3},
        {"single vote at zero shift", {{500, 1}}, 0},
        {"negative shift", {{480, 40}}, -20},
        {"near the lower edge", {{2, 9}}, -494},
        {"beyond the smoothed range", {{999, 9}}, 0},
        {"weak neighbours below two thirds drop out", {{510, 30}, {514, 10}}, 10},
    };
    for (const Case& c : cases) {
        std::vector<int> histogram(kShiftBins, 0);
        for (auto [bin, value] : c.votes) histogram[bin] += value;
        EXPECT_EQ(estimateShift(histogram.data()), c.expected) << c.name;
    }
}

TEST(EstimateShift, SmoothsInPlace) {
    std::vector<int> histogram(kShiftBins, 0);
    histogram[503] = 7;
    histogram[2] = 5;
    estimateShift(histogram.data());
    for (int b = 0; b < kShiftBins; ++b) {
        const int expected = (b >= 499 && b <= 508) ? 7 : (b >= 5 && b <= 7 ? 5 : 0);
        EXPECT_EQ(histogram[b], expected) << b;
    }
}

TEST(RotateReference, TurnsAboutTheCentreAndAddsToHeadings) {
    FeaturesBuffer buffer;
    FingerprintFeatures& f = *buffer;
    f.minutiaCount = 3;
    const int cx = 200, cy = 150;
    f.minutiaX[0] = cx;
    f.minutiaY[0] = cy;
    f.minutiaDirection[0] = 250;
    f.minutiaX[1] = cx - 100;  // to the left of the centre
    f.minutiaY[1] = cy;
    f.minutiaDirection[1] = 0;
    f.minutiaX[2] = cx;
    f.minutiaY[2] = cy + 100;  // below
    f.minutiaDirection[2] = 100;
    int32_t headings[2] = {250, 3};
    PairTable table;
    table.count = 2;
    table.heading = headings;
    rotateReference(f, &table, cx, cy, 64);  // a quarter turn
    const int rho = approxDistance(100, 0);
    // The centre stays (distance 1 and a direction of 268 degrees truncate to nothing).
    EXPECT_EQ(f.minutiaX[0], cx);
    EXPECT_EQ(f.minutiaY[0], cy);
    EXPECT_EQ(f.minutiaDirection[0], 250 + 64 - 256);
    // Left turns to below: t = 0 + 64, b = 90 degrees.
    EXPECT_EQ(f.minutiaX[1], cx);
    EXPECT_EQ(f.minutiaY[1], cy + rho);
    EXPECT_EQ(f.minutiaDirection[1], 64);
    // Below (90 degrees -> 63 units, + 64 = 127 units -> 178 degrees) turns to the right.
    int32_t sine[360], cosine[360];
    fillSineCosine(sine, cosine);
    EXPECT_EQ(f.minutiaX[2], cx - rho * cosine[178] / 10000);
    EXPECT_EQ(f.minutiaY[2], cy + rho * sine[178] / 10000);
    EXPECT_GT(f.minutiaX[2], cx + 95);
    EXPECT_EQ(f.minutiaDirection[2], 164);
    EXPECT_EQ(headings[0], (250 + 64) % 256);
    EXPECT_EQ(headings[1], 67);
}

}  // namespace
}  // namespace lorix

namespace lorix {
namespace {

// The estimators as the plain loops: smooth every bin from the old ones, then search.
int plainShift(std::vector<int>& h) {
    std::vector<int> s(kShiftBins, 0);
    for (int m = 5; m <= 994; ++m)
        for (int k = m - 5; k <= m + 4; ++k) s[m] += h[k];
    h = s;
    int peak = 0;
    for (int i = 1; i < kShiftBins; ++i)
        if (h[i] > h[peak]) peak = i;
    if (h[peak] == 0) return 0;
    long long w = 0, mo = 0;
    for (int i = std::max(peak - 10, 0); i <= std::min(peak + 9, 998); ++i)
        if (h[i] > 2 * h[peak] / 3) {
            w += h[i];
            mo += static_cast<long long>(h[i]) * i;
        }
    return w ? static_cast<int>(mo / w) - 500 : 0;
}

std::vector<int> plainRotationSmoothing(const std::vector<int>& h) {
    std::vector<int> s(kRotationBins, 0);
    for (int i = 0; i < kRotationBins; ++i)
        for (int k = i - 5; k <= i + 4; ++k) s[i] += h[k < 0 ? k + 256 : (k > 256 ? k - 256 : k)];
    return s;
}

TEST(Estimators, SameAsThePlainLoops) {
    uint32_t state = 12345;
    auto next = [&](int n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(n));
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<int> shift(kShiftBins, 0);
        const int votes = next(12);
        const int centre = next(1000);
        for (int v = 0; v < votes; ++v) shift[std::clamp(centre + next(40) - 20, 0, 999)] += 1 + next(30);
        std::vector<int> plain = shift;
        const int expected = plainShift(plain);
        EXPECT_EQ(estimateShift(shift.data()), expected) << round;
        EXPECT_EQ(shift, plain) << round;

        std::vector<int> rotation(kRotationBins, 0);
        for (int v = 0; v < votes * 3; ++v) rotation[next(257)] += next(50);
        const std::vector<int> smoothed = plainRotationSmoothing(rotation);
        const auto mask = maskForTurnUnits(next(260) - 2);
        estimateRotation(rotation.data(), mask.data());
        EXPECT_EQ(rotation, smoothed) << round;
    }
}

}  // namespace
}  // namespace lorix
