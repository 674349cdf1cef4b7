// Cores and deltas: candidates from the Poincare index of the block orientation map, merged into
// groups of touching candidates of one kind, each located where the pixel orientation varies most
// and given a direction.
#pragma once

#include <cstdint>

#include "lorix/parts/features.h"

namespace lorix {

// A list of singular points. Candidates are in block units (x the block column, y the block row)
// with direction -1; located points are in pixels with a direction in degrees. type is the
// Poincare index: +1 core, -1 delta, +-2 a full turn.
struct SingularPointList {
    int32_t count = 0;
    int32_t x[kMaxSingularPoints] = {};
    int32_t y[kMaxSingularPoints] = {};
    int32_t direction[kMaxSingularPoints] = {};
    int32_t type[kMaxSingularPoints] = {};
};

// The Poincare index of a closed ring of orientation codes in traversal order: the turn of the
// orientation in half turns, 0 when a step is ambiguous (both readings equally far).
int poincareIndex(int count, const uint8_t* codes);

// Candidates of a block code map of rows lines of columns bytes, visited row by row; at most 100.
void findSingularCandidates(int columns, int rows, uint8_t** blockCodes, SingularPointList& candidates);

// True when some point of the list lies at squared distance below radius^2 from (x, y).
// Inline: the extra-smoothing plan asks it for the pixels near singular points.
inline bool nearSingularPoint(const SingularPointList& points, int x, int y, int radius) {
    const int64_t limit = int64_t{radius} * radius;
    for (int i = 0; i < points.count; ++i) {
        const int64_t dx = points.x[i] - x, dy = points.y[i] - y;
        if (dx * dx + dy * dy < limit) return true;
    }
    return false;
}

// The summed folded code difference between (x, y) and the pixels of its 5 x 5 neighbourhood;
// 0 where the pixel has no orientation. The neighbourhood must lie inside the map.
int orientationVariation(uint8_t** pixelMap, int y, int x);
// The same for the n pixels from x of the middle one of five rows, into out; vectorised. The
// pixels x - 2 .. x + n + 1 of every row must exist.
void orientationVariationsRow(const uint8_t* const* rows, int x, int n, int16_t* out);

// The direction in degrees from (x, y) to the point of the ring of radius 40 whose line to the
// centre follows the pixel orientation most closely; the first such point in row order wins.
int singularDirection(int width, int height, uint8_t** pixelMap, int y, int x);
// The same search as first written: the twin the tests compare with.
int singularDirectionPlain(int width, int height, uint8_t** pixelMap, int y, int x);

// Groups touching candidates (types are set to 0 as they are taken), drops groups of mixed kinds,
// and locates each other group on the pixel map into singular.
void refineSingularPoints(int width, int height, uint8_t** pixelMap, SingularPointList& candidates,
                          SingularPointList& singular);
// The same with the peak search pixel by pixel and the plain direction search: the twin.
void refineSingularPointsPlain(int width, int height, uint8_t** pixelMap, SingularPointList& candidates,
                               SingularPointList& singular);

}  // namespace lorix
