// Bitmaps made by another encoder (tests/data/make_bmp_fixtures.sh): palettes of 1, 4 and 8
// bits and 24-bit pixels, Windows and core headers, all read to the grey of their picture.
#include <gtest/gtest.h>

#include <filesystem>

#include "lorix/parts/fingerprint_image.h"
#include "tests/input/images/fixture_files.h"

namespace lorix {
namespace {

using namespace fixtures;

TEST(BmpFixtureFiles, EveryDepthAndHeaderReadsToItsPicture) {
    if (!std::filesystem::is_directory(kDataDir / "bmp")) GTEST_SKIP() << "no fixtures at " << kDataDir;
    const Picture sixteen = readNetpbm(kDataDir / "colours16.ppm");
    const Picture two = readNetpbm(kDataDir / "colours2.ppm");
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kDataDir / "bmp")) {
        std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        FingerprintImage image;
        ASSERT_EQ(image.loadFromFile(entry.path().string()), 0);
        EXPECT_EQ(pictureOf(image), name.rfind("colours16", 0) == 0 ? sixteen : two);
        ++files;
    }
    EXPECT_EQ(files, 8);  // 4, 8 and 24 bits and 1 bit, with either header
}

}  // namespace
}  // namespace lorix
