#include "ui/feature_shapes.h"

#include <algorithm>
#include <cmath>

namespace lorix {

namespace {

// Degrees to radians with the constant the drawing has always used; its slight shortfall makes
// the stroke of a minutia at 90 degrees end one pixel short of 10.
constexpr double kRadiansPerDegree = 0.017453292222222222;

struct Stroke {
    int dx, dy;
};

// The end offset of a stroke of the given length in direction d (0 towards -x, 90 towards +y).
Stroke strokeOffset(int length, int degrees) {
    const double angle = degrees * kRadiansPerDegree;
    return {static_cast<int>(-length * std::cos(angle)), static_cast<int>(length * std::sin(angle))};
}

class Converter {
public:
    explicit Converter(float k) : k_(k) {}
    int operator()(int v) const { return static_cast<int>(k_ * static_cast<float>(v)); }
    QPoint point(int x, int y) const { return {(*this)(x), (*this)(y)}; }
    QLine line(int x1, int y1, int x2, int y2) const { return {point(x1, y1), point(x2, y2)}; }
    EllipseBox circle(int x, int y, int radius) const {
        return {(*this)(x - radius), (*this)(y - radius), (*this)(x + radius), (*this)(y + radius)};
    }

private:
    float k_;
};

void addMinutiae(const FingerprintFeatures& features, const Converter& at, FeatureShapes& shapes) {
    if (!features.minutiaX || !features.minutiaY || !features.minutiaDirection) return;
    const int count = std::min(std::max(features.minutiaCount, 0), kMaxMinutiae);
    for (int i = 0; i < count; ++i) {
        const int x = features.minutiaX[i];
        const int y = features.minutiaY[i];
        const Stroke s = strokeOffset(10, features.minutiaDirection[i]);
        shapes.minutiaLines.push_back(at.line(x, y, x + s.dx, y + s.dy));
        shapes.minutiaCircles.push_back(at.circle(x, y, 4));
    }
}

void addSingularPoints(const SingularPoints& singular, const Converter& at, FeatureShapes& shapes) {
    const int count = std::min(std::max(singular.singularCount, 0), kMaxSingularPoints);
    for (int i = 0; i < count; ++i) {
        const int x = singular.singularX[i];
        const int y = singular.singularY[i];
        switch (singular.singularType[i]) {
            case -1:  // delta: a triangle pointing up
                shapes.singularLines.push_back(at.line(x - 8, y + 7, x, y - 8));
                shapes.singularLines.push_back(at.line(x, y - 8, x + 7, y + 7));
                shapes.singularLines.push_back(at.line(x + 7, y + 7, x - 8, y + 7));
                break;
            case 0: shapes.singularCircles.push_back(at.circle(x, y, 8)); break;
            case 1: {  // core: a square and its direction
                shapes.singularLines.push_back(at.line(x - 8, y - 8, x + 7, y - 8));
                shapes.singularLines.push_back(at.line(x + 7, y - 8, x + 7, y + 7));
                shapes.singularLines.push_back(at.line(x + 7, y + 7, x - 8, y + 7));
                shapes.singularLines.push_back(at.line(x - 8, y + 7, x - 8, y - 8));
                const Stroke s = strokeOffset(16, singular.singularDirection[i]);
                shapes.singularLines.push_back(at.line(x, y, x + s.dx, y + s.dy));
                break;
            }
            default:  // full turns and anything else are not drawn
                break;
        }
    }
}

}  // namespace

float featureScale(float imageRatio, float displayScale) { return imageRatio * displayScale * 0.01f; }

FeatureShapes featureShapes(const FingerprintFeatures& features, const SingularPoints& singular, float imageRatio,
                            float displayScale) {
    const Converter at(featureScale(imageRatio, displayScale));
    FeatureShapes shapes;
    addMinutiae(features, at, shapes);
    addSingularPoints(singular, at, shapes);
    return shapes;
}

}  // namespace lorix
