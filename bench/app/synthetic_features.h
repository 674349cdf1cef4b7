// Synthetic feature records for the identification benchmarks, one process or many.
#pragma once

#include <random>

#include "lorix/parts/features.h"

namespace lorix::bench {

// Random minutiae and a smooth block orientation field, roughly what extraction gives for a
// 300 x 400 image.
inline void syntheticFeatures(std::mt19937& rng, FingerprintFeatures& f) {
    std::uniform_int_distribution<int> count(30, 60), x(20, 280), y(20, 380), direction(0, 359), curvature(0, 255),
        phase(0, 119);
    f.minutiaCount = count(rng);
    for (int i = 0; i < f.minutiaCount; ++i) {
        f.minutiaX[i] = x(rng);
        f.minutiaY[i] = y(rng);
        f.minutiaDirection[i] = direction(rng);
        f.minutiaCurvature[i] = curvature(rng);
    }
    f.blockMapSize = 25;
    const int start = phase(rng);
    for (int r = 0; r < kBlockMapSide; ++r)
        for (int c = 0; c < kBlockMapSide; ++c)
            f.blockMap[r * kBlockMapSide + c] =
                r < 25 && c < 19 ? static_cast<uint8_t>((start + 3 * r + 2 * c) % 120) : kBackgroundBlock;
}

}  // namespace lorix::bench
