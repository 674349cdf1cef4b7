// Neighbourhood filters on byte images. Each works in place and reads only the values the
// image had before the filter ran: the rows its window still needs are kept as copies.
#pragma once

#include <cstdint>

namespace lorix {

class ExtractionThreads;

// The filters that take threads run in bands of rows on them, with the same result.

// Mean of the 3 x 3 neighbourhood clipped to the image, truncated.
void smooth3x3(int width, int height, uint8_t** image, ExtractionThreads* threads = nullptr);

// Mean of the (2 radius + 1)-square window clipped to the image, truncated. The cost per pixel
// does not depend on the radius. A negative radius acts as 0 (the image is unchanged).
void boxMean(int width, int height, uint8_t** image, int radius, ExtractionThreads* threads = nullptr);

// Local contrast stretch: with m the local mean (meanImage) and p the input at a pixel, and d the
// clipped window mean of |m - p| over the window, maps m - d .. m + d (clamped to 0..255) onto
// 0..255. Reads input and meanImage, writes the result into meanImage.
void stretchContrast(int width, int height, uint8_t** input, uint8_t** meanImage, int radius,
                     ExtractionThreads* threads = nullptr);

// smooth3x3 twice over (the second pass reads the first's result), in one pass on one thread.
void smooth3x3Twice(int width, int height, uint8_t** image, ExtractionThreads* threads = nullptr);

// boxMean of src written into dst (another image of the same size); src is unchanged.
void boxMeanInto(int width, int height, uint8_t* const* src, uint8_t** dst, int radius,
                 ExtractionThreads* threads = nullptr);

// The three filters above as first written (32-bit running sums for every window): the twins the
// tests and benchmarks compare with.
void smooth3x3Plain(int width, int height, uint8_t** image);
void boxMeanPlain(int width, int height, uint8_t** image, int radius);
void stretchContrastPlain(int width, int height, uint8_t** input, uint8_t** meanImage, int radius);

// Majority vote of the 3 x 3 neighbourhood on a 0/255 image (white when at least five of the nine
// are white); the outermost rows and columns end white. The result is also copied into copy when
// given. In bands of rows on threads when given.
void majority3x3(int width, int height, uint8_t** image, uint8_t** copy = nullptr,
                 ExtractionThreads* threads = nullptr);

}  // namespace lorix
