#include "engine/extraction/reorientation/reorientation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/extraction/orientation/orientation_rows.h"
#include "engine/extraction/orientation/window_orientation.h"
#include "engine/extraction/ridge_smoothing/ridge_smoothing.h"
#include "engine/extraction/threads/extraction_workspace.h"
#include "lorix/parts/engine_params.h"
#include "lorix/parts/extraction_threads.h"
#include "lorix/parts/features.h"

namespace lorix {

namespace {

// The extra smoothing count of every unreliability value under the current parameters.
std::array<uint8_t, 256> extraSmoothingTable() {
    std::array<uint8_t, 256> table{};
    for (int u = 0; u < 256; ++u) table[u] = static_cast<uint8_t>(extraSmoothingCount(u));
    return table;
}

// The count table, and the same as steps when it has few (else it is looked up).
struct CountTable {
    std::array<uint8_t, 256> table = extraSmoothingTable();
    CountSteps steps;
    bool stepwise = true;
};

CountTable countTable() {
    CountTable c;
    c.steps.first = c.table[0];
    for (int u = 1; u < 256 && c.stepwise; ++u) {
        if (c.table[u] == c.table[u - 1]) continue;
        c.stepwise = c.steps.steps < CountSteps::kMax;
        if (!c.stepwise) break;
        c.steps.at[c.steps.steps] = static_cast<uint8_t>(u);
        c.steps.by[c.steps.steps] = static_cast<uint8_t>(c.table[u] - c.table[u - 1]);
        ++c.steps.steps;
    }
    return c;
}

// The loops below take their sizes and rows as plain parameters: a size read through a lambda's
// capture may alias the bytes written, reloads on every pixel and keeps the loop scalar.

// The extra smoothing count and orientation code of one row of the plan.
void planRowCounts(int width, const uint8_t* __restrict code, const uint8_t* __restrict unreliability,
                   const CountTable& c, uint8_t* __restrict pix, uint8_t* __restrict count) {
    if (c.stepwise) {
        planCountsRow(width, code, unreliability, c.steps, pix, count);
        return;
    }
    for (int x = 0; x < width; ++x) {
        pix[x] = static_cast<uint8_t>((pix[x] & kBackgroundFlag) | code[x]);
        const int k = pix[x] & kBackgroundFlag ? 0 : c.table[unreliability[x]];
        count[x] = static_cast<uint8_t>((count[x] & ~kExtraSmoothingMask) | k);
    }
}

// Clears the counts of row y within reach of a singular point: (x - px)^2 + (y - py)^2 < reach^2
// holds on one run of x per point, |x - px| <= the largest k with k^2 < reach^2 - (y - py)^2.
void clearNearSingularPoints(int width, int y, const SingularPointList& points, int reach, uint8_t* count) {
    for (int i = 0; i < points.count; ++i) {
        const int64_t dy = int64_t{points.y[i]} - y;
        const int64_t limit = int64_t{reach} * reach - dy * dy;
        if (limit <= 0) continue;
        int64_t k = 0;
        while ((k + 1) * (k + 1) < limit) ++k;
        const int64_t from = std::max<int64_t>(points.x[i] - k, 0), to = std::min<int64_t>(points.x[i] + k, width - 1);
        for (int64_t x = from; x <= to; ++x) count[x] &= static_cast<uint8_t>(~kExtraSmoothingMask);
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
    // The codes of a pass wait in an image kept by the calling thread between calls.
    thread_local std::vector<uint8_t> codePixels;
    thread_local std::vector<uint8_t*> codeRowPointers;
    const auto bytes = static_cast<size_t>(width);
    uint8_t* pixels = keptBuffer(codePixels, bytes * height);
    uint8_t** codeRows = keptBuffer(codeRowPointers, static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) codeRows[y] = pixels + bytes * y;
    EstimateNeeds codesOnly;
    codesOnly.unreliability = false;
    // One run for all passes, two steps each: a band estimates its codes and copies its rows for
    // the smoothing, then smooths them. A band's estimate reads radius + 1 rows beyond it and its
    // smoothing the copy's rows within the kernel's reach; its rows are overwritten only once the
    // bands reading them are past the step that reads them.
    const SmoothingSteps smoothing(width, height);
    const int bands = std::min(rowBandCount(threads, height), kMaxStepBands);
    const int halo = std::max(std::max(radius, 0) + 1, SmoothingSteps::kSmoothingHalo);
    forEachBandStep(threads, bands, 2 * passes, bandReach(height, bands, halo), [&](int band, int step) {
        const int first = bandStart(height, bands, band), end = bandStart(height, bands, band + 1);
        if (step % 2 == 0) {
            forEachWindowOrientationRow(
                width, height, image, radius, codesOnly, first, end,
                [&](int y, const OrientationRow& row) { std::memcpy(codeRows[y], row.code, bytes); });
            smoothing.copyRows(image, first, end);
        } else {
            smoothing.smoothRows(image, codeRows, first, end);
        }
        return true;
    });
}

void planExtraSmoothing(int width, int height, uint8_t** image, uint8_t** pixelMap, uint8_t** counts,
                        const SingularPointList& singular, int radius, ExtractionThreads* threads) {
    const CountTable steps = countTable();
    constexpr int kSingularReach = 16;
    auto planRow = [&](int y, const OrientationRow& row) {
        planRowCounts(width, row.code, row.unreliability, steps, pixelMap[y], counts[y]);
        clearNearSingularPoints(width, y, singular, kSingularReach, counts[y]);
    };
    forEachRowBand(threads, height, [&](int first, int end) {
        forEachWindowOrientationRow(width, height, image, radius, EstimateNeeds{}, first, end, planRow);
    });
}

void applyExtraSmoothing(int width, int height, uint8_t** image, uint8_t** pixelMap, uint8_t** counts,
                         ExtractionThreads* threads) {
    if (width <= 0 || height <= 0) return;
    bool any = false;
    for (int y = 0; y < height && !any; ++y) any = countsOfRow(width, counts[y]) != 0;
    if (any) smoothAndCountDownToZero(width, height, image, pixelMap, counts, threads);
}

}  // namespace lorix
