#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/matching/circular_mean.h"
#include "engine/matching/matching_fixtures.h"

namespace lorix {
namespace {

using namespace lorix::testing;

TEST(CircularMeanDirection, AveragesAcrossZero) {
    struct Case {
        std::vector<int> values;
        int expected;
    };
    const Case cases[] = {
        {{350, 10}, 0},       {{359, 1, 2}, 0}, {{10, 20, 40}, 23}, {{350, 340}, 345}, {{200, 30}, 115},
        {{355, 5}, 0},        {{0, 180}, 90},   {{181, 0}, 271},  // spans 181: (181 - 360 + 0) / 2 = -89, plus 360
        {{300, 10, 20}, 350},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.values.size());
        EXPECT_EQ(circularMeanDirection(c.values.data(), n), c.expected) << c.values[0] << "," << c.values[1];
    }
}

// Hand-made comparison lists over three small impressions in one frame.
class Merge : public ::testing::Test {
protected:
    FeaturesBuffer impression[3];
    MinutiaPairList matched[6];
    FeaturesBuffer out;

    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            FingerprintFeatures& f = *impression[i];
            f.minutiaCount = 8;
            for (int m = 0; m < 8; ++m) {
                f.minutiaX[m] = 100 * i + 10 * m;
                f.minutiaY[m] = 1000 * i + m;
                f.minutiaDirection[m] = (40 * m + 3 * i) % 360;
                f.minutiaCurvature[m] = 10 * i + m;
            }
        }
    }

    static int comparison(int probe, int reference) {
        for (int c = 0; c < 6; ++c)
            if (kComparisonProbe[c] == probe && kComparisonReference[c] == reference) return c;
        return -1;
    }

    void add(int probe, int reference, int a, int b) {
        MinutiaPairList& list = matched[comparison(probe, reference)];
        list.first[list.count] = static_cast<uint8_t>(a);
        list.second[list.count] = static_cast<uint8_t>(b);
        ++list.count;
    }

    int merge() {
        const FingerprintFeatures* impressions[3] = {&*impression[0], &*impression[1], &*impression[2]};
        // The aligned copy of a comparison is its reference impression as it is here.
        const FingerprintFeatures* aligned[6];
        for (int c = 0; c < 6; ++c) aligned[c] = &*impression[kComparisonReference[c]];
        return mergeMatchedImpressions(matched, impressions, aligned, *out);
    }

    struct M {
        int x, y, direction, curvature;
        bool operator==(const M&) const = default;
    };
    M at(int i) const {
        const FingerprintFeatures& f = *out;
        return M{f.minutiaX[i], f.minutiaY[i], f.minutiaDirection[i], f.minutiaCurvature[i]};
    }
    M minutia(int impressionIndex, int m) const {
        const FingerprintFeatures& f = *impression[impressionIndex];
        return M{f.minutiaX[m], f.minutiaY[m], f.minutiaDirection[m], f.minutiaCurvature[m]};
    }
    static M mean(std::initializer_list<M> ms) {
        int x = 0, y = 0, c = 0, d[3], n = 0;
        for (const M& m : ms) {
            x += m.x;
            y += m.y;
            c += m.curvature;
            d[n++] = m.direction;
        }
        return M{x / n, y / n, circularMeanDirection(d, n), c / n};
    }
};

TEST_F(Merge, ConfirmedByAllThreeGivesOneMeanOfThree) {
    // Minutia 2 of impression 0 matches minutia 3 of 1 and 4 of 2; 1 and 2 do not match it.
    add(0, 1, 2, 3);
    add(1, 0, 3, 2);
    add(0, 2, 2, 4);
    EXPECT_EQ(merge(), 0);
    ASSERT_EQ((*out).minutiaCount, 1);
    EXPECT_EQ(at(0), mean({minutia(0, 2), minutia(1, 3), minutia(2, 4)}));
}

TEST_F(Merge, PairOnlyBetweenTheOthersIsTheirMean) {
    add(0, 1, 0, 0);  // makes 0 the base
    add(0, 2, 1, 1);
    add(1, 2, 5, 6);
    EXPECT_EQ(merge(), 0);
    ASSERT_EQ((*out).minutiaCount, 3);
    EXPECT_EQ(at(0), mean({minutia(0, 0), minutia(1, 0)}));
    EXPECT_EQ(at(1), mean({minutia(0, 1), minutia(2, 1)}));
    EXPECT_EQ(at(2), mean({minutia(1, 5), minutia(2, 6)}));
}

