// One source for every instruction set: Highway compiles this file once per target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/extraction/windows/window_means.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <bit>
#include <climits>

#include "engine/extraction/threads/extraction_workspace.h"
#include "engine/extraction/windows/window_means.h"

HWY_BEFORE_NAMESPACE();
namespace lorix {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void UpdateByteColumnSums(int width, const uint8_t* HWY_RESTRICT entering, const uint8_t* HWY_RESTRICT leaving,
                          int32_t* HWY_RESTRICT columns) {
    if (entering && leaving)
        for (int x = 0; x < width; ++x) columns[x] += int32_t{entering[x]} - int32_t{leaving[x]};
    else if (entering)
        for (int x = 0; x < width; ++x) columns[x] += entering[x];
    else if (leaving)
        for (int x = 0; x < width; ++x) columns[x] -= leaving[x];
}

// 16-bit lanes wrap, so entering - leaving may be added as one difference.
void UpdateByteColumnSums16(int width, const uint8_t* HWY_RESTRICT entering, const uint8_t* HWY_RESTRICT leaving,
                            uint16_t* HWY_RESTRICT columns) {
    const hn::ScalableTag<uint16_t> d;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const int lanes = static_cast<int>(hn::Lanes(d));
    int x = 0;
    if (entering && leaving) {
        for (; x + lanes <= width; x += lanes) {
            const auto change =
                hn::Sub(hn::PromoteTo(d, hn::LoadU(d8, entering + x)), hn::PromoteTo(d, hn::LoadU(d8, leaving + x)));
            hn::StoreU(hn::Add(hn::LoadU(d, columns + x), change), d, columns + x);
        }
        for (; x < width; ++x) columns[x] = static_cast<uint16_t>(columns[x] + entering[x] - leaving[x]);
    } else if (entering) {
        for (; x + lanes <= width; x += lanes)
            hn::StoreU(hn::Add(hn::LoadU(d, columns + x), hn::PromoteTo(d, hn::LoadU(d8, entering + x))), d,
                       columns + x);
        for (; x < width; ++x) columns[x] = static_cast<uint16_t>(columns[x] + entering[x]);
    } else if (leaving) {
        for (; x + lanes <= width; x += lanes)
            hn::StoreU(hn::Sub(hn::LoadU(d, columns + x), hn::PromoteTo(d, hn::LoadU(d8, leaving + x))), d,
                       columns + x);
        for (; x < width; ++x) columns[x] = static_cast<uint16_t>(columns[x] - leaving[x]);
    }
}

// A true comparison is all ones, -1: subtracting it counts the pixel.
void UpdateColumnCountsBelow16(int width, const uint8_t* HWY_RESTRICT entering, const uint8_t* HWY_RESTRICT leaving,
                               uint8_t level, uint16_t* HWY_RESTRICT columns) {
    const hn::ScalableTag<uint16_t> d;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const auto below = hn::Set(d, level);
    auto isBelow = [&](const uint8_t* row) {
        return hn::VecFromMask(d, hn::Lt(hn::PromoteTo(d, hn::LoadU(d8, row)), below));
    };
    int x = 0;
    for (; x + lanes <= width; x += lanes) {
        auto c = hn::LoadU(d, columns + x);
        if (entering) c = hn::Sub(c, isBelow(entering + x));
        if (leaving) c = hn::Add(c, isBelow(leaving + x));
        hn::StoreU(c, d, columns + x);
    }
    for (; x < width; ++x) {
        int c = columns[x];
        if (entering) c += entering[x] < level;
        if (leaving) c -= leaving[x] < level;
        columns[x] = static_cast<uint16_t>(c);
    }
}

// prefix[0] = 0 and prefix[x + 1] = columns[0] + .. + columns[x], modulo 2^16 or 2^32 by T. On
// vectors of at most two 128-bit blocks: each block is scanned by shifted additions and the first
// block's total goes to the second; the running total of the row is carried from vector to
// vector by one addition, so that the vectors' scans do not wait for each other.
template <class T, class Column = uint16_t>
void PrefixScan(int width, const Column* HWY_RESTRICT columns, T* HWY_RESTRICT prefix) {
    prefix[0] = 0;
    T* HWY_RESTRICT p = prefix + 1;
    int x = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::CappedTag<T, 32 / sizeof(T)> d;
    const hn::Rebind<Column, decltype(d)> dc;
    constexpr size_t kBlock = 16 / sizeof(T);
    const int lanes = static_cast<int>(hn::Lanes(d));
    auto carry = hn::Zero(d);
    for (; x + lanes <= width; x += lanes) {
        hn::Vec<decltype(d)> v;
        if constexpr (sizeof(T) == sizeof(Column))
            v = hn::LoadU(d, columns + x);
        else
            v = hn::PromoteTo(d, hn::LoadU(dc, columns + x));
        if constexpr (hn::MaxLanes(d) > 1) v = hn::Add(v, hn::ShiftLeftLanes<1>(d, v));
        if constexpr (hn::MaxLanes(d) > 2) v = hn::Add(v, hn::ShiftLeftLanes<2>(d, v));
        if constexpr (hn::MaxLanes(d) > 4 && kBlock > 4) v = hn::Add(v, hn::ShiftLeftLanes<4>(d, v));
        hn::Vec<decltype(d)> total;  // the vector's sum in every lane
        if constexpr (hn::MaxLanes(d) > kBlock) {
            const auto blockTotals = hn::Broadcast<kBlock - 1>(v);
            v = hn::Add(v, hn::ConcatLowerLower(d, blockTotals, hn::Zero(d)));
            total = hn::Add(blockTotals, hn::ConcatLowerLower(d, blockTotals, blockTotals));
            total = hn::ConcatUpperUpper(d, total, total);
        } else {
            total = hn::Broadcast<hn::MaxLanes(d) - 1>(v);
        }
        hn::StoreU(hn::Add(v, carry), d, p + x);
        carry = hn::Add(carry, total);
    }
#endif
    T run = x > 0 ? p[x - 1] : T{0};
    for (; x < width; ++x) p[x] = run = static_cast<T>(run + columns[x]);
}

// The clipped window sum at x from the prefix sums (in T's modular arithmetic).
template <class T>
HWY_INLINE T ClippedWindowSum(int width, int radius, int x, const T* prefix) {
    return static_cast<T>(prefix[std::min(x + radius + 1, width)] - prefix[std::max(x - radius, 0)]);
}

void WindowSumsRow16(int width, int radius, const uint16_t* HWY_RESTRICT columns, uint16_t* HWY_RESTRICT prefix,
                     uint16_t* HWY_RESTRICT out) {
    PrefixScan<uint16_t>(width, columns, prefix);
    const int end = std::max(width - radius, radius);  // whole windows for x in radius .. end - 1
    int x = radius;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint16_t> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    auto sumsAt = [&](int at) {
        hn::StoreU(hn::Sub(hn::LoadU(d, prefix + at + radius + 1), hn::LoadU(d, prefix + at - radius)), d, out + at);
    };
    for (; x + lanes <= end; x += lanes) sumsAt(x);
    if (x < end && end - lanes >= radius) {  // the last vector again, ending where the clipping starts
        sumsAt(end - lanes);
        x = end;
    }
#endif
    for (; x < end; ++x) out[x] = static_cast<uint16_t>(prefix[x + radius + 1] - prefix[x - radius]);
    for (x = 0; x < std::min(radius, width); ++x) out[x] = ClippedWindowSum(width, radius, x, prefix);
    for (x = end; x < width; ++x) out[x] = ClippedWindowSum(width, radius, x, prefix);
}

// The means where the window is clipped at the ends of the row, one exact divider per position;
// all positions when the row is narrower than a whole window. sumAt(x) gives the window sum.
template <class SumAt>
void ClippedMeans(int width, int radius, SumAt&& sumAt, const RowDivisor& divisor, uint8_t* HWY_RESTRICT out) {
    if (width < 2 * radius + 1) {
        for (int x = 0; x < width; ++x)
            out[x] = static_cast<uint8_t>(sumAt(x) / (clippedSpan(x, radius, width) * divisor.rowCount));
        return;
    }
    for (int x = 0; x < radius; ++x) {
        out[x] = static_cast<uint8_t>(divisor.border[x].divide(sumAt(x)));
        out[width - 1 - x] = static_cast<uint8_t>(divisor.border[x].divide(sumAt(width - 1 - x)));
    }
}

#if HWY_TARGET != HWY_SCALAR
// Stores the quotients of the 16-bit sums s by the divisor's multiply-high form as bytes: one
// multiply-high, a subtraction, an addition and two shifts, exact for every 16-bit sum and
// divisor (the round-up method for full-width dividends). multiplier = Set(divisor.multiplier).
template <class D>
HWY_INLINE void StoreMeans16(D d, hn::Vec<D> s, hn::Vec<D> multiplier, int shift1, int shift2,
                             uint8_t* HWY_RESTRICT out) {
    const hn::Rebind<int16_t, D> di;
    const hn::Rebind<uint8_t, D> d8;
    const auto t = hn::MulHigh(s, multiplier);
    const auto q = hn::ShiftRightSame(hn::Add(t, hn::ShiftRightSame(hn::Sub(s, t), shift1)), shift2);
    (void)d;
    hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di, q)), d8, out);
}
#endif

