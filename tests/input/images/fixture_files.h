// Per-test fixture files in the test build folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/input/images/image_fixtures.h"

namespace lorix::fixtures {

// A file path unique to the running test, in the test build folder.
inline std::string fixturePath(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path dir = std::filesystem::path(LORIX_TEST_BINARY_DIR) / "input_fixtures";
    std::filesystem::create_directories(dir);
    std::string test = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : test)
        if (c == '/') c = '_';
    return (dir / (test + "." + name)).string();
}

inline std::string writeFile(const std::string& name, const Bytes& bytes) {
    std::string path = fixturePath(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// tests/data, beside the tests/input folder.
inline const std::filesystem::path kDataDir = std::filesystem::path(LORIX_TEST_SOURCE_DIR) / "data";

// The binary PGM (P5), PBM (P4, 1 black) or PPM (P6, as the truncated means of its three
// channels) that fixtures were made from, as grey.
inline Picture readNetpbm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 1;
    in >> magic >> width >> height;
    if (magic == "P5" || magic == "P6") in >> maxValue;
    in.get();
    Picture p{width, height, Bytes(size_t(width) * height)};
    if (magic == "P5") {
        in.read(reinterpret_cast<char*>(p.pixels.data()), std::streamsize(p.pixels.size()));
    } else if (magic == "P6") {
        Bytes rgb(p.pixels.size() * 3);
        in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
        for (size_t i = 0; i < p.pixels.size(); ++i)
            p.pixels[i] = uint8_t((rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2]) / 3);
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

}  // namespace lorix::fixtures
