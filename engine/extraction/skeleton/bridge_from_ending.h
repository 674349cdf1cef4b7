// One attempt at bridging a gap, from the ending at (x, y): shared by the sweep that jumps between
// black pixels and the plain one that visits every pixel.
#pragma once

#include <cstdint>

namespace lorix {

// Walks back along the ending's ridge; when the walk is long enough, draws a line to the first
// facing ending within 15 pixels whose ridge points back. kSkipWhite jumps from black pixel to
// black pixel in the window (only those can be endings); the plain form visits every pixel.
template <bool kSkipWhite>
void bridgeFromEnding(int width, int height, uint8_t** skeleton, int x, int y);

}  // namespace lorix
