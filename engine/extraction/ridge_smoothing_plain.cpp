#include "engine/extraction/ridge_smoothing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/features.h"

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

// The 3 x 3 mean clipped to the image.
int clippedMean3x3(const uint8_t* src, int width, int height, int x, int y) {
    int sum = 0, count = 0;
    for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, height - 1); ++yy)
        for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, width - 1); ++xx) {
            sum += src[static_cast<size_t>(yy) * width + xx];
            ++count;
        }
    return sum / count;
}

// The kernel at a pixel whose taps may leave the image: the weights inside are renormalised.
int clippedKernel(const RidgeKernel& k, const uint8_t* src, int width, int height, int x, int y) {
    int32_t acc = k.centre * src[static_cast<size_t>(y) * width + x];
    int32_t total = k.centre;
    auto add = [&](int dy, int dx, int32_t w) {
        const int px = x + dx, py = y + dy;
        if (px < 0 || py < 0 || px >= width || py >= height) return;
        acc += w * src[static_cast<size_t>(py) * width + px];
        total += w;
    };
    for (int i = 0; i < k.tapCount; ++i) {
        const RidgeTap& t = k.taps[i];
        add(t.dy, t.dx, t.weight);
        add(-t.dy, -t.dx, t.weight);
    }
    return acc / total;
}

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

void smoothAlongCodes(int width, int height, uint8_t** image, uint8_t* const* codeMap,
                      uint8_t* const* counts) {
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
            if (code >= 120)
                v = interior ? interiorMean3x3(row + x, width) : clippedMean3x3(src.data(), width, height, x, y);
            else
                v = interior ? interiorKernel(kernels[code], row + x)
                             : clippedKernel(ridgeKernel[code], src.data(), width, height, x, y);
            out[x] = static_cast<uint8_t>(v);
        }
    }
}

void smoothAlongRidges(int width, int height, uint8_t** image, uint8_t** pixelMap) {
    smoothAlongCodes(width, height, image, pixelMap, nullptr);
}

}  // namespace lorix
