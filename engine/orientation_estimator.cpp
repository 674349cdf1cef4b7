#include "engine/orientation_estimator.h"

#include <algorithm>
#include <cstdint>

namespace lorix {

namespace {

// One candidate pair of adjacent directions: A and C run along the pair, B is perpendicular to A
// and D to C.
struct PairRoles {
    int base;
    int64_t score, a, b, c, d;
};

}  // namespace

OrientationEstimate estimateOrientation(int h, int md, int v, int ad) {
    const int64_t u = std::max({h, md, v, ad});
    // Ties keep the earlier pair.
    const PairRoles pairs[] = {
        {45, int64_t{v} + md, v, h, md, ad},
        {75, int64_t{v} + ad, ad, md, v, h},
        {105, int64_t{h} + ad, h, v, ad, md},
        {15, int64_t{h} + md, md, ad, h, v},
    };
    const PairRoles* best = &pairs[0];
    for (const PairRoles& p : pairs)
        if (p.score < best->score) best = &p;

    OrientationEstimate out;
    out.largest = static_cast<int>(u);
    const int64_t f = best->a + best->b + best->c + best->d - 4 * u;
    if (f == 0) return out;  // all four equal: no orientation

    const int64_t adj = (3 * best->d + best->a - 3 * best->b - best->c) * 15 / f;
    const int64_t code = best->base + adj;
    out.code = static_cast<uint8_t>(code == 120 ? 0 : code);

    int64_t lo = best->c, hi = best->d;
    if (best->a < best->c) lo = best->a, hi = best->b;
    const int64_t g = (15 - (adj < 0 ? -adj : adj)) * (hi - lo) / 30;
    lo = lo < g ? 0 : lo - g;
    out.unreliability = static_cast<uint8_t>(hi + g == 0 ? 255 : lo * 255 / (hi + g));
    return out;
}

}  // namespace lorix
