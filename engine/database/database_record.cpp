#include "engine/database/database_record.h"

#include <cstring>

namespace lorix {

RecordPtr allocateRecord(int minutiaCount) {
    if (minutiaCount < 0 || minutiaCount > kMaxMinutiae) return nullptr;
    const size_t n = static_cast<size_t>(minutiaCount);
    void* block = std::calloc(1, sizeof(DatabaseRecord) + 4 * n * sizeof(int32_t));
    if (!block) return nullptr;
    auto* record = static_cast<DatabaseRecord*>(block);
    auto* arrays = reinterpret_cast<int32_t*>(record + 1);
    FingerprintFeatures& f = record->features;
    f.minutiaCount = minutiaCount;
    f.minutiaX = arrays;
    f.minutiaY = arrays + n;
    f.minutiaDirection = arrays + 2 * n;
    f.minutiaCurvature = arrays + 3 * n;
    return RecordPtr(record);
}

RecordPtr makeRecord(const FingerprintFeatures& features, std::string_view name, const SingularPoints& singular) {
    RecordPtr record = allocateRecord(features.minutiaCount);
    if (!record) return nullptr;
    copyFeatures(features, record->features);
    const size_t length = name.size() < kMaxRecordName ? name.size() : kMaxRecordName;
    std::memcpy(record->name, name.data(), length);
    record->singular = singular;
    return record;
}

}  // namespace lorix
