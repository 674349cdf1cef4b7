// The image readers over an opened file or bytes in memory. FingerprintImage's readers
// open the file and call these; tests and fuzz targets call them directly.
#pragma once

#include <cstdint>

#include "lorix/parts/binary_file.h"
#include "lorix/parts/fingerprint_image.h"

namespace lorix {

int32_t readRawGreyFrom(FingerprintImage& image, const BinaryFile& file);
int32_t readBitmapFrom(FingerprintImage& image, const BinaryFile& file);
int32_t readTiffFrom(FingerprintImage& image, const BinaryFile& file);

}  // namespace lorix
