// The records that feature extraction fills and the rest of the system keeps.
//
// Conventions used throughout the engine:
// - Coordinates are engine-scale pixels: x the column (0 at the left), y the row (0 at the top).
// - A minutia direction is a whole number of degrees 0..359: 0 points left (decreasing x),
//   90 down (increasing y), 180 right, 270 up.
// - An orientation code is an undirected ridge angle 0..119 in 1.5 degree steps, measured from
//   +x towards +y; 127 means no dominant orientation. In per-pixel maps bit 7 flags background;
//   in the block map 255 marks a background or unreliable block.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace lorix {

inline constexpr int kMaxMinutiae = 1000;
inline constexpr int kMaxSingularPoints = 100;
inline constexpr int kBlockMapSide = 30;
inline constexpr int kBlockMapBytes = kBlockMapSide * kBlockMapSide;
inline constexpr int kBlockSize = 16;  // pixels per block side
inline constexpr uint8_t kNoOrientation = 127;
inline constexpr uint8_t kBackgroundBlock = 255;
inline constexpr uint8_t kBackgroundFlag = 0x80;
inline constexpr uint8_t kCodeMask = 0x7f;

// The minutiae and the block orientation map. The record does not own its four arrays.
struct FingerprintFeatures {
    int32_t minutiaCount = 0;
    int32_t* minutiaX = nullptr;
    int32_t* minutiaY = nullptr;
    int32_t* minutiaDirection = nullptr;
    int32_t* minutiaCurvature = nullptr;    // orientation spread around the minutia, 0..255
    int32_t blockMapSize = 0;               // side of the meaningful top-left square, 0..30
    uint8_t blockMap[kBlockMapBytes] = {};  // row-major, row stride 30
};

// Cores and deltas, and one statistic of the enhanced image.
struct SingularPoints {
    uint8_t unsaturatedShare = 0;
    int32_t singularCount = 0;
    int32_t singularX[kMaxSingularPoints] = {};
    int32_t singularY[kMaxSingularPoints] = {};
    int32_t singularDirection[kMaxSingularPoints] = {};
    int32_t singularType[kMaxSingularPoints] = {};  // Poincare index: +1 core, -1 delta, +-2 full turn
};

// Minutia kinds in ExtractionResult::minutiaKind.
inline constexpr int32_t kRidgeEnding = 0;
inline constexpr int32_t kBifurcation = 1;

// Rejection marks written into ExtractionResult::direction; compaction keeps entries >= 0.
inline constexpr int32_t kRejectedNoDirection = -20;
inline constexpr int32_t kRejectedNoDirectionBifurcation = -666;
inline constexpr int32_t kRejectedCrowded = -15;
inline constexpr int32_t kRejectedNearBackground = -25;
inline constexpr int32_t kRejectedOpposedPair = -45;
inline constexpr int32_t kRejectedPatchCheck = -1;

// The extraction driver's own record; the caller's two records are copied from it.
struct ExtractionResult {
    int32_t count = 0;
    int32_t x[kMaxMinutiae] = {};
    int32_t y[kMaxMinutiae] = {};
    int32_t direction[kMaxMinutiae] = {};  // negative: rejected
    int32_t minutiaKind[kMaxMinutiae] = {};
    int32_t curvature[kMaxMinutiae] = {};
    int32_t singularCount = 0;
    int32_t singularX[kMaxSingularPoints] = {};
    int32_t singularY[kMaxSingularPoints] = {};
    int32_t singularDirection[kMaxSingularPoints] = {};
    int32_t singularType[kMaxSingularPoints] = {};
    uint8_t unsaturatedShare = 0;
    int32_t blockMapSize = 0;
    uint8_t blockMap[kBlockMapBytes] = {};
};

// A features record with inline room for the largest possible minutia set, for holders that
// need storage of their own (the current item, scratch references). Not copyable by bytes:
// copies re-aim the pointers at their own arrays.
struct FeaturesBuffer {
    FingerprintFeatures features;
    int32_t x[kMaxMinutiae] = {};
    int32_t y[kMaxMinutiae] = {};
    int32_t direction[kMaxMinutiae] = {};
    int32_t curvature[kMaxMinutiae] = {};

    FeaturesBuffer() { aim(); }
    FeaturesBuffer(const FeaturesBuffer& other);
    FeaturesBuffer& operator=(const FeaturesBuffer& other);

    FingerprintFeatures& operator*() { return features; }
    const FingerprintFeatures& operator*() const { return features; }
    FingerprintFeatures* operator->() { return &features; }
    const FingerprintFeatures* operator->() const { return &features; }

private:
    void aim() {
        features.minutiaX = x;
        features.minutiaY = y;
        features.minutiaDirection = direction;
        features.minutiaCurvature = curvature;
    }
};

// The compact copy made by cloneFeatures is one heap block released with one free.
struct CompactFeaturesDeleter {
    void operator()(FingerprintFeatures* f) const { std::free(f); }
};
using CompactFeatures = std::unique_ptr<FingerprintFeatures, CompactFeaturesDeleter>;

// A compact heap copy of src sized for exactly its minutiae; nullptr when memory runs out.
FingerprintFeatures* cloneFeatures(const FingerprintFeatures& src);
// The same, owned.
CompactFeatures cloneFeaturesOwned(const FingerprintFeatures& src);
// Copies src into dst, whose arrays must have room for src's minutiae. Block-map bytes of dst
// outside the copied square are left as they are.
void copyFeatures(const FingerprintFeatures& src, FingerprintFeatures& dst);

}  // namespace lorix
