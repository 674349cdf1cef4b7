#include "input/images/tiff_decompression.h"

#include <algorithm>
#include <cstring>

namespace lorix {

namespace {

constexpr int kClear = 256;
constexpr int kEndOfInformation = 257;
constexpr int kFirstFree = 258;
constexpr int kTableSize = 4096;

class CodeReader {
public:
    CodeReader(const uint8_t* in, size_t size) : in_(in), bits_(uint64_t(size) * 8) {}
    // The next code of width bits, or -1 when the data ends first.
    int next(int width) {
        if (position_ + uint64_t(width) > bits_) return -1;
        uint32_t code = 0;
        for (int i = 0; i < width; ++i, ++position_)
            code = code << 1 | ((in_[position_ >> 3] >> (7 - (position_ & 7))) & 1u);
        return int(code);
    }

private:
    const uint8_t* in_;
    uint64_t bits_;
    uint64_t position_ = 0;
};

class LzwTable {
public:
    LzwTable() {
        for (int c = 0; c < 256; ++c) {
            length_[c] = 1;
            first_[c] = last_[c] = uint8_t(c);
            prefix_[c] = -1;
        }
        reset();
    }

    void reset() {
        std::fill(length_ + 256, length_ + kTableSize, uint16_t(0));
        nextFree_ = kFirstFree;
        width_ = 9;
    }

    int width() const { return width_; }
    bool defined(int code) const { return length_[code] != 0; }
    uint8_t firstByte(int code) const { return first_[code]; }

    // Adds previous string + byte at slot, or at the next free code when slot is negative.
    void add(int previous, uint8_t byte, int slot) {
        if (slot < 0) slot = nextFree_;
        if (slot >= kTableSize) return;  // full: the table stays as it is until a Clear
        prefix_[slot] = int16_t(previous);
        last_[slot] = byte;
        first_[slot] = first_[previous];
        length_[slot] = uint16_t(length_[previous] + 1);
        nextFree_ = std::max(nextFree_, slot + 1);
        int wanted = slot >= 2046 ? 12 : slot >= 1022 ? 11 : slot >= 510 ? 10 : 9;
        width_ = std::max(width_, wanted);
    }

    // Writes the code's string at out[at..], as far as outSize allows; answers its length.
    size_t write(int code, uint8_t* out, size_t at, size_t outSize) const {
        size_t length = length_[code];
        for (size_t i = length; i-- > 0; code = prefix_[code])
            if (at + i < outSize) out[at + i] = last_[code];
        return length;
    }

private:
    int16_t prefix_[kTableSize];
    uint8_t last_[kTableSize];
    uint8_t first_[kTableSize];
    uint16_t length_[kTableSize];
    int nextFree_ = kFirstFree;
    int width_ = 9;
};

}  // namespace

size_t decodeLzw(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) {
    CodeReader codes(in, inSize);
    LzwTable table;
    size_t written = 0;
    // The first code of every strip or tile resets the table, whatever it is.
    if (codes.next(table.width()) < 0) return 0;
    int previous = -1;
    while (written < outSize) {
        int code = codes.next(table.width());
        if (code < 0 || code == kEndOfInformation) break;
        if (code == kClear) {
            table.reset();
            previous = -1;
            continue;
        }
        if (previous < 0) {  // just after a reset: the code is output as it is
            if (!table.defined(code)) break;
        } else if (table.defined(code)) {
            table.add(previous, table.firstByte(code), -1);
        } else {  // not yet in the table: the previous string and its own first byte
            table.add(previous, table.firstByte(previous), code);
        }
        written += table.write(code, out, written, outSize);
        previous = code;
    }
    return std::min(written, outSize);
}

size_t decodePackBits(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize, size_t rowBytes) {
    if (rowBytes == 0) return 0;
    size_t at = 0;
    size_t written = 0;
    for (size_t rowStart = 0; rowStart + rowBytes <= outSize && at < inSize; rowStart += rowBytes) {
        size_t filled = 0;
        while (filled < rowBytes && at < inSize) {
            int n = int8_t(in[at++]);  // NOLINT(bugprone-signed-char-misuse): the count byte is signed
            if (n >= 0) {              // n + 1 literal bytes
                size_t count = std::min(size_t(n) + 1, inSize - at);
                size_t kept = std::min(count, rowBytes - filled);
                std::memcpy(out + rowStart + filled, in + at, kept);
                at += count;
                filled += kept;
            } else if (n != -128) {  // one byte repeated 1 - n times
                if (at >= inSize) break;
                size_t kept = std::min(size_t(1 - n), rowBytes - filled);
                std::memset(out + rowStart + filled, in[at++], kept);
                filled += kept;
            }
        }
        written = rowStart + filled;
    }
    return written;
}

size_t lzwOutputBound(size_t inSize) {
    // Every code takes at least 9 bits and stands for at most kTableSize bytes.
    return (inSize * 8 / 9 + 1) * kTableSize;
}

size_t packBitsOutputBound(size_t inSize) {
    // Two bytes give at most 128.
    return (inSize / 2 + 1) * 128;
}

}  // namespace lorix
