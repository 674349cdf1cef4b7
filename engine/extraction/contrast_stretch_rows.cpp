// One source for every instruction set: Highway compiles this file once per target, and the
// compiler turns the plain loop into that target's vector code.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/extraction/contrast_stretch_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>

#include "engine/extraction/contrast_stretch_rows.h"

HWY_BEFORE_NAMESPACE();
namespace lorix {
namespace HWY_NAMESPACE {

// (p - lo) * 255 / (hi - lo) through one float division: the numerator is below 2^16 and the
// divisor below 256, so a quotient that is not whole lies at least 1 / 255 from the next integer,
// far more than the rounding error, and truncating the float quotient gives the integer one.
void StretchRow(int width, const uint8_t* HWY_RESTRICT input, const uint8_t* HWY_RESTRICT deviation,
                uint8_t* HWY_RESTRICT mean) {
    for (int x = 0; x < width; ++x) {
        const int p = input[x], m = mean[x], d = deviation[x];
        const int lo = std::max(m - d, 0), hi = std::min(m + d, 255);
        const int span = std::max(hi - lo, 1);
        const int q = static_cast<int>(static_cast<float>((p - lo) * 255) / static_cast<float>(span));
        const int stretched = p <= lo ? 0 : p >= hi ? 255 : q;
        mean[x] = static_cast<uint8_t>(lo == hi ? p : stretched);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace lorix
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lorix {

HWY_EXPORT(StretchRow);

void stretchRow(int width, const uint8_t* input, const uint8_t* deviation, uint8_t* mean) {
    HWY_DYNAMIC_DISPATCH(StretchRow)(width, input, deviation, mean);
}

}  // namespace lorix
#endif
