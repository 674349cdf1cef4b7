#include "engine/extraction/threads/extraction_workspace.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace lorix {

uint8_t** WorkImage::prepare(int width, int height) {
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    try {
        // Never empty, so that an image without rows (a block map of a small image) still has rows.
        keptBuffer(pixels_, std::max<size_t>(bytes, 1));
        keptBuffer(rows_, std::max<size_t>(static_cast<size_t>(height), 1));
    } catch (const std::bad_alloc&) {
        pixels_ = std::vector<uint8_t>();
        rows_ = std::vector<uint8_t*>();
        return nullptr;
    }
    std::memset(pixels_.data(), 0, bytes);
    for (int y = 0; y < height; ++y) rows_[y] = pixels_.data() + static_cast<size_t>(y) * width;
    return rows_.data();
}

}  // namespace lorix
