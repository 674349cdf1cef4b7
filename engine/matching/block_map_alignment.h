// Turning, shifting and comparing block orientation maps. Every operation works in place on the
// top-left n x n square of a 30 x 30 map (row stride 30); 255 marks a background block and is the
// only value treated specially. Cell (row i, column j) covers pixels from x = 16j, y = 16i.
#pragma once

#include <cstdint>

namespace lorix {

// Turns the map by rotation turn units (1/256 of a turn) about the pixel point (cx, cy). Codes are
// turned with it; cells whose source falls outside the square become 255.
void rotateBlockMap(int cx, int cy, int rotation, int n, uint8_t* map);
// Shifts the map by whole blocks, the pixel shift rounded to the nearest block (halves away from
// zero); cells entering from outside become 255.
void shiftBlockMap(int shiftX, int shiftY, int n, uint8_t* map);
// Agreement 0..1 of the cells defined in both maps; 1 for n = 0, 0 when no cell is defined in both.
float blockMapSimilarity(const uint8_t* probeMap, const uint8_t* referenceMap, int n);

}  // namespace lorix
