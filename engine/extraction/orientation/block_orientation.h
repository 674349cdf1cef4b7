// The block orientation map: one orientation code and one unreliability value per block of
// 16 x 16 pixels, from the directional differences summed over the block's 3 x 3 neighbourhood
// of blocks, and its cleaning step that marks blocks without reliable neighbours as background.
#pragma once

#include <cstdint>

namespace lorix {

class ExtractionThreads;

// Block maps have rows lines of columns bytes (columns = width / 16, rows = height / 16). Pixels
// beyond the last whole block belong to no block. A block whose largest measure does not exceed
// the block contrast floor keeps its code but gets unreliability 255. In bands of block rows on
// threads when given.
void estimateBlockOrientation(int width, int height, uint8_t** image, int columns, int rows, uint8_t** blockCodes,
                              uint8_t** blockUnreliability, ExtractionThreads* threads = nullptr);

// Sets the code of every block that has at most four reliable blocks in its 3 x 3 neighbourhood
// (itself included) to 255. Unreliability is left as it is, so the order of visits does not matter.
void cleanBlockMap(int columns, int rows, uint8_t** blockCodes, uint8_t** blockUnreliability);

}  // namespace lorix
