#include "engine/extraction/orientation_estimator.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/exact_division.h"

namespace lorix {

namespace {

// Measures up to this bound keep every intermediate value (at most 255 times the largest measure)
// in 32 bits; larger ones take the 64-bit path.
constexpr int kNarrowLimit = 8000000;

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
    if (u <= kNarrowLimit) return estimate<int32_t>(h, md, v, ad, u);
    return estimate<int64_t>(h, md, v, ad, u);
}

}  // namespace lorix

namespace lorix {

namespace {

constexpr int kChunk = 256;

// The selections of estimate<int32_t> for one chunk, as passes over small arrays that the compiler
// turns into vector code: a row of pixels with varying orientation then costs no mispredicted
// branches, and the two divisions run several at a time.
void estimateChunk(int n, const int32_t* __restrict h, const int32_t* __restrict md,
                   const int32_t* __restrict v, const int32_t* __restrict ad, uint8_t* __restrict code,
                   uint8_t* __restrict unreliability, int32_t* __restrict largest) {
    int32_t widest = 0;
    int32_t num[kChunk], f[kChunk], lo[kChunk], hi[kChunk], base[kChunk], adj[kChunk], den[kChunk];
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
    for (int i = 0; i < n; ++i) adj[i] = truncatingDivide(num[i], f[i] | (f[i] == 0));
    for (int i = 0; i < n; ++i) {
        int32_t k = base[i] + adj[i];
        k = k == 120 ? 0 : k;
        code[i] = static_cast<uint8_t>(f[i] == 0 ? 127 : k);
        const int32_t absAdj = adj[i] < 0 ? -adj[i] : adj[i];
        const int32_t g = (15 - absAdj) * (hi[i] - lo[i]) / 30;
        num[i] = std::max(lo[i] - g, 0) * 255;
        den[i] = hi[i] + g;
    }
    for (int i = 0; i < n; ++i) adj[i] = truncatingDivide(num[i], den[i] | (den[i] == 0));
    for (int i = 0; i < n; ++i)
        unreliability[i] = static_cast<uint8_t>((f[i] == 0) | (den[i] == 0) ? 255 : adj[i]);
    for (int i = 0; widest > kNarrowLimit && i < n; ++i)
        if (std::max({h[i], md[i], v[i], ad[i]}) > kNarrowLimit) {
            const OrientationEstimate e = estimateOrientation(h[i], md[i], v[i], ad[i]);
            code[i] = e.code, unreliability[i] = e.unreliability, largest[i] = e.largest;
        }
}

}  // namespace

void estimateOrientationRow(int count, const int32_t* h, const int32_t* md, const int32_t* v,
                            const int32_t* ad, uint8_t* code, uint8_t* unreliability, int32_t* largest) {
    for (int i = 0; i < count; i += kChunk) {
        const int n = std::min(kChunk, count - i);
        estimateChunk(n, h + i, md + i, v + i, ad + i, code + i, unreliability + i, largest + i);
    }
}

// Spelt out rather than calling directionalDifferences so that the loop runs on vectors.
void directionalDifferencesRow(int width, const uint8_t* __restrict above, const uint8_t* __restrict row,
                      const uint8_t* __restrict below, uint16_t* __restrict h, uint16_t* __restrict md,
                      uint16_t* __restrict v, uint16_t* __restrict ad) {
    auto diff = [](int a, int b) { return a > b ? a - b : b - a; };
    for (int x = 1; x <= width - 2; ++x) {
        const int g = row[x];
        h[x] = static_cast<uint16_t>(diff(g, row[x - 1]) + diff(g, row[x + 1]));
        md[x] = static_cast<uint16_t>(diff(g, above[x - 1]) + diff(g, below[x + 1]));
        v[x] = static_cast<uint16_t>(diff(g, above[x]) + diff(g, below[x]));
        ad[x] = static_cast<uint16_t>(diff(g, above[x + 1]) + diff(g, below[x - 1]));
    }
}

}  // namespace lorix
