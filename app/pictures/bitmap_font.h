// A small built-in bitmap font for labels in pictures that tools write (stage sheets, report
// thumbnails), where no window system is there to draw text.
#pragma once

#include <string_view>

#include "app/pictures/feature_overlay.h"

namespace lorix {

// Glyphs are 5 x 7 pixels in cells of 6 x 9 at scale 1; printable ASCII, other bytes show '?'.
inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphAdvance = 6;
inline constexpr int kTextLineHeight = 9;

// The width in pixels of text at scale (a whole factor of at least 1).
int textWidth(std::string_view text, int scale = 1);

// Draws text with its top-left corner at (x, y); what falls outside the picture is dropped.
void drawText(RgbPicture& picture, int x, int y, std::string_view text, Rgb8 colour, int scale = 1);

}  // namespace lorix
