// The second enhancement round: the ridge orientation estimated again from the binary image, the
// image smoothed along it, and extra smoothing iterations that grow with the local unreliability.
#pragma once

#include <cstdint>

#include "engine/extraction/orientation/orientation_estimator.h"
#include "engine/extraction/singular_points/singular_points.h"

namespace lorix {

class ExtractionThreads;

// The stages below run in bands of rows on threads when given, with the same result.

// smoothingPasses passes (none when it is 0 or negative): each estimates every pixel's code from
// the directional differences summed over its (2 radius + 1)-square window, then smooths along
// it, both from the image as it was at the start of the pass. The pixel map is not touched.
void reorientAndSmooth(int width, int height, uint8_t** image, int radius, ExtractionThreads* threads = nullptr);

// Rewrites the codes of pixelMap (keeping bit 7) from the window measures of image, and sets the
// low three bits of counts to the number of extra smoothing iterations of each pixel: none in the
// background and within 16 pixels of a singular point, otherwise baseExtraSmoothing plus a share
// of extraSmoothingScale that grows with the unreliability between unreliabilityFloor and
// unreliabilityCap. A cap not above the floor leaves no range: only the base count applies.
void planExtraSmoothing(int width, int height, uint8_t** image, uint8_t** pixelMap, uint8_t** counts,
                        const SingularPointList& singular, int radius, ExtractionThreads* threads = nullptr);

// The same two stages as first written, with their own window sums and the pixel-by-pixel ridge
// smoothing: the twins the tests and benchmarks compare with.
void reorientAndSmoothPlain(int width, int height, uint8_t** image, int radius);
void planExtraSmoothingPlain(int width, int height, uint8_t** image, uint8_t** pixelMap, uint8_t** counts,
                             const SingularPointList& singular, int radius);

// The bits of the counts image that hold the extra smoothing iterations.
inline constexpr int kExtraSmoothingMask = 7;

// The extra smoothing iterations, 0..7, of an eligible pixel of the given unreliability.
int extraSmoothingCount(int unreliability);

// Smooths every pixel with a positive count along its pixel-map code and counts it down, pass
// after pass, until every count is 0.
void applyExtraSmoothing(int width, int height, uint8_t** image, uint8_t** pixelMap, uint8_t** counts,
                         ExtractionThreads* threads = nullptr);

}  // namespace lorix
