// A small stand-in engine for the window tests, so that runs and their logs stay exact: three
// minutiae and one core per image, and two images match when their centre pixels are equal.
#pragma once

#include "app/core/lorix_app.h"
#include "lorix/parts/features.h"
#include "lorix/parts/fingerprint_image.h"

namespace lorix::test {

inline EngineHooks centrePixelEngine() {
    EngineHooks e;
    e.extractFeatures = [](FingerprintImage& image, int, FingerprintFeatures& f, SingularPoints& s) {
        const int identity = image.rowPointers()[image.height() / 2][image.width() / 2];
        const int xs[3] = {50, 100, 150}, ys[3] = {60, 120, 90}, ds[3] = {0, 90, 200};
        f.minutiaCount = 3;
        for (int i = 0; i < 3; ++i) {
            f.minutiaX[i] = xs[i];
            f.minutiaY[i] = ys[i];
            f.minutiaDirection[i] = ds[i];
            f.minutiaCurvature[i] = identity;
        }
        f.blockMapSize = 0;
        // One core: the impressions of a generalization line up on it.
        s = SingularPoints{};
        s.singularCount = 1;
        s.singularX[0] = 120, s.singularY[0] = 150, s.singularType[0] = 1, s.singularDirection[0] = 45;
        s.unsaturatedShare = 100;
        return 1;
    };
    e.matchFeatures = [](const FingerprintFeatures& probe, const FingerprintFeatures& ref, int, int, int) {
        return probe.minutiaCurvature[0] == ref.minutiaCurvature[0] ? 90 : 12;
    };
    return e;
}

}  // namespace lorix::test
