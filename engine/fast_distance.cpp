#include "engine/fast_distance.h"

#include <vector>

namespace lorix {

namespace {

// The engine's root search (see approxDistance), kept here only to fill the table.
int searchRoot(int s) {
    int r = 8192;
    int step = 8192;
    do {
        step >>= 1;
        if (squareOf(r) <= s)
            r += step;
        else
            r -= step;
    } while (step != 1);
    return r;
}

}  // namespace

const uint16_t* rootSearchTable() {
    static const std::vector<uint16_t> table = [] {
        std::vector<uint16_t> t(kRootTableSize);
        for (int s = 0; s < kRootTableSize; ++s) t[s] = static_cast<uint16_t>(searchRoot(s));
        return t;
    }();
    return table.data();
}

}  // namespace lorix
