// One source for every instruction set: Highway compiles this file once per target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/extraction/binarization/binarization_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>

#include "engine/core/exact_division.h"
#include "engine/extraction/binarization/binarization_rows.h"
#include "lorix/parts/features.h"

HWY_BEFORE_NAMESPACE();
namespace lorix {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// 255 is a byte of all ones: a comparison mask is the binary pixel itself.
void ThresholdRow(int width, const uint8_t* HWY_RESTRICT image, const uint8_t* HWY_RESTRICT means,
                  uint8_t* HWY_RESTRICT out) {
    int x = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    for (; x + lanes <= width; x += lanes)
        hn::StoreU(hn::Not(hn::VecFromMask(d, hn::Lt(hn::LoadU(d, image + x), hn::LoadU(d, means + x)))), d, out + x);
#endif
    for (; x < width; ++x) out[x] = image[x] >= means[x] ? 255 : 0;
}

// The mean of the two means rounds down: (a & b) + ((a ^ b) >> 1) without leaving the byte.
void TwoMeansRow(int width, const uint8_t* HWY_RESTRICT image, const uint8_t* HWY_RESTRICT small,
                 const uint8_t* HWY_RESTRICT large, uint8_t* HWY_RESTRICT out) {
    int x = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    for (; x + lanes <= width; x += lanes) {
        const auto a = hn::LoadU(d, small + x), b = hn::LoadU(d, large + x);
        const auto mean = hn::Add(hn::And(a, b), hn::ShiftRight<1>(hn::Xor(a, b)));
        hn::StoreU(hn::Not(hn::VecFromMask(d, hn::Lt(hn::LoadU(d, image + x), mean))), d, out + x);
    }
#endif
    for (; x < width; ++x) out[x] = image[x] >= ((small[x] + large[x]) >> 1) ? 255 : 0;
}

// out may be image: each pixel is read before it is written.
void AdaptiveRow(int width, const uint8_t* image, const uint8_t* HWY_RESTRICT density, int low, int high,
                 const uint8_t* HWY_RESTRICT small, const uint8_t* HWY_RESTRICT medium,
                 const uint8_t* HWY_RESTRICT large, uint8_t* out) {
    int x = 0;
#if HWY_TARGET != HWY_SCALAR
    if (low <= 255 && high <= 255 && low >= 0 && high >= 0) {
        const hn::ScalableTag<uint8_t> d;
        const int lanes = static_cast<int>(hn::Lanes(d));
        const auto lowLevel = hn::Set(d, static_cast<uint8_t>(low)), highLevel = hn::Set(d, static_cast<uint8_t>(high));
        for (; x + lanes <= width; x += lanes) {
            const auto v = hn::LoadU(d, density + x);
            const auto mean =
                hn::IfThenElse(hn::Lt(v, lowLevel), hn::LoadU(d, large + x),
                               hn::IfThenElse(hn::Lt(v, highLevel), hn::LoadU(d, medium + x), hn::LoadU(d, small + x)));
            hn::StoreU(hn::Not(hn::VecFromMask(d, hn::Lt(hn::LoadU(d, image + x), mean))), d, out + x);
        }
    }
#endif
    for (; x < width; ++x) {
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

// floor(n / 100) = (n * 5243) >> 19 for 0 <= n < 43699, and share * weight <= 255 * 100.
constexpr uint32_t kHundredth = 5243;
constexpr int kHundredthShift = 19;

// The share through one float division: 255 t and f are exact in float (t <= f < 2^16), and a
// quotient below 256 that is not whole lies at least 1 / f > 2^-16 from the next integer, more than
// its rounding error (below 2^-16), so that truncating it gives the integer quotient.
void DensityRow16(int width, const uint16_t* HWY_RESTRICT transitions, const uint16_t* HWY_RESTRICT fingerprint,
                  const uint8_t* HWY_RESTRICT weights, uint8_t* HWY_RESTRICT out) {
    int x = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<int32_t> d;
    const hn::Rebind<float, decltype(d)> df;
    const hn::Rebind<uint16_t, decltype(d)> d16;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const auto top = hn::Set(d, 255), one = hn::Set(d, 1), hundredth = hn::Set(d, kHundredth);
    for (; x + lanes <= width; x += lanes) {
        const auto t =
            hn::BitCast(d, hn::PromoteTo(hn::Rebind<uint32_t, decltype(d)>(), hn::LoadU(d16, transitions + x)));
        const auto f =
            hn::BitCast(d, hn::PromoteTo(hn::Rebind<uint32_t, decltype(d)>(), hn::LoadU(d16, fingerprint + x)));
        const auto share =
            hn::ConvertTo(d, hn::Div(hn::ConvertTo(df, hn::Mul(t, top)), hn::ConvertTo(df, hn::Max(f, one))));
        const auto weighted = hn::Mul(
            share, hn::BitCast(d, hn::PromoteTo(hn::Rebind<uint32_t, decltype(d)>(), hn::LoadU(d8, weights + x))));
        const auto density = hn::ShiftRight<kHundredthShift>(hn::Mul(weighted, hundredth));
        hn::StoreU(hn::DemoteTo(d8, hn::IfThenZeroElse(hn::Eq(f, hn::Zero(d)), density)), d8, out + x);
    }
#endif
    for (; x < width; ++x) {
        const uint32_t f = fingerprint[x];
        const uint32_t share = f > 0 ? transitions[x] * 255u / f : 0;
        out[x] = static_cast<uint8_t>((share * weights[x] * kHundredth) >> kHundredthShift);
    }
}

// Eight 16-byte lookups, each kept where the code's high bits choose its part of the table.
void DensityWeightsRow(int width, const uint8_t* HWY_RESTRICT map, const uint8_t* HWY_RESTRICT table,
                       uint8_t* HWY_RESTRICT weights) {
    int x = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    hn::Vec<decltype(d)> parts[8];
    for (int k = 0; k < 8; ++k) parts[k] = hn::LoadDup128(d, table + 16 * k);
    const auto codeMask = hn::Set(d, kCodeMask), low = hn::Set(d, 15);
    for (; x + lanes <= width; x += lanes) {
        const auto code = hn::And(hn::LoadU(d, map + x), codeMask);
        const auto index = hn::And(code, low);
        const auto part = hn::ShiftRight<4>(code);
        auto w = hn::TableLookupBytes(parts[0], index);
        for (int k = 1; k < 8; ++k)
            w = hn::IfThenElse(hn::Eq(part, hn::Set(d, static_cast<uint8_t>(k))), hn::TableLookupBytes(parts[k], index),
                               w);
        hn::StoreU(w, d, weights + x);
    }
#endif
    for (; x < width; ++x) weights[x] = table[map[x] & kCodeMask];
}

// The 3 x 3 sums of a 0/255 row in 16-bit lanes (at most 9 * 255).
void TransitionRow(int width, const uint8_t* HWY_RESTRICT above, const uint8_t* HWY_RESTRICT row,
                   const uint8_t* HWY_RESTRICT below, const uint8_t* HWY_RESTRICT map,
                   uint8_t* HWY_RESTRICT fingerprint, uint8_t* HWY_RESTRICT transition) {
    for (int x = 0; x < std::min(width, 1); ++x) fingerprint[x] = transition[x] = 0;
    for (int x = std::max(width - 1, 1); x < width; ++x) fingerprint[x] = transition[x] = 0;
    int x = 1;
    const int end = width - 1;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint16_t> d;
    const hn::Rebind<int16_t, decltype(d)> di;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const auto nine = hn::Set(d, 9), span = hn::Set(d, 2286 - 9 + 1), flag = hn::Set(d, kBackgroundFlag);
    const auto one = hn::Set(d, 1);
    auto three = [&](const uint8_t* p) {
        return hn::Add(hn::Add(hn::PromoteTo(d, hn::LoadU(d8, p - 1)), hn::PromoteTo(d, hn::LoadU(d8, p))),
                       hn::PromoteTo(d, hn::LoadU(d8, p + 1)));
    };
    for (; x + lanes <= end; x += lanes) {
        const auto sum = hn::Add(hn::Add(three(above + x), three(row + x)), three(below + x));
        const auto inside = hn::Eq(hn::And(hn::PromoteTo(d, hn::LoadU(d8, map + x)), flag), hn::Zero(d));
        const auto mixed = hn::Lt(hn::Sub(sum, nine), span);  // 9 <= sum <= 2286, wrapping below 9
        const auto f = hn::IfThenElseZero(inside, one);
        const auto t = hn::IfThenElseZero(hn::And(inside, mixed), one);
        hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di, f)), d8, fingerprint + x);
        hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di, t)), d8, transition + x);
    }
