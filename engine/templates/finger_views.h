// The finger views that ISO/IEC 19794-2:2005 and ANSI INCITS 378-2004 records share after their
// record headers, all integers most significant byte first:
//
//   finger view header   4 bytes: finger position (1), view number (high 4 bits) and
//                        impression type (low 4 bits) (1), finger quality 0..100 (1),
//                        number of minutiae (1)
//   minutia, 6 bytes     type (high 2 bits: 00 other, 01 ridge ending, 10 bifurcation) and
//                        x (low 14 bits); reserved (high 2 bits) and y (low 14 bits);
//                        angle (1, in the format's units); quality 0..100 (1, 0 not reported)
//   extended data block  block length (2; 0: no extended data), then areas of
//                        type code (2), area length (2, counting these four bytes) and data.
//                        Type 0x0001 is ridge count data, 0x0002 core and delta data,
//                        0x0100..0xFFFF vendor defined (Lorix's: lorix_extension.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/templates/byte_fields.h"
#include "lorix/parts/minutiae_template.h"

namespace lorix::templates {

// Reads count views into out.views (out.anglesPerTurn already set); an error text otherwise.
std::string readFingerViews(ByteReader& in, int count, MinutiaeTemplate& out);

// Appends the views of t; an error text for a value that does not fit its field.
std::string writeFingerViews(const MinutiaeTemplate& t, std::vector<uint8_t>& out);

// The standard minutiae that follow from a Lorix record: its first `limit` minutiae in order,
// typed by minutiaKind (kRidgeEnding / kBifurcation per minutia) or "other" without it.
std::vector<TemplateMinutia> standardMinutiaeOf(const LorixViewRecord& record, int anglesPerTurn,
                                                const int32_t* minutiaKind, int limit = kMaxViewMinutiae);

}  // namespace lorix::templates