TEST_F(Merge, BaseHasTheMostOneToOnePairs) {
    add(1, 2, 0, 0);
    add(1, 2, 1, 1);
    add(0, 1, 4, 4);
    // Impression 1 takes part in {0,1} (1 pair) and {1,2} (2 pairs): 3 against 1 and 2.
    EXPECT_EQ(merge(), 1);
    // Base 1: d = (1, 0), f = (1, 2), t = (0, 2). Ld holds (4, 4), Lf (0, 0) and (1, 1).
    ASSERT_EQ((*out).minutiaCount, 3);
    EXPECT_EQ(at(0), mean({minutia(1, 4), minutia(0, 4)}));
    EXPECT_EQ(at(1), mean({minutia(1, 0), minutia(2, 0)}));
    EXPECT_EQ(at(2), mean({minutia(1, 1), minutia(2, 1)}));
}

TEST_F(Merge, BothDirectionsOfAPairAreKeptOnce) {
    add(0, 1, 3, 3);
    add(1, 0, 3, 3);
    add(0, 1, 5, 6);  // found one way only
    add(0, 2, 7, 7);
    add(2, 0, 7, 7);
    EXPECT_EQ(merge(), 0);
    ASSERT_EQ((*out).minutiaCount, 3);
    // d's list is (1,0)'s: (3,3), then (0,1)'s own (5,6) appended.
    EXPECT_EQ(at(0), mean({minutia(0, 3), minutia(1, 3)}));
    EXPECT_EQ(at(1), mean({minutia(0, 5), minutia(1, 6)}));
    EXPECT_EQ(at(2), mean({minutia(0, 7), minutia(2, 7)}));
}

TEST_F(Merge, TangledMinutiaeComeFromTheRichestImpression) {
    // Minutia 1 of impression 0 matches both 1 and 2 of impression 1: ambiguous.
    add(0, 1, 1, 1);
    add(0, 1, 1, 2);
    add(0, 1, 4, 4);  // one to one
    // Impression 2 matches 0's minutia 1 one to one: the ambiguity spreads to it.
    add(0, 2, 1, 5);
    add(0, 2, 6, 6);
    EXPECT_EQ(merge(), 0);
    // Group 0 holds 0:{1}, 1:{1,2}, 2:{5}: impression 1 has the most.
    ASSERT_EQ((*out).minutiaCount, 4);
    EXPECT_EQ(at(0), minutia(1, 1));
    EXPECT_EQ(at(1), minutia(1, 2));
    EXPECT_EQ(at(2), mean({minutia(0, 4), minutia(1, 4)}));
    EXPECT_EQ(at(3), mean({minutia(0, 6), minutia(2, 6)}));
}

TEST_F(Merge, SeparateTanglesFormSeparateGroupsInOrder) {
    add(0, 1, 0, 0);
    add(0, 1, 0, 1);  // group of 0:{0}, 1:{0,1}
    add(0, 2, 3, 3);
    add(0, 2, 4, 3);  // group of 0:{3,4}, 2:{3}
    add(1, 2, 6, 6);
    add(2, 1, 7, 6);  // reversed into (6,7): shares 6 with (6,6): group of 1:{6}, 2:{6,7}
    EXPECT_EQ(merge(), 0);
    ASSERT_EQ((*out).minutiaCount, 6);
    EXPECT_EQ(at(0), minutia(1, 0));
    EXPECT_EQ(at(1), minutia(1, 1));
    EXPECT_EQ(at(2), minutia(0, 3));
    EXPECT_EQ(at(3), minutia(0, 4));
    EXPECT_EQ(at(4), minutia(2, 6));
    EXPECT_EQ(at(5), minutia(2, 7));
}

TEST_F(Merge, NothingConfirmedGivesAnEmptyRecord) {
    (*out).minutiaCount = 5;
    EXPECT_EQ(merge(), 0);
    EXPECT_EQ((*out).minutiaCount, 0);
}

TEST_F(Merge, RefusesListsThatDoNotFit) {
    // Indices beyond the impression.
    add(0, 1, 9, 1);
    EXPECT_EQ(merge(), -1);
    matched[comparison(0, 1)].count = 0;
    // A union of more than 255 pairs.
    for (FeaturesBuffer& buffer : impression) {
        FingerprintFeatures& f = *buffer;
        f.minutiaCount = 254;
        for (int m = 0; m < 254; ++m) {
            f.minutiaX[m] = m;
            f.minutiaY[m] = m;
            f.minutiaDirection[m] = m;
            f.minutiaCurvature[m] = 0;
        }
    }
    for (int m = 0; m < 200; ++m) add(0, 1, m, m);
    for (int m = 0; m < 100; ++m) add(1, 0, (m + 1) % 254, (m + 7) % 254);
    EXPECT_EQ(merge(), -1);
}

