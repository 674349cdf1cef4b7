// One source for every instruction set: Highway compiles this file once per target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/extraction/skeleton/skeleton_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/extraction/skeleton/ridge_walk.h"
#include "lorix/parts/features.h"

#ifndef LORIX_SKELETON_ROWS_ONCE
#define LORIX_SKELETON_ROWS_ONCE
namespace lorix {
namespace {

// The mark of one pixel, as the vectors compute it.
uint8_t crossingMark(const uint8_t* above, const uint8_t* row, const uint8_t* below, const uint8_t* mapRow, int x,
                     int wanted) {
    if (row[x] != 0 || (mapRow[x] & kBackgroundFlag)) return 255;
    const uint8_t ring[9] = {above[x],     above[x + 1], row[x + 1],   below[x + 1], below[x],
                             below[x - 1], row[x - 1],   above[x - 1], above[x]};
    int n = 0;
    for (int i = 0; i < 8; ++i) n += ring[i] == 255 && ring[i + 1] == 0;
    return (wanted >> n) & 1 ? 0 : 255;
}

// The mark of each crossing number (0..4, padded to 16) for each set of wanted numbers.
struct MarkTables {
    alignas(16) uint8_t mark[32][16] = {};
};
alignas(16) constexpr MarkTables kMarkTables = [] {
    MarkTables t;
    for (int wanted = 0; wanted < 32; ++wanted)
        for (int n = 0; n < 16; ++n) t.mark[wanted][n] = (wanted >> n) & 1 ? 0 : 255;
    return t;
}();

}  // namespace
}  // namespace lorix
#endif

HWY_BEFORE_NAMESPACE();
namespace lorix {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// The crossing numbers of a vector of pixels at once: a step of the ring counts where a neighbour of
// exactly 255 is followed by one of exactly 0. The number (0..4) picks the mark by byte shuffle.
void MarkCrossings(const uint8_t* HWY_RESTRICT above, const uint8_t* HWY_RESTRICT row,
                   const uint8_t* HWY_RESTRICT below, const uint8_t* HWY_RESTRICT mapRow, int from, int to, int wanted,
                   uint8_t* HWY_RESTRICT out) {
    int x = from;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    if (to - from >= lanes) {
        const auto marks = hn::LoadDup128(d, kMarkTables.mark[wanted & 31]);
        const auto zero = hn::Zero(d), white = hn::Set(d, 255), background = hn::Set(d, kBackgroundFlag);
        auto markAt = [&](int at) {
            // Most vectors of a skeleton hold no black pixel of the fingerprint.
            const auto centre = hn::LoadU(d, row + at);
            const auto candidate = hn::AndNot(hn::TestBit(hn::LoadU(d, mapRow + at), background), hn::Eq(centre, zero));
            if (hn::AllFalse(d, candidate)) {
                hn::StoreU(white, d, out + at);
                return;
            }
            const hn::Vec<decltype(d)> ring[8] = {hn::LoadU(d, above + at),   hn::LoadU(d, above + at + 1),
                                                  hn::LoadU(d, row + at + 1), hn::LoadU(d, below + at + 1),
                                                  hn::LoadU(d, below + at),   hn::LoadU(d, below + at - 1),
                                                  hn::LoadU(d, row + at - 1), hn::LoadU(d, above + at - 1)};
            auto count = zero;
            for (int i = 0; i < 8; ++i) {
                const auto step = hn::And(hn::Eq(ring[i], white), hn::Eq(ring[(i + 1) % 8], zero));
                count = hn::Sub(count, hn::VecFromMask(d, step));
            }
            hn::StoreU(hn::IfThenElse(candidate, hn::TableLookupBytes(marks, count), white), d, out + at);
        };
        for (; x + lanes <= to; x += lanes) markAt(x);
        // The last pixels as the end of a vector overlapping the one before: the marks depend on
        // the rows only, so the overlap is written twice with the same values.
        if (x < to) markAt(to - lanes);
        return;
    }
#endif
    for (; x < to; ++x) out[x] = crossingMark(above, row, below, mapRow, x, wanted);
}

}  // namespace HWY_NAMESPACE
}  // namespace lorix
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lorix {

HWY_EXPORT(MarkCrossings);

void markCrossings(const uint8_t* above, const uint8_t* row, const uint8_t* below, const uint8_t* mapRow, int from,
                   int to, int wanted, uint8_t* out) {
    HWY_DYNAMIC_DISPATCH(MarkCrossings)(above, row, below, mapRow, from, to, wanted, out);
}

}  // namespace lorix
#endif