// Windows up to this radius add their 16-bit columns straight, without a prefix scan.
constexpr int kDirectRadius16 = 3;

// 16-bit sums divide by their multiply-high form (StoreMeans16).
void WindowMeansRow16(int width, int radius, const uint16_t* HWY_RESTRICT columns, uint16_t* HWY_RESTRICT prefix,
                      const RowDivisor& divisor, uint8_t* HWY_RESTRICT out) {
    const bool direct = radius <= kDirectRadius16;
    if (direct) {
        ClippedMeans(
            width, radius,
            [&](int x) {
                uint32_t sum = 0;
                for (int i = std::max(x - radius, 0); i <= std::min(x + radius, width - 1); ++i) sum += columns[i];
                return sum;
            },
            divisor, out);
    } else {
        PrefixScan<uint16_t>(width, columns, prefix);
        ClippedMeans(
            width, radius, [&](int x) { return uint32_t{ClippedWindowSum(width, radius, x, prefix)}; }, divisor, out);
    }
    if (width < 2 * radius + 1) return;
    const int end = width - radius;
    int x = radius;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint16_t> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    // Locals, since the byte stores could otherwise alias the divisor.
    const auto m = hn::Set(d, divisor.multiplier);
    const int shift1 = divisor.shift1, shift2 = divisor.shift2;
    auto store = [&](int at, hn::Vec<decltype(d)> s) { StoreMeans16(d, s, m, shift1, shift2, out + at); };
    auto sumAt = [&](int at) {
        if (!direct) return hn::Sub(hn::LoadU(d, prefix + at + radius + 1), hn::LoadU(d, prefix + at - radius));
        auto s = hn::LoadU(d, columns + at - radius);
        for (int k = -radius + 1; k <= radius; ++k) s = hn::Add(s, hn::LoadU(d, columns + at + k));
        return s;
    };
    for (; x + lanes <= end; x += lanes) store(x, sumAt(x));
    if (x < end && end - lanes >= radius) {  // the last vector again, ending where the clipping starts
        store(end - lanes, sumAt(end - lanes));
        x = end;
    }
#endif
    for (; x < end; ++x) {
        uint32_t sum = 0;
        for (int i = x - radius; i <= x + radius; ++i) sum += columns[i];
        out[x] = static_cast<uint8_t>(divisor.whole.divide(sum));
    }
}

