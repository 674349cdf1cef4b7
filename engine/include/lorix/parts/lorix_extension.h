// The Lorix extended data area: a vendor-defined area of the finger view's extended data that
// carries the view's exact Lorix record, so that a Lorix template read back compares exactly as
// its database record does. Other systems skip the area by its type code and length.
//
// Area type code 0x4C58 ("LX", in the vendor-defined range 0x0100..0xFFFF). Its data, all
// integers most significant byte first:
//
//   identifier           "LORX", then the layout version 1     5 bytes
//   scaling ratio        uint16, percent, 1..1000; original pixel = engine pixel * ratio / 100
//   minutia count n      uint16, 0..1000
//   minutiae             n x (x int16, y int16, direction uint16 0..359, curvature uint8),
//                        engine-scale pixels and degrees as the engine keeps them
//   unsaturatedShare     uint8
//   singular count k     uint8, 0..100
//   singular points      k x (x, y, direction, type), int32 each
//   block map size s     uint8, 0..30
//   block map            s x s bytes, the top-left square row by row
//   check value          uint32, CRC-32 (IEEE, reflected) of every byte above
//
// The first min(n, 255) minutiae are also the view's standard minutiae, in the same order and
// converted as template_mapping.h says; a reader checks that they agree.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lorix/parts/minutiae_template.h"

namespace lorix {

inline constexpr uint16_t kLorixAreaType = 0x4C58;

// Appends the area's data (without the area's type and length fields) to out; an error text
// when a value does not fit its field (the record is then not written).
std::string appendLorixAreaData(int ratio, const FingerprintFeatures& features, const SingularPoints& singular,
                                std::vector<uint8_t>& out);

// Reads the area's data into record; an empty string when it worked, otherwise what is wrong.
std::string readLorixAreaData(std::span<const uint8_t> data, LorixViewRecord& record);

// CRC-32 with the IEEE polynomial, reflected, as zip and PNG use it.
uint32_t crc32Ieee(std::span<const uint8_t> bytes);

}  // namespace lorix
