#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "lorix/parts/fingerprint_image.h"
#include "lorix/parts/image_writer.h"
#include "tests/input/images/fixture_files.h"

namespace lorix {
namespace {

using namespace fixtures;

FingerprintImage imageOf(const Picture& p) {
    FingerprintImage image;
    EXPECT_EQ(image.resize(p.width, p.height), 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) image.rowPointers()[y][x] = p.at(x, y);
    return image;
}

Bytes contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ImageWriter, BitmapHoldsTheHeaderAndBlockAndReadsBack) {
    for (auto [w, h] : {std::pair{13, 7}, {16, 3}, {1, 1}}) {
        SCOPED_TRACE(w);
        Picture picture = testPicture(w, h);
        FingerprintImage image = imageOf(picture);
        for (bool grey : {true, false}) {
            std::string path = fixturePath("out.bmp");
            ASSERT_EQ(writeBitmap(image, path, grey), 0);
            Bytes file = contentOf(path);
            ASSERT_EQ(file.size(), 14 + 1064 + image.pixels().blockBytes());
            EXPECT_EQ(file[10], (14 + 1064) & 0xFF);
            EXPECT_EQ(std::memcmp(file.data() + 14, &image.header(grey), 1064), 0);
            FingerprintImage back;
            ASSERT_EQ(back.readBitmap(path), 0);
            Picture expected = picture;
            if (!grey)  // the tinted palette reads back as the means of its colours
                for (uint8_t& v : expected.pixels) v = uint8_t((2 * v + 235 + v / 14) / 3);
            EXPECT_EQ(pictureOf(back), expected);
        }
    }
}

TEST(ImageWriter, PgmHasItsHeaderThenRowsTopFirst) {
    Picture picture = testPicture(5, 2);
    std::string path = fixturePath("out.pgm");
    ASSERT_EQ(writePgm(imageOf(picture), path), 0);
    Bytes file = contentOf(path);
    std::string header = "P5\n5 2\n255\n";
    ASSERT_EQ(file.size(), header.size() + 10);
    EXPECT_EQ(std::string(file.begin(), file.begin() + long(header.size())), header);
    EXPECT_TRUE(std::equal(picture.pixels.begin(), picture.pixels.end(), file.begin() + long(header.size())));
}

TEST(ImageWriter, RefusesEmptyImagesAndUnwritablePaths) {
    FingerprintImage empty;
    EXPECT_EQ(writeBitmap(empty, fixturePath("empty.bmp")), E_FAIL);
    EXPECT_EQ(writePgm(empty, fixturePath("empty.pgm")), E_FAIL);
    FingerprintImage image = imageOf(testPicture(3, 3));
    EXPECT_EQ(writeBitmap(image, "/nonexistent-folder/x.bmp"), E_FAIL);
    EXPECT_EQ(writePgm(image, "/nonexistent-folder/x.pgm"), E_FAIL);
}

}  // namespace
}  // namespace lorix
