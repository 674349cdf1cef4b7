#include "engine/extraction/orientation/orientation_estimator.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/exact_division.h"

namespace lorix {

namespace {

template <class T>
T divide(T a, T b) {
    if constexpr (sizeof(T) == 4)
        return truncatingDivide(a, b);
    else
        return a / b;
}

template <class T>
OrientationEstimate estimate(T h, T md, T v, T ad, T u) {
    // The pair of adjacent directions with the smallest sum; ties keep the earlier pair. A and C
    // run along the pair, B is perpendicular to A and D to C.
    int base = 45;
    T score = v + md, a = v, b = h, c = md, d = ad;
    if (v + ad < score) base = 75, score = v + ad, a = ad, b = md, c = v, d = h;
    if (h + ad < score) base = 105, score = h + ad, a = h, b = v, c = ad, d = md;
    if (h + md < score) base = 15, a = md, b = ad, c = h, d = v;

    OrientationEstimate out;
    out.largest = static_cast<int>(u);
    const T f = a + b + c + d - 4 * u;
    if (f == 0) return out;  // all four equal: no orientation

    const T adj = divide<T>((3 * d + a - 3 * b - c) * 15, f);
    const T code = base + adj;
    out.code = static_cast<uint8_t>(code == 120 ? 0 : code);

    T lo = c, hi = d;
    if (a < c) lo = a, hi = b;
    const T g = (15 - (adj < 0 ? -adj : adj)) * (hi - lo) / 30;
    lo = lo < g ? 0 : lo - g;
    out.unreliability = static_cast<uint8_t>(hi + g == 0 ? 255 : divide<T>(lo * 255, hi + g));
    return out;
}

}  // namespace

OrientationEstimate estimateOrientation(int h, int md, int v, int ad) {
    const int u = std::max({h, md, v, ad});
    if (u <= kEstimatorNarrowLimit) return estimate<int32_t>(h, md, v, ad, u);
    return estimate<int64_t>(h, md, v, ad, u);
}

}  // namespace lorix
