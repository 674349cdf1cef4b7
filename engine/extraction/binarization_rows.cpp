// One source for every instruction set: Highway compiles this file once per target, and the
// compiler turns the plain loops into that target's vector code.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/extraction/binarization_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/core/exact_division.h"
#include "engine/extraction/binarization_rows.h"

HWY_BEFORE_NAMESPACE();
namespace lorix {
namespace HWY_NAMESPACE {

void ThresholdRow(int width, const uint8_t* HWY_RESTRICT image, const uint8_t* HWY_RESTRICT means,
                  uint8_t* HWY_RESTRICT out) {
    for (int x = 0; x < width; ++x) out[x] = image[x] >= means[x] ? 255 : 0;
}

// out may be image: each pixel is read before it is written.
void AdaptiveRow(int width, const uint8_t* image, const uint8_t* HWY_RESTRICT density, int low, int high,
                 const uint8_t* HWY_RESTRICT small, const uint8_t* HWY_RESTRICT medium,
                 const uint8_t* HWY_RESTRICT large, uint8_t* out) {
    for (int x = 0; x < width; ++x) {
        const int v = density[x];
        const int mean = v < low ? large[x] : v < high ? medium[x] : small[x];
        out[x] = image[x] >= mean ? 255 : 0;
    }
}

void DensityRow(int width, const int32_t* HWY_RESTRICT transitions, const int32_t* HWY_RESTRICT fingerprint,
                const int32_t* HWY_RESTRICT weights, uint8_t* HWY_RESTRICT out) {
    for (int x = 0; x < width; ++x) {
        const int32_t f = fingerprint[x];
        const int32_t share = truncatingDivide(transitions[x] * 255, f | (f == 0));
        out[x] = static_cast<uint8_t>(f > 0 ? share * weights[x] / 100 : 0);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace lorix
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lorix {

HWY_EXPORT(ThresholdRow);
HWY_EXPORT(AdaptiveRow);
HWY_EXPORT(DensityRow);

void thresholdRow(int width, const uint8_t* image, const uint8_t* means, uint8_t* out) {
    HWY_DYNAMIC_DISPATCH(ThresholdRow)(width, image, means, out);
}

void adaptiveRow(int width, const uint8_t* image, const uint8_t* density, int low, int high, const uint8_t* small,
                 const uint8_t* medium, const uint8_t* large, uint8_t* out) {
    HWY_DYNAMIC_DISPATCH(AdaptiveRow)(width, image, density, low, high, small, medium, large, out);
}

void densityRow(int width, const int32_t* transitions, const int32_t* fingerprint, const int32_t* weights,
                uint8_t* out) {
    HWY_DYNAMIC_DISPATCH(DensityRow)(width, transitions, fingerprint, weights, out);
}

}  // namespace lorix
#endif
