// Fingerprint images: the image type, the BMP, TIFF and raw grey readers, and the BMP, PGM and
// PNG writers.
#pragma once

#include "lorix/binary_file.h"
#include "lorix/fingerprint_image.h"
#include "lorix/image_readers.h"
#include "lorix/image_writer.h"
#include "lorix/png_writer.h"
