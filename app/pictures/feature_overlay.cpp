#include "app/pictures/feature_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "lorix/images.h"

namespace lorix {

namespace {

// Degrees to radians with the drawing's own constant: its slight shortfall makes the stroke of a
// minutia at 90 degrees end one pixel short of 10.
constexpr double kRadiansPerDegree = 0.017453292222222222;

// Far-off coordinates (damaged templates) would only walk long lines outside the picture.
constexpr int kMaxCoordinate = 1 << 16;

int clampCoordinate(int v) { return std::clamp(v, -kMaxCoordinate, kMaxCoordinate); }

class Scaler {
public:
    explicit Scaler(float k) : k_(k) {}
    int operator()(int v) const { return static_cast<int>(k_ * static_cast<float>(v)); }

private:
    float k_;
};

}  // namespace

void drawLine(RgbPicture& p, int x0, int y0, int x1, int y1, int pen, Rgb8 c) {
    x0 = clampCoordinate(x0), y0 = clampCoordinate(y0), x1 = clampCoordinate(x1), y1 = clampCoordinate(y1);
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    for (int err = dx + dy;;) {
        p.stamp(x0, y0, pen, c);
        if (x0 == x1 && y0 == y1) return;
        const int e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
}

// The ellipse inscribed in the box (left, top) - (right, bottom).
void drawEllipse(RgbPicture& p, int left, int top, int right, int bottom, int pen, Rgb8 c) {
    left = clampCoordinate(left), top = clampCoordinate(top);
    right = clampCoordinate(right), bottom = clampCoordinate(bottom);
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    const double rx = std::abs(right - left) / 2.0, ry = std::abs(bottom - top) / 2.0;
    const int steps = std::max(8, int(8 * std::max(rx, ry)));
    for (int i = 0; i < steps; ++i) {
        const double a = 2 * M_PI * i / steps;
        p.stamp(int(std::lround(cx + rx * std::cos(a))), int(std::lround(cy + ry * std::sin(a))), pen, c);
    }
}

Rgb8 RgbPicture::at(int x, int y) const {
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

void RgbPicture::stamp(int x, int y, int penWidth, Rgb8 colour) {
    const int from = -(penWidth - 1) / 2;
    for (int oy = from; oy < from + penWidth; ++oy) {
        const int py = y + oy;
        if (py < 0 || py >= height) continue;
        for (int ox = from; ox < from + penWidth; ++ox) {
            const int px = x + ox;
            if (px < 0 || px >= width) continue;
            uint8_t* q = &rgb[(size_t(py) * size_t(width) + size_t(px)) * 3];
            q[0] = colour.r, q[1] = colour.g, q[2] = colour.b;
        }
    }
}

RgbPicture paletteImage(const FingerprintImage& image, bool greyPalette) {
    RgbPicture p;
    if (image.empty()) return p;
    p.width = image.width();
    p.height = image.height();
    p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
    uint8_t* out = p.rgb.data();
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* row = image.rowPointers()[y];
        for (int x = 0; x < p.width; ++x, out += 3) {
            const uint8_t v = row[x];
            out[0] = v;
            out[1] = greyPalette ? v : uint8_t(235 + v / 14);
            out[2] = v;
        }
    }
    return p;
}

float featureDrawScale(float imageRatio, float displayScale) { return imageRatio * displayScale * 0.01f; }

void strokeEnd(int length, int degrees, int& dx, int& dy) {
    const double angle = degrees * kRadiansPerDegree;
    dx = static_cast<int>(-length * std::cos(angle));
    dy = static_cast<int>(length * std::sin(angle));
}

void drawFeatures(RgbPicture& p, const FingerprintFeatures& features, const SingularPoints& singular, float k,
                  Rgb8 colour) {
    const Scaler at(k);
    const int minutiae = std::clamp(features.minutiaCount, 0, kMaxMinutiae);
    for (int i = 0; features.minutiaX && features.minutiaY && features.minutiaDirection && i < minutiae; ++i) {
        const int x = clampCoordinate(features.minutiaX[i]), y = clampCoordinate(features.minutiaY[i]);
        int dx, dy;
        strokeEnd(10, features.minutiaDirection[i], dx, dy);
        drawLine(p, at(x), at(y), at(x + dx), at(y + dy), 2, colour);
        drawEllipse(p, at(x - 4), at(y - 4), at(x + 4), at(y + 4), 2, colour);
    }
    drawSingularPoints(p, singular.singularCount, singular.singularX, singular.singularY, singular.singularDirection,
                       singular.singularType, k, colour);
}

void drawSingularPoints(RgbPicture& p, int count, const int32_t* xs, const int32_t* ys, const int32_t* direction,
                        const int32_t* type, float k, Rgb8 colour) {
    const Scaler at(k);
    const int points = std::clamp(count, 0, kMaxSingularPoints);
    for (int i = 0; i < points; ++i) {
        const int x = clampCoordinate(xs[i]), y = clampCoordinate(ys[i]);
        auto segment = [&](int x0, int y0, int x1, int y1) { drawLine(p, at(x0), at(y0), at(x1), at(y1), 3, colour); };
        switch (type[i]) {
            case -1:
                segment(x - 8, y + 7, x, y - 8);
                segment(x, y - 8, x + 7, y + 7);
                segment(x + 7, y + 7, x - 8, y + 7);
                break;
            case 0: drawEllipse(p, at(x - 8), at(y - 8), at(x + 8), at(y + 8), 3, colour); break;
            case 1: {
                segment(x - 8, y - 8, x + 7, y - 8);
                segment(x + 7, y - 8, x + 7, y + 7);
                segment(x + 7, y + 7, x - 8, y + 7);
                segment(x - 8, y + 7, x - 8, y - 8);
                int dx, dy;
                strokeEnd(16, direction[i], dx, dy);
                segment(x, y, x + dx, y + dy);
                break;
            }
            default: break;
        }
    }
}

}  // namespace lorix
