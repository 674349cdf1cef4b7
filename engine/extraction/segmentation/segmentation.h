// Separating the fingerprint area from the background, and the two image statistics that come
// with it: the mean unreliability of the fingerprint area and the share of it that is not
// saturated in the binary image.
#pragma once

#include <cstdint>

#include "engine/extraction/singular_points/singular_points.h"

namespace lorix {

class ExtractionThreads;

// The stages that take threads run in bands of rows on them, with the same result.

// Value of segmentFingerprint when no pixel belongs to the fingerprint area: the worst mean, so
// that the image is judged of low quality.
inline constexpr int kEmptyAreaUnreliability = 255;

// Sets bit 7 of pixelMap at background pixels. A pixel belongs to the fingerprint area when more
// than half of a full (2 radius + 1)-square window (the threshold does not shrink where the window
// is clipped) holds unreliability below the segmentation level, or when it lies at squared
// distance below radius^2 from a singular point. Returns the mean unreliability of the area,
// truncated, or kEmptyAreaUnreliability when the area is empty. Negative radii act as 0.
int segmentFingerprint(int width, int height, uint8_t** pixelMap, uint8_t** unreliability,
                       const SingularPointList& singular, int radius, ExtractionThreads* threads = nullptr);

// The same as first written, the twin the tests and benchmarks compare with.
int segmentFingerprintPlain(int width, int height, uint8_t** pixelMap, uint8_t** unreliability,
                            const SingularPointList& singular, int radius);

// Every pixel whose pixel-map bit 7 is set becomes 255 in image.
void whitenBackground(int width, int height, uint8_t** image, uint8_t** pixelMap, ExtractionThreads* threads = nullptr);

// The share 0..255 of the fingerprint pixels (not on the outermost rows and columns) whose 3 x 3
// neighbourhood in the binary image is neither all black nor all white; 0 when there are none.
int measureUnsaturatedShare(int width, int height, uint8_t** binary, uint8_t** pixelMap,
                            ExtractionThreads* threads = nullptr);

}  // namespace lorix
