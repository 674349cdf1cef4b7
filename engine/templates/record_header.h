// What the ISO and ANSI record headers share: the identifier and version, the image fields and
// the view count, read and written in the same way by both format files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/templates/byte_fields.h"
#include "lorix/parts/minutiae_template.h"

namespace lorix::templates {

inline constexpr uint8_t kRecordMagic[8] = {'F', 'M', 'R', 0, ' ', '2', '0', 0};

// The identifier and version: an error text when they are not those of the 2004/2005 records.
std::string readRecordMagic(ByteReader& in);
void writeRecordMagic(std::vector<uint8_t>& out);

// Capture equipment, image size, resolution and the view count, then the views.
std::string readRecordBody(ByteReader& in, MinutiaeTemplate& out);
std::string writeRecordBody(const MinutiaeTemplate& t, std::vector<uint8_t>& out);

// "the record length field says N bytes, but the record has M".
std::string lengthMismatch(uint64_t field, size_t size);

}  // namespace lorix::templates
