// The vector kernel of the ridge smoothing filter: runs of interior pixels of one row that share
// a kernel, each pixel the truncated weighted sum of its taps divided by the kernel's total.
// Compiled for every instruction set the build knows and chosen at run time.
#pragma once

#include <cstdint>

namespace lorix {

inline constexpr int kRunKernelMaxTaps = 15;
inline constexpr int kRunSlack = 64;

// Taps as offsets into a row-major image: every tap is applied at +offset and at -offset.
struct RunKernel {
    int32_t centre = 0;
    int32_t tapCount = 0;
    int32_t offset[kRunKernelMaxTaps] = {};
    int32_t weight[kRunKernelMaxTaps] = {};
    int32_t total = 1;     // the divisor, the sum of all weights
    float inverse = 1.0f;  // 1 / total
};

struct PixelRun {
    int32_t x = 0;       // the first pixel
    int32_t count = 0;   // pixels in the run
    int32_t kernel = 0;  // index into the kernel table
};

// Writes out[x] for every pixel of the runs, which come in increasing x, reading row[x + offset]
// for each tap. Both row (plus the taps) and out may be read or written up to kRunSlack bytes
// past the last pixel of a run: out is a scratch row, not the image.
void smoothRuns(const uint8_t* row, const PixelRun* runs, int runCount, const RunKernel* kernels, uint8_t* out);

}  // namespace lorix
