// The NIST text form of a minutiae set (".xyt"): one minutia per line, four whole numbers
// separated by spaces,
//
//   x y theta quality
//
// x and y in pixels of the original image, 0 at the top left with y growing downwards; theta
// in degrees 0..359, counter-clockwise on the screen from the +x axis; quality 0..100. The
// public NIST matcher reads the first three; a line of three numbers is read with quality 0.
// The text has no header: a template read from it has one view, an unknown image size and the
// 500 dpi resolution, and no Lorix data.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lorix/parts/minutiae_template.h"

namespace lorix {

// Writes the first view of t (angles in degrees) as text into out.
std::string encodeXytTemplate(const MinutiaeTemplate& t, std::string& out);

// Reads the text; an empty string when it worked, otherwise the line and what is wrong with it.
// More than 1000 minutiae are refused.
std::string decodeXytTemplate(std::span<const uint8_t> text, MinutiaeTemplate& out);

// Whether the text starts with a line of three or four whole numbers.
bool looksLikeXyt(std::span<const uint8_t> text);

}  // namespace lorix
