/*
 * Checks how ridge endings and bifurcations are found on a thinned image, and the direction and
 * curvature each one gets. The cases draw one-pixel lines on a white image, so the right answer is
 * known from the geometry, and detectMinutiae is then run on the same fork the direction tests
 * use. Angles turn counter-clockwise with y pointing up, and run from the far end of a ridge back
 * to the minutia. The tracing functions take the row before the column, the reverse of drawLine
 * and Image::at.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "engine/core/byte_image.h"
#include "engine/extraction/minutiae/minutiae_detection.h"
#include "engine/extraction/stage_images_test_support.h"
#include "engine/extraction/thinning/thinning.h"
#include "lorix/parts/features.h"

namespace lorix {
namespace {

using stagetest::drawLine;
using stagetest::Image;

// A ridge leaving to the right gives 180 and one leaving downwards gives 90, because the angle
// points back at the ending. The walk needs a full twenty steps: reaching x = 30 from x = 10 is
// enough, 29 is not. The border case also has twenty steps but ends in row 0, and is rejected.
TEST(EndingDirection, FollowsTheRidgeTwentySteps) {
    struct Case {
        const char* name;
        int x2, y2;     // the ridge runs from (10, 20) to here
        bool forkNear;  // a branch joins 15 pixels along
        int expected;
    };
    const Case cases[] = {
        {"horizontal, to the right", 40, 20, false, 180},
        {"exactly 20 pixels", 30, 20, false, 180},
        {"too short", 29, 20, false, kRejectedNoDirection},
        {"downwards", 10, 45, false, 90},
        {"diagonal down-right", 38, 48, false, 135},
        {"into the border", 10, 0, false, kRejectedNoDirection},
        {"fork within 19 steps", 40, 20, true, kRejectedNoDirection},
    };
    for (const Case& c : cases) {
        Image im(50, 50, 255);
        drawLine(im, 10, 20, c.x2, c.y2);
        // The branch starts at (25, 21), directly under the ridge pixel 15 steps from the ending,
        // so the walk meets it before its twentieth step.
        if (c.forkNear) drawLine(im, 25, 21, 25, 30);
        // The function works on the caller's rows, so the image must be equal to this copy
        // afterwards, on the rejected paths as well.
        const Image before = im;
        EXPECT_EQ(endingDirection(50, 50, im.rows(), 20, 10), c.expected) << c.name;
        EXPECT_EQ(im, before) << c.name;
    }
}

TEST(ClosestPairBisector, Cases) {
    struct Case {
        int d[3];
        int expected;
    };
    // The expected value is the middle of the pair with the smallest circular distance. For 350
    // and 10 that is 0, although their plain average is 180. Halves are cut off: 45 and 90 give
    // 67.
    const Case cases[] = {
        {{180, 350, 10}, 0},  // the two closest point at 350 and 10
        {{10, 350, 180}, 0},
        {{90, 210, 330}, 270},  // 120 apart: the pair (2, 1)
        {{180, 45, 315}, 0},
        {{0, 100, 250}, 50},                  // (1, 0)
        {{0, 170, 10}, 5},                    // (2, 0)
        {{0, 0, 180}, kRejectedNoDirection},  // two coincide
        {{0, 40, 80}, kRejectedNoDirection},  // all within 90
        {{0, 45, 90}, 67},                    // the largest is exactly 90: measured; ties give (2, 1)
    };
    for (const Case& c : cases)
        EXPECT_EQ(closestPairBisector(c.d), c.expected) << c.d[0] << " " << c.d[1] << " " << c.d[2];
}

TEST(BifurcationDirection, ForkShortBranchAndRestore) {
    Image im(90, 70, 255);
    drawLine(im, 40, 30, 70, 30);  // stem to the right
    drawLine(im, 39, 29, 15, 5);   // arm up-left
    drawLine(im, 39, 31, 15, 55);  // arm down-left
    // The arms start diagonally next to (40, 30), which leaves that pixel with three separate
    // branches. The branch directions are 180, 315 and 45; the last two are 90 apart, and their
    // middle is 0.
    ASSERT_EQ(crossingNumber(im.rows(), 30, 40), 3);
    const Image before = im;
    EXPECT_EQ(bifurcationDirection(90, 70, im.rows(), 30, 40), 0);
    EXPECT_EQ(im, before);

    Image shortArm(90, 70, 255);
    drawLine(shortArm, 40, 30, 70, 30);
    drawLine(shortArm, 39, 29, 15, 5);
    // One short arm is enough to reject the fork, with a code of its own that differs from the one
    // for endings.
    drawLine(shortArm, 39, 31, 35, 35);  // 5 pixels
    const Image shortBefore = shortArm;
    EXPECT_EQ(bifurcationDirection(90, 70, shortArm.rows(), 30, 40), kRejectedNoDirectionBifurcation);
    EXPECT_EQ(shortArm, shortBefore);

    // A T whose stem leaves straight down: the side neighbours are held for the second step.
    Image t(90, 70, 255);
    // The crossing (45, 30) has neighbours (44, 30) and (46, 30), which both touch the first stem
    // pixel (45, 31) diagonally. A walk down the stem could therefore slip into an arm.
    drawLine(t, 10, 30, 80, 30);
    drawLine(t, 45, 31, 45, 65);
    // Branches right (180), down (90), left (0): the equal pair (2, 1) is bisected.
    const Image tBefore = t;
    EXPECT_EQ(bifurcationDirection(90, 70, t.rows(), 30, 45), 45);
    EXPECT_EQ(t, tBefore);
}

// The spread from its definition.
int naiveSpread(const Image& pix, int x, int y, int r) {
    // The low seven bits are the orientation code and 127 means none. The top bit marks background
    // and plays no part in the spread.
    const int k = pix.at(x, y) & 0x7f;
    if (k == 127) return 0;
    int sum = 0, n = 0;
    for (int yy = std::max(y - r, 0); yy <= std::min(y + r, pix.height() - 1); ++yy)
        for (int xx = std::max(x - r, 0); xx <= std::min(x + r, pix.width() - 1); ++xx) {
            const int c = pix.at(xx, yy) & 0x7f;
            if (c == 127) continue;
            int d = std::abs(c - k);
            // Codes wrap at 120, so 5 and 115 are 10 apart, not 110, and no distance exceeds 60.
            if (d > 60) d = 120 - d;
            sum += d, ++n;
        }
    // The mean distance is scaled so that 60, the largest possible, becomes 255. The centre pixel
    // is counted in n with distance 0.
    return n ? sum * 255 / (n * 60) : 0;
}

TEST(OrientationSpread, MatchesTheDefinition) {
    std::mt19937 rng(61);
    std::uniform_int_distribution<int> code(0, 119), coin(0, 3);
    auto sizes = stagetest::fixtureSizes();
    sizes.push_back({50, 45});  // whole windows too
    for (auto [w, h] : sizes) {
        Image pix(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pix.at(x, y) = static_cast<uint8_t>((coin(rng) == 0 ? 127 : code(rng)) | (coin(rng) == 0 ? 0x80 : 0));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(orientationSpread(w, h, pix.rows(), y, x, 10), naiveSpread(pix, x, y, 10)) << w << "x" << h;
    }
    Image uniform(30, 30, 40), perpendicular(30, 30, 100);
    EXPECT_EQ(orientationSpread(30, 30, uniform.rows(), 15, 15, 10), 0);
    perpendicular.at(15, 15) = 40;  // every other pixel 60 codes away
    // The window holds 21 x 21 = 441 pixels, and the centre is at distance 0 from itself, so the
    // result is 254 and not 255.
    EXPECT_EQ(orientationSpread(30, 30, perpendicular.rows(), 15, 15, 10), 255 * 440 / 441);
}

TEST(DetectMinutiae, EndingsBifurcationsAndBackground) {
    Image im(90, 70, 255);
    drawLine(im, 40, 30, 70, 30);
    drawLine(im, 39, 29, 15, 5);
    drawLine(im, 39, 31, 15, 55);
    Image pix(90, 70, 60);
    auto result = std::make_unique<ExtractionResult>();
    detectMinutiae(90, 70, im.rows(), pix.rows(), *result);
    ASSERT_EQ(result->count, 4);
    struct Expected {
        int x, y, kind, direction;
    };
    // Minutiae come out in row order, then by column, which is why the bifurcation precedes the
    // ending at its right. The curvature is 0 because the orientation image is uniform.
    const Expected expected[] = {
        {15, 5, kRidgeEnding, 135},
        {40, 30, kBifurcation, 0},
        {70, 30, kRidgeEnding, 0},
        {15, 55, kRidgeEnding, 225},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(result->x[i], expected[i].x) << i;
        EXPECT_EQ(result->y[i], expected[i].y) << i;
        EXPECT_EQ(result->minutiaKind[i], expected[i].kind) << i;
        EXPECT_EQ(result->direction[i], expected[i].direction) << i;
        EXPECT_EQ(result->curvature[i], 0) << i;
    }
    // Background pixels are skipped.
    for (int y = 0; y < 35; ++y)
        for (int x = 0; x < 90; ++x) pix.at(x, y) |= 0x80;
    // Rows 0 to 34 are now background, which leaves the ending in row 55. The same result object
    // is reused, so the count has to start again from zero.
    detectMinutiae(90, 70, im.rows(), pix.rows(), *result);
    ASSERT_EQ(result->count, 1);
    EXPECT_EQ(result->y[0], 55);
}

TEST(DetectMinutiae, KeepsTheFirstThousand) {
    // Short vertical dashes: two endings each, far more than 1000.
    const int w = 200, h = 200;
    // There are 66 dashes in each of 49 rows, or 3234 dashes and 6468 endings. Two blank rows and
    // columns between them keep every dash separate.
    Image im(w, h, 255);
    for (int y = 2; y + 1 < h - 2; y += 4)
        for (int x = 2; x < w - 2; x += 3) im.at(x, y) = im.at(x, y + 1) = 0;
    Image pix(w, h, 0);
    auto result = std::make_unique<ExtractionResult>();
    detectMinutiae(w, h, im.rows(), pix.rows(), *result);
    ASSERT_EQ(result->count, kMaxMinutiae);
    int n = 0;  // the 1000th in row order is the last one kept
    for (int y = 2; y <= h - 3 && n < kMaxMinutiae; ++y)
        for (int x = 2; x <= w - 3 && n < kMaxMinutiae; ++x)
            if (crossingNumber(im.rows(), y, x) == 1) {
                EXPECT_EQ(result->x[n], x);
                EXPECT_EQ(result->y[n], y);
                ++n;
            }
    // A dash of two pixels is too short for a direction. Detection still stores the ending, with
    // the rejection code in place of the angle.
    for (int i = 0; i < result->count; ++i) EXPECT_EQ(result->direction[i], kRejectedNoDirection);
}

}  // namespace
}  // namespace lorix
