#include "lorix/parts/ansi_template.h"

#include "engine/templates/byte_fields.h"
#include "engine/templates/record_header.h"

namespace lorix {

using namespace templates;

std::string encodeAnsiTemplate(const MinutiaeTemplate& t, std::vector<uint8_t>& out) {
    if (t.anglesPerTurn != anglesPerTurn(TemplateFormat::Ansi378)) return "the angles are not in ANSI units";
    std::vector<uint8_t> body;
    if (std::string e = writeRecordBody(t, body); !e.empty()) return e;
    out.clear();
    writeRecordMagic(out);
    const size_t shortSize = out.size() + 2 + 4 + body.size();
    if (shortSize <= 0xffff) {
        putU16(out, static_cast<uint32_t>(shortSize));
    } else {
        putU16(out, 0);
        putU32(out, static_cast<uint32_t>(shortSize + 4));
    }
    putU32(out, t.productId);
    out.insert(out.end(), body.begin(), body.end());
    return {};
}

std::string decodeAnsiTemplate(std::span<const uint8_t> bytes, MinutiaeTemplate& out) {
    out = MinutiaeTemplate{};
    out.format = TemplateFormat::Ansi378;
    out.anglesPerTurn = anglesPerTurn(TemplateFormat::Ansi378);
    ByteReader in(bytes);
    if (std::string e = readRecordMagic(in); !e.empty()) return e;
    uint64_t length = in.u16("record length");
    if (length == 0) length = in.u32("long record length");
    if (in.failed()) return in.error();
    if (length != bytes.size()) return lengthMismatch(length, bytes.size());
    out.productId = in.u32("CBEFF product identifier");
    if (in.failed()) return in.error();
    return readRecordBody(in, out);
}

}  // namespace lorix
