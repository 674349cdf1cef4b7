// The shared FVC images for tests and benchmarks: a minimal reader for their 8-bit grey,
// uncompressed TIFF files (until the input layer's reader is in reach), and their listing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lorix::fvc {

struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // row-major
    std::vector<uint8_t*> rows;

    void aim() {
        rows.resize(static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * width;
    }
};

// Reads an uncompressed 8-bit single-sample TIFF; false for anything else.
inline bool readGreyTiff(const std::filesystem::path& path, GreyImage& out) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (b.size() < 8 || !(b[0] == b[1] && (b[0] == 'I' || b[0] == 'M'))) return false;
    const bool little = b[0] == 'I';
    auto u16 = [&](size_t at) -> uint32_t {
        if (at + 2 > b.size()) return 0;
        return little ? b[at] | b[at + 1] << 8 : b[at] << 8 | b[at + 1];
    };
    auto u32 = [&](size_t at) -> uint32_t {
        if (at + 4 > b.size()) return 0;
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    const size_t ifd = u32(4);
    const uint32_t entries = u16(ifd);
    uint32_t width = 0, height = 0, bits = 8, compression = 1, samples = 1;
    std::vector<uint32_t> offsets, counts;
    for (uint32_t i = 0; i < entries; ++i) {
        const size_t e = ifd + 2 + 12 * i;
        const uint32_t tag = u16(e), type = u16(e + 2), count = u32(e + 4);
        const size_t size = type == 3 ? 2 : 4;
        const size_t data = count * size > 4 ? u32(e + 8) : e + 8;
        auto value = [&](uint32_t k) { return type == 3 ? u16(data + 2 * k) : u32(data + 4 * k); };
        std::vector<uint32_t> values;
        for (uint32_t k = 0; k < count && k < 100000; ++k) values.push_back(value(k));
        if (values.empty()) continue;
        if (tag == 256) width = values[0];
        if (tag == 257) height = values[0];
        if (tag == 258) bits = values[0];
        if (tag == 259) compression = values[0];
        if (tag == 277) samples = values[0];
        if (tag == 273) offsets = values;
        if (tag == 279) counts = values;
    }
    if (bits != 8 || compression != 1 || samples != 1 || width == 0 || height == 0 || width > 10000 || height > 10000 ||
        offsets.empty() || offsets.size() != counts.size())
        return false;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.pixels.clear();
    for (size_t s = 0; s < offsets.size(); ++s) {
        if (offsets[s] + static_cast<size_t>(counts[s]) > b.size()) return false;
        out.pixels.insert(out.pixels.end(), b.begin() + offsets[s], b.begin() + offsets[s] + counts[s]);
    }
    if (out.pixels.size() < static_cast<size_t>(width) * height) return false;
    out.pixels.resize(static_cast<size_t>(width) * height);
    out.aim();
    return true;
}

// The TIFF files of every set below the shared data folder, sorted; empty when it is absent.
inline std::vector<std::filesystem::path> fvcImages(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec))
        if (entry.path().extension() == ".tif") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace lorix::fvc
