#include "lorix/parts/iso_template.h"

#include "engine/templates/byte_fields.h"
#include "engine/templates/record_header.h"

namespace lorix {

using namespace templates;

std::string encodeIsoTemplate(const MinutiaeTemplate& t, std::vector<uint8_t>& out) {
    if (t.anglesPerTurn != anglesPerTurn(TemplateFormat::Iso19794)) return "the angles are not in ISO units";
    out.clear();
    writeRecordMagic(out);
    putU32(out, 0);  // record length, patched below
    if (std::string e = writeRecordBody(t, out); !e.empty()) {
        out.clear();
        return e;
    }
    patchU32(out, 8, static_cast<uint32_t>(out.size()));
    return {};
}

std::string decodeIsoTemplate(std::span<const uint8_t> bytes, MinutiaeTemplate& out) {
    out = MinutiaeTemplate{};
    out.format = TemplateFormat::Iso19794;
    out.anglesPerTurn = anglesPerTurn(TemplateFormat::Iso19794);
    ByteReader in(bytes);
    if (std::string e = readRecordMagic(in); !e.empty()) return e;
    const uint32_t length = in.u32("record length");
    if (in.failed()) return in.error();
    if (length != bytes.size()) return lengthMismatch(length, bytes.size());
    return readRecordBody(in, out);
}

}  // namespace lorix