#endif
    for (; x < end; ++x) {
        const int sum = above[x - 1] + above[x] + above[x + 1] + row[x - 1] + row[x] + row[x + 1] + below[x - 1] +
                        below[x] + below[x + 1];
        const bool inside = !(map[x] & kBackgroundFlag);
        fingerprint[x] = inside;
        transition[x] = inside && sum >= 9 && sum <= 2286;
    }
}

// The sum of a row of bytes.
uint64_t SumRow(int width, const uint8_t* HWY_RESTRICT bytes) {
    int x = 0;
    uint64_t sum = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> d;
    const hn::Repartition<uint64_t, decltype(d)> d64;
    const int lanes = static_cast<int>(hn::Lanes(d));
    auto sums = hn::Zero(d64);
    for (; x + lanes <= width; x += lanes) sums = hn::Add(sums, hn::SumsOf8(hn::LoadU(d, bytes + x)));
    HWY_ALIGN uint64_t lanesOut[hn::MaxLanes(d64)];
    hn::Store(sums, d64, lanesOut);
    for (size_t i = 0; i < hn::Lanes(d64); ++i) sum += lanesOut[i];
#endif
    for (; x < width; ++x) sum += bytes[x];
    return sum;
}

}  // namespace HWY_NAMESPACE
}  // namespace lorix
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lorix {

HWY_EXPORT(ThresholdRow);
HWY_EXPORT(TwoMeansRow);
HWY_EXPORT(AdaptiveRow);
HWY_EXPORT(DensityRow);
HWY_EXPORT(DensityRow16);
HWY_EXPORT(TransitionRow);
HWY_EXPORT(SumRow);
HWY_EXPORT(DensityWeightsRow);

void densityWeightsRow(int width, const uint8_t* map, const uint8_t* table, uint8_t* weights) {
    HWY_DYNAMIC_DISPATCH(DensityWeightsRow)(width, map, table, weights);
}

void densityRow16(int width, const uint16_t* transitions, const uint16_t* fingerprint, const uint8_t* weights,
                  uint8_t* out) {
    HWY_DYNAMIC_DISPATCH(DensityRow16)(width, transitions, fingerprint, weights, out);
}

void transitionRow(int width, const uint8_t* above, const uint8_t* row, const uint8_t* below, const uint8_t* map,
                   uint8_t* fingerprint, uint8_t* transition) {
    HWY_DYNAMIC_DISPATCH(TransitionRow)(width, above, row, below, map, fingerprint, transition);
}

uint64_t sumRow(int width, const uint8_t* bytes) { return HWY_DYNAMIC_DISPATCH(SumRow)(width, bytes); }

void thresholdRow(int width, const uint8_t* image, const uint8_t* means, uint8_t* out) {
    HWY_DYNAMIC_DISPATCH(ThresholdRow)(width, image, means, out);
}

void twoMeansRow(int width, const uint8_t* image, const uint8_t* small, const uint8_t* large, uint8_t* out) {
    HWY_DYNAMIC_DISPATCH(TwoMeansRow)(width, image, small, large, out);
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
