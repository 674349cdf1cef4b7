// The PNG writer's files, read back by decoders other than the writer: every chunk's CRC by a
// bitwise CRC here, the pixels by libpng's reader and, where it is installed, by ImageMagick.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lorix/parts/png_writer.h"
#include "lorix/parts/result_codes.h"

namespace lorix {
namespace {

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Bitwise CRC-32, independent of the writer's.
uint32_t slowCrc(const uint8_t* p, size_t n) {
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return ~c;
}

// The chunk types in file order, after checking the signature, every length and every CRC.
std::vector<std::string> checkedChunks(const std::vector<uint8_t>& f) {
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_TRUE(f.size() > 8 && std::equal(signature, signature + 8, f.begin()));
    std::vector<std::string> chunks;
    size_t at = 8;
    for (; at + 12 <= f.size(); at += 12 + be32(f, at)) {
        const uint32_t n = be32(f, at);
        if (at + 12 + n > f.size()) break;
        const std::string type(f.begin() + long(at) + 4, f.begin() + long(at) + 8);
        EXPECT_EQ(be32(f, at + 8 + n), slowCrc(&f[at + 4], n + 4)) << type;
        chunks.push_back(type);
    }
    EXPECT_EQ(at, f.size()) << "bytes after the last whole chunk";
    return chunks;
}

struct Decoded {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// libpng's reader, converting to 8-bit RGB whatever the file holds.
Decoded readWithLibpng(const std::vector<uint8_t>& file) {
    Decoded d;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        ADD_FAILURE() << image.message;
        return d;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << image.message;
        return d;
    }
    return {image.width, image.height, std::move(rgb)};
}

// A picture with smooth parts, as an enhanced fingerprint with its drawings has them, and noise.
std::vector<uint8_t> testPicture(int w, int h) {
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            p[0] = uint8_t((x * 255) / w);
            p[1] = uint8_t(((x / 4 + y / 4) % 2) * 200);
            p[2] = uint8_t((x * 7919 + y * 104729) >> 3);
        }
    return rgb;
}

TEST(PngWriter, CrcOfTheCheckString) {
    const std::string check = "123456789";
    const auto* bytes = reinterpret_cast<const uint8_t*>(check.data());
    EXPECT_EQ(pngCrc32(bytes, check.size()), 0xcbf43926u);
    EXPECT_EQ(pngCrc32(bytes + 4, 5, pngCrc32(bytes, 4)), 0xcbf43926u);  // continued
}

TEST(PngWriter, PicturesDecodeToTheirPixels) {
    // 1x1, a few rows, and one of many deflate blocks.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{640, 480}}) {
        const std::vector<uint8_t> rgb = testPicture(w, h);
        const std::vector<uint8_t> file = encodePng(w, h, rgb);
        ASSERT_GT(file.size(), 33u) << w << "x" << h;
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 24, file.begin() + 29),
                  (std::vector<uint8_t>{8, 2, 0, 0, 0}));  // 8 bits, RGB, deflate, adaptive filters, no interlace
        const std::vector<std::string> chunks = checkedChunks(file);
        ASSERT_GE(chunks.size(), 3u);
        EXPECT_EQ(chunks.front(), "IHDR");
        EXPECT_EQ(chunks.back(), "IEND");
        const Decoded d = readWithLibpng(file);
        EXPECT_EQ(d.width, uint32_t(w));
        EXPECT_EQ(d.height, uint32_t(h));
        EXPECT_EQ(d.rgb, rgb) << w << "x" << h;
    }
}

TEST(PngWriter, SmoothPicturesAreCompressed) {
    const int w = 640, h = 480;
    std::vector<uint8_t> rgb(size_t(w) * h * 3, 255);
    for (size_t i = 0; i < rgb.size(); i += 3 * 97) rgb[i] = 0;  // sparse red dots on white
    EXPECT_LT(encodePng(w, h, rgb).size(), rgb.size() / 20);
}

TEST(PngWriter, ImageMagickReadsTheSamePixels) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const int w = 97, h = 61;
    const std::vector<uint8_t> rgb = testPicture(w, h);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("lorix-png-" + std::to_string(::getpid()) + ".png")).string();
    ASSERT_EQ(writePng(w, h, rgb, path), 0);
    FILE* pipe = popen(("convert '" + path + "' -depth 8 rgb:- 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<uint8_t> decoded;
    uint8_t buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) decoded.insert(decoded.end(), buffer, buffer + n);
    EXPECT_EQ(pclose(pipe), 0);
    std::filesystem::remove(path);
    EXPECT_EQ(decoded, rgb);
}

TEST(PngWriter, EmptyOrInconsistentPicturesAndUnwritableFilesFail) {
    EXPECT_TRUE(encodePng(0, 0, {}).empty());
    EXPECT_TRUE(encodePng(2, 2, std::vector<uint8_t>(11)).empty());
    EXPECT_TRUE(encodePng(-1, 4, std::vector<uint8_t>(12)).empty());
    EXPECT_TRUE(encodePng(1 << 20, 1 << 20, std::vector<uint8_t>(3)).empty());
    EXPECT_EQ(writePng(0, 0, {}, "/tmp/never-written.png"), E_FAIL);
    EXPECT_EQ(writePng(1, 1, {1, 2, 3}, "/nonexistent-folder/x.png"), E_FAIL);
}

}  // namespace
}  // namespace lorix