// Three impressions of one finger: turned, shifted and jittered copies of one record.
class Generalize : public ::testing::Test {
protected:
    std::unique_ptr<FeaturesBuffer> finger = scatteredRecord(35, 77, 220, 260);
    std::unique_ptr<FeaturesBuffer> impressions[3] = {copyOf(**finger), turnedRecord(**finger, 8, 150, 150, 10, -6),
                                                      turnedRecord(**finger, -6, 120, 200, -8, 5)};
    SingularPoints singular[3];
    FeaturesBuffer out;
    SingularPoints outSingular;

    const FingerprintFeatures* records[3] = {&**impressions[0], &**impressions[1], &**impressions[2]};
    const SingularPoints* points[3] = {&singular[0], &singular[1], &singular[2]};

    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            singular[i].unsaturatedShare = static_cast<uint8_t>(100 + i);
            singular[i].singularCount = 1 + i;
            for (int k = 0; k < 3; ++k) singular[i].singularX[k] = 10 * i + k;
        }
        outSingular.singularCount = 55;
    }

    // The six one-way scores of the impressions.
    std::vector<int> sixScores() {
        std::vector<int> scores;
        for (int c = 0; c < 6; ++c) {
            auto copy = copyOf(*records[kComparisonReference[c]]);
            auto ws = newWorkspace();
            MatchContext ctx;
            ctx.probe = records[kComparisonProbe[c]];
            ctx.reference = &**copy;
            ctx.workspace = ws.get();
            scores.push_back(matchFeatures(ctx, nullptr, nullptr));
        }
        return scores;
    }

    bool outputUnchanged() const { return (*out).minutiaCount == 0 && outSingular.singularCount == 55; }
};

TEST_F(Generalize, IdenticalImpressionsGiveTheirOwnMinutiae) {
    for (int i = 1; i < 3; ++i) impressions[i] = copyOf(**finger);
    const FingerprintFeatures* same[3] = {&**impressions[0], &**impressions[1], &**impressions[2]};
    ASSERT_EQ(generalizeFeatures(same, points, 3, 40, *out, outSingular), 0);
    const FingerprintFeatures& f = **finger;
    ASSERT_EQ((*out).minutiaCount, f.minutiaCount);
    // Each output is the mean of one minutia and its two aligned copies, which the matcher turns
    // by its 2-unit rotation estimate, so values stay within a few pixels and degrees.
    std::vector<bool> seen(f.minutiaCount, false);
    for (int i = 0; i < (*out).minutiaCount; ++i) {
        int nearest = -1;
        for (int m = 0; m < f.minutiaCount; ++m)
            if (std::abs((*out).minutiaX[i] - f.minutiaX[m]) <= 4 && std::abs((*out).minutiaY[i] - f.minutiaY[m]) <= 4)
                nearest = m;
        ASSERT_GE(nearest, 0) << i;
        EXPECT_FALSE(seen[nearest]);
        seen[nearest] = true;
        const int d = std::abs((*out).minutiaDirection[i] - f.minutiaDirection[nearest]);
        EXPECT_LE(std::min(d, 360 - d), 3);
        EXPECT_EQ((*out).minutiaCurvature[i], f.minutiaCurvature[nearest]);
    }
    // The base's block map and singular points.
    EXPECT_EQ((*out).blockMapSize, f.blockMapSize);
    for (int row = 0; row < f.blockMapSize; ++row)
        EXPECT_EQ(std::memcmp((*out).blockMap + row * kBlockMapSide, f.blockMap + row * kBlockMapSide, f.blockMapSize),
                  0);
    EXPECT_EQ((*out).blockMap[kBlockMapBytes - 1], 0) << "cells outside the square stay as they were";
    EXPECT_EQ(outSingular.singularCount, 1);
    EXPECT_EQ(outSingular.unsaturatedShare, 100);
}

