#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/extraction/windows/window_means.h"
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
                        const int64_t pick = round == 0   ? 0
                                             : round == 1 ? 255 * n
                                             : round == 2 ? 255 * n - 1
                                                          : any(rng);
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

// Window means from 16-bit column sums against the definition: clipped windows of rowCount rows
// (columns up to 255 rowCount) over random rows of every width up to a few vectors, and over a
// sawtooth row whose whole windows take every sum 0 .. 255 d in turn, so that each quotient
// boundary of every window size of these radii is crossed. 16-bit sums where they fit, 32-bit ones
// always.
TEST(WindowMeansRow, ExactAgainstTheDefinition) {
    std::mt19937 rng(9);
    auto check = [](int width, int radius, int rowCount, const std::vector<uint16_t>& columns) {
        RowDivisor divisor;
        std::vector<ExactDivider> border(static_cast<size_t>(radius));
        // Positions the kernel must not read stay not-a-number.
        std::vector<float> inverses(width, std::nanf("")), halves(width, std::nanf(""));
        divisor.border = border.data();
        divisor.inverses = inverses.data(), divisor.halves = halves.data();
        prepareRowDivisor(width, radius, rowCount, divisor);
        std::vector<uint16_t> prefix16(width + 1);
        std::vector<uint32_t> prefix32(width + 1 + 2 * radius);
        std::vector<uint8_t> got16(width), got32(width);
        const bool fits16 = int64_t{std::min(2 * radius + 1, width)} * rowCount * 255 <= 65535;
        if (fits16) windowMeansRow16(width, radius, columns.data(), prefix16.data(), divisor, got16.data());
        windowMeansRow32(width, radius, columns.data(), prefix32.data(), divisor, got32.data());
        std::vector<int64_t> sum(width + 1, 0);
        for (int x = 0; x < width; ++x) sum[x + 1] = sum[x] + columns[x];
        for (int x = 0; x < width; ++x) {
            const int64_t n = sum[std::min(x + radius + 1, width)] - sum[std::max(x - radius, 0)];
            const int want = static_cast<int>(n / (int64_t{clippedSpan(x, radius, width)} * rowCount));
            ASSERT_EQ(got32[x], want) << "32-bit, width " << width << " radius " << radius << " rows " << rowCount
                                      << " x " << x << " sum " << n;
            if (fits16) {
                ASSERT_EQ(got16[x], want) << "16-bit, width " << width << " radius " << radius << " rows " << rowCount
                                          << " x " << x << " sum " << n;
            }
        }
    };
    test::forEachSimdTarget([&] {
        for (int radius : {0, 1, 2, 3, 5, 7, 8, 16, 31})
            for (int rowCount = 1; rowCount <= 2 * radius + 1; rowCount += radius < 8 ? 1 : 5) {
                std::uniform_int_distribution<int> column(0, 255 * rowCount);
                for (int width = 1; width <= 72; ++width) {
                    std::vector<uint16_t> columns(width);
                    for (uint16_t& c : columns) c = static_cast<uint16_t>(column(rng));
                    check(width, radius, rowCount, columns);
                    std::fill(columns.begin(), columns.end(), static_cast<uint16_t>(255 * rowCount));
                    check(width, radius, rowCount, columns);
                }
                const int span = 2 * radius + 1;
                const int width = 255 * span * rowCount + span;
                std::vector<uint16_t> sawtooth(width);
                for (int i = 0; i < width; ++i) sawtooth[i] = static_cast<uint16_t>(std::min(i / span, 255 * rowCount));
                check(width, radius, rowCount, sawtooth);
            }
    });
}

