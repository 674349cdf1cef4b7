// ISO/IEC 19794-2:2005 finger minutiae records. The record header, 24 bytes, all integers most
// significant byte first:
//
//   format identifier        "FMR\0"
//   version                  " 20\0"
//   record length            uint32, the whole record in bytes
//   capture equipment        certification (high 4 bits), capture device type ID (low 12 bits)
//   image size               x, y: uint16 pixels each
//   resolution               x, y: uint16 pixels per centimetre each (197 for 500 dpi)
//   number of finger views   uint8
//   reserved                 uint8, 0
//
// Then the finger views (finger_views.h); angles in units of 360/256 degrees.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lorix/parts/minutiae_template.h"

namespace lorix {

inline constexpr int kIsoHeaderBytes = 24;

// Writes t as an ISO record into out; an error text when a value does not fit the format.
std::string encodeIsoTemplate(const MinutiaeTemplate& t, std::vector<uint8_t>& out);

// Reads an ISO record that fills bytes exactly; an empty string when it worked, otherwise what
// is wrong with the record.
std::string decodeIsoTemplate(std::span<const uint8_t> bytes, MinutiaeTemplate& out);

}  // namespace lorix
