// One source for every instruction set: Highway compiles this file once per target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/extraction/thinning/thinning_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <array>

#include "engine/extraction/thinning/thinning.h"

#ifndef LORIX_THINNING_NIBBLE_TABLES
#define LORIX_THINNING_NIBBLE_TABLES
namespace lorix {
namespace {

// The table split for byte shuffles: the low nibble of the neighbourhood index (above,
// upper-right, right, lower-right) picks a byte whose bit h says whether index h * 16 + low is
// deleted, for h 0..7 (no upper-left neighbour) and h 8..15 (with one).
struct NibbleTables {
    alignas(16) uint8_t withoutUpperLeft[16] = {};
    alignas(16) uint8_t withUpperLeft[16] = {};
    alignas(16) uint8_t bitOf[16] = {};  // 1 << (h & 7)
};

constexpr NibbleTables buildNibbleTables() {
    NibbleTables t;
    for (int low = 0; low < 16; ++low)
        for (int h = 0; h < 8; ++h) {
            if (thinningTable[h * 16 + low]) t.withoutUpperLeft[low] |= static_cast<uint8_t>(1 << h);
            if (thinningTable[(h + 8) * 16 + low]) t.withUpperLeft[low] |= static_cast<uint8_t>(1 << h);
        }
    for (int h = 0; h < 16; ++h) t.bitOf[h] = static_cast<uint8_t>(1 << (h & 7));
    return t;
}

alignas(16) constexpr NibbleTables kNibbleTables = buildNibbleTables();

// The pixel by pixel rule, for the last pixels of a row and the scalar target.
int thinPixels(int from, int to, const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* out) {
    int deletions = 0;
    for (int x = from; x < to; ++x) {
        const bool deleted = row[x] == 0 && thinningTable[neighbourhoodIndex(above, row, below, x)];
        out[x] = deleted ? 255 : row[x];
        deletions += deleted;
    }
    return deletions;
}

}  // namespace
}  // namespace lorix
#endif

HWY_BEFORE_NAMESPACE();
namespace lorix {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Vectors of pixels: the two nibbles of each neighbourhood index are built from the neighbours'
// black masks and the table is read by byte shuffles; vectors without a black pixel are copied.
int ThinRow(int width, const uint8_t* HWY_RESTRICT above, const uint8_t* HWY_RESTRICT row,
            const uint8_t* HWY_RESTRICT below, uint8_t* HWY_RESTRICT out) {
    int x = 1;
    int deletions = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const auto zero = hn::Zero(d);
    const auto withoutUpperLeft = hn::LoadDup128(d, kNibbleTables.withoutUpperLeft);
    const auto withUpperLeft = hn::LoadDup128(d, kNibbleTables.withUpperLeft);
    const auto bitOf = hn::LoadDup128(d, kNibbleTables.bitOf);
    auto bit = [&](const uint8_t* p, uint8_t value) {
        return hn::IfThenElseZero(hn::Eq(hn::LoadU(d, p), zero), hn::Set(d, value));
    };
    // One vector of pixels from x; the first skipped lanes were done by the vector before.
    auto thinVector = [&](int x, int skipped) {
        const auto centre = hn::LoadU(d, row + x);
        const auto black = hn::Eq(centre, zero);
        if (hn::AllFalse(d, black)) {
            hn::StoreU(centre, d, out + x);
            return 0;
        }
        const auto low = hn::Or(hn::Or(bit(above + x, 1), bit(above + x + 1, 2)),
                                hn::Or(bit(row + x + 1, 4), bit(below + x + 1, 8)));
        const auto high = hn::Or(bit(below + x, 1), hn::Or(bit(below + x - 1, 2), bit(row + x - 1, 4)));
        const auto upperLeft = hn::Eq(hn::LoadU(d, above + x - 1), zero);
        const auto flags = hn::IfThenElse(upperLeft, hn::TableLookupBytes(withUpperLeft, low),
                                          hn::TableLookupBytes(withoutUpperLeft, low));
        const auto deleted = hn::And(black, hn::TestBit(flags, hn::TableLookupBytes(bitOf, high)));
        hn::StoreU(hn::Or(centre, hn::VecFromMask(d, deleted)), d, out + x);
        return static_cast<int>(hn::CountTrue(d, hn::AndNot(hn::FirstN(d, skipped), deleted)));
    };
    for (; x + lanes <= width - 1; x += lanes) deletions += thinVector(x, 0);
    // The last pixels as the end of a vector that overlaps the one before: a pixel's result
    // depends on the unchanged input rows only, so writing it twice writes the same.
    if (x < width - 1 && x > lanes) {
        deletions += thinVector(width - 1 - lanes, x - (width - 1 - lanes));
        x = width - 1;
    }
#endif
    return deletions + thinPixels(x, width - 1, above, row, below, out);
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
