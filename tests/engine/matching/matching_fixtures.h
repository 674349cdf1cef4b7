// Hand-built features records for the matcher and generalization tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/core/byte_image.h"
#include "engine/matching/match_workspace.h"
#include "engine/matching/pair_table.h"
#include "engine/matching/rotation_shift.h"
#include "lorix/parts/database_record.h"
#include "lorix/parts/engine_params.h"
#include "lorix/parts/features.h"
#include "lorix/parts/fingerprint_database.h"
#include "lorix/parts/generalization.h"
#include "lorix/parts/match_workspace.h"
#include "lorix/parts/matcher.h"

namespace lorix::testing {

// Deterministic pseudo-random numbers, the same on every platform.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    int below(int n) {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<int>((state_ >> 8) % static_cast<uint32_t>(n));
    }

private:
    uint32_t state_;
};

// A smooth orientation field over a side x side square of blocks.
inline void fillSmoothBlockMap(FingerprintFeatures& f, int side) {
    f.blockMapSize = side;
    for (uint8_t& cell : f.blockMap) cell = kBackgroundBlock;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) f.blockMap[i * kBlockMapSide + j] = static_cast<uint8_t>((i * 2 + j) % 120);
}

// count minutiae scattered over width x height pixels (offset by 40), at least 10 pixels apart.
inline std::unique_ptr<FeaturesBuffer> scatteredRecord(int count, uint32_t seed, int width = 260, int height = 320) {
    auto record = std::make_unique<FeaturesBuffer>();
    FingerprintFeatures& f = **record;
    Lcg random(seed);
    int placed = 0;
    for (int attempt = 0; placed < count && attempt < 100000; ++attempt) {
        const int x = 40 + random.below(width);
        const int y = 40 + random.below(height);
        bool crowded = false;
        for (int i = 0; i < placed; ++i)
            if (std::abs(f.minutiaX[i] - x) < 10 && std::abs(f.minutiaY[i] - y) < 10) crowded = true;
        if (crowded) continue;
        f.minutiaX[placed] = x;
        f.minutiaY[placed] = y;
        f.minutiaDirection[placed] = random.below(360);
        f.minutiaCurvature[placed] = random.below(60);
        ++placed;
    }
    f.minutiaCount = placed;
    fillSmoothBlockMap(f, 22);
    return record;
}

// The record turned by degrees about (cx, cy) in the direction convention of the engine (a turn
// by +d adds d to every minutia direction), then shifted; positions rounded to the nearest pixel.
inline std::unique_ptr<FeaturesBuffer> turnedRecord(const FingerprintFeatures& source, int degrees, int cx, int cy,
                                                    int shiftX, int shiftY) {
    auto record = std::make_unique<FeaturesBuffer>();
    FingerprintFeatures& f = **record;
    const double theta = degrees * 3.14159265358979323846 / 180.0;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    f.minutiaCount = source.minutiaCount;
    for (int i = 0; i < source.minutiaCount; ++i) {
        const double vx = source.minutiaX[i] - cx;
        const double vy = source.minutiaY[i] - cy;
        f.minutiaX[i] = static_cast<int>(std::lround(cx + vx * c + vy * s)) + shiftX;
        f.minutiaY[i] = static_cast<int>(std::lround(cy + vy * c - vx * s)) + shiftY;
        f.minutiaDirection[i] = ((source.minutiaDirection[i] + degrees) % 360 + 360) % 360;
        f.minutiaCurvature[i] = source.minutiaCurvature[i];
    }
    fillSmoothBlockMap(f, source.blockMapSize);
    return record;
}

// A scratch copy of a record, as callers pass the reference.
inline std::unique_ptr<FeaturesBuffer> copyOf(const FingerprintFeatures& source) {
    auto record = std::make_unique<FeaturesBuffer>();
    copyFeatures(source, **record);
    std::copy(source.blockMap, source.blockMap + kBlockMapBytes, (*record)->blockMap);
    return record;
}

// Sets engine parameters for the life of a test and restores the previous ones after it.
class ScopedParams {
public:
    explicit ScopedParams(void (*change)(EngineParams&)) {
        getEngineParams(saved_);
        EngineParams changed = saved_;
        change(changed);
        setEngineParams(changed);
    }
    ~ScopedParams() { setEngineParams(saved_); }

private:
    EngineParams saved_;
};

// Owns a workspace.
struct WorkspaceDeleter {
    void operator()(MatchWorkspace* ws) const { freeMatchWorkspace(ws); }
};
using OwnedWorkspace = std::unique_ptr<MatchWorkspace, WorkspaceDeleter>;
inline OwnedWorkspace newWorkspace() {
    return OwnedWorkspace(createMatchWorkspace(kDefaultWorkspaceCapacity1, kDefaultWorkspaceCapacity2));
}

}  // namespace lorix::testing