// 32-bit sums below 2^23 divide as trunc(s / d + 1 / (2 d)) in float: s = q d + j with
// 0 <= j < d puts the exact value in q + 1 / (2 d) .. q + 1 - 1 / (2 d), and for d <= 63^2 the
// distance 1 / (2 d) >= 1.2e-4 to either integer is far more than the rounding of the
// reciprocals, the product and the sum (a few times 2^-24 of values below 257, under 5e-5).
// sumsAt(d, x) loads the window sums of positions x .. x + lanes - 1, sumAt(x) one of them;
// clipped windows take their divisors from the per-position reciprocals, read only within a
// vector of either end of the row.
template <class SumsAt, class SumAt>
void DivideSums32(int width, int radius, SumsAt&& sumsAt, SumAt&& sumAt, const RowDivisor& divisor,
                  uint8_t* HWY_RESTRICT out) {
    const float* HWY_RESTRICT inverses = divisor.inverses;
    const float* HWY_RESTRICT halves = divisor.halves;
    (void)sumsAt;  // not on the scalar target
    int x = 0;
#if HWY_TARGET != HWY_SCALAR
    // On vectors the truncation is a rounding to the nearest integer of the value less 1 / 2
    // (exact, and never at a half by the margin above) by adding 1.5 * 2^23, which leaves the
    // integer in the low bits of the float: the quotient's byte, without a conversion.
    const hn::ScalableTag<uint32_t> d;
    const hn::Rebind<int32_t, decltype(d)> di;
    const hn::Rebind<float, decltype(d)> df;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const auto oneHalf = hn::Set(df, 0.5f), magic = hn::Set(df, 12582912.0f);
    auto meansAt = [&](int at, hn::Vec<decltype(df)> inverse, hn::Vec<decltype(df)> offset) {
        const auto v = hn::MulAdd(hn::ConvertTo(df, hn::BitCast(di, sumsAt(d, at))), inverse, offset);
        hn::StoreU(hn::TruncateTo(d8, hn::BitCast(d, hn::Add(v, magic))), d8, out + at);
    };
    auto clippedAt = [&](int at) {
        meansAt(at, hn::LoadU(df, inverses + at), hn::Sub(hn::LoadU(df, halves + at), oneHalf));
    };
    if (width >= lanes) {
        for (; x < radius && x + lanes <= width; x += lanes) clippedAt(x);
        const auto inverse = hn::Set(df, divisor.inverse), half = hn::Sub(hn::Set(df, divisor.half), oneHalf);
        for (; x + lanes <= width - radius; x += lanes) meansAt(x, inverse, half);
        for (; x + lanes <= width; x += lanes) clippedAt(x);
        if (x < width) clippedAt(width - lanes);  // the last vector again, ending at the row's end
        return;
    }
#endif
    for (; x < width; ++x) {
        const bool clipped = x < radius || x >= width - radius;
        const auto s = static_cast<float>(sumAt(x));
        out[x] = static_cast<uint8_t>(
            static_cast<int32_t>(clipped ? s * inverses[x] + halves[x] : s * divisor.inverse + divisor.half));
    }
}

// The prefix sums are padded with radius zeros before and radius copies of the total after, so
// that every window, clipped or not, is one difference.
template <class T>
void PadPrefix(int width, int radius, T* HWY_RESTRICT p) {
    for (int i = 1; i <= radius; ++i) p[-i] = 0, p[width + i] = p[width];
}

void WindowMeansRow32(int width, int radius, const uint16_t* HWY_RESTRICT columns, uint32_t* HWY_RESTRICT prefix,
                      const RowDivisor& divisor, uint8_t* HWY_RESTRICT out) {
    uint32_t* HWY_RESTRICT p = prefix + radius;  // p[-radius .. width + radius]
    PrefixScan<uint32_t>(width, columns, p);
    PadPrefix(width, radius, p);
    DivideSums32(
        width, radius,
        [&](auto d, int at) { return hn::Sub(hn::LoadU(d, p + at + radius + 1), hn::LoadU(d, p + at - radius)); },
        [&](int at) { return p[at + radius + 1] - p[at - radius]; }, divisor, out);
}

