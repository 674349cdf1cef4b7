#include "lorix/parts/database_record.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace lorix {

namespace {

int clampCount(int value, int high) { return value < 0 ? 0 : (value > high ? high : value); }

}  // namespace

size_t recordBlockBytes(int minutiaCount, int singularCount, int blockMapSize) {
    return sizeof(DatabaseRecord) + 16 * size_t(singularCount) + 8 * size_t(minutiaCount) +
           size_t(blockMapSize) * size_t(blockMapSize);
}

RecordPtr allocateRecord(int minutiaCount, int singularCount, int blockMapSize) {
    if (minutiaCount < 0 || minutiaCount > kMaxMinutiae || singularCount < 0 || singularCount > kMaxSingularPoints ||
        blockMapSize < 0 || blockMapSize > kBlockMapSide)
        return nullptr;
    void* block = std::calloc(1, recordBlockBytes(minutiaCount, singularCount, blockMapSize));
    if (!block) return nullptr;
    auto* record = new (block) DatabaseRecord;
    record->minutiaCount = static_cast<int16_t>(minutiaCount);
    record->singularCount = static_cast<uint8_t>(singularCount);
    record->blockMapSize = static_cast<uint8_t>(blockMapSize);
    return RecordPtr(record);
}

RecordPtr makeRecord(const FingerprintFeatures& features, std::string_view name, const SingularPoints& singular) {
    const int n = clampCount(features.minutiaCount, kMaxMinutiae);
    const int k = clampCount(singular.singularCount, kMaxSingularPoints);
    const int s = clampCount(features.blockMapSize, kBlockMapSide);
    RecordPtr record = allocateRecord(n, k, s);
    if (!record) return nullptr;
    std::memcpy(record->name, name.data(), std::min<size_t>(name.size(), kMaxRecordName));
    record->unsaturatedShare = singular.unsaturatedShare;
    const int32_t* minutiae[4] = {features.minutiaX, features.minutiaY, features.minutiaDirection,
                                  features.minutiaCurvature};
    for (int a = 0; a < 4; ++a)
        for (int i = 0; i < n; ++i) record->minutiae(a)[i] = static_cast<int16_t>(minutiae[a][i]);
    const int32_t* points[4] = {singular.singularX, singular.singularY, singular.singularType,
                                singular.singularDirection};
    for (int a = 0; a < 4; ++a) std::copy_n(points[a], k, record->singular(a));
    for (int row = 0; row < s; ++row)
        std::memcpy(record->squareStart() + row * s, features.blockMap + row * kBlockMapSide, size_t(s));
    return record;
}

void DatabaseRecord::copyFeaturesTo(FingerprintFeatures& f) const {
    const int n = minutiaCount;
    f.minutiaCount = n;
    std::copy_n(minutiaX(), n, f.minutiaX);
    std::copy_n(minutiaY(), n, f.minutiaY);
    std::copy_n(minutiaDirection(), n, f.minutiaDirection);
    std::copy_n(minutiaCurvature(), n, f.minutiaCurvature);
    const int s = blockMapSize;
    f.blockMapSize = s;
    for (int row = 0; row < s; ++row) std::memcpy(f.blockMap + row * kBlockMapSide, blockMap() + row * s, size_t(s));
}

void DatabaseRecord::copySingularTo(SingularPoints& out) const {
    out = SingularPoints{};
    out.unsaturatedShare = unsaturatedShare;
    out.singularCount = singularCount;
    std::copy_n(singularX(), singularCount, out.singularX);
    std::copy_n(singularY(), singularCount, out.singularY);
    std::copy_n(singularType(), singularCount, out.singularType);
    std::copy_n(singularDirection(), singularCount, out.singularDirection);
}

}  // namespace lorix
