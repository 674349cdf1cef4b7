// Buffers of the image readers, grown without throwing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lorix {

// Resizes a buffer, answering false instead of throwing when memory runs out.
bool tryResize(std::vector<uint8_t>& buffer, size_t size);

}  // namespace lorix
