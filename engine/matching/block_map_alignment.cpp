#include "engine/matching/block_map_alignment.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "lorix/parts/features.h"

namespace lorix {

namespace {

int clampSide(int n) { return n < 0 ? 0 : (n > kBlockMapSide ? kBlockMapSide : n); }

int clampCentre(int v) {
    constexpr int limit = 1 << 24;
    return v < -limit ? -limit : (v > limit ? limit : v);
}

// Rounds to the nearest integer, halves away from zero (-0.0 takes +0.5 either way: both give 0).
int roundHalfAway(double v) { return static_cast<int>(v + std::copysign(0.5, v)); }

// A code turned by r orientation steps, folded into 0..119.
uint8_t turnCode(int code, int r) {
    int w = code - r;
    if (w >= 240)
        w -= 240;
    else if (w < 0)
        w += 240;
    if (w >= 120) w -= 120;
    return static_cast<uint8_t>(w);
}

// Pixel shift to whole blocks, nearest block with halves away from zero.
int blocksOf(int shift) {
    const int remainder = shift % kBlockSize;
    int blocks = shift / kBlockSize;
    if (std::abs(remainder) >= kBlockSize / 2) blocks += remainder > 0 ? 1 : -1;
    return blocks;
}

void saveAndClear(int n, uint8_t* map, uint8_t* saved) {
    std::memcpy(saved, map, kBlockMapBytes);
    for (int i = 0; i < n; ++i) std::memset(map + i * kBlockMapSide, kBackgroundBlock, n);
}

}  // namespace

void rotateBlockMap(int cx, int cy, int rotation, int n, uint8_t* map) {
    n = clampSide(n);
    if (n == 0) return;
    // Centres far outside any image only keep the pixel arithmetic inside int range.
    cx = clampCentre(cx);
    cy = clampCentre(cy);
    // Turn units to 1.5 degree steps, with the single-precision constant of the original scale.
    int r = static_cast<int>(static_cast<float>(rotation) * 0.941176f);
    if (r > 120) r -= 240;
    // One byte past the saved map stands for every source outside the square: background.
    uint8_t saved[kBlockMapBytes + 1];
    saveAndClear(n, map, saved);
    saved[kBlockMapBytes] = kBackgroundBlock;
    uint8_t turned[256];
    for (int o = 0; o < 256; ++o) turned[o] = o == kBackgroundBlock ? kBackgroundBlock : turnCode(o, r);
    const double theta = -r * 0.0261799395;
    const double s = std::sin(theta);
    const double c = std::cos(theta);
    // The products of each column and each row, formed once; the sums are those of the plain
    // per-cell formula.
    double columnCos[kBlockMapSide], columnSin[kBlockMapSide];
    for (int j = 0; j < n; ++j) {
        const double fx = kBlockSize * j - cx;
        columnCos[j] = fx * c;
        columnSin[j] = fx * s;
    }
    const auto side = static_cast<unsigned>(n);
    for (int i = 0; i < n; ++i) {
        const double fy = kBlockSize * i - cy;
        const double rowSin = fy * s;
        const double rowCos = fy * c;
        for (int j = 0; j < n; ++j) {
            const int u = roundHalfAway(columnCos[j] + rowSin);
            const int v = roundHalfAway(rowCos - columnSin[j]);
            const int sourceColumn = (u + cx) / kBlockSize;
            const int sourceRow = (v + cy) / kBlockSize;
            const bool inside = static_cast<unsigned>(sourceColumn) < side && static_cast<unsigned>(sourceRow) < side;
            const int source = inside ? sourceRow * kBlockMapSide + sourceColumn : kBlockMapBytes;
            map[i * kBlockMapSide + j] = turned[saved[source]];
        }
    }
}

void shiftBlockMap(int shiftX, int shiftY, int n, uint8_t* map) {
    n = clampSide(n);
    if (n == 0) return;
    const int bx = blocksOf(shiftX);
    const int by = blocksOf(shiftY);
    uint8_t saved[kBlockMapBytes];
    saveAndClear(n, map, saved);
    for (int i = 0; i < n; ++i) {
        const int sourceRow = i - by;
        if (sourceRow < 0 || sourceRow >= n) continue;
        for (int j = 0; j < n; ++j) {
            const int sourceColumn = j - bx;
            if (sourceColumn < 0 || sourceColumn >= n) continue;
            map[i * kBlockMapSide + j] = saved[sourceRow * kBlockMapSide + sourceColumn];
        }
    }
}

namespace {

// The agreement 0..1 of two codes at each folded difference 0..60: differences below 5 count as
// none, above 50 as the largest.
struct AgreementTable {
    float agreement[61];
    AgreementTable() {
        for (int d = 0; d <= 60; ++d) {
            const int counted = d < 5 ? 0 : (d > 50 ? 60 : d);
            agreement[d] = 1.0f - static_cast<float>(counted) * 0.016666668f;
        }
    }
};

const AgreementTable agreementTable;

// The difference of two codes folded onto the half turn, 0..60; codes beyond 119, which no
// extracted map holds, can fold below 0 and then count as agreeing.
int foldedDifference(int p, int q) {
    const int d = std::abs(q - p);
    const int folded = d > 60 ? 120 - d : d;
    return folded < 0 ? 0 : folded;
}

}  // namespace

float blockMapSimilarity(const uint8_t* probeMap, const uint8_t* referenceMap, int n) {
    n = clampSide(n);
    if (n == 0) return 1.0f;
    const float* agreement = agreementTable.agreement;
    float sum = 0.0f;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const int p = probeMap[i * kBlockMapSide + j];
            const int q = referenceMap[i * kBlockMapSide + j];
            const bool both = p != kBackgroundBlock && q != kBackgroundBlock;
            const int d = foldedDifference(p, q);
            // Adding +0.0 leaves the sum (never -0.0) as it is.
            sum += both ? agreement[d] : 0.0f;
            count += both;
        }
    }
    if (count == 0) return 0.0f;
    return sum / static_cast<float>(count);
}

}  // namespace lorix
