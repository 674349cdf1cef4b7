#include "engine/reorientation.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "engine/engine_params.h"
#include "engine/features.h"
#include "engine/local_means.h"
#include "engine/orientation_estimator.h"
#include "engine/ridge_smoothing.h"

namespace lorix {

namespace {

constexpr int kExtraCountMask = 7;

constexpr int kNarrowLimit = 1 << 24;

int saturated(int64_t v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v); }

// Calls emit(y, x, estimate) in raster order with the orientation estimate of the directional
// differences summed over each pixel's clipped window. image is only read.
template <class Emit>
void forEachWindowEstimate(int width, int height, uint8_t* const* image, int radius, Emit&& emit) {
    if (width <= 0 || height <= 0) return;
    const int r = std::clamp(radius, 0, std::max(width, height));
    // Four sums per column over the window's rows: h, md, v, ad.
    std::vector<int32_t> columnSum(static_cast<size_t>(4) * width, 0);
    auto addRow = [&](int y, int sign) {
        if (y < 1 || y > height - 2) return;  // the outermost rows contribute nothing
        for (int x = 1; x <= width - 2; ++x) {
            const DirectionalDifferences d = directionalDifferences(image[y - 1], image[y], image[y + 1], x);
            int32_t* c = &columnSum[static_cast<size_t>(4) * x];
            c[0] += sign * d.h;
            c[1] += sign * d.md;
            c[2] += sign * d.v;
            c[3] += sign * d.ad;
        }
    };
    for (int y = 0; y <= std::min(r, height - 1); ++y) addRow(y, +1);
    for (int y = 0; y < height; ++y) {
        int64_t sum[4] = {0, 0, 0, 0};
        auto addColumn = [&](int x, int sign) {
            const int32_t* c = &columnSum[static_cast<size_t>(4) * x];
            for (int k = 0; k < 4; ++k) sum[k] += sign * c[k];
        };
        for (int x = 0; x <= std::min(r, width - 1); ++x) addColumn(x, +1);
        for (int x = 0; x < width; ++x) {
            const int h = saturated(sum[0]), md = saturated(sum[1] * 71 / 100);
            const int v = saturated(sum[2]), ad = saturated(sum[3] * 71 / 100);
            emit(y, x, std::max({h, md, v, ad}) < kNarrowLimit ? estimateOrientationNarrow(h, md, v, ad)
                                                               : estimateOrientation(h, md, v, ad));
            if (x + r + 1 < width) addColumn(x + r + 1, +1);
            if (x - r >= 0) addColumn(x - r, -1);
        }
        if (y - r >= 0) addRow(y - r, -1);
        if (y + r + 1 < height) addRow(y + r + 1, +1);
    }
}

}  // namespace

OrientationEstimate estimateOrientationNarrow(int h, int md, int v, int ad) {
    const int u = std::max({h, md, v, ad});
    // The pair of adjacent directions with the smallest score; ties keep the earlier pair.
    int base = 45, a = v, b = h, c = md, d = ad, score = v + md;
    if (v + ad < score) base = 75, a = ad, b = md, c = v, d = h, score = v + ad;
    if (h + ad < score) base = 105, a = h, b = v, c = ad, d = md, score = h + ad;
    if (h + md < score) base = 15, a = md, b = ad, c = h, d = v;
    OrientationEstimate out;
    out.largest = u;
    const int f = a + b + c + d - 4 * u;
    if (f == 0) return out;
    const int adj = (3 * d + a - 3 * b - c) * 15 / f;
    const int code = base + adj;
    out.code = static_cast<uint8_t>(code == 120 ? 0 : code);
    int lo = c, hi = d;
    if (a < c) lo = a, hi = b;
    const int g = (15 - (adj < 0 ? -adj : adj)) * (hi - lo) / 30;
    lo = lo < g ? 0 : lo - g;
    out.unreliability =
        static_cast<uint8_t>(hi + g == 0 ? 255 : static_cast<uint32_t>(lo) * 255u / static_cast<uint32_t>(hi + g));
    return out;
}

// Counting down I in steps of J needs J > 0; with no range between floor and cap the adaptive
// share is 0 anyway, so only the base count remains.
int extraSmoothingCount(int u) {
    const EngineParams& p = currentEngineParams();
    const int cap = p.unreliabilityCap, floor = p.unreliabilityFloor;
    int k = p.baseExtraSmoothing;
    const int range = cap - floor;
    if (range > 0) {
        int i = p.extraSmoothingScale * std::max(std::min(u, cap) - floor, 0);
        while (i >= range / 2 && k < kExtraCountMask) {
            ++k;
            i -= range;
        }
    }
    return std::clamp(k, 0, kExtraCountMask);
}

void reorientAndSmooth(int width, int height, uint8_t** image, int radius) {
    if (width <= 0 || height <= 0) return;
    const int passes = currentEngineParams().smoothingPasses;  // negative: no pass
    if (passes <= 0) return;
    ScratchImage codes(width, height);
    uint8_t** codeRows = codes.rows();
    for (int pass = 0; pass < passes; ++pass) {
        forEachWindowEstimate(width, height, image, radius,
                              [&](int y, int x, const OrientationEstimate& e) { codeRows[y][x] = e.code; });
        smoothAlongCodes(width, height, image, codeRows, nullptr);
    }
}

void planExtraSmoothing(int width, int height, uint8_t** image, uint8_t** pixelMap, uint8_t** counts,
                        const SingularPointList& singular, int radius) {
    forEachWindowEstimate(width, height, image, radius, [&](int y, int x, const OrientationEstimate& e) {
        uint8_t& pix = pixelMap[y][x];
        pix = static_cast<uint8_t>((pix & kBackgroundFlag) | e.code);
        int k = 0;
        if (!(pix & kBackgroundFlag) && !nearSingularPoint(singular, x, y, 16))
            k = extraSmoothingCount(e.unreliability);
        counts[y][x] = static_cast<uint8_t>((counts[y][x] & ~kExtraCountMask) | k);
    });
}

void applyExtraSmoothing(int width, int height, uint8_t** image, uint8_t** pixelMap, uint8_t** counts) {
    if (width <= 0 || height <= 0) return;
    for (;;) {
        bool any = false;
        for (int y = 0; y < height && !any; ++y)
            for (int x = 0; x < width && !any; ++x) any = (counts[y][x] & kExtraCountMask) != 0;
        if (!any) return;
        smoothAlongCodes(width, height, image, pixelMap, counts);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (counts[y][x] & kExtraCountMask) --counts[y][x];
    }
}

}  // namespace lorix
