#include "engine/matching/fast_distance.h"

#include <cstdint>
#include <vector>

namespace lorix {

const uint16_t* rootSearchTable() {
    static const std::vector<uint16_t> table = [] {
        std::vector<uint16_t> t(kRootTableSize);
        for (int s = 0; s < kRootTableSize; ++s) t[s] = static_cast<uint16_t>(searchRoot(s));
        return t;
    }();
    return table.data();
}

}  // namespace lorix
