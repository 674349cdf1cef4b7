#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/core/byte_image.h"
#include "engine/extraction/image_filters/contrast_stretch_rows.h"
#include "engine/extraction/image_filters/image_filters.h"
#include "engine/extraction/stage_test_support.h"
#include "engine/simd_targets_test_support.h"

namespace lorix {
namespace {

using test::TestImage;

// Plain restatement of the clipped window mean, straight from its definition.
int naiveWindowMean(const TestImage& image, int x, int y, int radius, int (*value)(const TestImage&, int, int)) {
    long long sum = 0, count = 0;
    for (int j = std::max(y - radius, 0); j <= std::min(y + radius, image.height() - 1); ++j)
        for (int i = std::max(x - radius, 0); i <= std::min(x + radius, image.width() - 1); ++i) {
            sum += value(image, i, j);
            ++count;
        }
    return static_cast<int>(sum / count);
}

int pixelValue(const TestImage& image, int x, int y) { return image.at(x, y); }

TestImage naiveBoxMean(const TestImage& input, int radius) {
    TestImage out(input.width(), input.height());
    for (int y = 0; y < input.height(); ++y)
        for (int x = 0; x < input.width(); ++x)
            out.at(x, y) = static_cast<uint8_t>(naiveWindowMean(input, x, y, radius, pixelValue));
    return out;
}

// input and mean side by side in one image of double width keep the naive version short.
TestImage naiveStretch(const TestImage& input, const TestImage& mean, int radius) {
    const int w = input.width(), h = input.height();
    TestImage both(2 * w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            both.at(x, y) = input.at(x, y);
            both.at(x + w, y) = mean.at(x, y);
        }
    TestImage out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            long long sum = 0, count = 0;
            for (int j = std::max(y - radius, 0); j <= std::min(y + radius, h - 1); ++j)
                for (int i = std::max(x - radius, 0); i <= std::min(x + radius, w - 1); ++i) {
                    sum += std::abs(both.at(i + w, j) - both.at(i, j));
                    ++count;
                }
            const int d = static_cast<int>(sum / count);
            const int m = mean.at(x, y), p = input.at(x, y);
            const int lo = std::max(m - d, 0), hi = std::min(m + d, 255);
            int v;
            if (lo == hi)
                v = p;
            else if (p <= lo)
                v = 0;
            else if (p >= hi)
                v = 255;
            else
                v = (p - lo) * 255 / (hi - lo);
            out.at(x, y) = static_cast<uint8_t>(v);
        }
    return out;
}

TestImage naiveMajority(const TestImage& input) {
    const int w = input.width(), h = input.height();
    TestImage out(input);
    for (int y = 1; y <= h - 2; ++y)
        for (int x = 1; x <= w - 2; ++x) {
            int sum = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) sum += input.at(x + i, y + j);
            out.at(x, y) = sum >= 1152 ? 255 : 0;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) out.at(x, y) = 255;
    return out;
}

const int kRadii[] = {0, 1, 2, 3, 4, 5, 7, 8, 16, 31, 32, 40, 1000};

// The fixture sizes and a few wider than every vector, for the filters with vector kernels.
std::vector<std::pair<int, int>> vectorSizes() {
    auto sizes = test::fixtureSizes();
    for (auto size : {std::pair{64, 21}, std::pair{133, 40}, std::pair{71, 70}}) sizes.push_back(size);
    return sizes;
}

TEST(WindowMeanFilters, MatchNaiveWindowOverSizesAndRadii) {
    std::mt19937 rng(11);
    test::forEachSimdTarget([&] {
        for (auto [w, h] : vectorSizes())
            for (int radius : kRadii) {
                const TestImage input = test::randomImage(w, h, rng);
                TestImage fast(input);
                boxMean(w, h, fast.rows(), radius);
                ASSERT_EQ(fast.pixels(), naiveBoxMean(input, radius).pixels())
                    << "boxMean " << w << "x" << h << " radius " << radius;
                TestImage plain(input);
                boxMeanPlain(w, h, plain.rows(), radius);
                ASSERT_EQ(plain, fast) << "boxMeanPlain " << w << "x" << h << " radius " << radius;
                TestImage into(w, h, 3);
                TestImage source(input);
                boxMeanInto(w, h, source.rows(), into.rows(), radius);
                ASSERT_EQ(into, fast) << "boxMeanInto " << w << "x" << h << " radius " << radius;
                if (radius == 1) {
                    TestImage smoothed(input), smoothedPlain(input);
                    smooth3x3(w, h, smoothed.rows());
                    smooth3x3Plain(w, h, smoothedPlain.rows());
                    ASSERT_EQ(smoothed.pixels(), fast.pixels()) << "smooth3x3 " << w << "x" << h;
                    ASSERT_EQ(smoothedPlain, smoothed) << "smooth3x3Plain " << w << "x" << h;
                    TestImage twice(input);
                    smooth3x3Twice(w, h, twice.rows());
                    smooth3x3Plain(w, h, smoothedPlain.rows());
                    ASSERT_EQ(smoothedPlain, twice) << "smooth3x3Twice " << w << "x" << h;
                }
            }
    });
}

