// One source for every instruction set: Highway compiles this file once per target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/extraction/image_filters/contrast_stretch_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>

#include "engine/extraction/image_filters/contrast_stretch_rows.h"

HWY_BEFORE_NAMESPACE();
namespace lorix {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// (p - lo) * 255 / (hi - lo) through one float division: the numerator is below 2^16 and the
// divisor below 256, so a quotient that is not whole lies at least 1 / 255 from the next integer,
// far more than the rounding error, and truncating the float quotient gives the integer one.
int stretchPixel(int p, int m, int d) {
    const int lo = std::max(m - d, 0), hi = std::min(m + d, 255);
    if (lo == hi) return p;
    if (p <= lo) return 0;
    if (p >= hi) return 255;
    return static_cast<int>(static_cast<float>((p - lo) * 255) / static_cast<float>(hi - lo));
}

void StretchRow(int width, const uint8_t* HWY_RESTRICT input, const uint8_t* HWY_RESTRICT deviation,
                uint8_t* HWY_RESTRICT mean) {
    const hn::ScalableTag<int32_t> d;
    const hn::Rebind<float, decltype(d)> df;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const auto zero = hn::Zero(d), one = hn::Set(d, 1), top = hn::Set(d, 255);
    int x = 0;
    for (; x + lanes <= width; x += lanes) {
        const auto p = hn::PromoteTo(d, hn::LoadU(d8, input + x));
        const auto m = hn::PromoteTo(d, hn::LoadU(d8, mean + x));
        const auto dev = hn::PromoteTo(d, hn::LoadU(d8, deviation + x));
        const auto lo = hn::Max(hn::Sub(m, dev), zero), hi = hn::Min(hn::Add(m, dev), top);
        const auto span = hn::Max(hn::Sub(hi, lo), one);
        const auto q =
            hn::ConvertTo(d, hn::Div(hn::ConvertTo(df, hn::Mul(hn::Sub(p, lo), top)), hn::ConvertTo(df, span)));
        auto out = hn::IfThenElse(hn::Lt(lo, p), q, zero);  // p <= lo: 0
        out = hn::IfThenElse(hn::Lt(p, hi), out, top);      // p >= hi: 255
        out = hn::IfThenElse(hn::Eq(lo, hi), p, out);       // no range: p itself
        hn::StoreU(hn::DemoteTo(d8, out), d8, mean + x);
    }
    for (; x < width; ++x) mean[x] = static_cast<uint8_t>(stretchPixel(input[x], mean[x], deviation[x]));
}

void AbsoluteDifferenceRow(int width, const uint8_t* HWY_RESTRICT a, const uint8_t* HWY_RESTRICT b,
                           uint8_t* HWY_RESTRICT out) {
    int x = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    for (; x + lanes <= width; x += lanes) {
        const auto u = hn::LoadU(d, a + x), v = hn::LoadU(d, b + x);
        hn::StoreU(hn::Or(hn::SaturatedSub(u, v), hn::SaturatedSub(v, u)), d, out + x);
    }
#endif
    for (; x < width; ++x) out[x] = static_cast<uint8_t>(a[x] > b[x] ? a[x] - b[x] : b[x] - a[x]);
}

}  // namespace HWY_NAMESPACE
}  // namespace lorix
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lorix {

HWY_EXPORT(StretchRow);
HWY_EXPORT(AbsoluteDifferenceRow);

void absoluteDifferenceRow(int width, const uint8_t* a, const uint8_t* b, uint8_t* out) {
    HWY_DYNAMIC_DISPATCH(AbsoluteDifferenceRow)(width, a, b, out);
}

void stretchRow(int width, const uint8_t* input, const uint8_t* deviation, uint8_t* mean) {
    HWY_DYNAMIC_DISPATCH(StretchRow)(width, input, deviation, mean);
}

}  // namespace lorix
#endif
