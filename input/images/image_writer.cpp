#include "lorix/parts/image_writer.h"

#include <bit>
#include <cstdio>
#include <memory>

#include "lorix/readable_file.h"

namespace lorix {

namespace {

// The header structs are written as they lie in memory: bitmaps are little-endian.
static_assert(std::endian::native == std::endian::little);

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void putLe(uint8_t* p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Closing is part of writing: a full disk shows up there.
int32_t finish(File file, bool ok) { return std::fclose(file.release()) == 0 && ok ? 0 : E_FAIL; }

}  // namespace

int32_t writeBitmap(const FingerprintImage& image, const std::string& path, bool useGreyPalette) {
    if (image.empty()) return E_FAIL;
    File file(openRegularFileForWriting(path));  // a FIFO or device is refused, never waited on
    if (!file) return E_FAIL;
    const BitmapHeader& header = image.header(useGreyPalette);
    const uint32_t headerBytes = 14 + sizeof(BitmapHeader);
    uint8_t fileHeader[14] = {'B', 'M'};
    putLe(fileHeader + 2, uint32_t(headerBytes + image.pixels().blockBytes()), 4);
    putLe(fileHeader + 10, headerBytes, 4);
    bool ok = std::fwrite(fileHeader, sizeof fileHeader, 1, file.get()) == 1 &&
              std::fwrite(&header, sizeof header, 1, file.get()) == 1 &&
              std::fwrite(image.block(), image.pixels().blockBytes(), 1, file.get()) == 1;
    return finish(std::move(file), ok);
}

int32_t writePgm(const FingerprintImage& image, const std::string& path) {
    if (image.empty()) return E_FAIL;
    File file(openRegularFileForWriting(path));  // a FIFO or device is refused, never waited on
    if (!file) return E_FAIL;
    bool ok = std::fprintf(file.get(), "P5\n%d %d\n255\n", image.width(), image.height()) > 0;
    for (int y = 0; ok && y < image.height(); ++y)
        ok = std::fwrite(image.rowPointers()[y], size_t(image.width()), 1, file.get()) == 1;
    return finish(std::move(file), ok);
}

}  // namespace lorix
