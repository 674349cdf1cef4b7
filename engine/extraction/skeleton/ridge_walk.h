// Steps of a walk along a skeleton (black 0 ridges on white 255), shared by skeleton repair and
// minutiae detection. Internal to the engine.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/extraction/threads/extraction_workspace.h"

namespace lorix {

// The 8 neighbours in the order a walk tries them: above, right, below, left, upper-right,
// lower-right, lower-left, upper-left.
inline constexpr int kWalkDx[8] = {0, 1, 0, -1, 1, 1, -1, -1};
inline constexpr int kWalkDy[8] = {-1, 0, 1, 0, -1, 1, 1, -1};

// Moves (x, y) to its first black neighbour in walk order; stays and returns false when there is
// none. The point must have all eight neighbours.
inline bool stepToBlackNeighbour(uint8_t** image, int& x, int& y) {
    for (int i = 0; i < 8; ++i)
        if (image[y + kWalkDy[i]][x + kWalkDx[i]] == 0) {
            x += kWalkDx[i];
            y += kWalkDy[i];
            return true;
        }
    return false;
}

// The white-to-black steps around (x, y) on the clockwise ring from above, whatever the colour of
// the point itself (the crossing number of a black point).
inline int ringTransitions(uint8_t** image, int y, int x) {
    const uint8_t* a = image[y - 1];
    const uint8_t* r = image[y];
    const uint8_t* b = image[y + 1];
    const uint8_t ring[9] = {a[x], a[x + 1], r[x + 1], b[x + 1], b[x], b[x - 1], r[x - 1], a[x - 1], a[x]};
    int n = 0;
    for (int i = 0; i < 8; ++i) n += ring[i] == 255 && ring[i + 1] == 0;
    return n;
}

// The first black (0) pixel of row in x .. last, or last + 1 when there is none: sweeps that only
// stop at black pixels skip the white runs between them at the speed of memchr.
inline int nextBlack(const uint8_t* row, int x, int last) {
    if (x > last) return last + 1;
    const void* p = std::memchr(row + x, 0, static_cast<size_t>(last - x + 1));
    return p ? static_cast<int>(static_cast<const uint8_t*>(p) - row) : last + 1;
}

// Marks for a sweep over the pixels from .. to - 1 of a row (1 <= from, to <= width - 1): out[x] is
// 0 where the pixel is black, outside the background (mapRow) and has a crossing number n with
// bit n set in wanted (0..31); 255 elsewhere. Vectorised; the rows above and below must exist.
void markCrossings(const uint8_t* above, const uint8_t* row, const uint8_t* below, const uint8_t* mapRow, int from,
                   int to, int wanted, uint8_t* out);

// Calls visit(x, y) at the pixels of rows firstRow .. lastRow, columns first .. last, in row order,
// that are black, outside the background and of a crossing number in wanted (a bit per number)
// when the sweep reaches them: after each visit, which may change the skeleton, the rest of the
// row is marked again. The same as testing every pixel when reached, at vector speed.
template <class Visit>
void sweepCrossings(int width, int height, uint8_t** skeleton, uint8_t** pixelMap, int first, int last, int firstRow,
                    int lastRow, int wanted, Visit&& visit) {
    first = first < 1 ? 1 : first;
    last = last > width - 2 ? width - 2 : last;
    firstRow = firstRow < 1 ? 1 : firstRow;
    lastRow = lastRow > height - 2 ? height - 2 : lastRow;
    if (first > last) return;
    thread_local std::vector<uint8_t> marksRow;
    uint8_t* marks = keptBuffer(marksRow, static_cast<size_t>(width));
    for (int y = firstRow; y <= lastRow; ++y) {
        auto mark = [&](int from) {
            markCrossings(skeleton[y - 1], skeleton[y], skeleton[y + 1], pixelMap[y], from, last + 1, wanted, marks);
        };
        mark(first);
        for (int x = nextBlack(marks, first, last); x <= last; x = nextBlack(marks, x + 1, last)) {
            visit(x, y);
            if (x < last) mark(x + 1);
        }
    }
}

// The folded difference of two directions in degrees, 0..180.
inline int foldedDegrees(int a, int b) {
    const int d = a > b ? a - b : b - a;
    return d > 180 ? 360 - d : d;
}

}  // namespace lorix
