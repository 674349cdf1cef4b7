// One source for every instruction set: Highway compiles this file once per target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/extraction/ridge_smoothing_runs.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/extraction/ridge_smoothing_runs.h"

HWY_BEFORE_NAMESPACE();
namespace lorix {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// A weighted sum below 2^25 divided by total, truncated: the float quotient is off by at most one,
// which the remainder then corrects.
template <class D, class V>
HWY_INLINE V exactQuotient(D d, V acc, int32_t total, float inverse) {
    const hn::Rebind<float, D> df;
    V q = hn::ConvertTo(d, hn::Mul(hn::ConvertTo(df, acc), hn::Set(df, inverse)));
    const V r = hn::Sub(acc, hn::Mul(q, hn::Set(d, total)));
    q = hn::IfThenElse(r > hn::Set(d, total - 1), hn::Add(q, hn::Set(d, 1)), q);
    return hn::IfThenElse(r < hn::Zero(d), hn::Sub(q, hn::Set(d, 1)), q);
}

void SmoothRuns(const uint8_t* HWY_RESTRICT row, const PixelRun* runs, int runCount, const RunKernel* kernels,
                uint8_t* HWY_RESTRICT out) {
    const hn::ScalableTag<int32_t> d;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const int lanes = static_cast<int>(hn::Lanes(d));
    auto load = [&](const uint8_t* p) { return hn::PromoteTo(d, hn::LoadU(d8, p)); };
    for (int r = 0; r < runCount; ++r) {
        const RunKernel& k = kernels[runs[r].kernel];
        const int end = runs[r].x + runs[r].count;
        for (int x = runs[r].x; x < end; x += lanes) {
            const uint8_t* p = row + x;
            auto acc = hn::Mul(load(p), hn::Set(d, k.centre));
            for (int t = 0; t < k.tapCount; ++t) {
                const auto pair = hn::Add(load(p + k.offset[t]), load(p - k.offset[t]));
                acc = hn::Add(acc, hn::Mul(pair, hn::Set(d, k.weight[t])));
            }
            const auto bytes = hn::DemoteTo(d8, exactQuotient(d, acc, k.total, k.inverse));
            hn::StoreU(bytes, d8, out + x);  // what lies past the run, the next run overwrites
        }
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace lorix
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lorix {

HWY_EXPORT(SmoothRuns);

void smoothRuns(const uint8_t* row, const PixelRun* runs, int runCount, const RunKernel* kernels, uint8_t* out) {
    HWY_DYNAMIC_DISPATCH(SmoothRuns)(row, runs, runCount, kernels, out);
}

}  // namespace lorix
#endif
