// One enrolled fingerprint in memory, sized by what it holds: a small head (name, counts and
// the image statistic) followed in the same heap block by the singular points (four int32
// arrays), the minutiae (four int16 arrays, the width the file stores them in) and the
// meaningful top-left square of the block map, row by row. A record of an ordinary print takes
// about what its bytes in the file take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "lorix/parts/features.h"

namespace lorix {

inline constexpr int kRecordNameField = 41;  // bytes, terminator included
inline constexpr int kMaxRecordName = kRecordNameField - 1;

struct alignas(4) DatabaseRecord {
    char name[kRecordNameField] = {};
    uint8_t unsaturatedShare = 0;
    uint8_t singularCount = 0;  // 0..100
    uint8_t blockMapSize = 0;   // side of the square, 0..30
    int16_t minutiaCount = 0;   // 0..1000

    DatabaseRecord() = default;
    // The arrays live behind the head: a copy of the head alone would lose them.
    DatabaseRecord(const DatabaseRecord&) = delete;
    DatabaseRecord& operator=(const DatabaseRecord&) = delete;

    // The arrays, as allocateRecord laid them out for the counts.
    const int32_t* singularX() const { return singular(0); }
    const int32_t* singularY() const { return singular(1); }
    const int32_t* singularType() const { return singular(2); }
    const int32_t* singularDirection() const { return singular(3); }
    const int16_t* minutiaX() const { return minutiae(0); }
    const int16_t* minutiaY() const { return minutiae(1); }
    const int16_t* minutiaDirection() const { return minutiae(2); }
    const int16_t* minutiaCurvature() const { return minutiae(3); }
    const uint8_t* blockMap() const { return squareStart(); }  // row stride blockMapSize
    int32_t* singular(int array) {
        return reinterpret_cast<int32_t*>(this + 1) + static_cast<std::ptrdiff_t>(array) * singularCount;
    }
    int16_t* minutiae(int array) {
        return reinterpret_cast<int16_t*>(singular(4)) + static_cast<std::ptrdiff_t>(array) * minutiaCount;
    }
    uint8_t* squareStart() { return reinterpret_cast<uint8_t*>(minutiae(4)); }

    // Copies the minutiae and the block-map square into features, whose arrays must have room
    // for minutiaCount minutiae; block-map cells outside the square are left as they are.
    void copyFeaturesTo(FingerprintFeatures& features) const;
    // Copies the share and the singular points into out (entries past the count are zeroed).
    void copySingularTo(SingularPoints& out) const;

private:
    const int32_t* singular(int array) const { return const_cast<DatabaseRecord*>(this)->singular(array); }
    const int16_t* minutiae(int array) const { return const_cast<DatabaseRecord*>(this)->minutiae(array); }
    const uint8_t* squareStart() const { return const_cast<DatabaseRecord*>(this)->squareStart(); }
};

struct DatabaseRecordDeleter {
    void operator()(DatabaseRecord* r) const {
        r->~DatabaseRecord();
        std::free(r);
    }
};
using RecordPtr = std::unique_ptr<DatabaseRecord, DatabaseRecordDeleter>;

// The bytes one record block takes for these counts.
size_t recordBlockBytes(int minutiaCount, int singularCount, int blockMapSize);

// A zero-filled record block with room for the counts (minutiae 0..1000, singular points
// 0..100, block-map side 0..30) and the counts set; nullptr when a count is out of range or
// memory runs out.
RecordPtr allocateRecord(int minutiaCount, int singularCount = 0, int blockMapSize = 0);

// A record holding copies of features (minutiae and the meaningful block-map square), of the
// singular points, and of name (cut to 40 characters); nullptr when memory runs out. Counts
// outside the data model are clamped into it, as the file writer clamps them, and minutia
// values are kept at the file's 16-bit width, so a record equals what reloading it would give.
RecordPtr makeRecord(const FingerprintFeatures& features, std::string_view name, const SingularPoints& singular);

}  // namespace lorix
