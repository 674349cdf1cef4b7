#include "lorix/parts/lorix_extension.h"

#include <cstring>

#include "engine/templates/byte_fields.h"

namespace lorix {

namespace {

using templates::ByteReader;
using templates::putU16;
using templates::putU32;
using templates::putU8;

constexpr uint8_t kIdentifier[] = {'L', 'O', 'R', 'X'};
constexpr uint8_t kLayoutVersion = 1;
constexpr int kMaxRatio = 1000;

bool fitsInt16(int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

std::string minutiaFitError(const FingerprintFeatures& f, int i) {
    if (!fitsInt16(f.minutiaX[i]) || !fitsInt16(f.minutiaY[i]))
        return "minutia " + std::to_string(i) + " lies beyond the 16-bit coordinates of the Lorix data";
    if (f.minutiaDirection[i] < 0 || f.minutiaDirection[i] > 359)
        return "minutia " + std::to_string(i) + " has a direction outside 0..359";
    if (f.minutiaCurvature[i] < 0 || f.minutiaCurvature[i] > 255)
        return "minutia " + std::to_string(i) + " has a curvature outside 0..255";
    return {};
}

std::string checkCounts(int ratio, const FingerprintFeatures& f, const SingularPoints& s) {
    if (ratio < 1 || ratio > kMaxRatio) return "the scaling ratio " + std::to_string(ratio) + " is outside 1..1000";
    if (f.minutiaCount < 0 || f.minutiaCount > kMaxMinutiae) return "the record holds more than 1000 minutiae";
    if (s.singularCount < 0 || s.singularCount > kMaxSingularPoints)
        return "the record holds more than 100 singular points";
    if (f.blockMapSize < 0 || f.blockMapSize > kBlockMapSide) return "the block map is larger than 30 x 30";
    return {};
}

}  // namespace

uint32_t crc32Ieee(std::span<const uint8_t> bytes) {
    uint32_t crc = 0xffffffffu;
    for (const uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string appendLorixAreaData(int ratio, const FingerprintFeatures& f, const SingularPoints& s,
                                std::vector<uint8_t>& out) {
    if (std::string e = checkCounts(ratio, f, s); !e.empty()) return e;
    for (int i = 0; i < f.minutiaCount; ++i)
        if (std::string e = minutiaFitError(f, i); !e.empty()) return e;
    const size_t start = out.size();
    out.insert(out.end(), std::begin(kIdentifier), std::end(kIdentifier));
    putU8(out, kLayoutVersion);
    putU16(out, static_cast<uint32_t>(ratio));
    putU16(out, static_cast<uint32_t>(f.minutiaCount));
    for (int i = 0; i < f.minutiaCount; ++i) {
        putU16(out, static_cast<uint16_t>(f.minutiaX[i]));
        putU16(out, static_cast<uint16_t>(f.minutiaY[i]));
        putU16(out, static_cast<uint32_t>(f.minutiaDirection[i]));
        putU8(out, static_cast<uint32_t>(f.minutiaCurvature[i]));
    }
    putU8(out, s.unsaturatedShare);
    putU8(out, static_cast<uint32_t>(s.singularCount));
    for (int i = 0; i < s.singularCount; ++i) {
        putU32(out, static_cast<uint32_t>(s.singularX[i]));
        putU32(out, static_cast<uint32_t>(s.singularY[i]));
        putU32(out, static_cast<uint32_t>(s.singularDirection[i]));
        putU32(out, static_cast<uint32_t>(s.singularType[i]));
    }
    putU8(out, static_cast<uint32_t>(f.blockMapSize));
    for (int row = 0; row < f.blockMapSize; ++row) {
        const uint8_t* cells = f.blockMap + row * kBlockMapSide;
        out.insert(out.end(), cells, cells + f.blockMapSize);
    }
    putU32(out, crc32Ieee(std::span<const uint8_t>(out).subspan(start)));
    return {};
}

std::string readLorixAreaData(std::span<const uint8_t> data, LorixViewRecord& record) {
    if (data.size() < 4) return "the Lorix data is cut off at byte " + std::to_string(data.size());
    const std::span<const uint8_t> body = data.first(data.size() - 4);
    ByteReader check(data.last(4));
    if (check.u32("check value") != crc32Ieee(body)) return "the Lorix data fails its check value";

    ByteReader in(body);
    const std::span<const uint8_t> identifier = in.bytes(sizeof kIdentifier, "Lorix data identifier");
    if (in.failed() || std::memcmp(identifier.data(), kIdentifier, sizeof kIdentifier) != 0)
        return "the Lorix data does not start with its identifier";
    if (const uint32_t version = in.u8("Lorix data version"); !in.failed() && version != kLayoutVersion)
        return "the Lorix data has the unknown layout version " + std::to_string(version);
    record.ratio = static_cast<int>(in.u16("scaling ratio"));
    if (!in.failed() && (record.ratio < 1 || record.ratio > kMaxRatio))
        return "the Lorix data has the scaling ratio " + std::to_string(record.ratio) + ", outside 1..1000";
    const int n = static_cast<int>(in.u16("Lorix minutia count"));
    if (!in.failed() && n > kMaxMinutiae)
        return "the Lorix data claims " + std::to_string(n) + " minutiae, more than 1000";
    FingerprintFeatures& f = *record.features;
    f.minutiaCount = 0;
    for (int i = 0; i < n && !in.failed(); ++i) {
        f.minutiaX[i] = in.s16("Lorix minutiae");
        f.minutiaY[i] = in.s16("Lorix minutiae");
        f.minutiaDirection[i] = static_cast<int32_t>(in.u16("Lorix minutiae"));
        f.minutiaCurvature[i] = static_cast<int32_t>(in.u8("Lorix minutiae"));
        if (!in.failed() && f.minutiaDirection[i] > 359)
            return "Lorix minutia " + std::to_string(i) + " has the direction " +
                   std::to_string(f.minutiaDirection[i]) + ", outside 0..359";
    }
    SingularPoints& s = record.singular;
    s = SingularPoints{};
    s.unsaturatedShare = static_cast<uint8_t>(in.u8("unsaturated share"));
    const int k = static_cast<int>(in.u8("singular point count"));
    if (!in.failed() && k > kMaxSingularPoints)
        return "the Lorix data claims " + std::to_string(k) + " singular points, more than 100";
    for (int i = 0; i < k && !in.failed(); ++i) {
        s.singularX[i] = in.s32("singular points");
        s.singularY[i] = in.s32("singular points");
        s.singularDirection[i] = in.s32("singular points");
        s.singularType[i] = in.s32("singular points");
    }
    const int side = static_cast<int>(in.u8("block map size"));
    if (!in.failed() && side > kBlockMapSide)
        return "the Lorix data claims a block map of side " + std::to_string(side) + ", more than 30";
    const std::span<const uint8_t> cells = in.bytes(static_cast<size_t>(side) * side, "block map");
    if (in.failed()) return in.error();
    if (in.remaining() != 0) return std::to_string(in.remaining()) + " bytes follow the Lorix block map";
    f.minutiaCount = n;
    s.singularCount = k;
    std::memset(f.blockMap, kBackgroundBlock, kBlockMapBytes);  // as extraction leaves the cells outside
    f.blockMapSize = side;
    for (int row = 0; row < side; ++row)
        std::memcpy(f.blockMap + row * kBlockMapSide, cells.data() + static_cast<size_t>(row) * side, side);
    return {};
}

}  // namespace lorix
