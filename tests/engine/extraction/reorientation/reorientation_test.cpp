#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/core/byte_image.h"
#include "engine/extraction/orientation/orientation_estimator.h"
#include "engine/extraction/reorientation/reorientation.h"
#include "engine/extraction/ridge_smoothing/ridge_smoothing.h"
#include "engine/extraction/singular_points/singular_points.h"
#include "engine/extraction/stage_images_test_support.h"
#include "engine/simd_targets_test_support.h"
#include "lorix/parts/database_record.h"
#include "lorix/parts/engine_params.h"

namespace lorix {
namespace {

using stagetest::Image;
using stagetest::ParamsGuard;

// The window estimate at one pixel from brute-force sums, no contrast floor.
OrientationEstimate naiveEstimate(const Image& im, int x, int y, int r) {
    const int w = im.width(), h = im.height();
    int64_t s[4] = {0, 0, 0, 0};
    for (int yy = std::max(y - r, 1); yy <= std::min(y + r, h - 2); ++yy)
        for (int xx = std::max(x - r, 1); xx <= std::min(x + r, w - 2); ++xx) {
            const int g = im.at(xx, yy);
            auto d = [&](int dx, int dy) { return std::abs(g - im.at(xx + dx, yy + dy)); };
            s[0] += d(-1, 0) + d(1, 0);
            s[1] += d(-1, -1) + d(1, 1);
            s[2] += d(0, -1) + d(0, 1);
            s[3] += d(1, -1) + d(-1, 1);
        }
    return estimateOrientation(static_cast<int>(s[0]), static_cast<int>(s[1] * 71 / 100), static_cast<int>(s[2]),
                               static_cast<int>(s[3] * 71 / 100));
}

Image naiveCodes(const Image& im, int r) {
    Image codes(im.width(), im.height());
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x) codes.at(x, y) = naiveEstimate(im, x, y, r).code;
    return codes;
}

void setPasses(int passes, int base, int scale, int cap = 30, int floor = 20) {
    EngineParams p;
    getEngineParams(p);
    p.extractionLevel = -1;
    p.smoothingPasses = passes;
    p.baseExtraSmoothing = base;
    p.extraSmoothingScale = scale;
    p.unreliabilityCap = static_cast<uint8_t>(cap);
    p.unreliabilityFloor = static_cast<uint8_t>(floor);
    setEngineParams(p);
}

TEST(ReorientAndSmooth, EachPassEstimatesThenSmoothsFromItsStart) {
    ParamsGuard guard;
    std::mt19937 rng(31);
    for (auto [w, h] : stagetest::fixtureSizes())
        for (int passes : {0, 1, 2}) {
            setPasses(passes, 0, 0);
            const Image start = stagetest::randomImage(w, h, rng);
            Image expected = start;
            for (int i = 0; i < passes; ++i) {
                Image codes = naiveCodes(expected, 3);
                smoothAlongCodes(w, h, expected.rows(), codes.rows(), nullptr);
            }
            Image got = start;
            reorientAndSmooth(w, h, got.rows(), 3);
            EXPECT_EQ(got, expected) << w << "x" << h << " passes " << passes;
        }
}

TEST(ReorientAndSmooth, NegativePassCountDoesNothing) {
    ParamsGuard guard;
    setPasses(-3, 0, 0);
    std::mt19937 rng(1);
    const Image start = stagetest::randomImage(20, 20, rng);
    Image got = start;
    reorientAndSmooth(20, 20, got.rows(), 12);
    EXPECT_EQ(got, start);
}

TEST(ExtraSmoothingCount, DefaultsAndCustomParameters) {
    ParamsGuard guard;
    const std::pair<int, int> defaults[] = {{0, 0},  {20, 0}, {21, 0}, {22, 1}, {23, 1}, {24, 2},
                                            {26, 2}, {27, 3}, {28, 3}, {29, 4}, {30, 4}, {255, 4}};
    setPasses(2, 0, 4);
    for (auto [u, k] : defaults) EXPECT_EQ(extraSmoothingCount(u), k) << "u " << u;
    // Scale 0 and base 2: twice whatever the unreliability.
    setPasses(2, 2, 0);
    for (int u : {0, 25, 255}) EXPECT_EQ(extraSmoothingCount(u), 2) << u;
    // A cap not above the floor would count for ever; only the base remains.
    for (auto [cap, floor] : {std::pair{20, 20}, std::pair{10, 20}, std::pair{21, 20}}) {
        setPasses(2, 1, 6, cap, floor);
        for (int u : {0, 20, 21, 255}) {
            const int k = extraSmoothingCount(u);
            EXPECT_GE(k, 1);
            EXPECT_LE(k, 7);
            if (cap <= floor) {
                EXPECT_EQ(k, 1) << cap << "/" << floor << " u " << u;
            }
        }
    }
}

TEST(PlanExtraSmoothing, CodesCountsAndExclusions) {
    ParamsGuard guard;
    setPasses(2, 0, 4);
    std::mt19937 rng(41);
    const int w = 60, h = 50;
    const Image image = stagetest::randomImage(w, h, rng);
    Image pix(w, h, 0x07);
    for (int x = 0; x < w; ++x) pix.at(x, 0) = pix.at(x, 1) = 0x80 | 5;  // background rows
    Image counts(w, h, 0xff);
    SingularPointList singular;
    singular.count = 1;
    singular.x[0] = 30;
    singular.y[0] = 25;
    Image im = image;
    planExtraSmoothing(w, h, im.rows(), pix.rows(), counts.rows(), singular, 4);
    EXPECT_EQ(im, image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const OrientationEstimate e = naiveEstimate(image, x, y, 4);
            const bool background = y < 2;
            ASSERT_EQ(pix.at(x, y), (background ? 0x80 : 0) | e.code) << x << "," << y;
            const int d2 = (x - 30) * (x - 30) + (y - 25) * (y - 25);
            const int k = background || d2 < 256 ? 0 : extraSmoothingCount(e.unreliability);
            ASSERT_EQ(counts.at(x, y), 0xf8 | k) << x << "," << y;  // upper five bits kept
        }
}

// Both stages against their plain twins, on every instruction set: random and ridge images, the
// level presets and custom counts, singular points inside, at the edge and outside the image.
TEST(SecondRound, SharedWindowEstimateMatchesThePlainTwins) {
    ParamsGuard guard;
    std::mt19937 rng(43);
    auto sizes = stagetest::fixtureSizes();
    for (auto size : {std::pair{64, 50}, std::pair{200, 9}, std::pair{97, 120}, std::pair{33, 6}})
        sizes.push_back(size);
    struct Counts {
        int passes, base, scale, cap, floor;
    };
    // The last counts fall with the unreliability (a negative scale over a range of one).
    const Counts settings[] = {{2, 0, 4, 30, 20}, {1, 2, 3, 60, 5}, {3, 1, 6, 20, 20}, {1, 1, -3, 21, 20}};
    lorix::test::forEachSimdTarget([&] {
        for (const Counts& c : settings) {
            setPasses(c.passes, c.base, c.scale, c.cap, c.floor);
            for (auto [w, h] : sizes)
                for (int radius : {0, 3, 12, 70}) {
                    const Image image =
                        c.base == 2 ? test::ridgeImage(w, h, 33.0, 7.0) : stagetest::randomImage(w, h, rng);
                    Image plain = image, fast = image;
                    reorientAndSmoothPlain(w, h, plain.rows(), radius);
                    reorientAndSmooth(w, h, fast.rows(), radius);
                    ASSERT_EQ(fast, plain) << "reorient " << w << "x" << h << " radius " << radius;

                    SingularPointList singular;
                    singular.count = 5;
                    const int xs[] = {w / 2, -5, w + 10, 3, 1000000}, ys[] = {h / 3, h - 1, 2, -15, h / 2};
                    for (int i = 0; i < 5; ++i) singular.x[i] = xs[i], singular.y[i] = ys[i];
                    const Image pix = stagetest::randomImage(w, h, rng), counts = stagetest::randomImage(w, h, rng);
                    Image plainPix = pix, plainCounts = counts, fastPix = pix, fastCounts = counts;
                    planExtraSmoothingPlain(w, h, plain.rows(), plainPix.rows(), plainCounts.rows(), singular, radius);
                    planExtraSmoothing(w, h, fast.rows(), fastPix.rows(), fastCounts.rows(), singular, radius);
                    ASSERT_EQ(fastPix, plainPix) << "plan " << w << "x" << h << " radius " << radius;
                    ASSERT_EQ(fastCounts, plainCounts) << "plan " << w << "x" << h << " radius " << radius;
                }
        }
    });
}

TEST(ApplyExtraSmoothing, EachPixelSmoothedExactlyItsCount) {
    std::mt19937 rng(51);
    const int w = 30, h = 25;
    const Image image = stagetest::randomImage(w, h, rng);
    const Image pix = stagetest::randomImage(w, h, rng, 0, 127);
    Image counts = stagetest::randomImage(w, h, rng, 0, 255);
    Image expected = image, expectedCounts = counts;
    for (;;) {  // passes from the definition
        bool any = false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) any |= (expectedCounts.at(x, y) & 7) != 0;
        if (!any) break;
        Image p = pix;
        smoothAlongCodes(w, h, expected.rows(), p.rows(), expectedCounts.rows());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (expectedCounts.at(x, y) & 7) --expectedCounts.at(x, y);
    }
    Image got = image, p = pix;
    applyExtraSmoothing(w, h, got.rows(), p.rows(), counts.rows());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(counts, expectedCounts);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(counts.at(x, y) & 7, 0);
    // A pixel with count 0 everywhere is never touched.
    Image none = image, zero(w, h, 0xf0);
    applyExtraSmoothing(w, h, none.rows(), p.rows(), zero.rows());
    EXPECT_EQ(none, image);
}

}  // namespace
}  // namespace lorix
