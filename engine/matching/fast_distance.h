// Table-driven twins of approxDistance and approxDistance3 for the matcher's inner loops. The
// result is that of the engine's 13-round search for the same sum of squares, bit for bit.
#pragma once

#include <cstdint>

#include "engine/core/geometry.h"

namespace lorix {

inline constexpr int kRootTableSize = 1 << 18;

// The search result for every sum of squares below kRootTableSize.
const uint16_t* rootSearchTable();

// approxDistance(a, b) for any a, b >= 0.
inline int fastDistance(int a, int b, const uint16_t* table) {
    if (a < 362 && b < 362) {
        const int s = a * a + b * b;
        if (s < kRootTableSize) return table[s];
    }
    return approxDistance(a, b);
}

// approxDistance3(a, b, c) for 0 <= a, b, c < 256.
inline int fastDistance3Small(int a, int b, int c, const uint16_t* table) {
    return table[a * a + b * b + c * c];
}

}  // namespace lorix
