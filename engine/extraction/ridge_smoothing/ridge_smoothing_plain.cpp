// The ridge smoothing filter as first written, pixel by pixel: the twin that the tests and the
// benchmarks compare the row version with.
#include "engine/extraction/ridge_smoothing/ridge_smoothing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "lorix/parts/features.h"

namespace lorix {

namespace {

// A code's kernel as offsets into a row-major copy of the image: the taps of an interior pixel
// are then fixed distances away, with no bounds tests. Unused taps weigh 0 at offset 0, so every
// kernel runs the same fixed number of taps.
struct OffsetKernel {
    int32_t centre = 0;
    int32_t offset[kRidgeKernelMaxTaps] = {};
    int32_t weight[kRidgeKernelMaxTaps] = {};
};

// All taps inside: the full weight total, a constant divisor.
inline int interiorKernel(const OffsetKernel& k, const uint8_t* p) {
    int32_t acc = k.centre * p[0];
    for (int i = 0; i < kRidgeKernelMaxTaps; ++i) acc += k.weight[i] * (p[k.offset[i]] + p[-k.offset[i]]);
    return acc / kRidgeKernelTotal;
}

inline int interiorMean3x3(const uint8_t* p, int width) {
    const uint8_t* a = p - width;
    const uint8_t* b = p + width;
    return (a[-1] + a[0] + a[1] + p[-1] + p[0] + p[1] + b[-1] + b[0] + b[1]) / 9;
}

}  // namespace

void smoothAlongCodesPlain(int width, int height, uint8_t** image, uint8_t* const* codeMap, uint8_t* const* counts) {
    if (width <= 0 || height <= 0) return;
    // Every input is a value from before the filter: one copy of the image serves them all.
    std::vector<uint8_t> src(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) std::memcpy(src.data() + static_cast<size_t>(y) * width, image[y], width);
    OffsetKernel kernels[120];
    for (int c = 0; c < 120; ++c) {
        const RidgeKernel& k = ridgeKernel[c];
        kernels[c].centre = k.centre;
        for (int i = 0; i < k.tapCount; ++i) {
            kernels[c].offset[i] = k.taps[i].dy * width + k.taps[i].dx;
            kernels[c].weight[i] = k.taps[i].weight;
        }
    }
    for (int y = 0; y < height; ++y) {
        const bool interiorRow = y >= kRidgeKernelReach && y < height - kRidgeKernelReach;
        const uint8_t* codes = codeMap[y];
        const uint8_t* countRow = counts ? counts[y] : nullptr;
        const uint8_t* row = src.data() + static_cast<size_t>(y) * width;
        uint8_t* out = image[y];
        for (int x = 0; x < width; ++x) {
            if (countRow && (countRow[x] & 7) == 0) continue;
            const int code = codes[x] & kCodeMask;
            const bool interior = interiorRow && x >= kRidgeKernelReach && x < width - kRidgeKernelReach;
            int v;
            if (!interior)
                v = smoothedBorderPixel(src.data(), width, height, x, y, code);
            else if (code >= 120)
                v = interiorMean3x3(row + x, width);
            else
                v = interiorKernel(kernels[code], row + x);
            out[x] = static_cast<uint8_t>(v);
        }
    }
}

}  // namespace lorix
