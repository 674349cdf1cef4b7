// The patch check as first written: the twin the tests compare with.
#include "engine/extraction/minutiae/minutiae_filtering.h"

#include <algorithm>
#include <cstdlib>

namespace lorix {

bool patchShowsRidgesPlain(int width, int height, uint8_t** inputCopy, int x, int y, int direction) {
    const int turn = ((direction % 360) + 360) % 360;  // the tables cover one turn
    const int s = sine100()[turn], c = cosine100()[turn];
    int patch[kPatchSide][kPatchSide];
    for (int j = 0; j < kPatchSide; ++j)
        for (int k = 0; k < kPatchSide; ++k) {
            const int px = x + ((j - 15) * s + (k - 15) * c) / 100;
            const int py = y + ((j - 15) * c - (k - 15) * s) / 100;
            patch[j][k] = px < 0 || py < 0 || px >= width || py >= height ? 255 : inputCopy[py][px];
        }
    int smooth[kPatchSide][kPatchSide];
    for (int j = 1; j < kPatchSide - 1; ++j)
        for (int k = 1; k < kPatchSide - 1; ++k) {
            int sum = 0;
            for (int dj = -1; dj <= 1; ++dj)
                for (int dk = -1; dk <= 1; ++dk) sum += patch[j + dj][k + dk];
            smooth[j][k] = sum / 9;
        }
    for (int k = 1; k < kPatchSide - 1; ++k) {
        smooth[0][k] = smooth[1][k];
        smooth[kPatchSide - 1][k] = smooth[kPatchSide - 2][k];
    }
    for (auto& smoothRow : smooth) {
        smoothRow[0] = smoothRow[1];
        smoothRow[kPatchSide - 1] = smoothRow[kPatchSide - 2];
    }
    // Grey-level change across the direction, with outliers clipped at twice the mean.
    int d[kPatchSide][kPatchSide];
    int total = 0;
    for (int j = 0; j < kPatchSide; ++j)
        for (int k = 0; k < kPatchSide; ++k) {
            d[j][k] = j < kPatchSide - 1 ? std::abs(smooth[j][k] - smooth[j + 1][k]) : 0;
            total += d[j][k];
        }
    const int limit = 2 * (total / ((kPatchSide - 1) * kPatchSide));
    int top = 0, bottom = 0, left = 0, right = 0;
    for (int j = 0; j < kPatchSide; ++j)
        for (int k = 0; k < kPatchSide; ++k) {
            const int v = std::min(d[j][k], limit);
            (j < 15 ? top : bottom) += v;
            (k < 15 ? left : right) += v;
        }
    top = 100 * top / 450;
    bottom = 100 * bottom / 450;
    left = 100 * left / 450;
    right = 100 * right / 450;
    return top >= 130 && bottom >= 130 && left >= 130 && right >= 130 && top + bottom + left + right >= 760;
}

}  // namespace lorix
