#include "engine/matching/rotation_shift.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/geometry.h"
#include "engine/matching/fast_distance.h"
#include "engine/matching/pair_table.h"

namespace lorix {

namespace {

constexpr int kTurn = 256;
constexpr int kSmoothBelow = 5;  // a smoothed bin sums the old bins i - 5 .. i + 4
constexpr int kSmoothAbove = 4;

int32_t saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Rotation bins wrap: below 0 counts from the top of the turn, above 256 from bin 1 upwards.
int wrappedRotationBin(int k) {
    if (k < 0) return k + kTurn;
    if (k > kTurn) return k - kTurn;
    return k;
}

void smoothRotation(int* histogram) {
    // The bins in the order the windows read them: -5..-1 wrap to 251..255, 257..260 to 1..4.
    int64_t unrolled[kRotationBins + kSmoothBelow + kSmoothAbove];
    for (int k = -kSmoothBelow; k < kRotationBins + kSmoothAbove; ++k)
        unrolled[k + kSmoothBelow] = histogram[wrappedRotationBin(k)];
    int64_t window = 0;
    for (int k = 0; k < kSmoothBelow + kSmoothAbove + 1; ++k) window += unrolled[k];
    for (int i = 0; i < kRotationBins; ++i) {
        histogram[i] = saturate(window);
        if (i + 1 < kRotationBins) window += unrolled[i + kSmoothBelow + kSmoothAbove + 1] - unrolled[i];
    }
}

struct SineCosine {
    int32_t sine[360];
    int32_t cosine[360];
    SineCosine() { fillSineCosine(sine, cosine); }
};

const SineCosine& sineCosine() {
    static const SineCosine tables;
    return tables;
}

}  // namespace

int estimateRotation(int* histogram, const uint8_t* mask) {
    smoothRotation(histogram);
    int peak = 0;
    int max = 0;
    bool found = false;
    for (int i = 0; i < kRotationBins; ++i) {
        if (!mask[i]) continue;
        if (!found || histogram[i] > max) {
            peak = i;
            max = histogram[i];
            found = true;
        }
    }
    if (!found) max = 0;
    // Centre of gravity over the 20 positions around the peak; position q stands for bin q - 10.
    const int half = max / 2;
    int64_t weightSum = 0;
    int64_t momentSum = 0;
    for (int q = peak; q < peak + 20; ++q) {
        const int h = histogram[((q - 10) % kTurn + kTurn) % kTurn];
        if (h > half && h > 20) {
            weightSum += h - half;
            momentSum += static_cast<int64_t>(h - half) * q;
        }
    }
    const int g = weightSum == 0 ? 0 : static_cast<int>(momentSum / weightSum);
    int rotation = g - 10;
    if (rotation < 0) rotation += kTurn;
    if (rotation > 255) rotation -= kTurn;
    return rotation;
}

void rotateReference(FingerprintFeatures& reference, PairTable* pairTable, int cx, int cy, int rotation) {
    const SineCosine& table = sineCosine();
    for (int i = 0; i < reference.minutiaCount; ++i) {
        const int x = reference.minutiaX[i];
        const int y = reference.minutiaY[i];
        const int a = directionDegrees(x - cx, y - cy);
        const int rho = fastDistance(std::abs(cx - x), std::abs(cy - y));
        int t = a * 71031 / 100000 + rotation;
        if (t > 255) t -= kTurn;
        const int b = t * 140784 / 100000;
        reference.minutiaX[i] = cx - rho * table.cosine[b] / 10000;
        reference.minutiaY[i] = cy + rho * table.sine[b] / 10000;
        int direction = reference.minutiaDirection[i] + rotation;
        if (direction > 255) direction -= kTurn;
        reference.minutiaDirection[i] = direction;
    }
    if (!pairTable) return;
    for (int i = 0; i < pairTable->count; ++i) pairTable->heading[i] = (pairTable->heading[i] + rotation) & (kTurn - 1);
}

int estimateShift(int* histogram) {
    int first = 0;
    while (first < kShiftBins && histogram[first] == 0) ++first;
    if (first == kShiftBins) return 0;
    int last = kShiftBins - 1;
    while (histogram[last] == 0) --last;
    return estimateShift(histogram, first, last);
}

int estimateShift(int* histogram, int first, int last) {
    // Only bins near a vote can become non-zero, so the smoothing and the peak search cover the
    // votes' span; everything else is 0 before and after.
    if (first > last) return 0;
    const int low = std::max(first - kSmoothAbove, kSmoothBelow);
    const int high = std::min(last + kSmoothBelow, kShiftBins - 1 - kSmoothBelow);
    // The smoothing and the search for the first highest bin in one sweep, the peak kept in
    // registers rather than read back from the bins.
    int32_t smoothed[kShiftBins];
    int64_t window = 0;
    for (int k = low - kSmoothBelow; k <= low + kSmoothAbove; ++k) window += histogram[k];
    int peak = -1;
    int32_t max = 0;
    for (int m = low; m <= high; ++m) {
        const int32_t value = saturate(window);
        smoothed[m] = value;
        if (peak < 0 || value > max) {
            peak = m;
            max = value;
        }
        if (m + kSmoothAbove + 1 < kShiftBins)
            window += histogram[m + kSmoothAbove + 1] - int64_t{histogram[m - kSmoothBelow]};
    }
    // Bins the smoothing cannot reach (0..4 and 995..999 among them) become 0.
    for (int m = first; m <= last; ++m) histogram[m] = 0;
    if (peak >= 0) std::memcpy(histogram + low, smoothed + low, sizeof(int32_t) * static_cast<size_t>(high - low + 1));
    if (peak < 0 || max == 0) return 0;
    const int64_t floor = 2 * int64_t{max} / 3;
    int64_t weightSum = 0;
    int64_t momentSum = 0;
    for (int i = std::max(peak - 10, 0); i <= std::min(peak + 9, kShiftBins - 2); ++i) {
        if (histogram[i] > floor) {
            weightSum += histogram[i];
            momentSum += int64_t{histogram[i]} * i;
        }
    }
    if (weightSum == 0) return 0;
    return static_cast<int>(momentSum / weightSum) - kShiftZeroBin;
}

}  // namespace lorix
