// The line kernels of the ridge smoothing filter.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "engine/extraction/ridge_smoothing/ridge_kernel_table.h"
#include "engine/extraction/ridge_smoothing/ridge_smoothing.h"

namespace lorix {

constinit const std::array<RidgeKernel, 120> ridgeKernel = ridgetable::buildRidgeKernelTable();

RidgeKernel bandOverlapKernel(int code) {
    constexpr int kSamples = 101;
    const double angle = 1.5 * code * 3.14159265358979323846 / 180.0;
    const double c = std::cos(angle), s = std::sin(angle);
    auto weightAt = [&](int dy, int dx) {
        // A pixel whose centre lies this far from the band cannot touch it.
        if (std::fabs(dx * c + dy * s) > 6.3 || std::fabs(-dx * s + dy * c) > 1.3) return 0;
        int n = 0;
        for (int i = 0; i < kSamples; ++i) {
            const double y = dy + (i - 50) / 101.0;
            for (int j = 0; j < kSamples; ++j) {
                const double x = dx + (j - 50) / 101.0;
                if (std::fabs(x * c + y * s) <= 5.5 && std::fabs(-x * s + y * c) <= 0.5) ++n;
            }
        }
        return n;
    };
    RidgeKernel k;
    k.centre = weightAt(0, 0);
    for (int dy = -kRidgeKernelReach - 1; dy <= 0; ++dy)
        for (int dx = -kRidgeKernelReach - 1; dx <= kRidgeKernelReach + 1; ++dx) {
            if (dy == 0 && dx >= 0) break;
            const int w = weightAt(dy, dx);
            if (w > 0 && k.tapCount < kRidgeKernelMaxTaps)
                k.taps[k.tapCount++] = {static_cast<int8_t>(dy), static_cast<int8_t>(dx), w};
        }
    return k;
}

RidgeKernel balancedKernel(RidgeKernel kernel, int32_t centre) {
    kernel.centre = centre;
    int32_t total = centre;
    for (int i = 0; i < kernel.tapCount; ++i) total += 2 * kernel.taps[i].weight;
    const int32_t residual = kRidgeKernelTotal - total;
    if (kernel.tapCount == 0) {
        kernel.centre += residual;
        return kernel;
    }
    int order[kRidgeKernelMaxTaps];
    std::iota(order, order + kernel.tapCount, 0);
    std::stable_sort(order, order + kernel.tapCount,
                     [&](int a, int b) { return kernel.taps[a].weight > kernel.taps[b].weight; });
    const int steps = std::abs(residual) / 2;
    for (int i = 0; i < steps; ++i) kernel.taps[order[i % kernel.tapCount]].weight += residual > 0 ? 1 : -1;
    kernel.centre += residual % 2;  // an odd remainder cannot be split over mirrored taps
    return kernel;
}

}  // namespace lorix
