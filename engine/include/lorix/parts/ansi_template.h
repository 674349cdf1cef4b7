// ANSI INCITS 378-2004 finger minutiae records. The record header, 26 bytes (30 with the long
// length), all integers most significant byte first:
//
//   format identifier        "FMR\0"
//   version                  " 20\0"
//   record length            uint16 the whole record in bytes, or 0 followed by a uint32 when
//                            the record is longer than 65535 bytes
//   CBEFF product identifier owner (uint16), type (uint16)
//   capture equipment        compliance (high 4 bits), scanner ID (low 12 bits)
//   image size               x, y: uint16 pixels each
//   resolution               x, y: uint16 pixels per centimetre each (197 for 500 dpi)
//   number of finger views   uint8
//   reserved                 uint8, 0
//
// Then the finger views (finger_views.h); angles in units of 2 degrees (0..179).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lorix/parts/minutiae_template.h"

namespace lorix {

inline constexpr int kAnsiHeaderBytes = 26;

// Writes t as an ANSI record into out; an error text when a value does not fit the format.
std::string encodeAnsiTemplate(const MinutiaeTemplate& t, std::vector<uint8_t>& out);

// Reads an ANSI record that fills bytes exactly; an empty string when it worked, otherwise
// what is wrong with the record.
std::string decodeAnsiTemplate(std::span<const uint8_t> bytes, MinutiaeTemplate& out);

}  // namespace lorix
