// One source for every instruction set: Highway compiles this file once per target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/extraction/thinning_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>

#include "engine/extraction/thinning.h"

HWY_BEFORE_NAMESPACE();
namespace lorix {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

constexpr int kBlock = 512;

// The neighbourhood indices of a block on vectors first, then the table for its black pixels.
int ThinRow(int width, const uint8_t* HWY_RESTRICT above, const uint8_t* HWY_RESTRICT row,
            const uint8_t* HWY_RESTRICT below, uint8_t* HWY_RESTRICT out) {
    const hn::ScalableTag<uint8_t> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const auto zero = hn::Zero(d);
    auto bit = [&](const uint8_t* p, uint8_t value) { return hn::IfThenElseZero(hn::Eq(hn::LoadU(d, p), zero), hn::Set(d, value)); };
    HWY_ALIGN uint8_t index[kBlock];
    int deletions = 0;
    for (int from = 1; from <= width - 2; from += kBlock) {
        const int n = std::min(kBlock, width - 1 - from);
        const uint8_t* a = above + from;
        const uint8_t* r = row + from;
        const uint8_t* b = below + from;
        int i = 0;
        for (; i + lanes <= n; i += lanes) {
            const auto upper = hn::Or(hn::Or(bit(a + i - 1, 128), bit(r + i - 1, 64)), hn::Or(bit(b + i - 1, 32), bit(b + i, 16)));
            const auto lower = hn::Or(hn::Or(bit(b + i + 1, 8), bit(r + i + 1, 4)), hn::Or(bit(a + i + 1, 2), bit(a + i, 1)));
            hn::Store(hn::Or(upper, lower), d, index + i);
        }
        for (; i < n; ++i)
            index[i] = static_cast<uint8_t>((a[i - 1] == 0) << 7 | (r[i - 1] == 0) << 6 | (b[i - 1] == 0) << 5 |
                                            (b[i] == 0) << 4 | (b[i + 1] == 0) << 3 | (r[i + 1] == 0) << 2 |
                                            (a[i + 1] == 0) << 1 | (a[i] == 0));
        // Masks rather than branches: a pixel is deleted, or not, every few pixels.
        uint8_t* o = out + from;
        for (i = 0; i < n; ++i) {
            const uint8_t black = static_cast<uint8_t>(-(r[i] == 0));
            const uint8_t deleted = static_cast<uint8_t>(-static_cast<uint8_t>(thinningTable[index[i]]) & black);
            o[i] = r[i] | deleted;
            deletions += deleted & 1;
        }
    }
    return deletions;
}

}  // namespace HWY_NAMESPACE
}  // namespace lorix
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lorix {

HWY_EXPORT(ThinRow);

int thinRow(int width, const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* out) {
    return HWY_DYNAMIC_DISPATCH(ThinRow)(width, above, row, below, out);
}

}  // namespace lorix
#endif
