// Synthetic minutiae for the identification tests: random records and moved copies of them.
#pragma once

#include <random>

#include "lorix/parts/features.h"

namespace lorix::testing {

// Random minutiae over a 300 x 400 engine-scale image, without a block map.
inline void randomMinutiae(std::mt19937& rng, FingerprintFeatures& f, int count) {
    std::uniform_int_distribution<int> x(20, 280), y(20, 380), direction(0, 359), curvature(0, 255);
    f.minutiaCount = count;
    for (int i = 0; i < count; ++i) {
        f.minutiaX[i] = x(rng);
        f.minutiaY[i] = y(rng);
        f.minutiaDirection[i] = direction(rng);
        f.minutiaCurvature[i] = curvature(rng);
    }
    f.blockMapSize = 0;
}

// The probe moved by (dx, dy): the same finger placed elsewhere.
inline void movedCopy(const FingerprintFeatures& probe, FingerprintFeatures& f, int dx, int dy) {
    copyFeatures(probe, f);
    for (int i = 0; i < f.minutiaCount; ++i) {
        f.minutiaX[i] += dx;
        f.minutiaY[i] += dy;
    }
}

}  // namespace lorix::testing
