// The PNG writer's files, decoded by a small independent reader of stored-block PNGs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/result_codes.h"
#include "input/images/png_writer.h"

namespace lorix {
namespace {

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Bitwise CRC-32, independent of the writer's table.
uint32_t slowCrc(const uint8_t* p, size_t n) {
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return ~c;
}

struct Decoded {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> header;  // IHDR data
    std::vector<uint8_t> rgb;
    std::vector<std::string> chunks;
};

// Walks the chunks (checking every CRC), inflates stored blocks only, checks the Adler-32 and
// strips the filter byte of each row.
Decoded decode(const std::vector<uint8_t>& f) {
    Decoded d;
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_TRUE(f.size() > 8 && std::equal(signature, signature + 8, f.begin()));
    std::vector<uint8_t> zlib;
    for (size_t at = 8; at + 12 <= f.size();) {
        const uint32_t n = be32(f, at);
        const std::string type(f.begin() + long(at) + 4, f.begin() + long(at) + 8);
        EXPECT_EQ(be32(f, at + 8 + n), slowCrc(&f[at + 4], n + 4)) << type;
        d.chunks.push_back(type);
        const std::vector<uint8_t> data(f.begin() + long(at) + 8, f.begin() + long(at + 8 + n));
        if (type == "IHDR") d.header = data;
        if (type == "IDAT") zlib.insert(zlib.end(), data.begin(), data.end());
        at += 12 + n;
    }
    if (d.header.size() != 13) return d;
    d.width = be32(d.header, 0);
    d.height = be32(d.header, 4);
    EXPECT_EQ((zlib[0] * 256 + zlib[1]) % 31, 0);  // zlib header check bits
    std::vector<uint8_t> raw;
    size_t at = 2;
    for (bool last = false; !last;) {
        last = zlib[at] & 1;
        EXPECT_EQ(zlib[at] >> 1, 0) << "only stored blocks";
        const size_t len = zlib[at + 1] | zlib[at + 2] << 8;
        EXPECT_EQ(len ^ 0xffff, size_t(zlib[at + 3] | zlib[at + 4] << 8));
        raw.insert(raw.end(), zlib.begin() + long(at) + 5, zlib.begin() + long(at + 5 + len));
        at += 5 + len;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
    EXPECT_EQ(be32(zlib, at), (b << 16) | a);
    const size_t row = d.width * 3 + 1;
    EXPECT_EQ(raw.size(), row * d.height);
    for (size_t y = 0; y < d.height && (y + 1) * row <= raw.size(); ++y) {
        EXPECT_EQ(raw[y * row], 0) << "filter None";
        d.rgb.insert(d.rgb.end(), raw.begin() + long(y * row + 1), raw.begin() + long((y + 1) * row));
    }
    return d;
}

TEST(PngWriter, CrcOfTheCheckString) {
    const std::string check = "123456789";
    EXPECT_EQ(pngCrc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xcbf43926u);
}

TEST(PngWriter, PicturesDecodeToTheirPixels) {
    // 1x1, a few rows, and one whose data needs several stored blocks.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{200, 120}}) {
        std::vector<uint8_t> rgb(size_t(w * h * 3));
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 + i / 3);
        const Decoded d = decode(encodePng(w, h, rgb));
        EXPECT_EQ(d.width, uint32_t(w));
        EXPECT_EQ(d.height, uint32_t(h));
        ASSERT_EQ(d.header.size(), 13u);
        EXPECT_EQ(d.header[8], 8);  // bit depth
        EXPECT_EQ(d.header[9], 2);  // RGB
        EXPECT_EQ(d.rgb, rgb) << w << "x" << h;
        EXPECT_EQ(d.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    }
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
