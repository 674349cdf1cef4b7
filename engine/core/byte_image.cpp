#include "engine/core/byte_image.h"

#include <cstring>
#include <new>

namespace lorix {

uint8_t** allocImage(int width, int height) {
    if (height <= 0) return new (std::nothrow) uint8_t* [1] {};
    auto** rows = new (std::nothrow) uint8_t* [height] {};
    if (!rows) return nullptr;
    const int rowBytes = width > 0 ? width : 0;
    for (int y = 0; y < height; ++y) {
        rows[y] = new (std::nothrow) uint8_t[rowBytes > 0 ? rowBytes : 1]{};
        if (!rows[y]) {
            freeImage(rows, y);
            return nullptr;
        }
    }
    return rows;
}

void freeImage(uint8_t** rows, int height) {
    if (!rows) return;
    for (int y = 0; y < height; ++y) delete[] rows[y];
    delete[] rows;
}

void copyImage(int width, int height, uint8_t* const* src, uint8_t** dst) {
    if (width <= 0) return;
    for (int y = 0; y < height; ++y) std::memcpy(dst[y], src[y], static_cast<size_t>(width));
}

}  // namespace lorix
