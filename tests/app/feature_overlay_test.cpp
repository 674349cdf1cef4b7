// The features drawn over the processed image as the right picture view draws them.
#include <gtest/gtest.h>

#include <vector>

#include "app/pictures/feature_overlay.h"
#include "lorix/parts/fingerprint_image.h"

namespace lorix {
namespace {

constexpr Rgb8 kWhite{255, 255, 255};

RgbPicture whitePicture(int w, int h) {
    RgbPicture p;
    p.width = w;
    p.height = h;
    p.rgb.assign(size_t(w) * h * 3, 255);
    return p;
}

TEST(FeatureOverlay, StrokeEndsFallShortWhereTheAngleDoes) {
    const struct {
        int length, degrees, dx, dy;
    } cases[] = {
        {10, 0, -10, 0}, {10, 90, 0, 9}, {10, 180, 9, 0}, {10, 270, 0, -9}, {16, 45, -11, 11}, {16, 0, -16, 0},
    };
    for (const auto& c : cases) {
        int dx, dy;
        strokeEnd(c.length, c.degrees, dx, dy);
        EXPECT_EQ(dx, c.dx) << c.degrees;
        EXPECT_EQ(dy, c.dy) << c.degrees;
    }
}

TEST(FeatureOverlay, ScaleIsRatioTimesDisplayScale) {
    EXPECT_EQ(featureDrawScale(100, 1.0f), 1.0f);
    EXPECT_EQ(featureDrawScale(50, 2.0f), 1.0f);
    // A minutia at (7, 7) drawn at ratio 50 and display scale 0.5 lands on (1, 1).
    FeaturesBuffer f;
    f.features.minutiaCount = 1;
    f.x[0] = f.y[0] = 7;
    f.direction[0] = 0;
    RgbPicture p = whitePicture(8, 8);
    drawFeatures(p, *f, SingularPoints{}, featureDrawScale(50, 0.5f));
    EXPECT_EQ(p.at(1, 1), kFeatureRed);
    EXPECT_EQ(p.at(6, 6), kWhite);
}

TEST(FeatureOverlay, MinutiaIsACircleWithItsStroke) {
    FeaturesBuffer f;
    f.features.minutiaCount = 1;
    f.x[0] = 50;
    f.y[0] = 60;
    f.direction[0] = 0;
    RgbPicture p = whitePicture(100, 100);
    drawFeatures(p, *f, SingularPoints{}, 1.0f);
    for (auto [x, y] : {std::pair{40, 60}, {45, 60}, {46, 60}, {54, 60}, {50, 56}, {50, 64}})
        EXPECT_EQ(p.at(x, y), kFeatureRed) << x << "," << y;
    for (auto [x, y] : {std::pair{38, 60}, {57, 60}, {50, 67}, {52, 60}, {80, 80}})
        EXPECT_EQ(p.at(x, y), kWhite) << x << "," << y;
}

TEST(FeatureOverlay, SingularPointsByType) {
    SingularPoints s;
    s.singularCount = 4;
    const int types[] = {1, -1, 2, -2};
    for (int i = 0; i < 4; ++i) {
        s.singularX[i] = 20 + 40 * (i % 2);
        s.singularY[i] = 20 + 40 * (i / 2);
        s.singularType[i] = types[i];
        s.singularDirection[i] = 90;
    }
    RgbPicture p = whitePicture(80, 80);
    drawFeatures(p, FeaturesBuffer().features, s, 1.0f);
    // Core at (20, 20): the square's corners and its direction stroke down to (20, 35).
    for (auto [x, y] : {std::pair{12, 12}, {27, 12}, {27, 27}, {12, 27}, {20, 33}})
        EXPECT_EQ(p.at(x, y), kFeatureRed) << x << "," << y;
    // Delta at (60, 20): apex and base corners.
    for (auto [x, y] : {std::pair{60, 12}, {52, 27}, {67, 27}}) EXPECT_EQ(p.at(x, y), kFeatureRed) << x << "," << y;
    // Types 2 and -2 are not drawn: the lower half stays white.
    for (int y = 45; y < 80; ++y)
        for (int x = 0; x < 80; ++x) ASSERT_EQ(p.at(x, y), kWhite) << x << "," << y;
}

TEST(FeatureOverlay, FeaturesOffThePictureOrDamagedAreClipped) {
    FeaturesBuffer f;
    f.features.minutiaCount = 2;
    f.x[0] = -3;
    f.y[0] = 2;
    f.x[1] = 2000000000;
    f.y[1] = -2000000000;
    f.direction[1] = 123456;
    SingularPoints s;
    s.singularCount = 1000;               // beyond the record's room: only its 100 points are read
    for (int& t : s.singularType) t = 3;  // not drawn
    RgbPicture p = whitePicture(8, 8);
    drawFeatures(p, *f, s, 1.0f);
    EXPECT_EQ(p.at(1, 2), kFeatureRed);  // the part of the first circle inside
    EXPECT_EQ(p.at(7, 7), kWhite);
}

TEST(FeatureOverlay, PalettesOfTheImage) {
    FingerprintImage image;
    ASSERT_EQ(image.resize(4, 1), 0);
    const uint8_t values[] = {0, 13, 14, 255};
    for (int x = 0; x < 4; ++x) image.rowPointers()[0][x] = values[x];
    const RgbPicture tinted = paletteImage(image, false);
    const RgbPicture grey = paletteImage(image, true);
    const Rgb8 expected[] = {{0, 235, 0}, {13, 235, 13}, {14, 236, 14}, {255, 253, 255}};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(tinted.at(x, 0), expected[x]) << x;
        EXPECT_EQ(grey.at(x, 0), (Rgb8{values[x], values[x], values[x]})) << x;
    }
    EXPECT_EQ(paletteImage(FingerprintImage{}, false).width, 0);
}

}  // namespace
}  // namespace lorix
