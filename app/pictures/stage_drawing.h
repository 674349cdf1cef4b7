// The pictures of the extraction stages, shared by the window's stage viewer and lorix-cli
// extract --stages: a stage's image at a zoom, with the orientation field as short line
// segments, the mask outline, the minutiae by kind with their direction strokes and the
// singular points drawn over it.
//
// Coordinates are in the engine scale; a value v is drawn at trunc(zoom * v).
#pragma once

#include <cstdint>
#include <string_view>

#include "app/pictures/feature_overlay.h"
#include "app/pictures/stage_trace_keeper.h"
#include "lorix/engine.h"

namespace lorix {

inline constexpr Rgb8 kOrientationColour{0, 110, 255};
inline constexpr Rgb8 kMaskColour{255, 140, 0};
inline constexpr Rgb8 kEndingColour{230, 0, 0};
inline constexpr Rgb8 kBifurcationColour{0, 150, 0};
inline constexpr Rgb8 kSingularColour{210, 0, 210};

// The pixel orientation field is drawn every kFieldSpacing pixels, segments kFieldLength long.
inline constexpr int kFieldSpacing = 12;
inline constexpr int kFieldLength = 10;

struct StageOverlays {
    bool orientationField = false;
    bool maskOutline = false;
    bool minutiae = false;
    bool singularPoints = false;
    bool operator==(const StageOverlays&) const = default;
};

// What a stage shows of itself, whatever the overlays chosen: the block orientation stage its
// block map, the orientation stages their field, the mask its outline, the minutiae stages
// their minutiae, the singular points stage and the final minutiae their singular points.
StageOverlays ownOverlays(std::string_view stage);

// Grey pixels (rows top first) as a colour picture of trunc(width * zoom) x trunc(height *
// zoom); a pixel (x, y) shows source pixel (trunc(x / zoom), trunc(y / zoom)).
RgbPicture zoomedGrey(int width, int height, const uint8_t* pixels, float zoom);

// Segments through every kFieldSpacing-th pixel of an orientation map (code in bits 0..6 in
// 1.5 degree steps from +x towards +y; 127 or more: none), background pixels (bit 7) left out.
void drawOrientationField(RgbPicture& picture, int width, int height, const uint8_t* codes, float zoom,
                          Rgb8 colour = kOrientationColour);
// One segment a block through the centre of every block of the block map that has a code.
void drawBlockOrientation(RgbPicture& picture, const uint8_t* blockMap, int blockMapSize, float zoom,
                          Rgb8 colour = kOrientationColour);
// The fingerprint pixels that touch the background (bit 7 of mask), at the zoom.
void drawMaskOutline(RgbPicture& picture, int width, int height, const uint8_t* mask, float zoom,
                     Rgb8 colour = kMaskColour);
// Ridge endings as circles, bifurcations as squares, each with a stroke of 10 along its
// direction; candidates without a direction (negative) get no stroke.
void drawMinutiaeByKind(RgbPicture& picture, const ExtractionResult& result, float zoom);
// The cores and deltas of result, drawn as the right picture view draws them.
void drawResultSingularPoints(RgbPicture& picture, const ExtractionResult& result, float zoom,
                              Rgb8 colour = kSingularColour);

// The picture of stage index of the kept extraction at zoom: its image (stages without an
// image of their own, the orientation maps and the mask show the normalised image under what
// they found), its own overlays and the chosen ones. Empty for an index out of range.
RgbPicture stagePicture(const StageTraceKeeper& trace, int index, StageOverlays chosen, float zoom);

}  // namespace lorix
