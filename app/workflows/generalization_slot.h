// One stored extraction result of an enrollment with features generalization: the features
// and singular points of one impression, with copies of its input and processed images.
#pragma once

#include "lorix/engine.h"
#include "lorix/images.h"

namespace lorix {

struct GeneralizationSlot {
    FeaturesBuffer features;  // minutiae and the meaningful block-map square
    SingularPoints singular;
    FingerprintImage inputImage;
    FingerprintImage processedImage;
};

inline constexpr int kGeneralizationSlots = 3;

}  // namespace lorix
