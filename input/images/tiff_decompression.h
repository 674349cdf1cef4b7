// The two TIFF compressions the reader knows. Both write at most outSize bytes and answer
// how many they wrote; damaged input ends decoding early, never outside the buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lorix {

// LZW with codes most significant bit first, 9 to 12 bits wide, widened one code early.
// The table starts fresh at the first code of the data, which is dropped, and at every Clear.
size_t decodeLzw(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);

// PackBits, row by row: a run never passes the end of a row of rowBytes bytes.
size_t decodePackBits(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize, size_t rowBytes);

// The most bytes that inSize bytes of input can decode to, for sizing buffers.
size_t lzwOutputBound(size_t inSize);
size_t packBitsOutputBound(size_t inSize);

}  // namespace lorix