// The 16-bit column updates and window sums (of columns and of a byte row) against their
// definitions, on every instruction set.
TEST(WindowSums16, MatchTheDefinitions) {
    std::mt19937 rng(13);
    std::uniform_int_distribution<int> byte(0, 255);
    test::forEachSimdTarget([&] {
        for (int width = 1; width <= 70; ++width) {
            std::vector<uint8_t> entering(width), leaving(width);
            std::vector<uint16_t> columns(width), want(width);
            for (int x = 0; x < width; ++x) {
                entering[x] = static_cast<uint8_t>(byte(rng)), leaving[x] = static_cast<uint8_t>(byte(rng));
                columns[x] = static_cast<uint16_t>(255 + 200 * byte(rng));
            }
            for (int form = 0; form < 3; ++form) {
                const uint8_t* e = form != 2 ? entering.data() : nullptr;
                const uint8_t* l = form != 1 ? leaving.data() : nullptr;
                for (int x = 0; x < width; ++x)
                    want[x] = static_cast<uint16_t>(columns[x] + (e ? e[x] : 0) - (l ? l[x] : 0));
                std::vector<uint16_t> got = columns;
                updateByteColumnSums16(width, e, l, got.data());
                ASSERT_EQ(got, want) << "bytes, width " << width << " form " << form;
                for (int x = 0; x < width; ++x)
                    want[x] = static_cast<uint16_t>(columns[x] + (e ? e[x] < 100 : 0) - (l ? l[x] < 100 : 0));
                got = columns;
                updateColumnCountsBelow16(width, e, l, 100, got.data());
                ASSERT_EQ(got, want) << "counts, width " << width << " form " << form;
            }
            for (int radius = 0; radius <= 31; radius += radius < 4 ? 1 : 9) {
                std::vector<uint16_t> rowPrefix(width + 1 + 2 * radius), rowSums(width);
                rowWindowSums16(width, radius, entering.data(), rowPrefix.data(), rowSums.data());
                for (int x = 0; x < width; ++x) {
                    int want = 0;
                    for (int i = std::max(x - radius, 0); i <= std::min(x + radius, width - 1); ++i)
                        want += entering[i];
                    ASSERT_EQ(rowSums[x], want) << "row, width " << width << " radius " << radius << " x " << x;
                }
            }
            for (int radius = 0; radius <= 20; radius += radius < 4 ? 1 : 8) {
                std::vector<uint16_t> prefix(width + 1), out(width);
                for (uint16_t& c : columns) c = static_cast<uint16_t>(byte(rng) * 6);
                windowSumsRow16(width, radius, columns.data(), prefix.data(), out.data());
                for (int x = 0; x < width; ++x) {
                    int want = 0;
                    for (int i = std::max(x - radius, 0); i <= std::min(x + radius, width - 1); ++i) want += columns[i];
                    ASSERT_EQ(out[x], want) << "width " << width << " radius " << radius << " x " << x;
                }
            }
        }
    });
}

// The shared running sums give the means of the separate streams, on every instruction set, over
// random and all-white images (the largest 16-bit sums), widths around the vectors and bands
// that start inside the image.
TEST(SharedWindowMeans, MatchTheSeparateStreams) {
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> byte(0, 255);
    const int radiusSets[][kSharedRadii] = {{3, 5, 7}, {0, 1, 2}, {7, 7, 0}, {2, 6, 4}};
    test::forEachSimdTarget([&] {
        for (auto [w, h] : {std::pair{1, 1}, std::pair{5, 3}, std::pair{15, 16}, std::pair{17, 40}, std::pair{33, 9},
                            std::pair{64, 20}, std::pair{97, 31}})
            for (bool white : {false, true}) {
                std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
                for (uint8_t& v : pixels) v = white ? 255 : static_cast<uint8_t>(byte(rng));
                std::vector<const uint8_t*> rows(h);
                for (int y = 0; y < h; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * w;
                for (const auto& radii : radiusSets) {
                    ASSERT_TRUE(sharedWindowMeansFit(w, h, radii));
                    for (int first : {0, h / 2}) {
                        for (int i = 0; i < kSharedRadii; ++i) {
                            WindowMeanStream alone(w, h, rows.data(), radii[i], first);
                            SharedWindowMeans again(w, h, rows.data(), radii, first);
                            for (int y = first; y < h; ++y) {
                                again.next();
                                const uint8_t* want = alone.next();
                                ASSERT_TRUE(std::equal(want, want + w, again.means(i)))
                                    << w << "x" << h << " radius " << radii[i] << " row " << y << " from " << first;
                            }
                        }
                    }
                }
            }
    });
}

}  // namespace
}  // namespace lorix
