#include "engine/extraction/minutiae/minutiae_filtering.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/geometry.h"
#include "lorix/parts/engine_params.h"

namespace lorix {

namespace {

constexpr int kCrowdRadius = 15;
constexpr int kCrowdLimit = 5;
constexpr int kPairBand = 10;
constexpr int kBackgroundMargin = 10;
constexpr int kPatchQualityLimit = 96;

std::array<int32_t, 360> scaledTable(double (*f)(double)) {
    std::array<int32_t, 360> t{};
    for (int i = 0; i < 360; ++i) {
        const double v = f(i * 3.14159265358979323846 / 180.0) * 100.0;
        t[i] = static_cast<int32_t>(v >= 0 ? v + 0.5 : v - 0.5);
    }
    return t;
}

int distanceBetween(const ExtractionResult& r, int i, int j) {
    return approxDistance(std::abs(r.x[i] - r.x[j]), std::abs(r.y[i] - r.y[j]));
}

// The index range of the minutiae whose rows lie within band of minutia i. Detection lists them
// in row order, which makes it one short range; any other order gets the whole list, filtered.
struct Band {
    int first, last;  // inclusive
};

bool inRowOrder(const ExtractionResult& r) {
    for (int i = 1; i < r.count; ++i)
        if (r.y[i] < r.y[i - 1]) return false;
    return true;
}

Band rowBand(const ExtractionResult& r, bool ordered, int i, int band) {
    if (!ordered) return {0, r.count - 1};
    int first = i, last = i;
    while (first > 0 && r.y[i] - r.y[first - 1] <= band) --first;
    while (last + 1 < r.count && r.y[last + 1] - r.y[i] <= band) ++last;
    return {first, last};
}

void rejectCrowded(ExtractionResult& r) {
    // A distance below 15 needs both offsets below 15 (the distance is never below the root's floor).
    bool crowded[kMaxMinutiae];
    const bool ordered = inRowOrder(r);
    for (int i = 0; i < r.count; ++i) {
        int neighbours = 0;
        const Band band = rowBand(r, ordered, i, kCrowdRadius - 1);
        for (int j = band.first; j <= band.last; ++j)
            if (j != i && distanceBetween(r, i, j) < kCrowdRadius) ++neighbours;
        crowded[i] = neighbours > kCrowdLimit;
    }
    for (int i = 0; i < r.count; ++i)
        if (crowded[i]) r.direction[i] = kRejectedCrowded;
}

void rejectOpposedPairs(ExtractionResult& r) {
    const bool ordered = inRowOrder(r);
    for (int i = 0; i < r.count; ++i) {
        const Band band = rowBand(r, ordered, i, kPairBand);
        for (int j = band.first; j <= band.last; ++j) {
            if (j == i || std::abs(r.y[i] - r.y[j]) > kPairBand) continue;
            if (r.direction[i] < 0 || r.direction[j] < 0) continue;
            const int d = distanceBetween(r, i, j);
            if (d >= 6) continue;
            const bool bothForks = r.minutiaKind[i] == kBifurcation && r.minutiaKind[j] == kBifurcation;
            if (!bothForks && d >= 3) continue;
            const int n = ((r.direction[i] - r.direction[j]) % 360 + 360) % 360;
            if (std::abs(n - 180) < 28) {
                r.direction[i] = kRejectedOpposedPair;
                r.direction[j] = kRejectedOpposedPair;
                break;
            }
        }
    }
}

void rejectNearBackground(int width, int height, uint8_t** pixelMap, ExtractionResult& r) {
    for (int i = 0; i < r.count; ++i) {
        if (r.direction[i] < 0) continue;
        bool near = false;
        for (int y = std::max(r.y[i] - kBackgroundMargin, 0);
             y <= std::min(r.y[i] + kBackgroundMargin, height - 2) && !near; ++y)
            for (int x = std::max(r.x[i] - kBackgroundMargin, 0);
                 x <= std::min(r.x[i] + kBackgroundMargin, width - 2) && !near; ++x)
                near = (pixelMap[y][x] & kBackgroundFlag) != 0;
        if (near) r.direction[i] = kRejectedNearBackground;
    }
}

// v / 100, truncated, for every offset of the turned patch grid: 15 steps of at most 100 on each
// axis.
constexpr int kGridReach = 15 * 100 * 2;
constexpr auto kHundredths = [] {
    std::array<int8_t, 2 * kGridReach + 1> t{};
    for (int v = -kGridReach; v <= kGridReach; ++v) t[v + kGridReach] = static_cast<int8_t>(v / 100);
    return t;
}();

}  // namespace

const std::array<int32_t, 360>& sine100() {
    static const std::array<int32_t, 360> table = scaledTable([](double a) { return std::sin(a); });
    return table;
}

const std::array<int32_t, 360>& cosine100() {
    static const std::array<int32_t, 360> table = scaledTable([](double a) { return std::cos(a); });
    return table;
}

bool patchShowsRidges(int width, int height, uint8_t** inputCopy, int x, int y, int direction) {
    constexpr int n = kPatchSide, half = kPatchSide / 2;
    const int turn = ((direction % 360) + 360) % 360;  // the tables cover one turn
    const int s = sine100()[turn], c = cosine100()[turn];
    // The turned grid: the offsets grow by c and -s along k; no offset exceeds 15 * (|s| + |c|)
    // / 100 <= 21, so a patch that far inside the image needs no test per pixel.
    const bool inside = x >= 21 && y >= 21 && x + 21 < width && y + 21 < height;
    int patch[n][n];
    for (int j = 0; j < n; ++j) {
        int ox = (j - half) * s - half * c + kGridReach, oy = (j - half) * c + half * s + kGridReach;
        if (inside) {
            for (int k = 0; k < n; ++k, ox += c, oy -= s)
                patch[j][k] = inputCopy[y + kHundredths[oy]][x + kHundredths[ox]];
            continue;
        }
        for (int k = 0; k < n; ++k, ox += c, oy -= s) {
            const int px = x + kHundredths[ox], py = y + kHundredths[oy];
            patch[j][k] = px < 0 || py < 0 || px >= width || py >= height ? 255 : inputCopy[py][px];
        }
    }
    // The 3 x 3 sums as sums of three across, then three down (never negative: the unsigned
    // division by 9 is the shorter one).
    int across[n][n];
    for (int j = 0; j < n; ++j)
        for (int k = 1; k < n - 1; ++k) across[j][k] = patch[j][k - 1] + patch[j][k] + patch[j][k + 1];
    int smooth[n][n];
    for (int j = 1; j < n - 1; ++j)
        for (int k = 1; k < n - 1; ++k)
            smooth[j][k] =
                static_cast<int>(static_cast<unsigned>(across[j - 1][k] + across[j][k] + across[j + 1][k]) / 9);
    for (int k = 1; k < n - 1; ++k) {
        smooth[0][k] = smooth[1][k];
        smooth[n - 1][k] = smooth[n - 2][k];
    }
    for (auto& smoothRow : smooth) {
        smoothRow[0] = smoothRow[1];
        smoothRow[n - 1] = smoothRow[n - 2];
    }
    // Grey-level change across the direction, with outliers clipped at twice the mean; the last
    // row has none.
    int d[n - 1][n];
    int total = 0;
    for (int j = 0; j < n - 1; ++j)
        for (int k = 0; k < n; ++k) {
            d[j][k] = std::abs(smooth[j][k] - smooth[j + 1][k]);
            total += d[j][k];
        }
    const int limit = 2 * (total / ((n - 1) * n));
    // Sums of the clipped changes over the quarters: [lower half][right half].
    int quarter[2][2] = {};
    for (int j = 0; j < n - 1; ++j)
        for (int right = 0; right < 2; ++right)
            for (int k = right * half; k < (right + 1) * half; ++k)
                quarter[j >= half][right] += std::min(d[j][k], limit);
    const int top = 100 * (quarter[0][0] + quarter[0][1]) / 450;
    const int bottom = 100 * (quarter[1][0] + quarter[1][1]) / 450;
    const int left = 100 * (quarter[0][0] + quarter[1][0]) / 450;
    const int right = 100 * (quarter[0][1] + quarter[1][1]) / 450;
    return top >= 130 && bottom >= 130 && left >= 130 && right >= 130 && top + bottom + left + right >= 760;
}

void filterMinutiae(int width, int height, uint8_t** inputCopy, uint8_t** pixelMap, ExtractionResult& result,
                    int quality) {
    const EngineParams& p = currentEngineParams();
    rejectCrowded(result);
    if (p.removeOpposedPairs) rejectOpposedPairs(result);
    rejectNearBackground(width, height, pixelMap, result);
    if (!p.checkMinutiaPatches || quality >= kPatchQualityLimit || !inputCopy) return;
    for (int i = 0; i < result.count; ++i)
        if (result.direction[i] >= 0 &&
            !patchShowsRidges(width, height, inputCopy, result.x[i], result.y[i], result.direction[i]))
            result.direction[i] = kRejectedPatchCheck;
}

void compactMinutiae(ExtractionResult& result) {
    int kept = 0;
    for (int i = 0; i < result.count; ++i) {
        if (result.direction[i] < 0) continue;
        result.x[kept] = result.x[i];
        result.y[kept] = result.y[i];
        result.direction[kept] = result.direction[i];
        result.minutiaKind[kept] = result.minutiaKind[i];
        result.curvature[kept] = result.curvature[i];
        ++kept;
    }
    result.count = kept;
}

}  // namespace lorix
