#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/extraction/window_means.h"
#include "engine/simd_targets_test_support.h"

namespace lorix {
namespace {

// The vector division against the integer one, on every instruction set: every mean of windows
// from one pixel up to the largest whose sums fit, the extremes 0 and 255 times the size included.
TEST(RowMeans, ExactForEveryWindowSize) {
    std::mt19937 rng(3);
    const int width = 67;
    for (int rowCount : {1, 2, 7, 33, 125000}) {
        for (int radius : {0, 1, 4, 33}) {
            std::vector<int32_t> sums(width);
            std::vector<uint8_t> got(width);
            test::forEachSimdTarget([&] {
                RowMeans divide(width, radius);
                for (int round = 0; round < 200; ++round) {
                    for (int x = 0; x < width; ++x) {
                        const int64_t n = int64_t{clippedSpan(x, radius, width)} * rowCount;
                        const int64_t top = 255 * n + n - 1;  // just below a mean of 256
                        std::uniform_int_distribution<int64_t> any(0, std::min<int64_t>(top, INT32_MAX / 2));
                        const int64_t pick = round == 0 ? 0 : round == 1 ? 255 * n : round == 2 ? 255 * n - 1 : any(rng);
                        sums[x] = static_cast<int32_t>(std::min<int64_t>(pick, 255 * n));
                    }
                    divide(rowCount, sums.data(), got.data());
                    for (int x = 0; x < width; ++x)
                        ASSERT_EQ(got[x], sums[x] / (clippedSpan(x, radius, width) * rowCount))
                            << "sum " << sums[x] << " rows " << rowCount << " radius " << radius;
                }
            });
        }
    }
}

// Straight sums for small windows, prefix sums for large ones, against the definition on every
// instruction set.
TEST(WindowSumsRow, MatchesTheDefinition) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int32_t> column(0, 255 * 40);
    test::forEachSimdTarget([&] {
        for (int width = 1; width <= 60; ++width)
            for (int radius = 0; radius <= 12; ++radius) {
                std::vector<int32_t> columns(width), prefix(width + 1), out(width);
                for (int32_t& c : columns) c = column(rng);
                windowSumsRow(width, radius, columns.data(), prefix.data(), out.data());
                for (int x = 0; x < width; ++x) {
                    int32_t want = 0;
                    for (int i = std::max(x - radius, 0); i <= std::min(x + radius, width - 1); ++i) want += columns[i];
                    ASSERT_EQ(out[x], want) << "width " << width << " radius " << radius << " x " << x;
                }
            }
    });
}

}  // namespace
}  // namespace lorix
