// TIFF files made by another encoder (tests/data/make_tiff_fixtures.sh): every byte order,
// compression, layout and fill order must read to the picture they were made from.
#include <gtest/gtest.h>

#include <filesystem>

#include "lorix/parts/fingerprint_image.h"
#include "tests/input/images/fixture_files.h"

namespace lorix {
namespace {

using namespace fixtures;

TEST(TiffFixtureFiles, EveryVariantReadsToItsPicture) {
    if (!std::filesystem::is_directory(kDataDir / "tiff")) GTEST_SKIP() << "no fixtures at " << kDataDir;
    const Picture grey = readNetpbm(kDataDir / "picture.pgm");
    const Picture bilevel = readNetpbm(kDataDir / "picture.pbm");
    int greyFiles = 0, bilevelFiles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kDataDir / "tiff")) {
        std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        bool isGrey = name.rfind("grey_", 0) == 0;
        FingerprintImage image;
        ASSERT_EQ(image.loadFromFile(entry.path().string()), 0);
        EXPECT_EQ(pictureOf(image), isGrey ? grey : bilevel);
        ++(isGrey ? greyFiles : bilevelFiles);
    }
    // Both byte orders, three compressions, three layouts, two fill orders.
    EXPECT_EQ(greyFiles, 36);
    EXPECT_EQ(bilevelFiles, 6);
}

}  // namespace
}  // namespace lorix
