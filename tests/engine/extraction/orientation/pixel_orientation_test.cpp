#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/core/byte_image.h"
#include "engine/extraction/orientation/orientation_estimator.h"
#include "engine/extraction/orientation/pixel_orientation.h"
#include "engine/extraction/stage_test_support.h"
#include "engine/simd_targets_test_support.h"
#include "lorix/parts/engine_params.h"

namespace lorix {
namespace {

using test::TestImage;

// The pixel map from its definition: per pixel the undivided window sums of the differences.
void naivePixelOrientation(const TestImage& image, int radius, TestImage& codes, TestImage& unreliability) {
    const int w = image.width(), h = image.height();
    auto g = [&](int x, int y) { return int(image.at(x, y)); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            long long s[4] = {0, 0, 0, 0};
            for (int j = std::max(y - radius, 1); j <= std::min(y + radius, h - 2); ++j)
                for (int i = std::max(x - radius, 1); i <= std::min(x + radius, w - 2); ++i) {
                    s[0] += std::abs(g(i, j) - g(i - 1, j)) + std::abs(g(i, j) - g(i + 1, j));
                    s[1] += std::abs(g(i, j) - g(i - 1, j - 1)) + std::abs(g(i, j) - g(i + 1, j + 1));
                    s[2] += std::abs(g(i, j) - g(i, j - 1)) + std::abs(g(i, j) - g(i, j + 1));
                    s[3] += std::abs(g(i, j) - g(i + 1, j - 1)) + std::abs(g(i, j) - g(i - 1, j + 1));
                }
            OrientationEstimate e =
                estimateOrientation(int(s[0]), int(s[1] * 71 / 100), int(s[2]), int(s[3] * 71 / 100));
            const long long side = 2 * radius + 1;
            if (currentEngineParams().minPixelContrast * side * side * 2 >= e.largest) e.unreliability = 255;
            codes.at(x, y) = static_cast<uint8_t>((codes.at(x, y) & 0x80) | e.code);
            unreliability.at(x, y) = e.unreliability;
        }
}

TEST(EstimatePixelOrientation, MatchesNaiveWindowOverSizesAndRadii) {
    std::mt19937 rng(31);
    const int radii[] = {0, 1, 2, 3, 5, 12, 60};
    for (auto [w, h] : test::fixtureSizes())
        for (int radius : radii)
            for (int kind = 0; kind < 2; ++kind) {
                const TestImage input =
                    kind == 0 ? test::randomImage(w, h, rng) : test::ridgeImage(w, h, 7.0 * (w + radius), 6.0);
                TestImage flags = test::randomImage(w, h, rng);  // bit 7 must survive
                TestImage wantCodes(flags), wantUnreliability(w, h);
                naivePixelOrientation(input, radius, wantCodes, wantUnreliability);
                TestImage image(input), codes(flags);
                estimatePixelOrientation(w, h, image.rows(), codes.rows(), radius);
                ASSERT_EQ(codes.pixels(), wantCodes.pixels()) << w << "x" << h << " radius " << radius;
                ASSERT_EQ(image.pixels(), wantUnreliability.pixels()) << w << "x" << h << " radius " << radius;
            }
}

// The shared window estimate against the map as first written, on every instruction set, over
// sizes and radii that reach the 64-bit sums (a window of more than 59,000 pixels), widths around
// the vector sizes, and windows on both sides of 128 columns (16-bit row sums or column sums first).
TEST(EstimatePixelOrientation, SharedWindowEstimateMatchesThePlainTwin) {
    std::mt19937 rng(37);
    auto sizes = test::fixtureSizes();
    for (auto size : {std::pair{64, 50}, std::pair{300, 7}, std::pair{131, 90}, std::pair{8, 3}, std::pair{15, 4},
                      std::pair{33, 5}, std::pair{65, 3}, std::pair{200, 140}})
        sizes.push_back(size);
    test::forEachSimdTarget([&] {
        for (auto [w, h] : sizes)
            for (int radius : {-1, 0, 1, 4, 12, 63, 64, 70}) {
                const TestImage input = test::randomImage(w, h, rng);
                const TestImage flags = test::randomImage(w, h, rng);
                TestImage plainImage(input), plainCodes(flags), image(input), codes(flags);
                estimatePixelOrientationPlain(w, h, plainImage.rows(), plainCodes.rows(), radius);
                estimatePixelOrientation(w, h, image.rows(), codes.rows(), radius);
                ASSERT_EQ(codes, plainCodes) << w << "x" << h << " radius " << radius;
                ASSERT_EQ(image, plainImage) << w << "x" << h << " radius " << radius;
            }
        const TestImage wide = test::randomImage(250, 250, rng);
        TestImage plainImage(wide), plainCodes(250, 250), image(wide), codes(250, 250);
        estimatePixelOrientationPlain(250, 250, plainImage.rows(), plainCodes.rows(), 123);
        estimatePixelOrientation(250, 250, image.rows(), codes.rows(), 123);
        ASSERT_EQ(codes, plainCodes) << "64-bit sums";
        ASSERT_EQ(image, plainImage) << "64-bit sums";
        // A checkerboard at radius 63: measures past the estimator's 32-bit bound in 16-bit row sums.
        TestImage board(150, 140), boardCodes(150, 140), plainBoard(150, 140), plainBoardCodes(150, 140);
        for (int y = 0; y < 140; ++y)
            for (int x = 0; x < 150; ++x) board.at(x, y) = static_cast<uint8_t>((x + y) % 2 ? 255 : 0);
        plainBoard = board;
        estimatePixelOrientationPlain(150, 140, plainBoard.rows(), plainBoardCodes.rows(), 63);
        estimatePixelOrientation(150, 140, board.rows(), boardCodes.rows(), 63);
        ASSERT_EQ(boardCodes, plainBoardCodes) << "wide measures";
        ASSERT_EQ(board, plainBoard) << "wide measures";
    });
}

TEST(EstimatePixelOrientation, FlatImageHasNoOrientation) {
    TestImage image(30, 20, 140), codes(30, 20);
    estimatePixelOrientation(30, 20, image.rows(), codes.rows(), 12);
    EXPECT_EQ(codes, TestImage(30, 20, 127));
    EXPECT_EQ(image, TestImage(30, 20, 255));
}

TEST(EstimatePixelOrientation, VerticalRidgesAwayFromTheBorder) {
    TestImage image = test::ridgeImage(64, 64, 60, 8.0);
    TestImage codes(64, 64);
    estimatePixelOrientation(64, 64, image.rows(), codes.rows(), 12);
    for (int y = 13; y < 51; ++y)
        for (int x = 13; x < 51; ++x) {
            ASSERT_EQ(codes.at(x, y), 60) << x << "," << y;
            ASSERT_EQ(image.at(x, y), 0) << x << "," << y;
        }
}

TEST(EstimatePixelOrientation, ClippedCornerWindowMeetsTheFloorHarder) {
    // Ridges whose H is about 60 per pixel: the 625 pixels of a full window clear 19 * 625 * 2,
    // the 12 x 12 contributing pixels of a corner window do not.
    TestImage image = test::ridgeImage(64, 64, 60, 8.0, 60.0);
    TestImage codes(64, 64);
    estimatePixelOrientation(64, 64, image.rows(), codes.rows(), 12);
    EXPECT_LT(image.at(32, 32), 255);
    EXPECT_EQ(codes.at(32, 32), 60);
    EXPECT_EQ(image.at(0, 0), 255);
    EXPECT_EQ(image.at(63, 63), 255);
}

}  // namespace
}  // namespace lorix
