// The pixel orientation map: every pixel's orientation code and unreliability from the
// directional differences summed over a square window centred on it.
#pragma once

#include <cstdint>

namespace lorix {

class ExtractionThreads;

// Reads image, writes each pixel's code into pixelMap (keeping the pixel map's bit 7) and its
// unreliability into image. The window has (2 radius + 1)^2 pixels, clipped to the image; its sums
// are not divided, so a clipped window meets the contrast floor harder. Negative radii act as 0.
// Runs in bands of rows on threads when given.
void estimatePixelOrientation(int width, int height, uint8_t** image, uint8_t** pixelMap, int radius,
                              ExtractionThreads* threads = nullptr);

// The same map as first written, with its own window sums: the twin the tests and benchmarks
// compare with.
void estimatePixelOrientationPlain(int width, int height, uint8_t** image, uint8_t** pixelMap, int radius);

// The contrast floor minPixelContrast * (2 radius + 1)^2 * 2 below which a window's largest
// measure leaves the pixel unreliable (255).
int64_t pixelContrastFloor(int radius);

}  // namespace lorix
