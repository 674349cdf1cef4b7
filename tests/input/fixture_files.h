// Per-test fixture files in the test build folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/input/image_fixtures.h"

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

}  // namespace lorix::fixtures