void MeansOfSums32(int width, int radius, const uint32_t* HWY_RESTRICT sums, const RowDivisor& divisor,
                   uint8_t* HWY_RESTRICT out) {
    DivideSums32(
        width, radius, [&](auto d, int at) { return hn::LoadU(d, sums + at); }, [&](int at) { return sums[at]; },
        divisor, out);
}

// out[x] = the sum of row[x - radius .. x + radius] clipped to the row, in 16 bits (every such
// sum must fit); prefix holds width + 1 + 2 radius values.
void RowWindowSums16(int width, int radius, const uint8_t* HWY_RESTRICT row, uint16_t* HWY_RESTRICT prefix,
                     uint16_t* HWY_RESTRICT out) {
    uint16_t* HWY_RESTRICT p = prefix + radius;  // p[-radius .. width + radius]
    PrefixScan<uint16_t, uint8_t>(width, row, p);
    PadPrefix(width, radius, p);
    int x = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint16_t> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    auto sumsAt = [&](int at) {
        hn::StoreU(hn::Sub(hn::LoadU(d, p + at + radius + 1), hn::LoadU(d, p + at - radius)), d, out + at);
    };
    if (width >= lanes) {
        for (; x + lanes <= width; x += lanes) sumsAt(x);
        if (x < width) sumsAt(width - lanes);
        return;
    }
#endif
    for (; x < width; ++x) out[x] = static_cast<uint16_t>(p[x + radius + 1] - p[x - radius]);
}

// sums[x] += entering[x] - leaving[x]; either row may be nullptr.
void UpdateSums32(int width, const uint16_t* HWY_RESTRICT entering, const uint16_t* HWY_RESTRICT leaving,
                  uint32_t* HWY_RESTRICT sums) {
    int x = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint32_t> d;
    const hn::Rebind<uint16_t, decltype(d)> d16;
    const int lanes = static_cast<int>(hn::Lanes(d));
    for (; x + lanes <= width; x += lanes) {
        auto s = hn::LoadU(d, sums + x);
        if (entering) s = hn::Add(s, hn::PromoteTo(d, hn::LoadU(d16, entering + x)));
        if (leaving) s = hn::Sub(s, hn::PromoteTo(d, hn::LoadU(d16, leaving + x)));
        hn::StoreU(s, d, sums + x);
    }
#endif
    for (; x < width; ++x) sums[x] += (entering ? entering[x] : 0u) - (leaving ? leaving[x] : 0u);
}

// Small windows add their columns straight, a vector at a time, rather than through a prefix sum
// whose additions wait for each other; the first and last radius positions are clipped.
constexpr int kDirectRadius = 8;

void WindowSumsRow(int width, int radius, const int32_t* HWY_RESTRICT columns, int32_t* HWY_RESTRICT prefix,
                   int32_t* HWY_RESTRICT out) {
    if (radius > kDirectRadius || width <= 2 * radius + 1) {
        windowSumsAlongRow<int32_t>(width, radius, columns, prefix, out);
        return;
    }
    const hn::ScalableTag<int32_t> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const int end = width - radius;  // whole windows for x in radius .. end - 1
    int x = radius;
    for (; x + lanes <= end; x += lanes) {  // the sum stays in a register across the window
        auto sum = hn::LoadU(d, columns + x - radius);
        for (int k = -radius + 1; k <= radius; ++k) sum = hn::Add(sum, hn::LoadU(d, columns + x + k));
        hn::StoreU(sum, d, out + x);
    }
    for (; x < end; ++x) {
        int32_t sum = 0;
        for (int k = -radius; k <= radius; ++k) sum += columns[x + k];
        out[x] = sum;
    }
    for (int x = 0; x < radius; ++x) {
        int32_t left = 0, right = 0;
        for (int i = 0; i <= x + radius; ++i) left += columns[i];
        for (int i = width - 1 - x - radius; i < width; ++i) right += columns[i];
        out[x] = left;
        out[width - 1 - x] = right;
    }
}

// The float quotient of a sum below 2^31 is off by at most one; the remainder corrects it.
void DivideRow(int width, const int32_t* HWY_RESTRICT sums, const int32_t* HWY_RESTRICT divisors,
               const float* HWY_RESTRICT inverses, uint8_t* HWY_RESTRICT out) {
    const hn::ScalableTag<int32_t> d;
    const hn::Rebind<float, decltype(d)> df;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const auto one = hn::Set(d, 1);
    int x = 0;
    for (; x + lanes <= width; x += lanes) {
        const auto s = hn::LoadU(d, sums + x);
        const auto n = hn::LoadU(d, divisors + x);
        auto q = hn::ConvertTo(d, hn::Mul(hn::ConvertTo(df, s), hn::LoadU(df, inverses + x)));
        const auto rest = hn::Sub(s, hn::Mul(q, n));
        q = hn::IfThenElse(rest > hn::Sub(n, one), hn::Add(q, one), q);
        q = hn::IfThenElse(rest < hn::Zero(d), hn::Sub(q, one), q);
        hn::StoreU(hn::DemoteTo(d8, q), d8, out + x);
    }
    for (; x < width; ++x) out[x] = static_cast<uint8_t>(sums[x] / divisors[x]);
}

