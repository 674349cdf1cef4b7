// Binarisation of the ridge-smoothed grey image into black ridges (0) on white (255), against
// local means: one fixed window, or a window chosen per pixel by the local ridge density.
#pragma once

#include <array>
#include <cstdint>

namespace lorix {

class ExtractionThreads;

// The stages that take threads run in bands of rows on them, with the same result.

// Percentages by orientation code correcting the transition density for diagonal ridges, which
// cross more pixel boundaries: 100 for axis-parallel ridges, 78 on the diagonals. Entries 120..127
// (127: no dominant orientation) are 100, no correction.
extern const std::array<uint8_t, 128> densityWeight;

// 255 where a pixel is at least the local mean of the given radius, else 0. In place.
void binarizeFixed(int width, int height, uint8_t** image, int radius, ExtractionThreads* threads = nullptr);

// out = 255 where a pixel is at least the mean of its small-window and large-window local means.
// image is only read; out must be another image.
void binarizeTwoMeans(int width, int height, uint8_t** image, uint8_t** out);

// Replaces binaryImage by the share (0..255) of transition pixels, those whose 3 x 3
// neighbourhood is not uniform, among the fingerprint pixels of each window, weighted by
// densityWeight of the pixel's orientation code.
void transitionDensity(int width, int height, uint8_t** binaryImage, uint8_t** pixelMap, int radius,
                       ExtractionThreads* threads = nullptr);

// Binarises image in place with the small, medium or large window by the density at each pixel.
void binarizeAdaptive(int width, int height, uint8_t** image, uint8_t** density, ExtractionThreads* threads = nullptr);

// The first adaptive binarisation in one: binarizeTwoMeans into density, transitionDensity of it,
// boxMean of it with densityRadius, binarizeAdaptive of image by it; the window means of image
// that the first and the last step share are computed once.
void binarizeAdaptiveChain(int width, int height, uint8_t** image, uint8_t** density, uint8_t** pixelMap,
                           int densityRadius, ExtractionThreads* threads = nullptr);

// The same four stages as first written: the twins the tests and benchmarks compare with.
void binarizeFixedPlain(int width, int height, uint8_t** image, int radius);
void binarizeTwoMeansPlain(int width, int height, uint8_t** image, uint8_t** out);
void transitionDensityPlain(int width, int height, uint8_t** binaryImage, uint8_t** pixelMap, int radius);
void binarizeAdaptivePlain(int width, int height, uint8_t** image, uint8_t** density);

// On a 0/255 image: the 3 x 3 sum lies in 9..2286 unless all nine pixels agree.
inline bool isTransitionSum(int sum3x3) { return sum3x3 >= 9 && sum3x3 <= 2286; }

}  // namespace lorix
