// The segmentation as first written, one sweep over every row: the twin the tests and benchmarks
// compare with.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/extraction/segmentation/segmentation.h"
#include "engine/extraction/segmentation/segmentation_area.h"

namespace lorix {

namespace {

template <class Count>
int segmentPlain(int width, int height, uint8_t** pixelMap, uint8_t** unreliability, const SingularPointList& singular,
                 int radius) {
    const AreaSums all = segmentRows<Count>(width, height, pixelMap, unreliability, singular, radius, 0, height);
    return all.count > 0 ? static_cast<int>(all.sum / all.count) : kEmptyAreaUnreliability;
}

}  // namespace

int segmentFingerprintPlain(int width, int height, uint8_t** pixelMap, uint8_t** unreliability,
                            const SingularPointList& singular, int radius) {
    if (width <= 0 || height <= 0) return kEmptyAreaUnreliability;
    radius = std::max(radius, 0);
    // A threshold above the pixel count can never be passed, so it may be bounded by that count.
    if (int64_t{width} * height < INT32_MAX)
        return segmentPlain<int32_t>(width, height, pixelMap, unreliability, singular, radius);
    return segmentPlain<int64_t>(width, height, pixelMap, unreliability, singular, radius);
}

}  // namespace lorix
