// The database file layout: a headerless sequence of records, all integers little-endian.
//
//   name                 41 bytes, zero-terminated (at most 40 characters), zero padded
//   minutia count n      int16
//   minutiae             n x (x, y, direction in degrees, curvature), int16 each
//   unsaturatedShare     uint8
//   singular count k     int32, 0..100
//   singular x, y        k x int32 each
//   singular type        k x int32   (type comes before direction)
//   singular direction   k x int32
//   block map size s     int32, 0..30
//   block map            s x s bytes, the top-left square row by row
//
// One record takes 41 + 2 + 8n + 1 + 4 + 16k + 4 + s*s bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "lorix/parts/database_record.h"
#include "lorix/parts/features.h"

namespace lorix {

// Bytes that serializeRecord writes for these records.
size_t serializedRecordSize(const FingerprintFeatures& features, const SingularPoints& singular);

// Appends the file bytes of one record to out. The name is cut to 40 characters and the field
// padded with zeros. Counts outside the data model are clamped into it, so the writer never
// produces a record that the reader would refuse as damaged.
void serializeRecord(std::string_view name, const FingerprintFeatures& features, const SingularPoints& singular,
                     std::vector<uint8_t>& out);

// The field a record read stopped in.
enum class RecordField { Name, MinutiaCount, Minutiae, Share, SingularCount, SingularArrays, BlockMapSize, BlockMap };

enum class RecordReadStatus {
    Complete,     // a whole record was read
    EndOfFile,    // the file ended exactly on a record boundary
    Torn,         // the file ended inside a record (field tells where)
    Damaged,      // a value outside the data model (field tells which)
    OutOfMemory,  // the record could not be allocated
    ReadError,    // the system failed to read
};

struct RecordReadResult {
    RecordReadStatus status = RecordReadStatus::Complete;
    RecordField field = RecordField::Name;
    int64_t bytesRead = 0;  // bytes of this record consumed, complete or not
};

// Reads the next record from file into record (allocated for exactly its contents). On any
// status but Complete, record is left empty. Values outside the data model (a minutia count
// below 0 or above 1000, an empty name or one without its terminating zero, a singular count
// outside 0..100, a block map size outside 0..30) give Damaged before anything is allocated.
RecordReadResult readRecord(std::FILE* file, RecordPtr& record);

}  // namespace lorix
