// The row kernels of the binarisation, compiled for every instruction set the build knows and
// chosen at run time.
#pragma once

#include <cstdint>

namespace lorix {

// out[x] = 255 where image[x] >= means[x], else 0.
void thresholdRow(int width, const uint8_t* image, const uint8_t* means, uint8_t* out);

// out[x] = 255 where image[x] >= the mean of the window the density chooses: large below low,
// medium below high, small otherwise; else 0. out may be image.
void adaptiveRow(int width, const uint8_t* image, const uint8_t* density, int low, int high, const uint8_t* small,
                 const uint8_t* medium, const uint8_t* large, uint8_t* out);

// out[x] = (transitions[x] * 255 / fingerprint[x]) * weights[x] / 100, truncated, or 0 where the
// window has no fingerprint pixel; transitions[x] * 255 must fit 32 bits.
void densityRow(int width, const int32_t* transitions, const int32_t* fingerprint, const int32_t* weights,
                uint8_t* out);

}  // namespace lorix