TEST_F(Generalize, TurnedImpressionsMergeInTheBaseFrame) {
    const int base = generalizeFeatures(records, points, 3, 40, *out, outSingular);
    ASSERT_GE(base, 0);
    const FingerprintFeatures& b = *records[base];
    EXPECT_GE((*out).minutiaCount, b.minutiaCount * 3 / 4);
    EXPECT_LE((*out).minutiaCount, b.minutiaCount + 3);
    int near = 0;
    for (int i = 0; i < (*out).minutiaCount; ++i)
        for (int m = 0; m < b.minutiaCount; ++m)
            if (std::abs((*out).minutiaX[i] - b.minutiaX[m]) < 8 && std::abs((*out).minutiaY[i] - b.minutiaY[m]) < 8) {
                ++near;
                break;
            }
    EXPECT_GE(near, (*out).minutiaCount * 9 / 10);
    EXPECT_EQ(outSingular.singularCount, base + 1);
    EXPECT_EQ(outSingular.unsaturatedShare, 100 + base);
    // The impressions themselves are read only.
    EXPECT_EQ((*impressions[1])->minutiaX[0], (**turnedRecord(**finger, 8, 150, 150, 10, -6)).minutiaX[0]);
}

TEST_F(Generalize, OneComparisonBelowTheThresholdFails) {
    const std::vector<int> scores = sixScores();
    const int lowest = *std::min_element(scores.begin(), scores.end());
    ASSERT_GT(lowest, 40);
    EXPECT_EQ(generalizeFeatures(records, points, 3, lowest + 1, *out, outSingular), -1);
    EXPECT_TRUE(outputUnchanged());
    EXPECT_GE(generalizeFeatures(records, points, 3, lowest, *out, outSingular), 0);
}

TEST_F(Generalize, IgnoresTheSymmetricModeAndTheDefaultWorkspace) {
    const int plain = generalizeFeatures(records, points, 3, 40, *out, outSingular);
    const FeaturesBuffer first = out;
    ScopedParams symmetric([](EngineParams& p) {
        p.matchingLevel = -1;
        p.symmetricMatching = 1;
    });
    FeaturesBuffer again;
    SingularPoints againSingular;
    EXPECT_EQ(generalizeFeatures(records, points, 3, 40, *again, againSingular), plain);
    ASSERT_EQ((*again).minutiaCount, (*first).minutiaCount);
    for (int i = 0; i < (*again).minutiaCount; ++i) EXPECT_EQ((*again).minutiaX[i], (*first).minutiaX[i]);
}

TEST_F(Generalize, Refusals) {
    EXPECT_EQ(generalizeFeatures(records, points, 2, 40, *out, outSingular), -1);
    EXPECT_EQ(generalizeFeatures(records, points, 4, 40, *out, outSingular), -1);
    const FingerprintFeatures* missing[3] = {records[0], nullptr, records[2]};
    EXPECT_EQ(generalizeFeatures(missing, points, 3, 40, *out, outSingular), -1);
    auto stranger = scatteredRecord(35, 5);
    const FingerprintFeatures* mixed[3] = {records[0], records[1], &**stranger};
    EXPECT_EQ(generalizeFeatures(mixed, points, 3, 40, *out, outSingular), -1);
    auto crowded = scatteredRecord(255, 6, 400, 500);
    ASSERT_EQ((*crowded)->minutiaCount, 255);
    const FingerprintFeatures* tooMany[3] = {&**crowded, &**crowded, &**crowded};
    EXPECT_EQ(generalizeFeatures(tooMany, points, 3, 0, *out, outSingular), -1);
    auto broken = copyOf(**finger);
    (*broken)->minutiaDirection[0] = 400;  // refused by the matcher
    const FingerprintFeatures* bad[3] = {&**broken, records[1], records[2]};
    EXPECT_EQ(generalizeFeatures(bad, points, 3, 0, *out, outSingular), -1);
    EXPECT_TRUE(outputUnchanged());
    // Absent singular points give none in the output.
    const SingularPoints* none[3] = {nullptr, nullptr, nullptr};
    EXPECT_GE(generalizeFeatures(records, none, 3, 40, *out, outSingular), 0);
    EXPECT_EQ(outSingular.singularCount, 0);
}

TEST_F(Generalize, MostMinutiaeAllowedStillMerge) {
    auto crowded = scatteredRecord(254, 8, 400, 500);
    ASSERT_EQ((*crowded)->minutiaCount, 254);
    const FingerprintFeatures* same[3] = {&**crowded, &**crowded, &**crowded};
    EXPECT_EQ(generalizeFeatures(same, points, 3, 0, *out, outSingular), 0);
    EXPECT_GT((*out).minutiaCount, 100);  // the matched lists stop at 255 pairs
    EXPECT_LE((*out).minutiaCount, kMaxMinutiae);
}

}  // namespace
}  // namespace lorix
