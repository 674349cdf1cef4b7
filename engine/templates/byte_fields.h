// Big-endian fields of the finger minutiae records: a bounded reader that names the field it
// could not read, and the writers. The records keep every integer most significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lorix::templates {

// Reads fields from a byte span; every read past the end fails, records what was being read
// and leaves the reader failed, so a chain of reads is checked once at its end.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint32_t u8(const char* field) { return take(1, field) ? bytes_[at_ - 1] : 0; }
    uint32_t u16(const char* field) {
        if (!take(2, field)) return 0;
        return static_cast<uint32_t>(bytes_[at_ - 2]) << 8 | bytes_[at_ - 1];
    }
    uint32_t u32(const char* field) {
        if (!take(4, field)) return 0;
        const uint8_t* p = bytes_.data() + at_ - 4;
        return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
               static_cast<uint32_t>(p[2]) << 8 | p[3];
    }
    int32_t s32(const char* field) { return static_cast<int32_t>(u32(field)); }
    int32_t s16(const char* field) { return static_cast<int16_t>(static_cast<uint16_t>(u16(field))); }
    // The next size bytes as a span of their own (empty when they are not all there).
    std::span<const uint8_t> bytes(size_t size, const char* field) {
        if (!take(size, field)) return {};
        return bytes_.subspan(at_ - size, size);
    }

    bool failed() const { return !missing_.empty(); }
    // "the FIELD is cut off at byte N" for the first read that failed.
    std::string error() const { return "the " + missing_ + " is cut off at byte " + std::to_string(failedAt_); }
    size_t offset() const { return at_; }
    size_t remaining() const { return bytes_.size() - at_; }

private:
    bool take(size_t size, const char* field) {
        if (failed()) return false;
        if (size > bytes_.size() - at_) {
            missing_ = field;
            failedAt_ = bytes_.size();
            at_ = bytes_.size();
            return false;
        }
        at_ += size;
        return true;
    }

    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
    std::string missing_;
    size_t failedAt_ = 0;
};

inline void putU8(std::vector<uint8_t>& out, uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
inline void putU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
inline void putU32(std::vector<uint8_t>& out, uint32_t v) {
    putU16(out, v >> 16);
    putU16(out, v & 0xffff);
}
// Overwrites a 16-bit or 32-bit field written earlier (lengths known only at the end).
inline void patchU16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v >> 8);
    out[at + 1] = static_cast<uint8_t>(v);
}
inline void patchU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    patchU16(out, at, v >> 16);
    patchU16(out, at + 2, v & 0xffff);
}

}  // namespace lorix::templates
