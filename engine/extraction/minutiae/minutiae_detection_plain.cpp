// The detection sweep as first written, visiting every pixel: the twin the tests compare with.
#include <cstdint>

#include "engine/extraction/minutiae/minutiae_detection.h"
#include "lorix/parts/features.h"

namespace lorix {

void detectMinutiaePlain(int width, int height, uint8_t** skeleton, uint8_t** pixelMap, ExtractionResult& result) {
    result.count = 0;
    for (int y = 2; y <= height - 3; ++y)
        for (int x = 2; x <= width - 3; ++x) detectMinutiaAt(width, height, skeleton, pixelMap, y, x, result);
}

}  // namespace lorix
