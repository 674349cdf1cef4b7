// The second enhancement round as first written, with its own interleaved window sums: the twin
// that the tests and the benchmarks compare the shared window estimate with.
#include "engine/extraction/reorientation/reorientation.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "engine/extraction/orientation/orientation_estimator.h"
#include "engine/extraction/ridge_smoothing/ridge_smoothing.h"
#include "engine/extraction/windows/local_means.h"
#include "lorix/parts/engine_params.h"
#include "lorix/parts/features.h"

namespace lorix {

namespace {

int saturated(int64_t v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v); }

// Calls emit(y, x, estimate) in raster order with the orientation estimate of the directional
// differences summed over each pixel's clipped window. image is only read.
template <class Sum, class Emit>
void windowEstimates(int width, int height, uint8_t* const* image, int r, Emit&& emit) {
    const size_t rowValues = static_cast<size_t>(4) * width;
    // Each row's differences (h, md, v, ad per pixel) are computed once, when the row enters the
    // window, and kept until it leaves.
    const int slots = std::min(2 * r + 2, height);
    std::vector<uint16_t> ring(rowValues * static_cast<size_t>(slots));
    auto slot = [&](int y) { return ring.data() + rowValues * static_cast<size_t>(y % slots); };
    std::vector<int32_t> columnSum(rowValues, 0);
    auto enter = [&](int y) {
        uint16_t* d = slot(y);
        std::fill(d, d + rowValues, uint16_t{0});
        if (y >= 1 && y <= height - 2)  // the outermost rows contribute nothing
            for (int x = 1; x <= width - 2; ++x) {
                const DirectionalDifferences e = directionalDifferences(image[y - 1], image[y], image[y + 1], x);
                uint16_t* o = d + 4 * x;
                o[0] = static_cast<uint16_t>(e.h);
                o[1] = static_cast<uint16_t>(e.md);
                o[2] = static_cast<uint16_t>(e.v);
                o[3] = static_cast<uint16_t>(e.ad);
            }
        for (size_t i = 0; i < rowValues; ++i) columnSum[i] += d[i];
    };
    auto leave = [&](int y) {
        const uint16_t* d = slot(y);
        for (size_t i = 0; i < rowValues; ++i) columnSum[i] -= d[i];
    };
    struct RowMeasures {
        explicit RowMeasures(int n) : h(n), md(n), v(n), ad(n), largest(n), code(n), unreliability(n) {}
        std::vector<int32_t> h, md, v, ad, largest;
        std::vector<uint8_t> code, unreliability;
    } measures(width);
    for (int y = 0; y <= std::min(r, height - 1); ++y) enter(y);
    for (int y = 0; y < height; ++y) {
        Sum sum[4] = {0, 0, 0, 0};
        auto addColumn = [&](int x, int sign) {
            const int32_t* c = &columnSum[static_cast<size_t>(4) * x];
            for (int k = 0; k < 4; ++k) sum[k] += sign * c[k];
        };
        for (int x = 0; x <= std::min(r, width - 1); ++x) addColumn(x, +1);
        for (int x = 0; x < width; ++x) {
            measures.h[x] = saturated(sum[0]);
            measures.md[x] = saturated(sum[1] * 71 / 100);
            measures.v[x] = saturated(sum[2]);
            measures.ad[x] = saturated(sum[3] * 71 / 100);
            if (x + r + 1 < width) addColumn(x + r + 1, +1);
            if (x - r >= 0) addColumn(x - r, -1);
        }
        // The whole row through the estimator at once.
        estimateOrientationRow(width, measures.h.data(), measures.md.data(), measures.v.data(), measures.ad.data(),
                               measures.code.data(), measures.unreliability.data(), measures.largest.data());
        for (int x = 0; x < width; ++x)
            emit(y, x, OrientationEstimate{measures.code[x], measures.unreliability[x], measures.largest[x]});
        if (y - r >= 0) leave(y - r);
        if (y + r + 1 < height) enter(y + r + 1);
    }
}

// Window sums of differences (each at most 510) fit 32 bits, scaled by 71, up to this radius.
constexpr int kNarrowSumRadius = 100;

template <class Emit>
void forEachWindowEstimate(int width, int height, uint8_t* const* image, int radius, Emit&& emit) {
    if (width <= 0 || height <= 0) return;
    const int r = std::clamp(radius, 0, std::max(width, height));
    if (r <= kNarrowSumRadius)
        windowEstimates<int32_t>(width, height, image, r, emit);
    else
        windowEstimates<int64_t>(width, height, image, r, emit);
}

}  // namespace

void reorientAndSmoothPlain(int width, int height, uint8_t** image, int radius) {
    if (width <= 0 || height <= 0) return;
    const int passes = currentEngineParams().smoothingPasses;  // negative: no pass
    if (passes <= 0) return;
    ScratchImage codes(width, height);
    uint8_t** codeRows = codes.rows();
    for (int pass = 0; pass < passes; ++pass) {
        forEachWindowEstimate(width, height, image, radius,
                              [&](int y, int x, const OrientationEstimate& e) { codeRows[y][x] = e.code; });
        smoothAlongCodesPlain(width, height, image, codeRows, nullptr);
    }
}

void planExtraSmoothingPlain(int width, int height, uint8_t** image, uint8_t** pixelMap, uint8_t** counts,
                             const SingularPointList& singular, int radius) {
    forEachWindowEstimate(width, height, image, radius, [&](int y, int x, const OrientationEstimate& e) {
        uint8_t& pix = pixelMap[y][x];
        pix = static_cast<uint8_t>((pix & kBackgroundFlag) | e.code);
        int k = 0;
        if (!(pix & kBackgroundFlag) && !nearSingularPoint(singular, x, y, 16))
            k = extraSmoothingCount(e.unreliability);
        counts[y][x] = static_cast<uint8_t>((counts[y][x] & ~kExtraSmoothingMask) | k);
    });
}

}  // namespace lorix
