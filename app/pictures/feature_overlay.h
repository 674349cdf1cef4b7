// The processed image with the extracted features drawn over it, as the right picture view
// shows them, in a colour picture that tools can write out (lorix-cli extract --enhanced).
//
// Coordinates are in the engine scale; each value v is drawn at trunc(k * v), k = imageRatio *
// displayScale * 0.01 in single precision. A minutia is a circle of radius 4 with a stroke of 10
// along its direction (2-pixel pen); singular points use the 3-pixel pen: a delta a triangle, a
// core a square with its direction stroke of 16, type 0 a circle of radius 8; other types nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "lorix/engine.h"

namespace lorix {

class FingerprintImage;

struct Rgb8 {
    uint8_t r, g, b;
    bool operator==(const Rgb8&) const = default;
};

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // rows top first, three bytes a pixel

    Rgb8 at(int x, int y) const;
    // Paints a square pen of penWidth pixels centred on (x, y); what falls outside is dropped.
    void stamp(int x, int y, int penWidth, Rgb8 colour);
};

inline constexpr Rgb8 kFeatureRed{255, 0, 0};

// The picture of image in its grey or its tinted palette (entry i: red i, green 235 + i / 14,
// blue i).
RgbPicture paletteImage(const FingerprintImage& image, bool greyPalette);

// The scale factor k of the drawing.
float featureDrawScale(float imageRatio, float displayScale);

// The end of a stroke of length pixels in direction degrees (0 towards -x, 90 towards +y),
// truncated toward zero: dx = trunc(-length cos d), dy = trunc(length sin d).
void strokeEnd(int length, int degrees, int& dx, int& dy);

// A line of the square pen penWidth from (x0, y0) to (x1, y1), both ends included.
void drawLine(RgbPicture& picture, int x0, int y0, int x1, int y1, int penWidth, Rgb8 colour);
// The ellipse inscribed in the box (left, top) - (right, bottom).
void drawEllipse(RgbPicture& picture, int left, int top, int right, int bottom, int penWidth, Rgb8 colour);

// Draws count singular points (engine scale) over picture at factor k with the 3-pixel pen.
void drawSingularPoints(RgbPicture& picture, int count, const int32_t* x, const int32_t* y, const int32_t* direction,
                        const int32_t* type, float k, Rgb8 colour = kFeatureRed);

// Draws features and singular points over picture at factor k, in colour.
void drawFeatures(RgbPicture& picture, const FingerprintFeatures& features, const SingularPoints& singular, float k,
                  Rgb8 colour = kFeatureRed);

}  // namespace lorix
