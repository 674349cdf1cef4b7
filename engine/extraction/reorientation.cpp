#include "engine/extraction/reorientation.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "engine/core/engine_params.h"
#include "engine/core/features.h"
#include "engine/extraction/extraction_threads.h"
#include "engine/extraction/local_means.h"
#include "engine/extraction/ridge_smoothing.h"
#include "engine/extraction/window_orientation.h"

namespace lorix {

namespace {

// The extra smoothing count of every unreliability value under the current parameters.
std::array<uint8_t, 256> extraSmoothingTable() {
    std::array<uint8_t, 256> table{};
    for (int u = 0; u < 256; ++u) table[u] = static_cast<uint8_t>(extraSmoothingCount(u));
    return table;
}

// True when some point lies near enough to row y for a pixel of the row to be within radius.
bool rowNearSingularPoint(const SingularPointList& points, int y, int radius) {
    for (int i = 0; i < points.count; ++i)
        if (std::abs(int64_t{points.y[i]} - y) < radius) return true;
    return false;
}

// The loops below take their sizes and rows as plain parameters: a size read through a lambda's
// capture may alias the bytes written, reloads on every pixel and keeps the loop scalar.

// The extra smoothing count and orientation code of one row of the plan.
void planRowCounts(int width, const uint8_t* __restrict code, const uint8_t* __restrict unreliability,
                   const std::array<uint8_t, 256>& extra, uint8_t* __restrict pix, uint8_t* __restrict count) {
    for (int x = 0; x < width; ++x) {
        pix[x] = static_cast<uint8_t>((pix[x] & kBackgroundFlag) | code[x]);
        const int k = pix[x] & kBackgroundFlag ? 0 : extra[unreliability[x]];
        count[x] = static_cast<uint8_t>((count[x] & ~kExtraSmoothingMask) | k);
    }
}

uint8_t countsOfRow(int width, const uint8_t* __restrict row) {
    uint8_t any = 0;
    for (int x = 0; x < width; ++x) any |= row[x] & kExtraSmoothingMask;
    return any;
}

}  // namespace

// Counting down I in steps of J needs J > 0; with no range between floor and cap the adaptive
// share is 0 anyway, so only the base count remains.
int extraSmoothingCount(int u) {
    const EngineParams& p = currentEngineParams();
    const int cap = p.unreliabilityCap, floor = p.unreliabilityFloor;
    int k = p.baseExtraSmoothing;
    const int range = cap - floor;
    if (range > 0) {
        int i = p.extraSmoothingScale * std::max(std::min(u, cap) - floor, 0);
        while (i >= range / 2 && k < kExtraSmoothingMask) {
            ++k;
            i -= range;
        }
    }
    return std::clamp(k, 0, kExtraSmoothingMask);
}

void reorientAndSmooth(int width, int height, uint8_t** image, int radius, ExtractionThreads* threads) {
    if (width <= 0 || height <= 0) return;
    const int passes = currentEngineParams().smoothingPasses;  // negative: no pass
    if (passes <= 0) return;
    ScratchImage codes(width, height);
    uint8_t** codeRows = codes.rows();
    for (int pass = 0; pass < passes; ++pass) {
        forEachRowBand(threads, height, [&](int first, int end) {
            forEachWindowOrientationRow(width, height, image, radius, first, end,
                                        [&](int y, const OrientationRow& row) {
                                            std::memcpy(codeRows[y], row.code, static_cast<size_t>(width));
                                        });
        });
        smoothAlongCodes(width, height, image, codeRows, nullptr, threads);
    }
}

void planExtraSmoothing(int width, int height, uint8_t** image, uint8_t** pixelMap, uint8_t** counts,
                        const SingularPointList& singular, int radius, ExtractionThreads* threads) {
    const std::array<uint8_t, 256> extra = extraSmoothingTable();
    constexpr int kSingularReach = 16;
    auto planRow = [&](int y, const OrientationRow& row) {
        uint8_t* count = counts[y];
        planRowCounts(width, row.code, row.unreliability, extra, pixelMap[y], count);
        if (!rowNearSingularPoint(singular, y, kSingularReach)) return;
        for (int x = 0; x < width; ++x)
            if (nearSingularPoint(singular, x, y, kSingularReach)) count[x] &= static_cast<uint8_t>(~kExtraSmoothingMask);
    };
    forEachRowBand(threads, height, [&](int first, int end) {
        forEachWindowOrientationRow(width, height, image, radius, first, end, planRow);
    });
}

void applyExtraSmoothing(int width, int height, uint8_t** image, uint8_t** pixelMap, uint8_t** counts,
                         ExtractionThreads* threads) {
    if (width <= 0 || height <= 0) return;
    bool any = false;
    for (int y = 0; y < height && !any; ++y) any = countsOfRow(width, counts[y]) != 0;
    while (any) any = smoothAndCountDown(width, height, image, pixelMap, counts, threads) != 0;
}

}  // namespace lorix
