// The engine's one process-wide parameter set. Callers read the whole block, change fields and
// hand it back; applying it clamps the two level fields and expands them into their presets.
#pragma once

#include <cstdint>

namespace lorix {

struct EngineParams {
    uint8_t qualityThreshold = 120;    // HIGH quality when mean unreliability is below this
    int32_t adaptiveBinarization = 1;  // 1 density-adaptive chain, 0 fixed window
    int32_t extractionLevel = 3;       // -1 custom, 0 (SPEED) .. 3 (QUALITY)
    int32_t smallWindowRadius = 3;
    int32_t mediumWindowRadius = 5;
    int32_t largeWindowRadius = 7;
    uint8_t highDensityLevel = 130;
    uint8_t lowDensityLevel = 115;
    uint8_t minPixelContrast = 19;
    uint8_t minBlockContrast = 17;
    uint8_t segmentationLevel = 196;
    uint8_t blockReliabilityLevel = 207;
    int32_t smoothingPasses = 2;  // set by extractionLevel
    uint8_t unreliabilityCap = 30;
    uint8_t unreliabilityFloor = 20;
    int32_t baseExtraSmoothing = 0;   // set by extractionLevel
    int32_t extraSmoothingScale = 4;  // set by extractionLevel
    int32_t thinningPasses = 12;
    int32_t removeOpposedPairs = 1;
    int32_t checkMinutiaPatches = 1;
    int32_t matchDistanceTolerance = 13;  // pixels
    int32_t matchAngleTolerance = 10;     // 1/256 of a turn
    int32_t matchLimitLow = 350;          // set by matchingLevel
    int32_t matchLimitHigh = 700;         // set by matchingLevel
    int32_t pairLengthMin = 50;           // set by matchingLevel
    int32_t pairLengthMax = 150;          // set by matchingLevel
    int32_t weightRange = 30;
    int32_t weightDivisor = 900;
    int32_t weightSlack = 40;
    int32_t curvatureWeightRange = 30;
    int32_t curvatureWeightDivisor = 900;
    int32_t scoreNormalizationCount = 100;
    int32_t scoreNormalizationFactor = 200;
    int32_t useCurvatureWeighting = 1;  // set by matchingLevel
    int32_t useSecondPass = 1;          // set by matchingLevel
    int32_t useBlockMapComparison = 1;  // set by matchingLevel
    int32_t symmetricMatching = 0;      // set by matchingLevel
    int32_t matchingLevel = 4;          // -1 custom, 0 (QUALITY) .. 5 (SPEED)

    bool operator==(const EngineParams&) const = default;
};

// Copies the current set into out.
void getEngineParams(EngineParams& out);
// Makes in current, clamping the levels and applying their presets. Must not overlap an
// extraction or a matching.
void setEngineParams(const EngineParams& in);
// The current set, for the stages that read it while they run.
const EngineParams& currentEngineParams();

// The two performance sliders of the settings (positions 0 SPEED .. 3 and 0 SPEED .. 5) as levels.
inline int extractionLevelFromSlider(int position) { return position; }
inline int matchingLevelFromSlider(int position) { return 5 - position; }

}  // namespace lorix
