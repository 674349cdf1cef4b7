#include <gtest/gtest.h>

#include "lorix/parts/fingerprint_image.h"
#include "tests/input/images/fixture_files.h"

namespace lorix {
namespace {

using namespace fixtures;

Bytes rawFile(uint32_t width, uint32_t height, const Bytes& pixels, bool trailer) {
    ByteWriter w;
    for (uint32_t v : {11u, 22u, 33u, height, width}) w.u32(v);
    w.append(pixels);
    if (trailer) w.u32(0xDEADBEEF);
    return w.bytes();
}

TEST(RawGreyReader, ReadsRowsTopFirstWithOrWithoutTheTrailer) {
    Picture picture = testPicture(13, 6);
    for (bool trailer : {true, false}) {
        SCOPED_TRACE(trailer ? "with trailer" : "without trailer");
        FingerprintImage image;
        ASSERT_EQ(image.readRawGrey(writeFile("x.dat", rawFile(13, 6, picture.pixels, trailer))), 0);
        EXPECT_EQ(pictureOf(image), picture);
        EXPECT_EQ(image.stride(), 16u);
    }
}

TEST(RawGreyReader, BadFilesFailWithAnEmptyImage) {
    Picture picture = testPicture(13, 6);
    Bytes oneShort(picture.pixels.begin(), picture.pixels.end() - 1);
    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        {"last row one byte short", rawFile(13, 6, oneShort, false)},
        {"header cut short", Bytes(10, 0)},
        {"empty file", {}},
        {"zero width", rawFile(0, 6, {}, true)},
        {"zero height", rawFile(13, 0, {}, true)},
        {"width beyond the bound", rawFile(kMaxImageSide + 1, 1, Bytes(kMaxImageSide + 1), false)},
        {"huge sides in a small file", rawFile(kMaxImageSide, kMaxImageSide, picture.pixels, true)},
        {"sides whose product overflows 32 bits", rawFile(0x10000, 0x10000, picture.pixels, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FingerprintImage image;
        ASSERT_EQ(image.resize(4, 4), 0);
        EXPECT_EQ(image.readRawGrey(writeFile("bad.dat", c.file)), E_FAIL);
        EXPECT_TRUE(image.empty());
        EXPECT_EQ(image.width(), 0);
    }
}

TEST(RawGreyReader, AFileThatCannotBeOpenedLeavesTheImageUnchanged) {
    FingerprintImage image;
    ASSERT_EQ(image.resize(4, 4), 0);
    image.rowPointers()[0][0] = 9;
    EXPECT_EQ(image.readRawGrey(fixturePath("missing.dat")), E_FAIL);
    // A directory is no image file either.
    EXPECT_EQ(image.readRawGrey(LORIX_TEST_BINARY_DIR), E_FAIL);
    EXPECT_EQ(image.width(), 4);
    EXPECT_EQ(image.rowPointers()[0][0], 9);
}

}  // namespace
}  // namespace lorix
