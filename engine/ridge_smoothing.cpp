#include "engine/ridge_smoothing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/features.h"

namespace lorix {

namespace {

constexpr int kRingRows = 2 * kRidgeKernelReach + 1;

// The 3 x 3 mean clipped to the image; rows[k] is image row y + k - 1 or nullptr outside.
int clippedMean3x3(const uint8_t* const* rows, int width, int x) {
    int sum = 0, count = 0;
    for (int k = 0; k < 3; ++k) {
        if (!rows[k]) continue;
        for (int i = std::max(x - 1, 0); i <= std::min(x + 1, width - 1); ++i) {
            sum += rows[k][i];
            ++count;
        }
    }
    return sum / count;
}

// The kernel at a pixel whose taps may leave the image: the weights that fall inside are
// renormalised. rows[k] is image row y + k - reach, or nullptr outside the image.
int clippedKernel(const RidgeKernel& k, const uint8_t* const* rows, int width, int x) {
    int32_t acc = k.centre * rows[kRidgeKernelReach][x];
    int32_t total = k.centre;
    auto add = [&](int dy, int dx, int32_t w) {
        const uint8_t* row = rows[kRidgeKernelReach + dy];
        const int px = x + dx;
        if (!row || px < 0 || px >= width) return;
        acc += w * row[px];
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
inline int interiorKernel(const RidgeKernel& k, const uint8_t* const* rows, int x) {
    const uint8_t* centreRow = rows[kRidgeKernelReach];
    int32_t acc = k.centre * centreRow[x];
    for (int i = 0; i < k.tapCount; ++i) {
        const RidgeTap& t = k.taps[i];
        acc += t.weight * (rows[kRidgeKernelReach + t.dy][x + t.dx] +
                           rows[kRidgeKernelReach - t.dy][x - t.dx]);
    }
    return acc / kRidgeKernelTotal;
}

}  // namespace

void smoothAlongCodes(int width, int height, uint8_t** image, uint8_t* const* codeMap,
                      uint8_t* const* counts) {
    if (width <= 0 || height <= 0) return;
    // Copies of the rows y - 6 .. y + 6 as they were before the filter.
    const int slots = std::min(kRingRows, height);
    std::vector<uint8_t> ring(static_cast<size_t>(slots) * width);
    auto slot = [&](int y) { return ring.data() + static_cast<size_t>(y % slots) * width; };
    int copied = 0;  // rows 0 .. copied - 1 have been copied
    const uint8_t* rows[kRingRows];
    for (int y = 0; y < height; ++y) {
        for (; copied <= std::min(y + kRidgeKernelReach, height - 1); ++copied)
            std::memcpy(slot(copied), image[copied], width);
        for (int k = 0; k < kRingRows; ++k) {
            const int yy = y + k - kRidgeKernelReach;
            rows[k] = yy >= 0 && yy < height ? slot(yy) : nullptr;
        }
        const bool interiorRow = y >= kRidgeKernelReach && y < height - kRidgeKernelReach;
        const uint8_t* codes = codeMap[y];
        const uint8_t* countRow = counts ? counts[y] : nullptr;
        uint8_t* out = image[y];
        for (int x = 0; x < width; ++x) {
            if (countRow && (countRow[x] & 7) == 0) continue;
            const int code = codes[x] & kCodeMask;
            if (code >= 120) {
                out[x] = static_cast<uint8_t>(
                    clippedMean3x3(rows + kRidgeKernelReach - 1, width, x));
                continue;
            }
            const RidgeKernel& k = ridgeKernel[code];
            const bool interior =
                interiorRow && x >= kRidgeKernelReach && x < width - kRidgeKernelReach;
            out[x] = static_cast<uint8_t>(interior ? interiorKernel(k, rows, x)
                                                   : clippedKernel(k, rows, width, x));
        }
    }
}

void smoothAlongRidges(int width, int height, uint8_t** image, uint8_t** pixelMap) {
    smoothAlongCodes(width, height, image, pixelMap, nullptr);
}

}  // namespace lorix
