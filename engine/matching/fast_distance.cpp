#include "engine/matching/fast_distance.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lorix {

namespace {

// directionBetween's four cases of signs, each as a table over the shrunken |dy| and |dx|.
enum SignCase { kRightUp = 0, kRightDown = 1, kLeftDown = 2, kLeftUp = 3, kSignCases = 4 };

struct HeadingTable {
    uint16_t degrees[kSignCases][kArctangentSide][kArctangentSide];

    HeadingTable() {
        for (int a = 0; a < kArctangentSide; ++a)
            for (int b = 0; b < kArctangentSide; ++b) {
                // Representatives of each case with |dy| = a, |dx| = b, small enough not to shrink.
                degrees[kRightUp][a][b] = direction(b + 1, -a - 1, a, b);
                degrees[kRightDown][a][b] = direction(b + 1, a, a, b);
                degrees[kLeftDown][a][b] = direction(-b, a + 1, a, b);
                degrees[kLeftUp][a][b] = direction(-b, -a, a, b);
            }
    }

    // The heading of the case of (dx, dy), with the arctangent taken at (a, b) as the shrinking
    // leaves it.
    static uint16_t direction(int dx, int dy, int a, int b) {
        int g = arctangent(a, b);
        if (dx > 0) {
            if (dy < 0) g = 360 - g;
        } else if (dy > 0) {
            g = 180 - g;
        } else {
            g = g + 180;
        }
        const int result = 180 - g;
        return static_cast<uint16_t>(result < 0 ? result + 360 : result);
    }
};

const HeadingTable& headingTable() {
    static const HeadingTable table;
    return table;
}

}  // namespace

int64_t firstSumWithRoot(int length) {
    int64_t low = 0;                    // root below length somewhere at or above low
    int64_t high = kRootSearchTop + 1;  // rootOfSum(high) = 8193, the largest root
    if (rootOfSum(low) >= length) return 0;
    if (rootOfSum(high) < length) return INT64_MAX;  // no sum reaches it
    while (high - low > 1) {
        const int64_t mid = low + (high - low) / 2;
        (rootOfSum(mid) >= length ? high : low) = mid;
    }
    return high;
}

void rootsOfSums(int32_t* values, int count, bool allSmall) {
    int i = 0;
    if (allSmall) {
#if defined(__SSE2__)
        const __m128i odd = _mm_set1_epi32(1);
        for (; i + 4 <= count; i += 4) {
            auto* at = reinterpret_cast<__m128i*>(values + i);
            const __m128 roots = _mm_sqrt_ps(_mm_cvtepi32_ps(_mm_loadu_si128(at)));
            _mm_storeu_si128(at, _mm_or_si128(_mm_cvttps_epi32(roots), odd));
        }
#endif
        for (; i < count; ++i) values[i] = static_cast<int>(std::sqrt(static_cast<float>(values[i]))) | 1;
        return;
    }
    for (; i < count; ++i) values[i] = rootOfSum(values[i]);
}

const uint16_t* rootSearchTable() {
    static const std::vector<uint16_t> table = [] {
        std::vector<uint16_t> t(kRootTableSize);
        for (int s = 0; s < kRootTableSize; ++s) t[s] = static_cast<uint16_t>(searchRoot(s));
        return t;
    }();
    return table.data();
}

int directionDegrees(int dx, int dy) {
    const unsigned a = static_cast<unsigned>(std::abs(dy));
    const unsigned b = static_cast<unsigned>(std::abs(dx));
    // The smallest halving count that brings both below 50.
    const unsigned larger = a > b ? a : b;
    unsigned shift = larger < 50 ? 0 : static_cast<unsigned>(std::bit_width(larger)) - 6;
    if ((larger >> shift) >= 50) ++shift;
    const int signCase = dx > 0 ? (dy < 0 ? kRightUp : kRightDown) : (dy > 0 ? kLeftDown : kLeftUp);
    return headingTable().degrees[signCase][a >> shift][b >> shift];
}

}  // namespace lorix
