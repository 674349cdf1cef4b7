// The window tables of the vector ridge smoothing, built from the kernel table at compile time:
// a process that smooths one image does not spend its first smoothing building them.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "engine/extraction/ridge_smoothing/ridge_kernel_table.h"
#include "engine/extraction/ridge_smoothing/ridge_smoothing_chunks.h"

namespace lorix {

namespace {

using KernelTable = std::array<RidgeKernel, 120>;

// A code's weight at a listed position (the centre, or dy < 0, or dy = 0 and dx < 0).
constexpr int32_t weightAt(const RidgeKernel& k, int dy, int dx) {
    if (dy == 0 && dx == 0) return k.centre;
    for (int i = 0; i < k.tapCount; ++i)
        if (k.taps[i].dy == dy && k.taps[i].dx == dx) return k.taps[i].weight;
    return 0;
}

constexpr void packWeights(SmoothingWindow& win, int index, const int32_t* perPosition) {
    for (int j = 0; j < win.pairCount; ++j)
        win.weight[j][index] = static_cast<int32_t>(static_cast<uint32_t>(perPosition[2 * j]) |
                                                    static_cast<uint32_t>(perPosition[2 * j + 1]) << 16);
}

constexpr SmoothingWindow lineWindow(const KernelTable& kernels, int base, int span) {
    constexpr int kSide = 2 * kSmoothPad + 1;
    SmoothingWindow win;
    bool used[kSide][kSide] = {};
    for (int r = 0; r < span; ++r) {
        const RidgeKernel& k = kernels[(base + r) % 120];
        for (int i = 0; i < k.tapCount; ++i) used[k.taps[i].dy + kSmoothPad][k.taps[i].dx + kSmoothPad] = true;
    }
    int n = 1;  // the centre at (0, 0)
    for (int dy = -kSmoothPad; dy <= 0; ++dy)
        for (int dx = -kSmoothPad; dx <= kSmoothPad && (dy < 0 || dx < 0); ++dx) {
            if (!used[dy + kSmoothPad][dx + kSmoothPad]) continue;
            if (n == kWindowSlots) std::abort();  // the kernel table no longer fits the windows
            win.dy[n] = static_cast<int8_t>(dy), win.dx[n] = static_cast<int8_t>(dx);
            ++n;
        }
    win.pairCount = (n + 1) / 2;
    for (int r = 0; r < span; ++r) {
        int32_t w[kWindowSlots] = {};
        for (int i = 0; i < n; ++i) w[i] = weightAt(kernels[(base + r) % 120], win.dy[i], win.dx[i]);
        packWeights(win, r, w);
    }
    return win;
}

constexpr SmoothingWindow meanWindow() {
    SmoothingWindow win;
    const int8_t dy[5] = {0, -1, -1, -1, 0}, dx[5] = {0, -1, 0, 1, -1};
    std::copy(dy, dy + 5, win.dy);
    std::copy(dx, dx + 5, win.dx);
    win.pairCount = 3;
    const int32_t w[6] = {1, 1, 1, 1, 1, 0};
    packWeights(win, 0, w);
    return win;
}

constexpr void buildWindows(const KernelTable& kernels, SmoothingWindow* all) {
    for (int base = 0; base < 120; ++base) {
        all[base] = lineWindow(kernels, base, kWindowSpan);
        all[kNarrowWindows + base] = lineWindow(kernels, base, kNarrowSpan);
    }
    all[kMeanWindow] = meanWindow();
}

constexpr std::array<SmoothingWindow, kWindowCount> constantWindows() {
    std::array<SmoothingWindow, kWindowCount> all;
    buildWindows(ridgetable::buildRidgeKernelTable(), all.data());
    return all;
}

}  // namespace

constinit const std::array<SmoothingWindow, kWindowCount> smoothingWindowTable = constantWindows();

std::vector<SmoothingWindow> smoothingWindowsBuiltNow() {
    std::vector<SmoothingWindow> all(kWindowCount);
    buildWindows(ridgeKernel, all.data());
    return all;
}

}  // namespace lorix