// out[x] = above[x] + the prefix sum of row up to x, for x in -pad .. width + pad (the prefix
// padded with zeros before and its total after): one row of the image's running prefix sums,
// modulo 2^16. prefix holds width + 1 + 2 pad values; above and out are offset by pad.
void IntegralRow16(int width, int pad, const uint8_t* HWY_RESTRICT row, const uint16_t* HWY_RESTRICT above,
                   uint16_t* HWY_RESTRICT prefix, uint16_t* HWY_RESTRICT out) {
    uint16_t* HWY_RESTRICT p = prefix + pad;
    PrefixScan<uint16_t, uint8_t>(width, row, p);
    PadPrefix(width, pad, p);
    const int n = width + 1 + 2 * pad;
    int x = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint16_t> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    for (; x + lanes <= n; x += lanes)
        hn::StoreU(hn::Add(hn::LoadU(d, above - pad + x), hn::LoadU(d, prefix + x)), d, out - pad + x);
#endif
    for (; x < n; ++x) out[x - pad] = static_cast<uint16_t>(above[x - pad] + prefix[x]);
}

// The means of one row of windows of the given radius from the running prefix sums of the
// window's first row (upper) and of the row after its last (lower), padded by at least radius:
// the window sum is a difference of four, modulo 2^16 (every window sum must fit 16 bits).
void MeansFromIntegral16(int width, int radius, const uint16_t* HWY_RESTRICT upper, const uint16_t* HWY_RESTRICT lower,
                         const RowDivisor& divisor, uint8_t* HWY_RESTRICT out) {
    auto sumAt = [&](int x) {
        return uint32_t{static_cast<uint16_t>(lower[x + radius + 1] - upper[x + radius + 1] - lower[x - radius] +
                                              upper[x - radius])};
    };
    ClippedMeans(width, radius, sumAt, divisor, out);
    if (width < 2 * radius + 1) return;
    const int end = width - radius;
    int x = radius;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint16_t> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const auto m = hn::Set(d, divisor.multiplier);
    const int shift1 = divisor.shift1, shift2 = divisor.shift2;
    auto store = [&](int at) {
        const auto right = hn::Sub(hn::LoadU(d, lower + at + radius + 1), hn::LoadU(d, upper + at + radius + 1));
        const auto left = hn::Sub(hn::LoadU(d, lower + at - radius), hn::LoadU(d, upper + at - radius));
        StoreMeans16(d, hn::Sub(right, left), m, shift1, shift2, out + at);
    };
    for (; x + lanes <= end; x += lanes) store(x);
    if (x < end && end - lanes >= radius) {  // the last vector again, ending where the clipping starts
        store(end - lanes);
        x = end;
    }
#endif
    for (; x < end; ++x) out[x] = static_cast<uint8_t>(divisor.whole.divide(sumAt(x)));
}

}  // namespace HWY_NAMESPACE
}  // namespace lorix
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lorix {

HWY_EXPORT(UpdateByteColumnSums);
HWY_EXPORT(UpdateByteColumnSums16);
HWY_EXPORT(UpdateColumnCountsBelow16);
HWY_EXPORT(DivideRow);
HWY_EXPORT(WindowSumsRow);
HWY_EXPORT(WindowSumsRow16);
HWY_EXPORT(WindowMeansRow16);
HWY_EXPORT(WindowMeansRow32);
HWY_EXPORT(MeansOfSums32);
HWY_EXPORT(RowWindowSums16);
HWY_EXPORT(UpdateSums32);
HWY_EXPORT(IntegralRow16);
HWY_EXPORT(MeansFromIntegral16);

namespace {

struct ScratchStack {
    std::vector<std::vector<std::byte>> buffers;
    size_t depth = 0;
};

thread_local ScratchStack scratchStack;

// Room for n values of T at a 64-byte boundary, counted from the start of a lease.
template <class T>
size_t reserve(size_t& bytes, size_t n) {
    const size_t at = (bytes + 63) & ~size_t{63};
    bytes = at + n * sizeof(T);
    return at;
}

}  // namespace

ScratchLease::ScratchLease(size_t bytes) {
    ScratchStack& stack = scratchStack;
    if (stack.depth == stack.buffers.size()) stack.buffers.emplace_back();
    data_ = keptBuffer(stack.buffers[stack.depth++], bytes + 64);
    data_ += (64 - reinterpret_cast<uintptr_t>(data_) % 64) % 64;
}

ScratchLease::~ScratchLease() { --scratchStack.depth; }

void windowSumsRow(int width, int radius, const int32_t* columns, int32_t* prefix, int32_t* out) {
    HWY_DYNAMIC_DISPATCH(WindowSumsRow)(width, radius, columns, prefix, out);
}

void windowSumsRow16(int width, int radius, const uint16_t* columns, uint16_t* prefix, uint16_t* out) {
    HWY_DYNAMIC_DISPATCH(WindowSumsRow16)(width, radius, columns, prefix, out);
}

void windowMeansRow16(int width, int radius, const uint16_t* columns, uint16_t* prefix, const RowDivisor& divisor,
                      uint8_t* out) {
    HWY_DYNAMIC_DISPATCH(WindowMeansRow16)(width, radius, columns, prefix, divisor, out);
}

void windowMeansRow32(int width, int radius, const uint16_t* columns, uint32_t* prefix, const RowDivisor& divisor,
                      uint8_t* out) {
    HWY_DYNAMIC_DISPATCH(WindowMeansRow32)(width, radius, columns, prefix, divisor, out);
}

void meansOfSums32(int width, int radius, const uint32_t* sums, const RowDivisor& divisor, uint8_t* out) {
    HWY_DYNAMIC_DISPATCH(MeansOfSums32)(width, radius, sums, divisor, out);
}

void rowWindowSums16(int width, int radius, const uint8_t* row, uint16_t* prefix, uint16_t* out) {
    HWY_DYNAMIC_DISPATCH(RowWindowSums16)(width, radius, row, prefix, out);
}

void updateSums32(int width, const uint16_t* entering, const uint16_t* leaving, uint32_t* sums) {
    HWY_DYNAMIC_DISPATCH(UpdateSums32)(width, entering, leaving, sums);
}

void integralRow16(int width, int pad, const uint8_t* row, const uint16_t* above, uint16_t* prefix, uint16_t* out) {
    HWY_DYNAMIC_DISPATCH(IntegralRow16)(width, pad, row, above, prefix, out);
}

void meansFromIntegral16(int width, int radius, const uint16_t* upper, const uint16_t* lower, const RowDivisor& divisor,
                         uint8_t* out) {
    HWY_DYNAMIC_DISPATCH(MeansFromIntegral16)(width, radius, upper, lower, divisor, out);
}

bool windowRowsFit(int width, int height, int radius) {
    const int r = usefulRadius(radius, width, height);
    const int64_t rows = std::min<int64_t>(2 * int64_t{r} + 1, height);
    return 256 * rows * width < INT32_MAX;
}

void updateByteColumnSums(int width, const uint8_t* entering, const uint8_t* leaving, int32_t* columns) {
    HWY_DYNAMIC_DISPATCH(UpdateByteColumnSums)(width, entering, leaving, columns);
}

void updateByteColumnSums16(int width, const uint8_t* entering, const uint8_t* leaving, uint16_t* columns) {
    HWY_DYNAMIC_DISPATCH(UpdateByteColumnSums16)(width, entering, leaving, columns);
}

void updateColumnCountsBelow16(int width, const uint8_t* entering, const uint8_t* leaving, uint8_t level,
                               uint16_t* columns) {
    HWY_DYNAMIC_DISPATCH(UpdateColumnCountsBelow16)(width, entering, leaving, level, columns);
}

RowMeans::RowMeans(int width, int radius)
    : width_(width),
      radius_(radius),
      scratch_(2 * static_cast<size_t>(width) * sizeof(int32_t) + 64),
      divisor_(scratch_.at<int32_t>(0)),
      inverse_(scratch_.at<float>((static_cast<size_t>(width) * sizeof(int32_t) + 63) & ~size_t{63})) {}

void RowMeans::operator()(int rowCount, const int32_t* sums, uint8_t* out) {
    if (rowCount != rowCount_) {  // the window height changes only near the top and bottom
        rowCount_ = rowCount;
        for (int x = 0; x < width_; ++x) {
            divisor_[x] = clippedSpan(x, radius_, width_) * rowCount;
            inverse_[x] = 1.0f / static_cast<float>(divisor_[x]);
        }
    }
    HWY_DYNAMIC_DISPATCH(DivideRow)(width_, sums, divisor_, inverse_, out);
}

void prepareRowDivisor(int width, int radius, int rowCount, RowDivisor& divisor) {
    divisor.rowCount = rowCount;
    const uint32_t d = static_cast<uint32_t>(std::min(2 * radius + 1, width) * rowCount);
    const int l = d > 1 ? static_cast<int>(std::bit_width(d - 1)) : 0;  // ceil(log2 d)
    divisor.multiplier = static_cast<uint16_t>(((uint64_t{1} << 16) * ((uint64_t{1} << l) - d)) / d + 1);
    divisor.shift1 = std::min(l, 1);
    divisor.shift2 = std::max(l - 1, 0);
    divisor.inverse = 1.0f / static_cast<float>(d);
    divisor.half = 0.5f / static_cast<float>(d);
    divisor.whole = ExactDivider(d);
    if (divisor.border && width >= 2 * radius + 1)
        for (int x = 0; x < radius; ++x)
            divisor.border[x] = ExactDivider(static_cast<uint32_t>((x + radius + 1) * rowCount));
    if (divisor.inverses) {
        // Only the positions within a vector of the clipped ends are read (see WindowMeansRow32).
        constexpr int kWidestVector = 256 / sizeof(float);  // lanes of the widest vector any target has
        const int reach = std::min(width, radius + kWidestVector);
        auto set = [&](int x) {
            const auto n = static_cast<float>(clippedSpan(x, radius, width) * rowCount);
            divisor.inverses[x] = 1.0f / n;
            divisor.halves[x] = 0.5f / n;
        };
        for (int x = 0; x < reach; ++x) set(x);
        for (int x = std::max(reach, width - reach); x < width; ++x) set(x);
    }
}

namespace {

// The scratch of FastWindowMeans: 16-bit sums take column sums, prefix sums and border dividers;
// 32-bit sums the row prefix sums, a ring of the rows' window sums, the window sums and
// per-position reciprocals.
struct FastLayout {
    size_t columns = 0, prefix = 0, border = 0, rows = 0, sums = 0, inverses = 0, halves = 0, bytes = 0;
    FastLayout(int width, int radius, int slots, bool sums16) {
        const auto w = static_cast<size_t>(width);
        if (sums16) {
            columns = reserve<uint16_t>(bytes, w);
            prefix = reserve<uint16_t>(bytes, w + 1);
            border = reserve<ExactDivider>(bytes, static_cast<size_t>(radius));
        } else {
            prefix = reserve<uint16_t>(bytes, w + 1 + 2 * static_cast<size_t>(radius));
            rows = reserve<uint16_t>(bytes, w * static_cast<size_t>(slots));
            sums = reserve<uint32_t>(bytes, w);
            inverses = reserve<float>(bytes, w);
            halves = reserve<float>(bytes, w);
        }
    }
};

// A window holds at most 2 radius + 1 rows; the spare slot takes the entering row while the
// leaving one is still there.
int rowSlots(int height, int radius) { return std::min(2 * radius + 2, height + 1); }

}  // namespace

FastWindowMeans::FastWindowMeans(int width, int height, int radius)
    : width_(width),
      radius_(radius),
      slots_(rowSlots(height, radius)),
      sums16_(windowSumsFit16(width, height, radius, 255)),
      scratch_(FastLayout(width, radius, slots_, sums16_).bytes) {
    const FastLayout layout(width, radius, slots_, sums16_);
    if (sums16_) {
        columns_ = scratch_.at<uint16_t>(layout.columns);
        prefix_ = scratch_.at<uint16_t>(layout.prefix);
        divisor_.border = scratch_.at<ExactDivider>(layout.border);
        std::fill_n(columns_, width, uint16_t{0});
    } else {
        prefix_ = scratch_.at<uint16_t>(layout.prefix);
        rows_ = scratch_.at<uint16_t>(layout.rows);
        sums_ = scratch_.at<uint32_t>(layout.sums);
        divisor_.inverses = scratch_.at<float>(layout.inverses);
        divisor_.halves = scratch_.at<float>(layout.halves);
        std::fill_n(sums_, width, 0u);
    }
}

void FastWindowMeans::update(const uint8_t* entering, const uint8_t* leaving) {
    if (sums16_) {
        updateByteColumnSums16(width_, entering, leaving, columns_);
        return;
    }
    // Rows leave the window in the order they entered it: the ring is a queue.
    auto slot = [&](int i) { return rows_ + static_cast<size_t>(i % slots_) * width_; };
    uint16_t* fresh = entering ? slot(first_ + held_) : nullptr;
    const uint16_t* old = leaving ? slot(first_) : nullptr;
    if (fresh) rowWindowSums16(width_, radius_, entering, prefix_, fresh);
    updateSums32(width_, fresh, old, sums_);
    if (leaving) first_ = (first_ + 1) % slots_, --held_;
    if (entering) ++held_;
}

void FastWindowMeans::means(int rowCount, uint8_t* out) {
    if (rowCount != divisor_.rowCount) prepareRowDivisor(width_, radius_, rowCount, divisor_);
    if (sums16_)
        windowMeansRow16(width_, radius_, columns_, prefix_, divisor_, out);
    else
        meansOfSums32(width_, radius_, sums_, divisor_, out);
}

namespace {

void updateColumns(int width, const uint8_t* entering, const uint8_t* leaving, int32_t* columns) {
    updateByteColumnSums(width, entering, leaving, columns);
}
void updateColumns(int width, const uint8_t* entering, const uint8_t* leaving, uint16_t* columns) {
    updateByteColumnSums16(width, entering, leaving, columns);
}
void sumsAlongRow(int width, int radius, const int32_t* columns, int32_t* prefix, int32_t* out) {
    windowSumsRow(width, radius, columns, prefix, out);
}
void sumsAlongRow(int width, int radius, const uint16_t* columns, uint16_t* prefix, uint16_t* out) {
    windowSumsRow16(width, radius, columns, prefix, out);
}

}  // namespace

template <class Sum>
BasicWindowSumStream<Sum>::BasicWindowSumStream(int width, int height, const uint8_t* const* src, int radius,
                                                int firstRow)
    : width_(width),
      height_(height),
      radius_(usefulRadius(radius, width, height)),
      src_(src),
      y_(firstRow - 1),
      scratch_(3 * (static_cast<size_t>(width) * sizeof(Sum) + 128)) {
    size_t bytes = 0;
    columns_ = scratch_.at<Sum>(reserve<Sum>(bytes, static_cast<size_t>(width)));
    prefix_ = scratch_.at<Sum>(reserve<Sum>(bytes, static_cast<size_t>(width) + 1));
    sums_ = scratch_.at<Sum>(reserve<Sum>(bytes, static_cast<size_t>(width)));
    std::fill_n(columns_, width, Sum{0});
    for (int y = std::max(firstRow - radius_, 0); y <= std::min(firstRow + radius_, height - 1); ++y)
        updateColumns(width, src[y], nullptr, columns_);
}

template <class Sum>
const Sum* BasicWindowSumStream<Sum>::next() {
    if (started_) {
        const int y = y_;
        updateColumns(width_, y + radius_ + 1 < height_ ? src_[y + radius_ + 1] : nullptr,
                      y - radius_ >= 0 ? src_[y - radius_] : nullptr, columns_);
    }
    started_ = true;
    ++y_;
    sumsAlongRow(width_, radius_, columns_, prefix_, sums_);
    return sums_;
}

template class BasicWindowSumStream<int32_t>;
template class BasicWindowSumStream<uint16_t>;

WindowMeanStream::WindowMeanStream(int width, int height, const uint8_t* const* src, int radius, int firstRow)
    : width_(width),
      height_(height),
      radius_(usefulRadius(radius, width, height)),
      src_(src),
      y_(firstRow - 1),
      scratch_(static_cast<size_t>(width)),
      means_(scratch_.at<uint8_t>(0)) {
    if (radius_ <= kFastWindowRadius) {
        fast_.emplace(width, height, radius_);
        for (int y = std::max(firstRow - radius_, 0); y <= std::min(firstRow + radius_, height - 1); ++y)
            fast_->update(src[y], nullptr);
    } else {
        sums_.emplace(width, height, src, radius_, firstRow);
        divide_.emplace(width, radius_);
    }
}

const uint8_t* WindowMeanStream::next() {
    if (!fast_) {
        const int rowCount = sums_->rowCount();
        (*divide_)(rowCount, sums_->next(), means_);
        return means_;
    }
    if (started_) {
        const int y = y_;
        fast_->update(y + radius_ + 1 < height_ ? src_[y + radius_ + 1] : nullptr,
                      y - radius_ >= 0 ? src_[y - radius_] : nullptr);
    }
    started_ = true;
    ++y_;
    fast_->means(clippedSpan(y_, radius_, height_), means_);
    return means_;
}

bool sharedWindowMeansFit(int width, int height, const int (&radii)[kSharedRadii]) {
    for (int r : radii)
        if (r < 0 || r > kFastWindowRadius || !windowSumsFit16(width, height, usefulRadius(r, width, height), 255))
            return false;
    return true;
}

namespace {

int largestRadius(int width, int height, const int (&radii)[kSharedRadii]) {
    int r = 0;
    for (int radius : radii) r = std::max(r, usefulRadius(radius, width, height));
    return r;
}

}  // namespace

SharedWindowMeans::SharedWindowMeans(int width, int height, const uint8_t* const* src, const int (&radii)[kSharedRadii],
                                     int firstRow)
    : width_(width),
      height_(height),
      pad_(largestRadius(width, height, radii)),
      slots_(std::min(2 * pad_ + 2, height + 1)),
      stride_((static_cast<size_t>(width + 1 + 2 * pad_) + 31) & ~size_t{31}),
      src_(src),
      y_(firstRow - 1),
      base_(std::max(firstRow - pad_, 0)),
      built_(base_),
      scratch_(stride_ * sizeof(uint16_t) * (static_cast<size_t>(slots_) + 1) +
               kSharedRadii * (static_cast<size_t>(width) + 64 + pad_ * sizeof(ExactDivider) + 64)) {
    for (int i = 0; i < kSharedRadii; ++i) radii_[i] = usefulRadius(radii[i], width, height);
    size_t bytes = 0;
    auto take = [&](size_t n) {
        const size_t at = (bytes + 63) & ~size_t{63};
        bytes = at + n;
        return at;
    };
    rows_ = scratch_.at<uint16_t>(take(stride_ * sizeof(uint16_t) * static_cast<size_t>(slots_)));
    prefix_ = scratch_.at<uint16_t>(take(stride_ * sizeof(uint16_t)));
    for (int i = 0; i < kSharedRadii; ++i) {
        means_[i] = scratch_.at<uint8_t>(take(static_cast<size_t>(width)));
        divisors_[i].border = scratch_.at<ExactDivider>(take(static_cast<size_t>(radii_[i]) * sizeof(ExactDivider)));
    }
    std::fill_n(integral(base_), stride_, uint16_t{0});  // the sums before the first row read are 0
}

uint16_t* SharedWindowMeans::integral(int y) { return rows_ + stride_ * static_cast<size_t>(y % slots_) + pad_; }

void SharedWindowMeans::next() {
    ++y_;
    const int y = y_;
    const int last = std::min(y + pad_ + 1, height_);  // the running sums up to this row are needed
    for (; built_ < last; ++built_)
        integralRow16(width_, pad_, src_[built_], integral(built_), prefix_, integral(built_ + 1));
    for (int i = 0; i < kSharedRadii; ++i) {
        const int r = radii_[i];
        const int top = std::max(y - r, 0), bottom = std::min(y + r + 1, height_);
        if (bottom - top != divisors_[i].rowCount) prepareRowDivisor(width_, r, bottom - top, divisors_[i]);
        meansFromIntegral16(width_, r, integral(top), integral(bottom), divisors_[i], means_[i]);
    }
}

}  // namespace lorix
#endif
