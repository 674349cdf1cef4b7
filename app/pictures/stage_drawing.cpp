#include "app/pictures/stage_drawing.h"

#include <algorithm>
#include <cmath>

namespace lorix {

namespace {

constexpr double kRadiansPerCode = 1.5 * M_PI / 180;
constexpr uint8_t kBackgroundBit = 0x80;
constexpr int kNoCode = 120;  // codes run 0..119

int at(float zoom, int v) { return static_cast<int>(zoom * static_cast<float>(v)); }

// A segment of length centred on (x, y) along orientation code (undirected).
void codeSegment(RgbPicture& p, int x, int y, int code, int length, float zoom, int pen, Rgb8 colour) {
    const double a = code * kRadiansPerCode;
    const double half = length / 2.0;
    const int dx = static_cast<int>(std::lround(half * std::cos(a)));
    const int dy = static_cast<int>(std::lround(half * std::sin(a)));
    drawLine(p, at(zoom, x - dx), at(zoom, y - dy), at(zoom, x + dx), at(zoom, y + dy), pen, colour);
}

int penFor(float zoom) { return std::clamp(static_cast<int>(zoom), 1, 4); }

// Grey levels pulled towards white (so that lines over them stand out) or towards black (the
// background beyond the mask).
void lighten(RgbPicture& p) {
    for (uint8_t& v : p.rgb) v = static_cast<uint8_t>(128 + v / 2);
}

// The grey image a stage without a usable one of its own is shown over: the latest earlier
// grey stage, the unreliability measure left aside.
const TracedStage* backdropOf(const StageTraceKeeper& trace, int index) {
    for (int i = index; i >= 0; --i) {
        const TracedStage& s = trace.stages()[size_t(i)];
        if (s.view == TraceView::Grey && s.name != "unreliability") return &s;
    }
    return nullptr;
}

const TracedStage* named(const StageTraceKeeper& trace, const char* name) {
    const int i = trace.find(name);
    return i < 0 ? nullptr : &trace.stages()[size_t(i)];
}

// The stage's image, or a white picture of the extraction's size when there is none.
RgbPicture basePicture(const StageTraceKeeper& trace, int index, float zoom) {
    const TracedStage& stage = trace.stages()[size_t(index)];
    if (stage.view == TraceView::Grey) return zoomedGrey(stage.width, stage.height, stage.pixels.data(), zoom);
    const TracedStage* backdrop = backdropOf(trace, index);
    if (!backdrop) {
        RgbPicture blank;
        for (const TracedStage& s : trace.stages())
            if (!s.pixels.empty()) {
                blank.width = std::max(0, at(zoom, s.width));
                blank.height = std::max(0, at(zoom, s.height));
                break;
            }
        blank.rgb.assign(size_t(blank.width) * size_t(blank.height) * 3, 255);
        return blank;
    }
    RgbPicture p = zoomedGrey(backdrop->width, backdrop->height, backdrop->pixels.data(), zoom);
    if (stage.view == TraceView::OrientationCodes) lighten(p);
    if (stage.view == TraceView::BackgroundMask && stage.width == backdrop->width && stage.height == backdrop->height) {
        // The background beyond the mask dimmed.
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const int sx = std::min(stage.width - 1, static_cast<int>(static_cast<float>(x) / zoom));
                const int sy = std::min(stage.height - 1, static_cast<int>(static_cast<float>(y) / zoom));
                if (!(stage.pixels[size_t(sy) * size_t(stage.width) + size_t(sx)] & kBackgroundBit)) continue;
                uint8_t* q = &p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3];
                for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>(q[c] / 3);
            }
    }
    return p;
}

}  // namespace

StageOverlays ownOverlays(std::string_view stage) {
    StageOverlays o;
    o.orientationField = stage == "block orientation" || stage == "orientation" || stage == "extra smoothing planned";
    o.maskOutline = stage == "mask";
    o.minutiae = stage == "minutiae detected" || stage == kFinalMinutiaeStage;
    o.singularPoints = stage == "singular points" || stage == kFinalMinutiaeStage;
    return o;
}

RgbPicture zoomedGrey(int width, int height, const uint8_t* pixels, float zoom) {
    RgbPicture p;
    if (width <= 0 || height <= 0 || !pixels || !(zoom > 0)) return p;
    p.width = std::max(1, at(zoom, width));
    p.height = std::max(1, at(zoom, height));
    p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
    std::vector<int> column(size_t(p.width));
    for (int x = 0; x < p.width; ++x)
        column[size_t(x)] = std::min(width - 1, static_cast<int>(static_cast<float>(x) / zoom));
    uint8_t* out = p.rgb.data();
    for (int y = 0; y < p.height; ++y) {
        const int sy = std::min(height - 1, static_cast<int>(static_cast<float>(y) / zoom));
        const uint8_t* row = pixels + size_t(sy) * size_t(width);
        for (int x = 0; x < p.width; ++x, out += 3) out[0] = out[1] = out[2] = row[column[size_t(x)]];
    }
    return p;
}

