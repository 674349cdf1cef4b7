// The input layer's installed API: fingerprint images, their readers and writers (what
// liblorix_input.so exports). The scanners are the project's own.
#pragma once

#include "input/images/fingerprint_image.h"
#include "input/images/image_readers.h"
#include "input/images/image_writer.h"
#include "input/images/png_writer.h"
