// What lorix.Features holds: the engine's records of one fingerprint and, for an extraction,
// what only the extraction knows (the quality verdict, the minutia kinds, the enhanced image).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "lorix/database.h"
#include "lorix/engine.h"
#include "lorix/templates.h"

namespace lorix::python {

struct Features {
    FeaturesBuffer features;
    SingularPoints singular;
    std::optional<bool> highQuality;           // extractions only
    std::optional<std::vector<int32_t>> kind;  // extractions only: kRidgeEnding or kBifurcation
    int meanUnreliability = -1;                // extractions only: behind the quality verdict
    int enhancedWidth = 0;
    int enhancedHeight = 0;
    std::vector<uint8_t> enhanced;  // extractions only: row-major, top row first
};

// Binds the class lorix.Features.
void bindFeatures(pybind11::module_& m);

}  // namespace lorix::python