void drawOrientationField(RgbPicture& p, int width, int height, const uint8_t* codes, float zoom, Rgb8 colour) {
    if (!codes) return;
    const int pen = std::max(1, penFor(zoom) / 2);
    for (int y = kFieldSpacing / 2; y < height; y += kFieldSpacing)
        for (int x = kFieldSpacing / 2; x < width; x += kFieldSpacing) {
            const uint8_t v = codes[size_t(y) * size_t(width) + size_t(x)];
            if (v & kBackgroundBit || (v & 0x7f) >= kNoCode) continue;
            codeSegment(p, x, y, v & 0x7f, kFieldLength, zoom, pen, colour);
        }
}

void drawBlockOrientation(RgbPicture& p, const uint8_t* blockMap, int blockMapSize, float zoom, Rgb8 colour) {
    if (!blockMap) return;
    const int side = std::clamp(blockMapSize, 0, kBlockMapSide);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const uint8_t code = blockMap[r * kBlockMapSide + c];
            if (code >= kNoCode) continue;
            codeSegment(p, c * kBlockSize + kBlockSize / 2, r * kBlockSize + kBlockSize / 2, code, kBlockSize - 2, zoom,
                        penFor(zoom), colour);
        }
}

void drawMaskOutline(RgbPicture& p, int width, int height, const uint8_t* mask, float zoom, Rgb8 colour) {
    if (!mask || width <= 0 || height <= 0 || !(zoom > 0)) return;
    auto background = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= p.width || y >= p.height) return false;
        const int sx = std::min(width - 1, static_cast<int>(static_cast<float>(x) / zoom));
        const int sy = std::min(height - 1, static_cast<int>(static_cast<float>(y) / zoom));
        return (mask[size_t(sy) * size_t(width) + size_t(sx)] & kBackgroundBit) != 0;
    };
    std::vector<uint8_t> edge(size_t(p.width) * size_t(p.height), 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (!background(x, y) &&
                (background(x - 1, y) || background(x + 1, y) || background(x, y - 1) || background(x, y + 1)))
                edge[size_t(y) * size_t(p.width) + size_t(x)] = 1;
    const int pen = penFor(zoom) > 1 ? 2 : 1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (edge[size_t(y) * size_t(p.width) + size_t(x)]) p.stamp(x, y, pen, colour);
}

void drawMinutiaeByKind(RgbPicture& p, const ExtractionResult& result, float zoom) {
    const int count = std::clamp(result.count, 0, kMaxMinutiae);
    const int pen = 2;  // as the right picture view draws them
    for (int i = 0; i < count; ++i) {
        const int x = result.x[i], y = result.y[i];
        const bool ending = result.minutiaKind[i] == kRidgeEnding;
        const Rgb8 colour = ending ? kEndingColour : kBifurcationColour;
        if (ending) {
            drawEllipse(p, at(zoom, x - 4), at(zoom, y - 4), at(zoom, x + 4), at(zoom, y + 4), pen, colour);
        } else {
            const int l = at(zoom, x - 3), t = at(zoom, y - 3), r = at(zoom, x + 3), b = at(zoom, y + 3);
            drawLine(p, l, t, r, t, pen, colour);
            drawLine(p, r, t, r, b, pen, colour);
            drawLine(p, r, b, l, b, pen, colour);
            drawLine(p, l, b, l, t, pen, colour);
        }
        if (result.direction[i] < 0) continue;
        int dx, dy;
        strokeEnd(10, result.direction[i] % 360, dx, dy);
        drawLine(p, at(zoom, x), at(zoom, y), at(zoom, x + dx), at(zoom, y + dy), pen, colour);
    }
}

void drawResultSingularPoints(RgbPicture& p, const ExtractionResult& result, float zoom, Rgb8 colour) {
    drawSingularPoints(p, result.singularCount, result.singularX, result.singularY, result.singularDirection,
                       result.singularType, zoom, colour);
}

RgbPicture stagePicture(const StageTraceKeeper& trace, int index, StageOverlays chosen, float zoom) {
    if (index < 0 || index >= static_cast<int>(trace.stages().size()) || !(zoom > 0)) return {};
    const TracedStage& stage = trace.stages()[size_t(index)];
    RgbPicture p = basePicture(trace, index, zoom);
    const StageOverlays own = ownOverlays(stage.name);
    const ExtractionResult* result = trace.result();
    if (own.orientationField) {
        if (stage.view == TraceView::OrientationCodes) {
            drawOrientationField(p, stage.width, stage.height, stage.pixels.data(), zoom);
        } else if (result) {
            drawBlockOrientation(p, result->blockMap, result->blockMapSize, zoom);
        }
    } else if (chosen.orientationField) {
        if (const TracedStage* field = named(trace, "orientation"))
            drawOrientationField(p, field->width, field->height, field->pixels.data(), zoom);
    }
    if (own.maskOutline || chosen.maskOutline)
        if (const TracedStage* mask = named(trace, "mask"))
            drawMaskOutline(p, mask->width, mask->height, mask->pixels.data(), zoom);
    if (own.minutiae || chosen.minutiae) {
        const ExtractionResult* shown = stage.name == "minutiae detected" ? trace.detected() : result;
        if (shown) drawMinutiaeByKind(p, *shown, zoom);
    }
    if ((own.singularPoints || chosen.singularPoints) && result) drawResultSingularPoints(p, *result, zoom);
    return p;
}

}  // namespace lorix
