// One source for every instruction set: Highway compiles this file once per target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/extraction/segmentation/segmentation_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/extraction/segmentation/segmentation_rows.h"
#include "lorix/parts/features.h"

HWY_BEFORE_NAMESPACE();
namespace lorix {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void DarkMajorityRow(int width, const uint16_t* HWY_RESTRICT dark, uint16_t needed, uint8_t* HWY_RESTRICT inside) {
    int x = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint16_t> d;
    const hn::Rebind<int16_t, decltype(d)> di;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const auto limit = hn::Set(d, needed), one = hn::Set(d, 1);
    for (; x + lanes <= width; x += lanes) {
        const auto in = hn::IfThenElseZero(hn::Gt(hn::LoadU(d, dark + x), limit), one);
        hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di, in)), d8, inside + x);
    }
#endif
    for (; x < width; ++x) inside[x] = dark[x] > needed;
}

// The sums of eight bytes at a time in 64-bit lanes cannot overflow.
void MaskRow(int width, const uint8_t* HWY_RESTRICT inside, const uint8_t* HWY_RESTRICT unreliability,
             uint8_t* HWY_RESTRICT map, int64_t& sum, int64_t& count) {
    int x = 0;
    uint64_t rowSum = 0, rowCount = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> d;
    const hn::Repartition<uint64_t, decltype(d)> d64;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const auto flag = hn::Set(d, kBackgroundFlag);
    auto sums = hn::Zero(d64), counts = hn::Zero(d64);
    for (; x + lanes <= width; x += lanes) {
        const auto in = hn::LoadU(d, inside + x);
        const auto isInside = hn::Ne(in, hn::Zero(d));
        sums = hn::Add(sums, hn::SumsOf8(hn::IfThenElseZero(isInside, hn::LoadU(d, unreliability + x))));
        counts = hn::Add(counts, hn::SumsOf8(hn::IfThenElseZero(isInside, hn::Set(d, 1))));
        hn::StoreU(hn::Or(hn::LoadU(d, map + x), hn::IfThenZeroElse(isInside, flag)), d, map + x);
    }
    HWY_ALIGN uint64_t lanesOut[2][hn::MaxLanes(d64)];
    hn::Store(sums, d64, lanesOut[0]);
    hn::Store(counts, d64, lanesOut[1]);
    for (size_t i = 0; i < hn::Lanes(d64); ++i) rowSum += lanesOut[0][i], rowCount += lanesOut[1][i];
#endif
    for (; x < width; ++x) {
        rowSum += inside[x] ? unreliability[x] : 0;
        rowCount += inside[x] != 0;
        map[x] |= inside[x] ? 0 : kBackgroundFlag;
    }
    sum += static_cast<int64_t>(rowSum);
    count += static_cast<int64_t>(rowCount);
}

}  // namespace HWY_NAMESPACE
}  // namespace lorix
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lorix {

HWY_EXPORT(DarkMajorityRow);
HWY_EXPORT(MaskRow);

void darkMajorityRow(int width, const uint16_t* dark, uint16_t needed, uint8_t* inside) {
    HWY_DYNAMIC_DISPATCH(DarkMajorityRow)(width, dark, needed, inside);
}

void maskRow(int width, const uint8_t* inside, const uint8_t* unreliability, uint8_t* map, int64_t& sum,
             int64_t& count) {
    HWY_DYNAMIC_DISPATCH(MaskRow)(width, inside, unreliability, map, sum, count);
}

}  // namespace lorix
#endif
