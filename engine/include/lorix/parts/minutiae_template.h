// A finger minutiae template in the terms the interchange formats share: the record header,
// the finger views and their minutiae, and the exact Lorix record a view may carry in its
// extended data. The format files turn it into bytes and back; template_mapping.h turns
// Lorix features into it and back.
//
// Conventions of the model (those of the formats):
// - x is the column and y the row of the original image, in its own pixels, 0 at the top left,
//   y growing downwards; both 0..16383 (14 bits).
// - An angle is a code in units of one anglesPerTurn-th of a full turn, measured counter-clockwise
//   on the screen from the +x axis (right): 256 units for ISO/IEC 19794-2 (1.40625 degrees),
//   180 for ANSI INCITS 378 (2 degrees), 360 for the text form (degrees).
// - For a ridge ending the direction points along the ridge, away from its end; for a
//   bifurcation it points between the two branches, along the valley that separates them.
//   Lorix measures its directions the same ways, so only the angle convention is converted.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lorix/parts/features.h"

namespace lorix {

enum class TemplateFormat { Iso19794, Ansi378, Xyt };

// The two bits of the minutia type field; 3 is reserved.
enum class TemplateMinutiaType : uint8_t { Other = 0, RidgeEnding = 1, Bifurcation = 2 };

inline constexpr int kMaxTemplateCoordinate = 16383;  // 14-bit coordinate fields
inline constexpr int kMaxViewMinutiae = 255;          // one-byte minutia count per view
inline constexpr int kMaxTemplateViews = 255;         // one-byte view count
inline constexpr int kDefaultResolution = 197;        // pixels per centimetre: 500 dpi

struct TemplateMinutia {
    TemplateMinutiaType type = TemplateMinutiaType::Other;
    int x = 0;
    int y = 0;
    int angle = 0;    // 0..anglesPerTurn-1
    int quality = 0;  // 0..100; 0 where the writer reports none
};

// A view's Lorix record, exact: the engine-scale features and singular points it was made from
// and the scaling ratio that relates them to the view's minutiae.
struct LorixViewRecord {
    int ratio = 100;  // percent
    FeaturesBuffer features;
    SingularPoints singular;
};

struct TemplateView {
    int fingerPosition = 0;  // 0 unknown finger, 1..10 right thumb .. left little finger
    int viewNumber = 0;      // 0..15
    int impressionType = 0;  // 0 live-scan plain, 1 live-scan rolled, 2 and 3 non-live, 8 swipe
    int fingerQuality = 0;   // 0..100
    std::vector<TemplateMinutia> minutiae;
    std::unique_ptr<LorixViewRecord> lorix;  // nullptr: a view without Lorix data
};

struct MinutiaeTemplate {
    TemplateFormat format = TemplateFormat::Iso19794;
    int anglesPerTurn = 256;
    int imageWidth = 0;  // pixels; 0 where unknown (the text form)
    int imageHeight = 0;
    int xResolution = kDefaultResolution;  // pixels per centimetre
    int yResolution = kDefaultResolution;
    int captureEquipment = 0;  // 4-bit certification or compliance flags, 12-bit device type
    uint32_t productId = 0;    // ANSI only: CBEFF product owner (high 16 bits) and type
    std::vector<TemplateView> views;
};

// Angles per full turn in each format.
constexpr int anglesPerTurn(TemplateFormat format) {
    return format == TemplateFormat::Ansi378 ? 180 : format == TemplateFormat::Xyt ? 360 : 256;
}

}  // namespace lorix
