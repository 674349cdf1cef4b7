#include "lorix/parts/record_serialization.h"

#include <cstring>

namespace lorix {

namespace {

int clampCount(int value, int high) { return value < 0 ? 0 : (value > high ? high : value); }

void putInt16(std::vector<uint8_t>& out, int32_t value) {
    const auto v = static_cast<uint16_t>(value);
    out.push_back(static_cast<uint8_t>(v & 0xff));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void putInt32(std::vector<uint8_t>& out, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>((v >> shift) & 0xff));
}

int32_t getInt16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }

int32_t getInt32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Reads exactly size bytes, counting what arrived; false on a short read.
class FieldReader {
public:
    explicit FieldReader(std::FILE* file) : file_(file) {}

    bool read(void* buffer, size_t size) {
        const size_t got = size == 0 ? 0 : std::fread(buffer, 1, size, file_);
        bytes_ += static_cast<int64_t>(got);
        return got == size;
    }

    RecordReadResult shortRead(RecordField field) const {
        RecordReadStatus status = std::ferror(file_) ? RecordReadStatus::ReadError : RecordReadStatus::Torn;
        if (status == RecordReadStatus::Torn && field == RecordField::Name && bytes_ == 0)
            status = RecordReadStatus::EndOfFile;
        return {status, field, bytes_};
    }

    RecordReadResult stop(RecordReadStatus status, RecordField field) const { return {status, field, bytes_}; }

    int64_t bytes() const { return bytes_; }

private:
    std::FILE* file_;
    int64_t bytes_ = 0;
};

}  // namespace

size_t serializedRecordSize(const FingerprintFeatures& features, const SingularPoints& singular) {
    const auto n = static_cast<size_t>(clampCount(features.minutiaCount, kMaxMinutiae));
    const auto k = static_cast<size_t>(clampCount(singular.singularCount, kMaxSingularPoints));
    const auto s = static_cast<size_t>(clampCount(features.blockMapSize, kBlockMapSide));
    return kRecordNameField + 2 + 8 * n + 1 + 4 + 16 * k + 4 + s * s;
}

void serializeRecord(std::string_view name, const FingerprintFeatures& features, const SingularPoints& singular,
                     std::vector<uint8_t>& out) {
    const int n = clampCount(features.minutiaCount, kMaxMinutiae);
    const int k = clampCount(singular.singularCount, kMaxSingularPoints);
    const int s = clampCount(features.blockMapSize, kBlockMapSide);
    out.reserve(out.size() + serializedRecordSize(features, singular));

    char field[kRecordNameField] = {};
    std::memcpy(field, name.data(), name.size() < kMaxRecordName ? name.size() : kMaxRecordName);
    out.insert(out.end(), field, field + kRecordNameField);

    putInt16(out, n);
    for (int i = 0; i < n; ++i) {
        putInt16(out, features.minutiaX[i]);
        putInt16(out, features.minutiaY[i]);
        putInt16(out, features.minutiaDirection[i]);
        putInt16(out, features.minutiaCurvature[i]);
    }
    out.push_back(singular.unsaturatedShare);
    putInt32(out, k);
    for (const int32_t* array :
         {singular.singularX, singular.singularY, singular.singularType, singular.singularDirection})
        for (int i = 0; i < k; ++i) putInt32(out, array[i]);
    putInt32(out, s);
    for (int row = 0; row < s; ++row)
        out.insert(out.end(), features.blockMap + row * kBlockMapSide, features.blockMap + row * kBlockMapSide + s);
}

RecordReadResult readRecord(std::FILE* file, RecordPtr& record) {
    record.reset();
    FieldReader in(file);

    char name[kRecordNameField];
    if (!in.read(name, sizeof name)) return in.shortRead(RecordField::Name);

    uint8_t countBytes[2];
    if (!in.read(countBytes, 2)) return in.shortRead(RecordField::MinutiaCount);
    const int n = getInt16(countBytes);
    if (n < 0 || n > kMaxMinutiae) return in.stop(RecordReadStatus::Damaged, RecordField::MinutiaCount);
    // The writer never stores an empty name: one is damage, and so is a run of zero bytes
    // (a tail an interrupted system left), which would otherwise read as endless empty records.
    if (!std::memchr(name, 0, sizeof name) || name[0] == 0)
        return in.stop(RecordReadStatus::Damaged, RecordField::Name);

    uint8_t minutiae[8 * kMaxMinutiae];
    if (!in.read(minutiae, 8 * static_cast<size_t>(n))) return in.shortRead(RecordField::Minutiae);

    uint8_t share = 0;
    if (!in.read(&share, 1)) return in.shortRead(RecordField::Share);
    uint8_t word[4];
    if (!in.read(word, 4)) return in.shortRead(RecordField::SingularCount);
    const int32_t k = getInt32(word);
    if (k < 0 || k > kMaxSingularPoints) return in.stop(RecordReadStatus::Damaged, RecordField::SingularCount);
    uint8_t points[16 * kMaxSingularPoints];
    if (!in.read(points, 16 * static_cast<size_t>(k))) return in.shortRead(RecordField::SingularArrays);

    if (!in.read(word, 4)) return in.shortRead(RecordField::BlockMapSize);
    const int32_t s = getInt32(word);
    if (s < 0 || s > kBlockMapSide) return in.stop(RecordReadStatus::Damaged, RecordField::BlockMapSize);
    uint8_t square[kBlockMapBytes];
    if (!in.read(square, static_cast<size_t>(s) * static_cast<size_t>(s))) return in.shortRead(RecordField::BlockMap);

    // Every count is known now: the record is allocated at its exact size.
    RecordPtr fresh = allocateRecord(n, k, s);
    if (!fresh) return in.stop(RecordReadStatus::OutOfMemory, RecordField::Minutiae);
    std::strcpy(fresh->name, name);
    fresh->unsaturatedShare = share;
    for (int i = 0; i < n; ++i) {
        const uint8_t* p = minutiae + 8 * i;
        for (int a = 0; a < 4; ++a) fresh->minutiae(a)[i] = static_cast<int16_t>(getInt16(p + 2 * a));
    }
    // The file holds x, y, type, direction: the record's order.
    for (int a = 0; a < 4; ++a)
        for (int i = 0; i < k; ++i) fresh->singular(a)[i] = getInt32(points + 4 * (a * k + i));
    std::memcpy(fresh->squareStart(), square, static_cast<size_t>(s) * static_cast<size_t>(s));

    record = std::move(fresh);
    return {RecordReadStatus::Complete, RecordField::BlockMap, in.bytes()};
}

}  // namespace lorix
