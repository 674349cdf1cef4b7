// Minutiae detection on the repaired skeleton: ridge endings and bifurcations of the fingerprint
// area, each with a direction measured by following its ridge or ridges, and a curvature.
#pragma once

#include <cstdint>

#include "lorix/parts/features.h"

namespace lorix {

// Minutiae of the fingerprint area between 2 and size - 3 in both coordinates, in row order, at
// most 1000; a direction that cannot be measured is recorded negative.
void detectMinutiae(int width, int height, uint8_t** skeleton, uint8_t** pixelMap, ExtractionResult& result);
// The same sweep visiting every pixel, as first written: the twin the tests compare with.
void detectMinutiaePlain(int width, int height, uint8_t** skeleton, uint8_t** pixelMap, ExtractionResult& result);

// Pixel (x, y) of the skeleton as a minutia, the step of both sweeps: an ending (crossing number
// 1) or a bifurcation (3) inside the fingerprint is recorded with its direction, kind and
// curvature, while room is left.
void detectMinutiaAt(int width, int height, uint8_t** skeleton, uint8_t** pixelMap, int y, int x,
                     ExtractionResult& result);

// The direction from the ending at (x, y) to the point 20 steps along its ridge, or -20 when the
// ridge ends, forks or reaches the border sooner. The skeleton is left as it was.
int endingDirection(int width, int height, uint8_t** skeleton, int y, int x);

// The bisector of the two branches of the bifurcation at (x, y) that enclose the smallest angle;
// -666 when a branch is shorter than 10 steps, -20 when two branches coincide or all three lie
// within 90 degrees. The skeleton is left as it was.
int bifurcationDirection(int width, int height, uint8_t** skeleton, int y, int x);

// Of three branch directions: -20 when two coincide or all lie within 90 degrees of each other,
// otherwise the bisector of the pair with the smallest folded difference (ties: 2 and 1).
int closestPairBisector(const int direction[3]);

// The mean folded difference, scaled to 0..255, between the code of (x, y) and the codes of the
// pixels of the clipped window of the given radius (pixels without orientation left out); 0 when
// the pixel itself has none.
int orientationSpread(int width, int height, uint8_t** pixelMap, int y, int x, int radius);

}  // namespace lorix
