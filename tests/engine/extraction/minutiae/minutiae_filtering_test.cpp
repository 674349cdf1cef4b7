/*
 * Checks the filters that reject doubtful minutiae after detection: crowding, opposed pairs,
 * nearness to the background and the patch check. A filter does not shorten the list; it
 * overwrites the direction with a negative code, and compactMinutiae later drops those entries.
 * The tests therefore build a list with resultOf, run filterMinutiae and compare the direction
 * array. The switches are shared engine parameters, so a test creates its ParamsGuard before
 * calling setFilters. Two tests compare the result with slow, plain implementations on random
 * input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/byte_image.h"
#include "engine/core/geometry.h"
#include "engine/extraction/minutiae/minutiae_filtering.h"
#include "engine/extraction/stage_images_test_support.h"
#include "lorix/parts/engine_params.h"
#include "lorix/parts/features.h"

namespace lorix {
namespace {

using stagetest::Image;
using stagetest::ParamsGuard;

// The direction comes before the kind in the brace lists below. Kind 0 is a ridge ending, kind 1 a
// bifurcation.
struct M {
    int x, y, direction, kind;
};

std::unique_ptr<ExtractionResult> resultOf(const std::vector<M>& ms) {
    auto r = std::make_unique<ExtractionResult>();
    r->count = static_cast<int>(ms.size());
    for (size_t i = 0; i < ms.size(); ++i) {
        r->x[i] = ms[i].x;
        r->y[i] = ms[i].y;
        r->direction[i] = ms[i].direction;
        r->minutiaKind[i] = ms[i].kind;
        // The curvature holds the original index, so that a test can tell after compaction which
        // entry has moved where.
        r->curvature[i] = static_cast<int>(i);
    }
    return r;
}

std::vector<int> directions(const ExtractionResult& r) { return std::vector<int>(r.direction, r.direction + r.count); }

void setFilters(int opposed, int patches) {
    EngineParams p;
    // The current parameters are read first, so that only the two switches change and the others
    // keep their values.
    getEngineParams(p);
    p.removeOpposedPairs = opposed;
    p.checkMinutiaPatches = patches;
    setEngineParams(p);
}

// Only the two pair tests, on an image without background.
std::vector<int> filtered(const std::vector<M>& ms) {
    auto r = resultOf(ms);
    Image pix(200, 200, 0);
    // No gray image is passed. That is possible because the callers switch the patch check off,
    // and a quality of 200 is also above the 95 up to which PatchCheck expects it to run.
    filterMinutiae(200, 200, nullptr, pix.rows(), *r, 200);
    return directions(*r);
}

TEST(SineCosine100, RoundedHalfAwayFromZero) {
    EXPECT_EQ(sine100()[0], 0);
    EXPECT_EQ(sine100()[30], 50);
    EXPECT_EQ(sine100()[45], 71);
    EXPECT_EQ(sine100()[90], 100);
    EXPECT_EQ(sine100()[210], -50);
    // The exact value is -70.71. Adding a half and truncating would give -70, so negative entries
    // must be rounded by their magnitude.
    EXPECT_EQ(sine100()[225], -71);
    EXPECT_EQ(cosine100()[0], 100);
    EXPECT_EQ(cosine100()[60], 50);
    EXPECT_EQ(cosine100()[90], 0);
    EXPECT_EQ(cosine100()[120], -50);
    EXPECT_EQ(cosine100()[180], -100);
}

TEST(FilterMinutiae, Crowding) {
    ParamsGuard guard;
    setFilters(0, 0);
    // Seven within a disc of diameter 10 are all crowded; six are not.
    std::vector<M> seven = {{100, 95, 10, 0}, {96, 98, 10, 0},   {104, 98, 10, 0}, {100, 100, 10, 0},
                            {96, 102, 10, 0}, {104, 102, 10, 0}, {100, 105, 10, 0}};
    // A minutia is crowded when more than five others are near. Each of the seven has six
    // neighbours; without the last one each has five, and all of them stay.
    EXPECT_EQ(filtered(seven), std::vector<int>(7, kRejectedCrowded));
    std::vector<M> six(seven.begin(), seven.end() - 1);
    EXPECT_EQ(filtered(six), std::vector<int>(6, 10));
    // Rejected minutiae still count as neighbours, and are themselves judged.
    std::vector<M> rejected = seven;
    // The count looks at positions alone, so this entry still makes the others crowded. Its own
    // code -20 is replaced by the crowding code.
    rejected[0].direction = -20;
    EXPECT_EQ(filtered(rejected), std::vector<int>(7, kRejectedCrowded));
}

TEST(FilterMinutiae, OpposedPairs) {
    ParamsGuard guard;
    setFilters(1, 0);
    struct Case {
        const char* name;
        std::vector<M> ms;
        std::vector<int> expected;
    };
    const int P = kRejectedOpposedPair;
    // Two bifurcations may be further apart than any pair with an ending. The limits are in
    // approxDistance units, not pixels, so endings two pixels apart in a row are already too far.
    // Directions must be less than 28 degrees from opposite: 153 and 207 match, 152 and 208 do
    // not. In the row of three, the second is gone once it has paired with the first, so the third
    // finds no partner.
    const Case cases[] = {
        {"endings 4 apart", {{50, 50, 10, 0}, {54, 50, 200, 0}}, {10, 200}},
        {"bifurcations 4 apart", {{50, 50, 10, 1}, {54, 50, 200, 1}}, {P, P}},
        {"one of each 4 apart", {{50, 50, 10, 1}, {54, 50, 200, 0}}, {10, 200}},
        {"endings at (1, 1)", {{50, 50, 10, 0}, {51, 51, 200, 0}}, {P, P}},
        {"endings at (2, 0)", {{50, 50, 10, 0}, {52, 50, 200, 0}}, {10, 200}},
        {"152 degrees apart", {{50, 50, 0, 1}, {53, 50, 152, 1}}, {0, 152}},
        {"153 degrees apart", {{50, 50, 0, 1}, {53, 50, 153, 1}}, {P, P}},
        {"207 degrees apart", {{50, 50, 0, 1}, {53, 50, 207, 1}}, {P, P}},
        {"208 degrees apart", {{50, 50, 0, 1}, {53, 50, 208, 1}}, {0, 208}},
        {"already rejected", {{50, 50, -20, 1}, {53, 50, 180, 1}}, {-20, 180}},
        {"removed ones pair no further", {{50, 50, 0, 1}, {53, 50, 180, 1}, {56, 50, 0, 1}}, {P, P, 0}},
        {"the band reaches earlier rows", {{60, 47, 20, 0}, {50, 50, 0, 1}, {52, 52, 180, 1}}, {20, P, P}},
    };
    for (const Case& c : cases) EXPECT_EQ(filtered(c.ms), c.expected) << c.name;
    setFilters(0, 0);
    EXPECT_EQ(filtered({{50, 50, 10, 1}, {54, 50, 200, 1}}), (std::vector<int>{10, 200}));
}

// The crowding and pair tests from their definitions, over the whole list.
std::vector<int> naivePairTests(std::vector<M> ms) {
    std::vector<int> dir;
    for (const M& m : ms) dir.push_back(m.direction);
    const int n = static_cast<int>(ms.size());
    auto dist = [&](int i, int j) { return approxDistance(std::abs(ms[i].x - ms[j].x), std::abs(ms[i].y - ms[j].y)); };
    std::vector<bool> crowded(n);
    for (int i = 0; i < n; ++i) {
        int k = 0;
        for (int j = 0; j < n; ++j) k += j != i && dist(i, j) < 15;
        crowded[i] = k > 5;
    }
    // Crowding is settled for the whole list before the pair test starts, so crowded minutiae are
    // negative by then and cannot pair. The literals -15 and -45 have to agree with
    // kRejectedCrowded and kRejectedOpposedPair.
    for (int i = 0; i < n; ++i)
        if (crowded[i]) dir[i] = -15;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (j == i || std::abs(ms[i].y - ms[j].y) > 10 || dir[i] < 0 || dir[j] < 0) continue;
            const int d = dist(i, j);
            if (d >= 6 || (!(ms[i].kind == 1 && ms[j].kind == 1) && d >= 3)) continue;
            // The remainder can be negative in C++, hence the second one. Directions 10 and 200
            // differ by -190, which becomes 170, and that is 10 from opposite.
            const int a = ((dir[i] - dir[j]) % 360 + 360) % 360;
            if (std::abs(a - 180) < 28) {
                dir[i] = dir[j] = -45;
                // Each minutia is removed with its first partner in list order. Going on would let
                // one minutia take several others with it.
                break;
            }
        }
    return dir;
}

TEST(FilterMinutiae, PairTestsMatchTheDefinition) {
    ParamsGuard guard;
    setFilters(1, 0);
    std::mt19937 rng(71);
    // Eighty points on 61 x 61 positions lie close enough together for crowding and pairs to occur
    // often.
    std::uniform_int_distribution<int> pos(0, 60), dir(0, 359), kind(0, 1);
    for (int round = 0; round < 40; ++round) {
        std::vector<M> ms;
        for (int i = 0; i < 80; ++i) ms.push_back({pos(rng), pos(rng), dir(rng), kind(rng)});
        if (round % 2 == 0)  // detection order; odd rounds stay unordered
            std::sort(ms.begin(), ms.end(), [](const M& a, const M& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
        EXPECT_EQ(filtered(ms), naivePairTests(ms)) << "round " << round;
    }
}

TEST(FilterMinutiae, NearTheBackground) {
    ParamsGuard guard;
    setFilters(0, 0);
    Image pix(100, 100, 0);
    for (int y = 0; y < 100; ++y)
        for (int x = 70; x < 100; ++x) pix.at(x, y) = 0x80;  // background from column 70
    // Column 70 is ten pixels from x = 60, which is rejected, and eleven from x = 59, which stays.
    // The third point lies near the bottom edge of the image and stays as well: the outside does
    // not count as background.
    auto r = resultOf({{60, 50, 5, 0}, {59, 50, 5, 0}, {50, 97, 5, 0}});
    filterMinutiae(100, 100, nullptr, pix.rows(), *r, 200);
    EXPECT_EQ(directions(*r), (std::vector<int>{kRejectedNearBackground, 5, 5}));
    // The window stops one short of the last row and column.
    Image lastRow(100, 100, 0);
    for (int x = 0; x < 100; ++x) lastRow.at(x, 99) = 0x80;
    auto s = resultOf({{50, 95, 5, 0}});
    filterMinutiae(100, 100, nullptr, lastRow.rows(), *s, 200);
    EXPECT_EQ(s->direction[0], 5);
}

// Stripes across the horizontal direction (ridges running vertically in the patch sense).
Image stripes(int w, int h, int period, bool vertical) {
    Image im(w, h);
    // Bands of period / 2 pixels alternate between 210 and 40, so the period must be at least 2 to
    // avoid a division by zero. With period 8 and vertical false, rows 0 to 3 are light and rows 4
    // to 7 dark.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) im.at(x, y) = ((vertical ? x : y) / (period / 2)) % 2 ? 40 : 210;
    return im;
}

TEST(FilterMinutiae, PatchCheck) {
    ParamsGuard guard;
    Image pix(80, 80, 0);
    Image flat(80, 80, 128);
    Image ridges = stripes(80, 80, 8, false);
    // A uniform patch has no change and fails; ridges across the direction pass.
    EXPECT_FALSE(patchShowsRidges(80, 80, flat.rows(), 40, 40, 0));
    EXPECT_TRUE(patchShowsRidges(80, 80, ridges.rows(), 40, 40, 0));
    EXPECT_TRUE(patchShowsRidges(80, 80, ridges.rows(), 40, 40, 180));
    // Along j the grid runs across the direction: ridges parallel to it show no change.
    EXPECT_FALSE(patchShowsRidges(80, 80, ridges.rows(), 40, 40, 90));
    // Outside the image the patch is white.
    EXPECT_FALSE(patchShowsRidges(80, 80, ridges.rows(), 0, 0, 0));

    struct Case {
        int patches, quality;
        bool checked;
    };
    // The flat image fails the check whenever it is run, so the direction shows whether it was: 0
    // means it was skipped. Quality 95 is the highest that is still checked.
    for (const Case c : {Case{1, 95, true}, Case{1, 96, false}, Case{0, 10, false}}) {
        setFilters(0, c.patches);
        auto r = resultOf({{40, 40, 0, 0}});
        filterMinutiae(80, 80, flat.rows(), pix.rows(), *r, c.quality);
        EXPECT_EQ(r->direction[0], c.checked ? kRejectedPatchCheck : 0) << c.patches << " " << c.quality;
    }
}

// The patch check against its plain twin: turned stripes with noise, so that both verdicts occur,
// at points inside, near the border of and outside images from 1 x 1 up, at any direction.
TEST(FilterMinutiae, PatchCheckMatchesThePlainTwin) {
    std::mt19937 rng(31);
    auto sizes = stagetest::fixtureSizes();
    for (auto size : {std::pair{80, 80}, std::pair{120, 45}}) sizes.push_back(size);
    int passed = 0, checks = 0;
    for (auto [w, h] : sizes)
        for (int image = 0; image < 6; ++image) {
            Image im = stagetest::randomImage(w, h, rng, 0, 60);
            const double turn = std::uniform_real_distribution<double>(0, 3.14159)(rng);
            const int period = std::uniform_int_distribution<int>(5, 14)(rng);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const double across = x * std::cos(turn) + y * std::sin(turn);
                    // For negative values the cast cuts towards zero and the remainder is -1,
                    // which still counts as a dark or light change. Only the stripe around zero
                    // becomes twice as wide. Noise of up to 60 plus 180 stays within a byte.
                    if (static_cast<int>(across / (period / 2.0)) % 2)
                        im.at(x, y) = static_cast<uint8_t>(im.at(x, y) + 180);
                }
            // Points may lie up to 25 pixels outside, and directions go two full turns either way,
            // so clipping and angle reduction are compared too.
            std::uniform_int_distribution<int> px(-25, w + 25), py(-25, h + 25), dir(-720, 720);
            for (int i = 0; i < 40; ++i) {
                const int x = px(rng), y = py(rng), direction = dir(rng);
                const bool plain = patchShowsRidgesPlain(w, h, im.rows(), x, y, direction);
                ASSERT_EQ(patchShowsRidges(w, h, im.rows(), x, y, direction), plain)
                    << w << "x" << h << " at " << x << "," << y << " direction " << direction;
                passed += plain;
                ++checks;
            }
        }
    // Each verdict must make up more than a twentieth of the checks; otherwise two functions that
    // always gave the same answer would pass.
    EXPECT_GT(passed, checks / 20);  // the fixture shows both verdicts
    EXPECT_LT(passed, checks - checks / 20);
}

TEST(CompactMinutiae, KeepsOrderAndAllArrays) {
    // Entries with a negative direction go, while 0 is a valid angle and stays. The survivors are
    // the first, third and fifth, so the last one must arrive with its old index 4 as curvature.
    auto r = resultOf({{1, 1, 5, 0}, {2, 2, -15, 1}, {3, 3, 0, 1}, {4, 4, -666, 0}, {5, 5, 359, 0}});
    compactMinutiae(*r);
    ASSERT_EQ(r->count, 3);
    EXPECT_EQ(directions(*r), (std::vector<int>{5, 0, 359}));
    EXPECT_EQ(r->x[1], 3);
    EXPECT_EQ(r->y[2], 5);
    EXPECT_EQ(r->minutiaKind[1], 1);
    EXPECT_EQ(r->curvature[2], 4);
    auto empty = resultOf({});
    compactMinutiae(*empty);
    EXPECT_EQ(empty->count, 0);
}

}  // namespace
}  // namespace lorix
