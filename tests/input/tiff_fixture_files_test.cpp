// TIFF files made by another encoder (tests/data/make_tiff_fixtures.sh): every byte order,
// compression, layout and fill order must read to the picture they were made from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "input/fingerprint_image.h"
#include "tests/input/fixture_files.h"

namespace lorix {
namespace {

using namespace fixtures;

const std::filesystem::path kDataDir = std::filesystem::path(__FILE__).parent_path().parent_path() / "data";

// The binary PGM (P5) or PBM (P4, 1 black) that the fixtures were made from, as grey.
Picture readNetpbm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 1;
    in >> magic >> width >> height;
    if (magic == "P5") in >> maxValue;
    in.get();
    Picture p{width, height, Bytes(size_t(width) * height)};
    if (magic == "P5") {
        in.read(reinterpret_cast<char*>(p.pixels.data()), std::streamsize(p.pixels.size()));
    } else {
        size_t rowBytes = size_t(width + 7) / 8;
        Bytes row(rowBytes);
        for (int y = 0; y < height; ++y) {
            in.read(reinterpret_cast<char*>(row.data()), std::streamsize(rowBytes));
            for (int x = 0; x < width; ++x)
                p.pixels[size_t(y) * width + x] = (row[size_t(x) / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
        }
    }
    EXPECT_TRUE(in) << path;
    return p;
}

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