TEST(WindowMeanFilters, WorkedCases) {
    TestImage one(1, 1, 77);
    smooth3x3(1, 1, one.rows());
    EXPECT_EQ(one.at(0, 0), 77);

    // A corner averages the four pixels inside the image: (10 + 20 + 30 + 45) / 4 = 26.
    TestImage corner(3, 3, 250);
    corner.at(0, 0) = 10, corner.at(1, 0) = 20, corner.at(0, 1) = 30, corner.at(1, 1) = 45;
    smooth3x3(3, 3, corner.rows());
    EXPECT_EQ(corner.at(0, 0), 26);

    // A radius larger than the image gives the truncated mean of the whole image everywhere.
    TestImage whole(3, 2);
    const uint8_t values[] = {0, 1, 2, 3, 4, 6};  // sum 16, mean 2.67
    for (int i = 0; i < 6; ++i) whole.at(i % 3, i / 3) = values[i];
    boxMean(3, 2, whole.rows(), 50);
    for (uint8_t v : whole.pixels()) EXPECT_EQ(v, 2);

    // A negative radius leaves the image as it was.
    std::mt19937 rng(3);
    TestImage random = test::randomImage(6, 5, rng);
    TestImage copy(random);
    boxMean(6, 5, copy.rows(), -4);
    EXPECT_EQ(copy, random);
}

TEST(StretchContrast, MatchesNaiveWindowOverSizesAndRadii) {
    std::mt19937 rng(5);
    test::forEachSimdTarget([&] {
        for (auto [w, h] : vectorSizes())
            for (int radius : kRadii) {
                const TestImage input = test::randomImage(w, h, rng);
                // A mean near the input, as the driver's box mean is, and a fully random one.
                for (bool smoothMean : {true, false}) {
                    TestImage mean = smoothMean ? TestImage(input) : test::randomImage(w, h, rng);
                    if (smoothMean) boxMean(w, h, mean.rows(), 2);
                    const TestImage expected = naiveStretch(input, mean, radius);
                    TestImage in(input), plainMean(mean);
                    stretchContrast(w, h, in.rows(), mean.rows(), radius);
                    ASSERT_EQ(mean.pixels(), expected.pixels()) << w << "x" << h << " radius " << radius;
                    stretchContrastPlain(w, h, in.rows(), plainMean.rows(), radius);
                    ASSERT_EQ(plainMean, mean) << "plain twin " << w << "x" << h << " radius " << radius;
                    ASSERT_EQ(in, input) << "the input must not change";
                }
            }
    });
}

// The row kernel's one float division against the integer one, for every pixel, mean and
// deviation, on every instruction set.
TEST(StretchContrast, RowKernelExactForEveryInput) {
    std::vector<uint8_t> input(256), deviation(256), mean(256);
    for (int p = 0; p < 256; ++p) input[p] = static_cast<uint8_t>(p);
    test::forEachSimdTarget([&] {
        for (int m = 0; m < 256; ++m)
            for (int d = 0; d < 256; ++d) {
                std::fill(mean.begin(), mean.end(), static_cast<uint8_t>(m));
                std::fill(deviation.begin(), deviation.end(), static_cast<uint8_t>(d));
                stretchRow(256, input.data(), deviation.data(), mean.data());
                const int lo = std::max(m - d, 0), hi = std::min(m + d, 255);
                for (int p = 0; p < 256; ++p) {
                    const int want = lo == hi ? p : p <= lo ? 0 : p >= hi ? 255 : (p - lo) * 255 / (hi - lo);
                    ASSERT_EQ(mean[p], want) << "p " << p << " m " << m << " d " << d;
                }
            }
    });
}

TEST(StretchContrast, WorkedCases) {
    // Local mean 100 everywhere; the deviations 20, 10, 20, 30 average to d = 20, so the range
    // 80..120 is stretched: 80 -> 0, 90 -> 63, 120 -> 255, 130 -> 255.
    TestImage input(4, 1);
    const uint8_t p[] = {80, 90, 120, 130};
    for (int x = 0; x < 4; ++x) input.at(x, 0) = p[x];
    TestImage mean(4, 1, 100);
    stretchContrast(4, 1, input.rows(), mean.rows(), 16);
    EXPECT_EQ(mean.at(0, 0), 0);
    EXPECT_EQ(mean.at(1, 0), 63);
    EXPECT_EQ(mean.at(2, 0), 255);
    EXPECT_EQ(mean.at(3, 0), 255);

    // A constant image has d = 0 and stays as it is.
    TestImage flat(9, 7, 131);
    TestImage flatMean(flat);
    boxMean(9, 7, flatMean.rows(), 16);
    stretchContrast(9, 7, flat.rows(), flatMean.rows(), 16);
    EXPECT_EQ(flatMean, flat);
}

TEST(Majority3x3, MatchesNaiveVoteOnBinaryImages) {
    std::mt19937 rng(7);
    std::bernoulli_distribution white(0.5);
    for (auto [w, h] : test::fixtureSizes()) {
        TestImage input(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) input.at(x, y) = white(rng) ? 255 : 0;
        TestImage fast(input), copy(w, h);
        majority3x3(w, h, fast.rows(), copy.rows());
        ASSERT_EQ(fast.pixels(), naiveMajority(input).pixels()) << w << "x" << h;
        ASSERT_EQ(copy, fast) << w << "x" << h;
    }
}

TEST(Majority3x3, RemovesIsolatedPixelsAndWhitensTheBorder) {
    TestImage white(5, 5, 255);
    white.at(2, 2) = 0;
    majority3x3(5, 5, white.rows());
    EXPECT_EQ(white, TestImage(5, 5, 255));

    TestImage black(5, 5, 0);
    black.at(2, 2) = 255;
    majority3x3(5, 5, black.rows());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool border = x == 0 || y == 0 || x == 4 || y == 4;
            EXPECT_EQ(black.at(x, y), border ? 255 : 0) << x << "," << y;
        }
}

}  // namespace
}  // namespace lorix
