// Sample enrolled fingerprints and their file bytes, for the database tests.
#pragma once

#include <string>
#include <vector>

#include "engine/extraction/singular_points/singular_points.h"
#include "lorix/parts/database_record.h"
#include "lorix/parts/features.h"
#include "lorix/parts/record_serialization.h"

namespace lorix {

using Bytes = std::vector<uint8_t>;

// A sample enrolled fingerprint; seed varies every value.
struct Sample {
    std::string name;
    FeaturesBuffer features;
    SingularPoints singular;
};

inline Sample makeSample(int seed, int minutiae, int singulars, int blockSide, uint8_t share) {
    Sample s;
    s.name = "finger_" + std::to_string(seed);
    FingerprintFeatures& f = *s.features;
    f.minutiaCount = minutiae;
    for (int i = 0; i < minutiae; ++i) {
        f.minutiaX[i] = 3 + (seed * 7 + i * 13) % 400;
        f.minutiaY[i] = 5 + (seed * 11 + i * 17) % 500;
        f.minutiaDirection[i] = (seed + i * 37) % 360;
        f.minutiaCurvature[i] = (seed * 3 + i) % 256;
    }
    f.blockMapSize = blockSide;
    for (int i = 0; i < kBlockMapBytes; ++i) f.blockMap[i] = static_cast<uint8_t>((seed + i) % 121);
    s.singular.unsaturatedShare = share;
    s.singular.singularCount = singulars;
    for (int i = 0; i < singulars; ++i) {
        s.singular.singularX[i] = 100 + seed + i;
        s.singular.singularY[i] = 200 + seed - i;
        s.singular.singularDirection[i] = (seed * 5 + i) % 360;
        s.singular.singularType[i] = i % 2 ? -1 : 1;
    }
    return s;
}

inline Bytes serialize(const Sample& s) {
    Bytes out;
    serializeRecord(s.name, *s.features, s.singular, out);
    return out;
}

}  // namespace lorix
