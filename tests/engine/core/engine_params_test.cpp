#include <gtest/gtest.h>

#include "lorix/parts/engine_params.h"

namespace lorix {
namespace {

// Restores the process-wide parameters after each test.
class EngineParamsTest : public ::testing::Test {
protected:
    void SetUp() override { getEngineParams(saved_); }
    void TearDown() override { setEngineParams(saved_); }

    static EngineParams applied(const EngineParams& in) {
        setEngineParams(in);
        EngineParams out;
        getEngineParams(out);
        return out;
    }

    EngineParams saved_;
};

TEST_F(EngineParamsTest, DefaultsAreExtractionLevelThreeAndMatchingLevelFour) {
    EngineParams defaults;
    EXPECT_EQ(applied(defaults), defaults);
    EngineParams atLevels;
    atLevels.extractionLevel = 3;
    atLevels.matchingLevel = matchingLevelFromSlider(1);
    EXPECT_EQ(applied(atLevels), defaults);
}

TEST_F(EngineParamsTest, LevelsAreClamped) {
    struct Case {
        int extraction, storedExtraction, matching, storedMatching;
    } cases[] = {{-5, -1, 7, 5}, {9, 3, -3, -1}, {0, 0, 0, 0}, {-1, -1, -1, -1}};
    for (const auto& c : cases) {
        EngineParams in;
        in.extractionLevel = c.extraction;
        in.matchingLevel = c.matching;
        const EngineParams out = applied(in);
        EXPECT_EQ(out.extractionLevel, c.storedExtraction);
        EXPECT_EQ(out.matchingLevel, c.storedMatching);
    }
}

TEST_F(EngineParamsTest, ExtractionPresetsOverrideTheBlock) {
    const int expected[4][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 0, 4}};
    for (int level = 0; level < 4; ++level) {
        EngineParams in;
        in.extractionLevel = level;
        in.smoothingPasses = 9;
        in.baseExtraSmoothing = 5;
        in.extraSmoothingScale = 1;
        const EngineParams out = applied(in);
        EXPECT_EQ(out.smoothingPasses, expected[level][0]);
        EXPECT_EQ(out.baseExtraSmoothing, expected[level][1]);
        EXPECT_EQ(out.extraSmoothingScale, expected[level][2]);
    }
}

TEST_F(EngineParamsTest, CustomExtractionKeepsExtraSmoothingWithinSeven) {
    struct Case {
        int passes, base, scale, storedBase, storedScale;
    } cases[] = {{3, 9, 5, 7, 0}, {3, 3, 6, 3, 4}, {1, -2, 3, 0, 3}, {0, 2, -4, 2, -4}};
    for (const auto& c : cases) {
        EngineParams in;
        in.extractionLevel = -5;
        in.smoothingPasses = c.passes;
        in.baseExtraSmoothing = c.base;
        in.extraSmoothingScale = c.scale;
        const EngineParams out = applied(in);
        EXPECT_EQ(out.smoothingPasses, c.passes);
        EXPECT_EQ(out.baseExtraSmoothing, c.storedBase);
        EXPECT_EQ(out.extraSmoothingScale, c.storedScale);
    }
}

TEST_F(EngineParamsTest, MatchingPresets) {
    struct Case {
        int flags, symmetric, lengthMin, lengthMax, limitLow, limitHigh;
    } presets[] = {{1, 1, 35, 300, 700, 1400}, {1, 0, 35, 300, 700, 1400}, {1, 0, 35, 300, 600, 1200},
                   {1, 0, 35, 300, 500, 1000}, {1, 0, 50, 150, 350, 700},  {0, 0, 50, 150, 350, 700}};
    for (int level = 0; level < 6; ++level) {
        EngineParams in;
        in.matchingLevel = level;
        in.useBlockMapComparison = in.useSecondPass = in.useCurvatureWeighting = 7;
        in.symmetricMatching = 7;
        in.pairLengthMin = in.pairLengthMax = in.matchLimitLow = in.matchLimitHigh = 1;
        const EngineParams out = applied(in);
        const Case& c = presets[level];
        EXPECT_EQ(out.useBlockMapComparison, c.flags) << level;
        EXPECT_EQ(out.useSecondPass, c.flags) << level;
        EXPECT_EQ(out.useCurvatureWeighting, c.flags) << level;
        EXPECT_EQ(out.symmetricMatching, c.symmetric) << level;
        EXPECT_EQ(out.pairLengthMin, c.lengthMin) << level;
        EXPECT_EQ(out.pairLengthMax, c.lengthMax) << level;
        EXPECT_EQ(out.matchLimitLow, c.limitLow) << level;
        EXPECT_EQ(out.matchLimitHigh, c.limitHigh) << level;
    }
}

TEST_F(EngineParamsTest, CustomMatchingAndUngovernedFieldsAreTakenAsGiven) {
    EngineParams in;
    in.matchingLevel = -1;
    in.extractionLevel = -1;
    in.useSecondPass = 0;
    in.symmetricMatching = 1;
    in.pairLengthMin = 20;
    in.matchLimitHigh = 99;
    in.qualityThreshold = 77;
    in.segmentationLevel = 140;
    in.matchAngleTolerance = 3;
    in.scoreNormalizationFactor = 5;
    in.smoothingPasses = -3;
    const EngineParams out = applied(in);
    EXPECT_EQ(out, in);
}

TEST_F(EngineParamsTest, GetSetRoundTripIsExact) {
    EngineParams in;
    in.extractionLevel = 1;
    in.matchingLevel = 2;
    in.thinningPasses = 8;
    setEngineParams(in);
    EngineParams first;
    getEngineParams(first);
    first.segmentationLevel = 140;  // a temporary change, as the scanner workflow makes
    setEngineParams(first);
    EngineParams second;
    getEngineParams(second);
    EXPECT_EQ(second, first);
    second.segmentationLevel = in.segmentationLevel;
    setEngineParams(second);
    EngineParams third;
    getEngineParams(third);
    EXPECT_EQ(third.segmentationLevel, 196);
    EXPECT_EQ(third.smoothingPasses, 1);
    EXPECT_EQ(third.pairLengthMax, 300);
    EXPECT_EQ(third.thinningPasses, 8);
}

}  // namespace
}  // namespace lorix
