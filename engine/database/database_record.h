// One enrolled fingerprint: a name, the singular points and the features in compact form, all in
// one zero-filled heap block with the four minutia arrays right behind the record.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "engine/core/features.h"

namespace lorix {

inline constexpr int kRecordNameField = 41;  // bytes, terminator included
inline constexpr int kMaxRecordName = kRecordNameField - 1;

struct DatabaseRecord {
    char name[kRecordNameField] = {};
    SingularPoints singular;
    FingerprintFeatures features;  // arrays aim into the same block
};

struct DatabaseRecordDeleter {
    void operator()(DatabaseRecord* r) const { std::free(r); }
};
using RecordPtr = std::unique_ptr<DatabaseRecord, DatabaseRecordDeleter>;

// A zero-filled record block with room for minutiaCount minutiae (0..kMaxMinutiae), its pointers
// aimed and its count set; nullptr when the count is out of range or memory runs out.
RecordPtr allocateRecord(int minutiaCount);

// A record holding copies of features (minutiae and the meaningful block-map square), of the
// whole singular record, and of name (cut to 40 characters); nullptr when memory runs out or
// features holds more minutiae than a record can.
RecordPtr makeRecord(const FingerprintFeatures& features, std::string_view name, const SingularPoints& singular);

}  // namespace lorix
