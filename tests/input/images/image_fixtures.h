// Small image files made in code: a byte writer, BMP and TIFF builders with their own LZW and
// PackBits encoders. Used by the tests and by the fuzzers' seed maker.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "lorix/parts/fingerprint_image.h"

namespace lorix::fixtures {

using Bytes = std::vector<uint8_t>;

class ByteWriter {
public:
    explicit ByteWriter(bool bigEndian = false) : bigEndian_(bigEndian) {}
    void u8(uint32_t v) { bytes_.push_back(uint8_t(v)); }
    void u16(uint32_t v) { put(v, 2); }
    void u32(uint32_t v) { put(v, 4); }
    void append(const Bytes& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    void padTo(size_t size) { bytes_.resize(size, 0); }
    void patch32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_[at + i] = uint8_t(bigEndian_ ? v >> (8 * (3 - i)) : v >> (8 * i));
    }
    size_t size() const { return bytes_.size(); }
    const Bytes& bytes() const { return bytes_; }

private:
    void put(uint32_t v, int n) {
        for (int i = 0; i < n; ++i) u8(bigEndian_ ? v >> (8 * (n - 1 - i)) : v >> (8 * i));
    }
    bool bigEndian_;
    Bytes bytes_;
};

// Grey picture, rows top first.
struct Picture {
    int width = 0;
    int height = 0;
    Bytes pixels;  // width * height
    uint8_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// A picture with no symmetry, so flipped rows or shifted columns show.
inline Picture testPicture(int width, int height) {
    Picture p{width, height, Bytes(size_t(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.pixels[size_t(y) * width + x] = uint8_t((x * 37 + y * 11 + x * y * 5 + (x >> 3) * 90) & 0xFF);
    return p;
}

inline Picture pictureOf(const FingerprintImage& image) {
    Picture p{image.width(), image.height(), Bytes(size_t(image.width()) * image.height())};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) p.pixels[size_t(y) * p.width + x] = image.rowPointers()[y][x];
    return p;
}

inline bool operator==(const Picture& a, const Picture& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

inline void PrintTo(const Picture& p, std::ostream* os) {
    *os << p.width << "x" << p.height << " picture";
    if (p.pixels.size() > 200) return;
    for (int y = 0; y < p.height; ++y) {
        *os << "\n ";
        for (int x = 0; x < p.width; ++x) *os << " " << int(p.at(x, y));
    }
}

// Packs indices of bits 1, 4 or 8 into a row, most significant bits first.
inline Bytes packSamples(const std::vector<uint32_t>& values, int bits) {
    Bytes row((values.size() * size_t(bits) + 7) / 8, 0);
    for (size_t i = 0; i < values.size(); ++i) {
        size_t bit = i * size_t(bits);
        row[bit / 8] |= uint8_t(values[i] << (8 - bits - bit % 8));
    }
    return row;
}

// ---- BMP

struct BmpSpec {
    int width = 0;
    int height = 0;  // negative: top-down
    int bitsPerPixel = 8;
    uint32_t compression = 0;
    uint32_t infoSize = 40;                       // 12 for the old core header
    std::vector<std::array<uint8_t, 3>> palette;  // blue, green, red
    std::vector<uint32_t> masks;                  // red, green, blue when given
    std::vector<Bytes> rows;                      // top row first, unpadded; or
    Bytes encoded;                                // the run-length data as stored
};

inline Bytes makeBmp(const BmpSpec& s) {
    ByteWriter w;
    const bool core = s.infoSize == 12;
    const size_t entry = core ? 3 : 4;
    const size_t maskBytes = s.masks.empty() || s.infoSize >= 52 ? 0 : 12;
    const auto dataOffset = uint32_t(14 + s.infoSize + maskBytes + s.palette.size() * entry);
    w.u8('B');
    w.u8('M');
    w.u32(0);  // file size, patched below
    w.u32(0);
    w.u32(dataOffset);
    w.u32(s.infoSize);
    if (core) {
        w.u16(uint32_t(s.width));
        w.u16(uint32_t(s.height));
        w.u16(1);
        w.u16(uint32_t(s.bitsPerPixel));
    } else {
        w.u32(uint32_t(s.width));
        w.u32(uint32_t(s.height));
        w.u16(1);
        w.u16(uint32_t(s.bitsPerPixel));
        w.u32(s.compression);
        w.u32(0);
        w.u32(2835);
        w.u32(2835);
        w.u32(uint32_t(s.palette.size()));
        w.u32(0);
        w.padTo(14 + s.infoSize);
    }
    if (s.infoSize >= 52) {  // the masks lie inside the larger headers
        ByteWriter m;
        for (uint32_t v : s.masks) m.u32(v);
        Bytes all = w.bytes();
        std::copy(m.bytes().begin(), m.bytes().end(), all.begin() + 54);
        w = ByteWriter();
        w.append(all);
    } else {
        for (uint32_t v : s.masks) w.u32(v);
    }
    for (const auto& c : s.palette) {
        w.u8(c[0]);
        w.u8(c[1]);
        w.u8(c[2]);
        if (!core) w.u8(0);
    }
    if (!s.encoded.empty()) {
        w.append(s.encoded);
    } else {
        const bool topDown = s.height < 0;
        const int h = int(s.rows.size());
        for (int j = 0; j < h; ++j) {
            const Bytes& row = s.rows[size_t(topDown ? j : h - 1 - j)];
            w.append(row);
            w.padTo(w.size() + (4 - row.size() % 4) % 4);
        }
    }
    w.patch32(2, uint32_t(w.size()));
    return w.bytes();
}

// A 24-bit bitmap whose pixels have the picture's grey in all three channels.
inline BmpSpec greyBmp24(const Picture& p) {
    BmpSpec s;
    s.width = p.width;
    s.height = p.height;
    s.bitsPerPixel = 24;
    for (int y = 0; y < p.height; ++y) {
        Bytes row;
        for (int x = 0; x < p.width; ++x) row.insert(row.end(), 3, p.at(x, y));
        s.rows.push_back(row);
    }
    return s;
}

// ---- TIFF

struct TiffField {
    uint16_t tag = 0;
    uint16_t type = 3;  // 1 BYTE, 3 SHORT, 4 LONG
    std::vector<uint32_t> values;
};

inline constexpr uint32_t kTiffNone = 1;
inline constexpr uint32_t kTiffLzw = 5;
inline constexpr uint32_t kTiffPackBits = 32773;

class BitWriter {
public:
    void put(uint32_t code, int width) {
        for (int i = width - 1; i >= 0; --i) {
            if (bits_ % 8 == 0) bytes_.push_back(0);
            if ((code >> i) & 1) bytes_.back() |= uint8_t(0x80 >> (bits_ % 8));
            ++bits_;
        }
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    size_t bits_ = 0;
};

// A plain LZW encoder: Clear first, widths widened one code early (the reader lags one
// entry behind the writer), a Clear before the table overflows.
inline Bytes lzwEncode(const Bytes& data) {
    BitWriter out;
    std::map<std::pair<int, uint8_t>, int> table;
    int width = 9;
    int next = 258;
    auto widthFor = [](int entry) { return entry >= 2047 ? 12 : entry >= 1023 ? 11 : entry >= 511 ? 10 : 9; };
    out.put(256, 9);
    if (data.empty()) {
        out.put(257, 9);
        return out.bytes();
    }
    int prefix = data[0];
    for (size_t i = 1; i < data.size(); ++i) {
        auto found = table.find({prefix, data[i]});
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        out.put(uint32_t(prefix), width);
        table[{prefix, data[i]}] = next;
        width = widthFor(next);
        ++next;
        if (next == 4094) {
            out.put(256, width);
            table.clear();
            next = 258;
            width = 9;
        }
        prefix = data[i];
    }
    out.put(uint32_t(prefix), width);
    if (next > 258 || !table.empty()) width = widthFor(next);  // the reader adds one more entry
    out.put(257, width);
    return out.bytes();
}

// PackBits, row by row, with repeat and literal runs and a no-op byte before each row.
inline Bytes packBitsEncode(const Bytes& data, size_t rowBytes) {
    Bytes out;
    for (size_t start = 0; start < data.size(); start += rowBytes) {
        size_t end = std::min(data.size(), start + rowBytes);
        out.push_back(0x80);  // -128 is skipped
        size_t i = start;
        while (i < end) {
            size_t run = 1;
            while (i + run < end && run < 128 && data[i + run] == data[i]) ++run;
            if (run >= 3) {
                out.push_back(uint8_t(257 - run));
                out.push_back(data[i]);
                i += run;
                continue;
            }
            size_t literal = 0;
            while (i + literal < end && literal < 128) {
                if (i + literal + 2 < end && data[i + literal] == data[i + literal + 1] &&
                    data[i + literal] == data[i + literal + 2])
                    break;
                ++literal;
            }
            out.push_back(uint8_t(literal - 1));
            out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + literal));
            i += literal;
        }
    }
    return out;
}

inline uint8_t reverseBits(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r = uint8_t(r | (((b >> i) & 1) << (7 - i)));
    return r;
}

struct TiffSpec {
    bool bigEndian = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t compression = kTiffNone;
    bool fillOrder2 = false;
    // Strips of rowsPerStrip rows (0: the tag is left out), or tiles.
    uint32_t rowsPerStrip = 0;
    bool tiled = false;
    uint32_t tileWidth = 16;
    uint32_t tileLength = 16;
    size_t bytesPerPixel = 1;       // for cutting tiles; strips take rowBytes
    size_t rowBytes = 0;            // stored bytes per image row
    Bytes samples;                  // rowBytes * height, rows top first
    std::vector<TiffField> fields;  // photometric, bits, colour map...
};

inline Bytes compressUnit(const TiffSpec& s, const Bytes& raw, size_t unitRowBytes) {
    Bytes data = s.compression == kTiffLzw        ? lzwEncode(raw)
                 : s.compression == kTiffPackBits ? packBitsEncode(raw, unitRowBytes)
                                                  : raw;
    if (s.fillOrder2)
        for (uint8_t& b : data) b = reverseBits(b);
    return data;
}

// Cuts the samples into strips or tiles, compresses them and writes the file with its
// directory at the end. Fields of the spec go in as given.
inline Bytes makeTiff(const TiffSpec& s) {
    std::vector<Bytes> units;
    if (s.tiled) {
        size_t tileRowBytes = s.tileWidth * s.bytesPerPixel;
        uint32_t across = (s.width + s.tileWidth - 1) / s.tileWidth;
        uint32_t down = (s.height + s.tileLength - 1) / s.tileLength;
        for (uint32_t ty = 0; ty < down; ++ty)
            for (uint32_t tx = 0; tx < across; ++tx) {
                Bytes raw(tileRowBytes * s.tileLength, 0);
                for (uint32_t r = 0; r < s.tileLength; ++r) {
                    uint32_t y = ty * s.tileLength + r;
                    for (size_t b = 0; b < tileRowBytes && y < s.height; ++b) {
                        size_t x = tx * tileRowBytes + b;
                        if (x < s.rowBytes) raw[r * tileRowBytes + b] = s.samples[y * s.rowBytes + x];
                    }
                }
                units.push_back(compressUnit(s, raw, tileRowBytes));
            }
    } else {
        uint32_t rows = s.rowsPerStrip ? s.rowsPerStrip : s.height;
        for (uint32_t y = 0; y < s.height; y += rows) {
            uint32_t n = std::min(rows, s.height - y);
            Bytes raw(s.samples.begin() + long(y * s.rowBytes), s.samples.begin() + long((y + n) * s.rowBytes));
            units.push_back(compressUnit(s, raw, s.rowBytes));
        }
    }
    ByteWriter w(s.bigEndian);
    w.u8(s.bigEndian ? 'M' : 'I');
    w.u8(s.bigEndian ? 'M' : 'I');
    w.u16(42);
    w.u32(0);  // directory offset, patched below
    std::vector<uint32_t> offsets, counts;
    for (const Bytes& u : units) {
        offsets.push_back(uint32_t(w.size()));
        counts.push_back(uint32_t(u.size()));
        w.append(u);
    }
    std::vector<TiffField> fields = s.fields;
    fields.push_back({256, 4, {s.width}});
    fields.push_back({257, 4, {s.height}});
    fields.push_back({259, 3, {s.compression}});
    if (s.fillOrder2) fields.push_back({266, 3, {2}});
    if (s.tiled) {
        fields.push_back({322, 3, {s.tileWidth}});
        fields.push_back({323, 3, {s.tileLength}});
        fields.push_back({324, 4, offsets});
        fields.push_back({325, 4, counts});
    } else {
        fields.push_back({273, 4, offsets});
        if (s.rowsPerStrip) fields.push_back({278, 3, {s.rowsPerStrip}});
        fields.push_back({279, 4, counts});
    }
    std::stable_sort(fields.begin(), fields.end(),
                     [](const TiffField& a, const TiffField& b) { return a.tag < b.tag; });
    // Values that do not fit in an entry go before the directory.
    std::vector<uint32_t> valueAt(fields.size(), 0);
    auto typeSize = [](uint16_t t) { return t == 1 ? 1u : t == 3 ? 2u : 4u; };
    auto putValue = [&](uint16_t type, uint32_t v) {
        if (type == 1)
            w.u8(v);
        else if (type == 3)
            w.u16(v);
        else
            w.u32(v);
    };
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].values.size() * typeSize(fields[i].type) <= 4) continue;
        if (w.size() % 2) w.u8(0);
        valueAt[i] = uint32_t(w.size());
        for (uint32_t v : fields[i].values) putValue(fields[i].type, v);
    }
    if (w.size() % 2) w.u8(0);
    w.patch32(4, uint32_t(w.size()));
    w.u16(uint32_t(fields.size()));
    for (size_t i = 0; i < fields.size(); ++i) {
        const TiffField& f = fields[i];
        w.u16(f.tag);
        w.u16(f.type);
        w.u32(uint32_t(f.values.size()));
        if (f.values.size() * typeSize(f.type) <= 4) {
            size_t start = w.size();
            for (uint32_t v : f.values) putValue(f.type, v);
            w.padTo(start + 4);
        } else {
            w.u32(valueAt[i]);
        }
    }
    w.u32(0);  // no next directory
    return w.bytes();
}

// An 8-bit grey TIFF of the picture, BlackIsZero, in strips of rowsPerStrip rows.
inline TiffSpec greyTiff(const Picture& p, uint32_t rowsPerStrip = 0) {
    TiffSpec s;
    s.width = uint32_t(p.width);
    s.height = uint32_t(p.height);
    s.rowsPerStrip = rowsPerStrip;
    s.rowBytes = size_t(p.width);
    s.samples = p.pixels;
    s.fields = {{258, 3, {8}}, {262, 3, {1}}, {277, 3, {1}}};
    return s;
}

}  // namespace lorix::fixtures
