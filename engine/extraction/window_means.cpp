// One source for every instruction set: Highway compiles this file once per target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/extraction/window_means.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <climits>

#include "engine/extraction/window_means.h"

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

}  // namespace HWY_NAMESPACE
}  // namespace lorix
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lorix {

HWY_EXPORT(UpdateByteColumnSums);
HWY_EXPORT(DivideRow);
HWY_EXPORT(WindowSumsRow);

void windowSumsRow(int width, int radius, const int32_t* columns, int32_t* prefix, int32_t* out) {
    HWY_DYNAMIC_DISPATCH(WindowSumsRow)(width, radius, columns, prefix, out);
}

bool windowRowsFit(int width, int height, int radius) {
    const int r = usefulRadius(radius, width, height);
    const int64_t rows = std::min<int64_t>(2 * int64_t{r} + 1, height);
    return 256 * rows * width < INT32_MAX;
}

void updateByteColumnSums(int width, const uint8_t* entering, const uint8_t* leaving, int32_t* columns) {
    HWY_DYNAMIC_DISPATCH(UpdateByteColumnSums)(width, entering, leaving, columns);
}

RowMeans::RowMeans(int width, int radius)
    : width_(width), radius_(radius), divisor_(static_cast<size_t>(width)), inverse_(static_cast<size_t>(width)) {}

void RowMeans::operator()(int rowCount, const int32_t* sums, uint8_t* out) {
    if (rowCount != rowCount_) {  // the window height changes only near the top and bottom
        rowCount_ = rowCount;
        for (int x = 0; x < width_; ++x) {
            divisor_[x] = clippedSpan(x, radius_, width_) * rowCount;
            inverse_[x] = 1.0f / static_cast<float>(divisor_[x]);
        }
    }
    HWY_DYNAMIC_DISPATCH(DivideRow)(width_, sums, divisor_.data(), inverse_.data(), out);
}

}  // namespace lorix
#endif
