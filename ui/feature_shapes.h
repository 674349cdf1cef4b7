// Where the right picture draws the minutiae and singular points. Feature coordinates are in the
// engine scale; each is turned into trunc(k * v) with k = imageRatio * displayScale / 100 in
// single precision, and directions are whole degrees measured from the -x axis towards +y.
#pragma once

#include <QLine>
#include <vector>

#include "lorix/engine.h"

namespace lorix {

// An ellipse given by its bounding box corners, as the box of a circle.
struct EllipseBox {
    int left, top, right, bottom;
    bool operator==(const EllipseBox&) const = default;
};

struct FeatureShapes {
    // Drawn with the 2-pixel pen: a stroke and a circle per minutia.
    std::vector<QLine> minutiaLines;
    std::vector<EllipseBox> minutiaCircles;
    // Drawn with the 3-pixel pen: deltas as triangles, cores as squares with their direction
    // stroke, type 0 as circles.
    std::vector<QLine> singularLines;
    std::vector<EllipseBox> singularCircles;
};

float featureScale(float imageRatio, float displayScale);

FeatureShapes featureShapes(const FingerprintFeatures& features, const SingularPoints& singular, float imageRatio,
                            float displayScale);

}  // namespace lorix
