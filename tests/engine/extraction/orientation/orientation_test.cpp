/*
 * Checks the estimate of ridge orientation from the bottom up: the single estimate from four
 * directional measures, the row kernels that compute many at once, and the block map with its
 * cleaning. The fast versions are compared with the single-pixel functions or with naive sums, and
 * the kernels are run on every SIMD target. Arrays of measures hold four planes in the order
 * horizontal, main diagonal, vertical, other diagonal. Codes run from 0 to 119 over a half turn,
 * 1.5 degrees each, with 127 for no orientation; cleaning writes 255 for a removed block.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "engine/core/byte_image.h"
#include "engine/extraction/orientation/block_orientation.h"
#include "engine/extraction/orientation/orientation_estimator.h"
#include "engine/extraction/orientation/orientation_rows.h"
#include "engine/extraction/stage_test_support.h"
#include "engine/simd_targets_test_support.h"
#include "lorix/parts/engine_params.h"

namespace lorix {
namespace {

using test::TestImage;

// Each measure is a sum of gray differences along one line: h to the left and right, v up and
// down, md from top-left to bottom-right, ad along the other diagonal. Ridges are crossed in the
// direction with the largest measure, so a large h means vertical ridges, code 60.
struct EstimateCase {
    int h, md, v, ad;
    int code, unreliability;
    const char* what;
};

TEST(EstimateOrientation, WorkedCases) {
    const EstimateCase cases[] = {
        {100, 50, 0, 50, 60, 0, "vertical ridges: the tie of 45 and 75 keeps 45, adj 15"},
        {0, 50, 100, 50, 0, 0, "horizontal ridges: 105 + 15 = 120 is stored as 0"},
        {50, 0, 50, 100, 30, 0, "ridges from top-left to bottom-right"},
        {50, 100, 50, 0, 90, 0, "ridges from top-right to bottom-left"},
        {0, 0, 0, 0, 127, 255, "no differences at all"},
        {7, 7, 7, 7, 127, 255, "equal measures"},
        // Base 45 (A, B, C, D = 10, 40, 20, 30), F = -60, adj = -600 / -60 = 10; lo = 10,
        // hi = 40, G = 5 * 30 / 30 = 5, unreliability = 5 * 255 / 45 = 28.
        {40, 20, 10, 30, 55, 28, "a less clean flow"},
    };
    for (const auto& c : cases) {
        const OrientationEstimate e = estimateOrientation(c.h, c.md, c.v, c.ad);
        EXPECT_EQ(e.code, c.code) << c.what;
        EXPECT_EQ(e.unreliability, c.unreliability) << c.what;
        EXPECT_EQ(e.largest, std::max({c.h, c.md, c.v, c.ad})) << c.what;
    }
}

TEST(EstimateOrientation, StaysInRangeOnRandomMeasures) {
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> measure(0, 400000);
    for (int i = 0; i < 20000; ++i) {
        // The shifts differ in their cycle, so the four measures are often of very different size
        // and any of them can be the largest.
        const int h = measure(rng) >> (i % 7), md = measure(rng), v = measure(rng) >> (i % 5),
                  ad = measure(rng) >> (i % 3);
        const OrientationEstimate e = estimateOrientation(h, md, v, ad);
        // A code must lie below 120, where a result of exactly 120 would have to wrap to 0. The
        // one exception is 127, and it must come with full unreliability.
        ASSERT_TRUE(e.code < 120 || (e.code == 127 && e.unreliability == 255))
            << h << " " << md << " " << v << " " << ad;
    }
}

TEST(EstimateOrientationRow, SameAsOneAtATime) {
    // Rows longer than the internal chunk, measures of every magnitude up to the int range, many
    // ties, and zero measures, on every instruction set.
    test::forEachSimdTarget([] {
        // The generator is created inside the lambda, so each instruction set gets the same
        // numbers.
        std::mt19937 rng(6);
        const int n = 1000;
        std::vector<int32_t> h(n), md(n), v(n), ad(n), largest(n);
        std::vector<uint8_t> code(n), unreliability(n);
        for (int round = 0; round < 40; ++round) {
            // The upper bound falls from INT32_MAX at shift 0 to 1 at shift 30; after 31 rounds
            // the shifts begin again.
            const int shift = round % 31;
            std::uniform_int_distribution<int> measure(0, INT32_MAX >> shift);
            std::uniform_int_distribution<int> few(0, 3);
            for (int i = 0; i < n; ++i) {
                // Every fifth column takes values from 0 to 3, which makes equal measures common
                // and four zeros possible. Ties decide which direction wins, so the row version
                // has to break them as the single one does.
                const bool tied = i % 5 == 0;
                h[i] = tied ? few(rng) : measure(rng);
                md[i] = tied ? few(rng) : measure(rng);
                v[i] = tied ? few(rng) : measure(rng);
                ad[i] = tied ? few(rng) : measure(rng);
            }
            estimateOrientationRow(n, h.data(), md.data(), v.data(), ad.data(), code.data(), unreliability.data(),
                                   largest.data());
            for (int i = 0; i < n; ++i) {
                const OrientationEstimate e = estimateOrientation(h[i], md[i], v[i], ad[i]);
                ASSERT_EQ(code[i], e.code) << h[i] << " " << md[i] << " " << v[i] << " " << ad[i];
                ASSERT_EQ(unreliability[i], e.unreliability) << h[i] << " " << md[i] << " " << v[i] << " " << ad[i];
                ASSERT_EQ(largest[i], e.largest);
            }
        }
    });
}

// The row kernels of the window estimate against their pixel definitions, on every instruction
// set, over widths from 1 to past two vectors.
TEST(OrientationRowKernels, MatchThePixelDefinitions) {
    std::mt19937 rng(8);
    test::forEachSimdTarget([&] {
        for (int width = 1; width <= 70; ++width) {
            const test::TestImage image = test::randomImage(width, 3, rng);
            test::TestImage copy = image;
            // The planes start at 7, so that a write to column 0 can be noticed. The first and
            // last pixel of a row lack a neighbour and have no differences; at widths 1 and 2
            // nothing is left to compute.
            std::vector<uint16_t> planes(4 * width, 7);
            uint16_t* p = planes.data();
            directionalDifferencesRow(width, copy.rows()[0], copy.rows()[1], copy.rows()[2], p, p + width,
                                      p + 2 * width, p + 3 * width);
            for (int x = 1; x <= width - 2; ++x) {
                const DirectionalDifferences e =
                    directionalDifferences(copy.rows()[0], copy.rows()[1], copy.rows()[2], x);
                ASSERT_EQ(p[x], e.h) << width << " " << x;
                ASSERT_EQ(p[width + x], e.md) << width << " " << x;
                ASSERT_EQ(p[2 * width + x], e.v) << width << " " << x;
                ASSERT_EQ(p[3 * width + x], e.ad) << width << " " << x;
            }
            ASSERT_EQ(p[0], 7) << "column 0 is not written";
            // Radius 80 is larger than the widest row, so each window is clipped on both sides and
            // covers the whole row.
            for (int radius : {0, 1, 3, 12, 80}) {
                // A pixel adds two differences of at most 255 to a measure, 510 together, and the
                // bound allows for 25 such pixels in a column.
                std::uniform_int_distribution<int32_t> column(0, 510 * 25);
                std::vector<int32_t> columns(4 * width), prefix(4 * (width + 1)), measures(4 * width);
                for (int32_t& c : columns) c = column(rng);
                windowMeasuresRow(width, radius, columns.data(), prefix.data(), measures.data());
                for (int k = 0; k < 4; ++k)
                    for (int x = 0; x < width; ++x) {
                        int64_t sum = 0;
                        for (int i = std::max(x - radius, 0); i <= std::min(x + radius, width - 1); ++i)
                            sum += columns[k * width + i];
                        // The odd planes are the diagonals. Their neighbours are further away by
                        // the square root of 2, so the sums are scaled by 71 / 100 to compare with
                        // the straight ones: 1000 becomes 710.
                        ASSERT_EQ(measures[k * width + x], k % 2 ? sum * 71 / 100 : sum) << width << " " << radius;
                    }
            }
        }
    });
}

// The 16-bit row window sums, and the estimate of a row from sums moved down one row, against
// their definitions on every instruction set: widths around the vector sizes and the estimator's
// blocks of 64 pixels, tied and flat measures, sums past the estimator's 32-bit bound, a contrast
// floor or none, codes alone.
TEST(OrientationRowKernels, RowSumsAndRowEstimatesMatchTheirDefinitions) {
    std::mt19937 rng(9);
    std::vector<int> widths;
    for (int width = 1; width <= 70; ++width) widths.push_back(width);
    for (int width : {127, 128, 129, 200}) widths.push_back(width);
    test::forEachSimdTarget([&] {
        for (int width : widths) {
            for (int length : {1, 2, 3, 7, 25, 127}) {
                // The last window starts at width - 1 and ends at width + length - 2, so this
                // stride keeps all windows within their row. At the greatest length a sum reaches
                // at most 127 * 510 = 64770, which still fits in 16 bits.
                const int stride = width + length - 1;
                std::uniform_int_distribution<int> value(0, 510);
                std::vector<uint16_t> rows(4 * stride + kRowSlack), blocks(rowWindowSumsScratch(4, stride, length)),
                    out(4 * width);
                for (int i = 0; i < 4 * stride; ++i) rows[i] = static_cast<uint16_t>(value(rng));
                rowWindowSums(4, stride, width, length, rows.data(), blocks.data(), out.data());
                for (int k = 0; k < 4; ++k)
                    for (int x = 0; x < width; ++x) {
                        int sum = 0;
                        for (int i = 0; i < length; ++i) sum += rows[k * stride + x + i];
                        ASSERT_EQ(out[k * width + x], sum) << width << " " << length;
                    }
            }
            for (int round = 0; round < 12; ++round) {
                // Sums up to 30,000,000 (times 71 below 2^31) at several magnitudes, a fifth tied.
                const int top = 30000000 >> (2 * round);
                std::uniform_int_distribution<uint32_t> sum(0, static_cast<uint32_t>(top)), move(0, 65535);
                std::vector<uint32_t> sums(4 * width), want(4 * width);
                std::vector<uint16_t> entering(4 * width), leaving(4 * width);
                for (int i = 0; i < 4 * width; ++i) {
                    // Every fifth column gets a sum from 0 to 3, for ties and flat measures.
                    const uint32_t before = (i % width) % 5 == 0 ? sum(rng) % 4 : sum(rng);
                    // No more may leave than the sum holds, or the unsigned value would wrap below
                    // zero. The bound on entering keeps the new sum at or below 30,000,000, above
                    // which the product with 71 could pass the 32-bit range.
                    leaving[i] = static_cast<uint16_t>(std::min<uint32_t>(move(rng), before));
                    entering[i] = static_cast<uint16_t>(std::min<uint32_t>(move(rng), 30000000 - before + leaving[i]));
                    sums[i] = before;
                    // In every third round the sums are not moved: both row pointers are null, and
                    // the estimate is made from the sums as they stand.
                    want[i] = round % 3 == 2 ? before : before + entering[i] - leaving[i];
                }
                EstimateNeeds needs;
                needs.unreliability = round % 4 != 1;
                // A floor of -1 switches the contrast test off, because no measure is negative.
                // The other floors come from the same range as the sums, so they can catch some
                // pixels and spare others.
                needs.contrastFloor = round % 2 ? -1 : static_cast<int32_t>(sum(rng));
                // The 7 shows whether the kernel touched this array. In rounds without
                // unreliability it gets a null pointer, and the values must still be 7.
                std::vector<uint8_t> code(width), unreliability(width, 7);
                const bool still = round % 3 == 2;
                windowEstimatesRow(width, sums.data(), still ? nullptr : entering.data(),
                                   still ? nullptr : leaving.data(), needs, code.data(),
                                   needs.unreliability ? unreliability.data() : nullptr);
                // The kernel updates the sums in place, so that they can serve as the starting
                // point for the next row.
                ASSERT_EQ(sums, want) << width << " round " << round;
                for (int x = 0; x < width; ++x) {
                    auto at = [&](int k) { return want[k * width + x]; };
                    const OrientationEstimate e =
                        estimateOrientation(static_cast<int>(at(0)), static_cast<int>(int64_t{at(1)} * 71 / 100),
                                            static_cast<int>(at(2)), static_cast<int>(int64_t{at(3)} * 71 / 100));
                    ASSERT_EQ(code[x], e.code) << width << " round " << round << " x " << x;
                    // A measure equal to the floor already counts as too faint. The floor changes
                    // the unreliability only; the code is expected as estimated.
                    const int u = needs.unreliability ? (needs.contrastFloor >= e.largest ? 255 : e.unreliability) : 7;
                    ASSERT_EQ(unreliability[x], u) << width << " round " << round << " x " << x;
                }
            }
        }
    });
}

// The block orientation map from its definition: block sums, clipped 3 x 3 means, estimator,
// contrast floor.
void naiveBlockOrientation(TestImage& image, int columns, int rows, TestImage& codes, TestImage& unreliability) {
    const int w = image.width(), h = image.height();
    std::vector<long long> sums(static_cast<size_t>(columns) * rows * 4, 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            for (int y = 16 * r; y < 16 * r + 16; ++y)
                for (int x = 16 * c; x < 16 * c + 16; ++x) {
                    // Pixels on the image border have no full set of neighbours and add nothing,
                    // so border blocks sum over fewer pixels than the others.
                    if (x < 1 || y < 1 || x > w - 2 || y > h - 2) continue;
                    auto g = [&](int dx, int dy) { return int(image.at(x + dx, y + dy)); };
                    long long* s = &sums[(static_cast<size_t>(r) * columns + c) * 4];
                    s[0] += std::abs(g(0, 0) - g(-1, 0)) + std::abs(g(0, 0) - g(1, 0));
                    s[1] += std::abs(g(0, 0) - g(-1, -1)) + std::abs(g(0, 0) - g(1, 1));
                    s[2] += std::abs(g(0, 0) - g(0, -1)) + std::abs(g(0, 0) - g(0, 1));
                    s[3] += std::abs(g(0, 0) - g(1, -1)) + std::abs(g(0, 0) - g(-1, 1));
                }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            long long t[4] = {0, 0, 0, 0};
            int n = 0;
            for (int j = r - 1; j <= r + 1; ++j)
                for (int i = c - 1; i <= c + 1; ++i) {
                    // The mean is taken over the blocks that exist: nine inside the map, six at an
                    // edge, four in a corner, and one in a map of a single block.
                    if (i < 0 || j < 0 || i >= columns || j >= rows) continue;
                    ++n;
                    for (int k = 0; k < 4; ++k) t[k] += sums[(static_cast<size_t>(j) * columns + i) * 4 + k];
                }
            // The diagonals are multiplied by 71 and divided once by 100 * n. Dividing twice would
            // lose more: a total of 17 over 9 blocks gives 1207 / 900 = 1, but 17 / 9 = 1 followed
            // by 71 / 100 would give 0.
            OrientationEstimate e = estimateOrientation(int(t[0] / n), int(t[1] * 71 / (100 * n)), int(t[2] / n),
                                                        int(t[3] * 71 / (100 * n)));
            // A full block has 256 pixels with two differences each, 512 per direction, so
            // minBlockContrast is a mean gray difference. A faint block keeps its code and is only
            // marked unreliable.
            if (currentEngineParams().minBlockContrast * 512 >= e.largest) e.unreliability = 255;
            codes.at(c, r) = e.code;
            unreliability.at(c, r) = e.unreliability;
        }
}

TEST(EstimateBlockOrientation, MatchesNaiveBlockSumsOverSizes) {
    std::mt19937 rng(21);
    // The sizes cover a single block, exact multiples of 16, and remainders of up to 15 pixels on
    // either side.
    const std::pair<int, int> sizes[] = {{16, 16}, {17, 16}, {40, 33}, {47, 64}, {96, 17}, {100, 90}, {33, 130}};
    for (auto [w, h] : sizes)
        for (int kind = 0; kind < 3; ++kind) {
            // The three kinds are noise over the default range, noise between 100 and 140 for low
            // contrast, and ridges whose angle depends on the proportions of the image.
            TestImage image = kind == 0   ? test::randomImage(w, h, rng)
                              : kind == 1 ? test::randomImage(w, h, rng, 100, 140)
                                          : test::ridgeImage(w, h, 17.0 * w / h, 7.5);
            const int columns = w / 16, rows = h / 16;
            TestImage codes(columns, rows), unreliability(columns, rows);
            TestImage wantCodes(columns, rows), wantUnreliability(columns, rows);
            estimateBlockOrientation(w, h, image.rows(), columns, rows, codes.rows(), unreliability.rows());
            naiveBlockOrientation(image, columns, rows, wantCodes, wantUnreliability);
            ASSERT_EQ(codes.pixels(), wantCodes.pixels()) << w << "x" << h << " kind " << kind;
            ASSERT_EQ(unreliability.pixels(), wantUnreliability.pixels()) << w << "x" << h << " kind " << kind;
        }
}

TEST(EstimateBlockOrientation, FindsTheFlowOfRidgesAtEveryAngle) {
    for (int code = 0; code < 120; code += 5) {
        TestImage image = test::ridgeImage(96, 96, code, 9.0);
        TestImage codes(6, 6), unreliability(6, 6);
        estimateBlockOrientation(96, 96, image.rows(), 6, 6, codes.rows(), unreliability.rows());
        // Only the inner blocks are judged, as those at the edge use fewer pixels and neighbours.
        // The tolerance of 4 codes is 6 degrees.
        for (int r = 1; r < 5; ++r)
            for (int c = 1; c < 5; ++c) {
                EXPECT_LE(test::codeDistance(codes.at(c, r), code), 4) << "code " << code;
                EXPECT_LT(unreliability.at(c, r), 120) << "code " << code;
            }
    }
}

TEST(EstimateBlockOrientation, RemaindersBelongToNoBlock) {
    // 40 pixels wide: two block columns; noise in the last 8 columns must not matter.
    TestImage left = test::ridgeImage(40, 32, 60);
    TestImage noisy(left);
    std::mt19937 rng(4);
    // The noise begins at column 33, not 32: the last pixel of the second block, in column 31,
    // still reads its right neighbours in column 32.
    for (int y = 0; y < 32; ++y)
        for (int x = 33; x < 40; ++x) noisy.at(x, y) = static_cast<uint8_t>(rng());
    TestImage c1(2, 2), u1(2, 2), c2(2, 2), u2(2, 2);
    estimateBlockOrientation(40, 32, left.rows(), 2, 2, c1.rows(), u1.rows());
    estimateBlockOrientation(40, 32, noisy.rows(), 2, 2, c2.rows(), u2.rows());
    EXPECT_EQ(c1, c2);
    EXPECT_EQ(u1, u2);
}

TEST(EstimateBlockOrientation, FlatAndFaintImages) {
    TestImage flat(48, 48, 90);
    TestImage codes(3, 3), unreliability(3, 3);
    estimateBlockOrientation(48, 48, flat.rows(), 3, 3, codes.rows(), unreliability.rows());
    EXPECT_EQ(codes, TestImage(3, 3, 127));
    EXPECT_EQ(unreliability, TestImage(3, 3, 255));

    // Faint vertical ridges: the horizontal measure (about 2 * 4 * 256 per block) stays under the
    // floor of 17 * 512, so the code is kept but the block is unreliable.
    TestImage faint = test::ridgeImage(48, 48, 60, 8.0, 3.0);
    estimateBlockOrientation(48, 48, faint.rows(), 3, 3, codes.rows(), unreliability.rows());
    EXPECT_EQ(codes.at(1, 1), 60);
    EXPECT_EQ(unreliability.at(1, 1), 255);
    // All nine blocks are unreliable, so cleaning removes every code, including the correct 60 in
    // the middle.
    cleanBlockMap(3, 3, codes.rows(), unreliability.rows());
    EXPECT_EQ(codes, TestImage(3, 3, 255));
}

TEST(CleanBlockMap, KeepsBlocksWithFiveReliableNeighbours) {
    test::ParamsGuard guard;
    const int L = currentEngineParams().blockReliabilityLevel;  // 207
    // Reliability pattern (1 reliable); every block starts with code 30.
    const char* pattern[] = {
        "1100",
        "1110",
        "0010",
        "0001",
    };
    TestImage unreliability(4, 4), codes(4, 4, 30);
    // A block is reliable only below the level: L - 1 counts and L does not.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) unreliability.at(c, r) = pattern[r][c] == '1' ? L - 1 : L;
    // A block counts itself together with its neighbours, and the five needed are not reduced at
    // the edge. A corner sees only four blocks, so it loses its code even when all four are
    // reliable, as at row 0 column 0.
    cleanBlockMap(4, 4, codes.rows(), unreliability.rows());
    // Row 1 column 1 counts six reliable blocks, row 0 column 1 five (clipped at the top);
    // row 1 column 0 and row 1 column 2 count four and lose their code.
    const char* kept[] = {
        "0100",
        "0100",
        "0000",
        "0000",
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(codes.at(c, r), kept[r][c] == '1' ? 30 : 255) << r << "," << c;

    // The single block is fully reliable, but one is fewer than five, so its code goes too.
    TestImage single(1, 1, 0), singleCode(1, 1, 44);
    cleanBlockMap(1, 1, singleCode.rows(), single.rows());
    EXPECT_EQ(singleCode.at(0, 0), 255);
}

}  // namespace
}  // namespace lorix
