#include "engine/templates/record_header.h"

#include <cstring>

#include "engine/templates/finger_views.h"

namespace lorix::templates {

std::string readRecordMagic(ByteReader& in) {
    const std::span<const uint8_t> magic = in.bytes(sizeof kRecordMagic, "format identifier");
    if (in.failed()) return in.error();
    if (std::memcmp(magic.data(), kRecordMagic, 4) != 0) return "this is not a finger minutiae record (no \"FMR\")";
    if (std::memcmp(magic.data() + 4, kRecordMagic + 4, 4) != 0)
        return "the finger minutiae record has a version other than \" 20\"";
    return {};
}

void writeRecordMagic(std::vector<uint8_t>& out) {
    out.insert(out.end(), std::begin(kRecordMagic), std::end(kRecordMagic));
}

std::string readRecordBody(ByteReader& in, MinutiaeTemplate& out) {
    out.captureEquipment = static_cast<int>(in.u16("capture equipment field"));
    out.imageWidth = static_cast<int>(in.u16("image size"));
    out.imageHeight = static_cast<int>(in.u16("image size"));
    out.xResolution = static_cast<int>(in.u16("resolution"));
    out.yResolution = static_cast<int>(in.u16("resolution"));
    const int views = static_cast<int>(in.u8("number of finger views"));
    in.u8("reserved byte");
    if (in.failed()) return in.error();
    if (out.xResolution == 0 || out.yResolution == 0) return "the record gives a resolution of 0 pixels per cm";
    return readFingerViews(in, views, out);
}

std::string writeRecordBody(const MinutiaeTemplate& t, std::vector<uint8_t>& out) {
    if (t.views.size() > kMaxTemplateViews) return "a record holds at most 255 finger views";
    auto fits16 = [](int v) { return v >= 0 && v <= 0xffff; };
    if (!fits16(t.imageWidth) || !fits16(t.imageHeight) || !fits16(t.xResolution) || !fits16(t.yResolution) ||
        !fits16(t.captureEquipment))
        return "the image size, resolution or capture equipment does not fit its 16-bit field";
    putU16(out, static_cast<uint32_t>(t.captureEquipment));
    putU16(out, static_cast<uint32_t>(t.imageWidth));
    putU16(out, static_cast<uint32_t>(t.imageHeight));
    putU16(out, static_cast<uint32_t>(t.xResolution));
    putU16(out, static_cast<uint32_t>(t.yResolution));
    putU8(out, static_cast<uint32_t>(t.views.size()));
    putU8(out, 0);
    return writeFingerViews(t, out);
}

std::string lengthMismatch(uint64_t field, size_t size) {
    return "the record length field says " + std::to_string(field) + " bytes, but the record has " +
           std::to_string(size);
}

}  // namespace lorix::templates
