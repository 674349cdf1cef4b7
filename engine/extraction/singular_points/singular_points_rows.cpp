// One source for every instruction set: Highway compiles this file once per target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/extraction/singular_points/singular_points_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cstdlib>

#include "engine/extraction/singular_points/singular_points.h"
#include "lorix/parts/features.h"

#ifndef LORIX_SINGULAR_POINTS_ROWS_ONCE
#define LORIX_SINGULAR_POINTS_ROWS_ONCE
namespace lorix {
namespace {

// The variation of one pixel, as the vectors compute it: min(d, 120 - d) is the folded difference
// for any byte pair.
int16_t variationAt(const uint8_t* const* rows, int x) {
    const int k = rows[2][x];
    if (k == kNoOrientation) return 0;
    int sum = 0;
    for (int j = 0; j < 5; ++j)
        for (int i = x - 2; i <= x + 2; ++i) {
            const int code = rows[j][i];
            const int d = std::abs(k - code);
            if (code != kNoOrientation) sum += std::min(d, 120 - d);
        }
    return static_cast<int16_t>(sum);
}

}  // namespace
}  // namespace lorix
#endif

HWY_BEFORE_NAMESPACE();
namespace lorix {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// A vector of pixels a neighbour offset at a time, on 16-bit lanes (sums stay within -3375..3000).
void OrientationVariationsRow(const uint8_t* const* rows, int x, int n, int16_t* HWY_RESTRICT out) {
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<int16_t> d;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const int lanes = static_cast<int>(hn::Lanes(d));
    if (n >= lanes) {
        const auto none = hn::Set(d, kNoOrientation), limit = hn::Set(d, 120);
        auto at = [&](int from) {
            const auto centre =
                hn::BitCast(d, hn::PromoteTo(hn::RebindToUnsigned<decltype(d)>(), hn::LoadU(d8, rows[2] + x + from)));
            auto sum = hn::Zero(d);
            for (int j = 0; j < 5; ++j)
                for (int di = -2; di <= 2; ++di) {
                    const auto code = hn::BitCast(
                        d, hn::PromoteTo(hn::RebindToUnsigned<decltype(d)>(), hn::LoadU(d8, rows[j] + x + from + di)));
                    const auto diff = hn::Abs(hn::Sub(centre, code));
                    sum = hn::Add(sum, hn::IfThenZeroElse(hn::Eq(code, none), hn::Min(diff, hn::Sub(limit, diff))));
                }
            hn::StoreU(hn::IfThenZeroElse(hn::Eq(centre, none), sum), d, out + from);
        };
        for (; i + lanes <= n; i += lanes) at(i);
        // The last pixels as the end of a vector overlapping the one before: the same values again.
        if (i < n) at(n - lanes);
        return;
    }
#endif
    for (; i < n; ++i) out[i] = variationAt(rows, x + i);
}

}  // namespace HWY_NAMESPACE
}  // namespace lorix
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lorix {

HWY_EXPORT(OrientationVariationsRow);

void orientationVariationsRow(const uint8_t* const* rows, int x, int n, int16_t* out) {
    HWY_DYNAMIC_DISPATCH(OrientationVariationsRow)(rows, x, n, out);
}

}  // namespace lorix
#endif
