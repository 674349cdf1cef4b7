// One source for every instruction set: Highway compiles this file once per target, and the
// compiler turns the plain loops into that target's vector code. Integer arithmetic and correctly
// rounded double divisions give the same results on every target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/extraction/orientation_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>

#include "engine/core/exact_division.h"
#include "engine/core/features.h"
#include "engine/extraction/orientation_estimator.h"
#include "engine/extraction/orientation_rows.h"

HWY_BEFORE_NAMESPACE();
namespace lorix {
namespace HWY_NAMESPACE {

constexpr int kChunk = 256;
constexpr int kNarrowLimit = kEstimatorNarrowLimit;

namespace hn = hwy::HWY_NAMESPACE;

// Sixteen-bit lanes hold the bytes, their differences (-255..255) and the sums of two (0..510).
void DirectionalDifferencesRow(int width, const uint8_t* HWY_RESTRICT above, const uint8_t* HWY_RESTRICT row,
                               const uint8_t* HWY_RESTRICT below, uint16_t* HWY_RESTRICT h,
                               uint16_t* HWY_RESTRICT md, uint16_t* HWY_RESTRICT v, uint16_t* HWY_RESTRICT ad) {
    const hn::ScalableTag<int16_t> d;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const hn::RebindToUnsigned<decltype(d)> du;
    const int lanes = static_cast<int>(hn::Lanes(d));
    auto at = [&](const uint8_t* p) { return hn::BitCast(d, hn::PromoteTo(du, hn::LoadU(d8, p))); };
    auto pairOfDiffs = [&](auto g, auto a, auto b) {
        return hn::BitCast(du, hn::Add(hn::Abs(hn::Sub(g, a)), hn::Abs(hn::Sub(g, b))));
    };
    int x = 1;
    for (; x + lanes <= width - 1; x += lanes) {
        const auto g = at(row + x);
        hn::StoreU(pairOfDiffs(g, at(row + x - 1), at(row + x + 1)), du, h + x);
        hn::StoreU(pairOfDiffs(g, at(above + x - 1), at(below + x + 1)), du, md + x);
        hn::StoreU(pairOfDiffs(g, at(above + x), at(below + x)), du, v + x);
        hn::StoreU(pairOfDiffs(g, at(above + x + 1), at(below + x - 1)), du, ad + x);
    }
    for (; x <= width - 2; ++x) {
        const DirectionalDifferences e = directionalDifferences(above, row, below, x);
        h[x] = static_cast<uint16_t>(e.h);
        md[x] = static_cast<uint16_t>(e.md);
        v[x] = static_cast<uint16_t>(e.v);
        ad[x] = static_cast<uint16_t>(e.ad);
    }
}

void UpdateColumnSums(int count, const uint16_t* HWY_RESTRICT entering, const uint16_t* HWY_RESTRICT leaving,
                      int32_t* HWY_RESTRICT columns) {
    if (entering && leaving)
        for (int i = 0; i < count; ++i) columns[i] += int32_t{entering[i]} - int32_t{leaving[i]};
    else if (entering)
        for (int i = 0; i < count; ++i) columns[i] += entering[i];
    else if (leaving)
        for (int i = 0; i < count; ++i) columns[i] -= leaving[i];
}

// The window sums from a prefix sum: clipped at the left, whole, and clipped at the right; the
// middle part runs on vectors.
template <bool kDiagonal>
void windowFromPrefix(int width, int radius, const int32_t* HWY_RESTRICT prefix, int32_t* HWY_RESTRICT out) {
    auto scaled = [](int32_t s) { return kDiagonal ? s * 71 / 100 : s; };
    const int leftEnd = std::min(radius, width);
    const int rightStart = std::max(leftEnd, width - radius - 1);
    for (int x = 0; x < leftEnd; ++x) out[x] = scaled(prefix[std::min(x + radius + 1, width)]);
    for (int x = leftEnd; x < rightStart; ++x) out[x] = scaled(prefix[x + radius + 1] - prefix[x - radius]);
    for (int x = rightStart; x < width; ++x) out[x] = scaled(prefix[width] - prefix[std::max(x - radius, 0)]);
}

// The four prefix sums in one loop: four independent chains of additions instead of one.
void WindowMeasuresRow(int width, int radius, const int32_t* HWY_RESTRICT columns, int32_t* HWY_RESTRICT prefix,
                       int32_t* HWY_RESTRICT measures) {
    const size_t plane = static_cast<size_t>(width), stride = plane + 1;
    const int32_t* c0 = columns;
    const int32_t* c1 = columns + plane;
    const int32_t* c2 = columns + 2 * plane;
    const int32_t* c3 = columns + 3 * plane;
    int32_t* p0 = prefix;
    int32_t* p1 = prefix + stride;
    int32_t* p2 = prefix + 2 * stride;
    int32_t* p3 = prefix + 3 * stride;
    int32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    p0[0] = p1[0] = p2[0] = p3[0] = 0;
    for (int x = 0; x < width; ++x) {
        p0[x + 1] = s0 += c0[x];
        p1[x + 1] = s1 += c1[x];
        p2[x + 1] = s2 += c2[x];
        p3[x + 1] = s3 += c3[x];
    }
    windowFromPrefix<false>(width, radius, p0, measures);
    windowFromPrefix<true>(width, radius, p1, measures + plane);
    windowFromPrefix<false>(width, radius, p2, measures + 2 * plane);
    windowFromPrefix<true>(width, radius, p3, measures + 3 * plane);
}

// q[i] = num[i] / den[i] truncated, den[i] != 0. While every operand is below 2^24 in magnitude,
// one float division is exact: both operands are exact floats, a whole quotient comes out whole,
// and any other lies at least 1 / |den| from the next integer while the rounding moves it by at
// most |num / den| 2^-24, which is less. Larger operands take the double division.
void divideChunk(int n, const int32_t* HWY_RESTRICT num, const int32_t* HWY_RESTRICT den, int32_t* HWY_RESTRICT q) {
    constexpr int32_t kExactFloat = 1 << 24;
    int32_t widest = 0;
    for (int i = 0; i < n; ++i) widest = std::max(widest, std::max(num[i] < 0 ? -num[i] : num[i], den[i] < 0 ? -den[i] : den[i]));
    if (widest < kExactFloat) {
        for (int i = 0; i < n; ++i)
            q[i] = static_cast<int32_t>(static_cast<float>(num[i]) / static_cast<float>(den[i]));
    } else {
        for (int i = 0; i < n; ++i) q[i] = truncatingDivide(num[i], den[i]);
    }
}

// The selections of the estimator for one chunk, as passes over small arrays that vectorise: a
// row of pixels with varying orientation then costs no mispredicted branches, and the two
// divisions run several at a time.
void estimateChunk(int n, const int32_t* HWY_RESTRICT h, const int32_t* HWY_RESTRICT md,
                   const int32_t* HWY_RESTRICT v, const int32_t* HWY_RESTRICT ad, uint8_t* HWY_RESTRICT code,
                   uint8_t* HWY_RESTRICT unreliability, int32_t* HWY_RESTRICT largest) {
    int32_t widest = 0;
    if (n <= 0) return;
    int32_t num[kChunk], f[kChunk], lo[kChunk], hi[kChunk], base[kChunk], adj[kChunk], den[kChunk], flat[kChunk];
    for (int i = 0; i < n; ++i) {
        // Measures beyond the 32-bit range are bounded here and redone one by one afterwards.
        const int32_t H = std::min(h[i], kNarrowLimit), MD = std::min(md[i], kNarrowLimit),
                      V = std::min(v[i], kNarrowLimit), AD = std::min(ad[i], kNarrowLimit);
        const int32_t u = std::max(std::max(H, MD), std::max(V, AD));
        widest = std::max(widest, std::max(std::max(h[i], md[i]), std::max(v[i], ad[i])));
        // The pair with the smallest sum, ties keeping the earlier one: 45, 75, 105, 15.
        int32_t pair = 0, best = V + MD;
        pair = V + AD < best ? 1 : pair;
        best = std::min(best, V + AD);
        pair = H + AD < best ? 2 : pair;
        best = std::min(best, H + AD);
        pair = H + MD < best ? 3 : pair;
        const bool p0 = pair == 0, p1 = pair == 1, p2 = pair == 2;
        const int32_t a = p0 ? V : p1 ? AD : p2 ? H : MD;
        const int32_t b = p0 ? H : p1 ? MD : p2 ? V : AD;
        const int32_t c = p0 ? MD : p1 ? V : p2 ? AD : H;
        const int32_t d = p0 ? AD : p1 ? H : p2 ? MD : V;
        base[i] = p0 ? 45 : p1 ? 75 : p2 ? 105 : 15;
        num[i] = (3 * d + a - 3 * b - c) * 15;
        f[i] = H + MD + V + AD - 4 * u;  // A + B + C + D is the four measures in some order
        lo[i] = a < c ? a : c;
        hi[i] = a < c ? b : d;
        largest[i] = u;
    }
    // A zero divisor becomes 1 by an or; such results are replaced below.
    for (int i = 0; i < n; ++i) {
        flat[i] = f[i] == 0;
        f[i] |= flat[i];
    }
    divideChunk(n, num, f, adj);
    for (int i = 0; i < n; ++i) {
        int32_t k = base[i] + adj[i];
        k = k == 120 ? 0 : k;
        code[i] = static_cast<uint8_t>(flat[i] ? 127 : k);
        const int32_t absAdj = adj[i] < 0 ? -adj[i] : adj[i];
        const int32_t g = (15 - absAdj) * (hi[i] - lo[i]) / 30;
        num[i] = std::max(lo[i] - g, 0) * 255;
        den[i] = hi[i] + g;
    }
    for (int i = 0; i < n; ++i) {
        flat[i] |= den[i] == 0;
        den[i] |= den[i] == 0;
    }
    divideChunk(n, num, den, adj);
    for (int i = 0; i < n; ++i) unreliability[i] = static_cast<uint8_t>(flat[i] ? 255 : adj[i]);
    for (int i = 0; widest > kNarrowLimit && i < n; ++i)
        if (std::max({h[i], md[i], v[i], ad[i]}) > kNarrowLimit) {
            const OrientationEstimate e = estimateOrientation(h[i], md[i], v[i], ad[i]);
            code[i] = e.code, unreliability[i] = e.unreliability, largest[i] = e.largest;
        }
}

void FloorAndCodesRow(int width, int32_t contrastFloor, const int32_t* HWY_RESTRICT largest,
                      const uint8_t* HWY_RESTRICT unreliability, const uint8_t* HWY_RESTRICT code,
                      uint8_t* HWY_RESTRICT unreliabilityOut, uint8_t* HWY_RESTRICT pixelMap) {
    for (int x = 0; x < width; ++x) {
        unreliabilityOut[x] = static_cast<uint8_t>(contrastFloor >= largest[x] ? 255 : unreliability[x]);
        pixelMap[x] = static_cast<uint8_t>((pixelMap[x] & kBackgroundFlag) | code[x]);
    }
}

void EstimateOrientationRow(int count, const int32_t* h, const int32_t* md, const int32_t* v, const int32_t* ad,
                            uint8_t* code, uint8_t* unreliability, int32_t* largest) {
    for (int i = 0; i < count; i += kChunk) {
        const int n = std::min(kChunk, count - i);
        estimateChunk(n, h + i, md + i, v + i, ad + i, code + i, unreliability + i, largest + i);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace lorix
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lorix {

HWY_EXPORT(DirectionalDifferencesRow);
HWY_EXPORT(UpdateColumnSums);
HWY_EXPORT(WindowMeasuresRow);
HWY_EXPORT(EstimateOrientationRow);
HWY_EXPORT(FloorAndCodesRow);

void floorAndCodesRow(int width, int32_t contrastFloor, const int32_t* largest, const uint8_t* unreliability,
                      const uint8_t* code, uint8_t* unreliabilityOut, uint8_t* pixelMap) {
    HWY_DYNAMIC_DISPATCH(FloorAndCodesRow)(width, contrastFloor, largest, unreliability, code, unreliabilityOut, pixelMap);
}

void directionalDifferencesRow(int width, const uint8_t* above, const uint8_t* row, const uint8_t* below,
                               uint16_t* h, uint16_t* md, uint16_t* v, uint16_t* ad) {
    HWY_DYNAMIC_DISPATCH(DirectionalDifferencesRow)(width, above, row, below, h, md, v, ad);
}

void updateColumnSums(int count, const uint16_t* entering, const uint16_t* leaving, int32_t* columns) {
    HWY_DYNAMIC_DISPATCH(UpdateColumnSums)(count, entering, leaving, columns);
}

void windowMeasuresRow(int width, int radius, const int32_t* columns, int32_t* prefix, int32_t* measures) {
    HWY_DYNAMIC_DISPATCH(WindowMeasuresRow)(width, radius, columns, prefix, measures);
}

void estimateOrientationRow(int count, const int32_t* h, const int32_t* md, const int32_t* v, const int32_t* ad,
                            uint8_t* code, uint8_t* unreliability, int32_t* largest) {
    HWY_DYNAMIC_DISPATCH(EstimateOrientationRow)(count, h, md, v, ad, code, unreliability, largest);
}

}  // namespace lorix
#endif
