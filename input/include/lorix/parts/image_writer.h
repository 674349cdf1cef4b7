// Writing a FingerprintImage out, for tests, tools and debug traces.
#pragma once

#include <cstdint>
#include <string>

#include "lorix/parts/fingerprint_image.h"

namespace lorix {

// An 8-bit palette BMP: the grey (or tinted) header and the block as they are in memory.
int32_t writeBitmap(const FingerprintImage& image, const std::string& path, bool useGreyPalette = true);
// A binary PGM ("P5"), rows top first.
int32_t writePgm(const FingerprintImage& image, const std::string& path);

}  // namespace lorix
