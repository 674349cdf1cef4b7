// A synthetic print with one known minutia: parallel ridges flowing at a known angle with one
// extra ridge-and-valley pair that starts at the image centre (the phase of the ridge pattern
// turns once around the centre). Depending on the phase, the centre is a ridge ending whose ridge
// runs off along the flow angle, or a bifurcation whose branches do. The exported template must
// give the minutia its type and that angle.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/byte_image.h"
#include "engine/core/geometry.h"
#include "lorix/parts/database_record.h"
#include "lorix/parts/extraction.h"
#include "lorix/parts/extraction_capture.h"
#include "lorix/parts/features.h"
#include "lorix/parts/minutiae_template.h"
#include "lorix/parts/template_mapping.h"

namespace lorix {
namespace {

constexpr int kSide = 320;
constexpr double kPeriod = 10.0;
constexpr double kPi = 3.14159265358979323846;

struct Print {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kSide * kSide);
    std::vector<uint8_t*> rows;
    static constexpr double kCentre = kSide / 2.0;

    Print(int angleDegrees, TemplateMinutiaType type) {
        const double a = angleDegrees * kPi / 180, c = std::cos(a), s = std::sin(a);
        // On the axis u > 0 (the flow angle, counter-clockwise on the screen) lies a valley for a
        // bifurcation and a ridge for an ending; on u < 0 the opposite.
        const double phase0 = type == TemplateMinutiaType::Bifurcation ? 0 : kPi;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const double u = (x - kCentre) * c - (y - kCentre) * s;
                const double v = (x - kCentre) * s + (y - kCentre) * c;
                const double psi = 2 * kPi * v / kPeriod + std::atan2(v, u) + phase0;
                pixels[y * kSide + x] = static_cast<uint8_t>(std::lround(128 + 110 * std::cos(psi)));
            }
        for (int y = 0; y < kSide; ++y) rows.push_back(pixels.data() + y * kSide);
    }
};

int circularDegrees(int a, int b) {
    const int d = std::abs(a - b) % 360;
    return std::min(d, 360 - d);
}

TEST(ExportedAngles, KnownMinutiaeKeepTheirTypeAndAngle) {
    for (TemplateMinutiaType type : {TemplateMinutiaType::RidgeEnding, TemplateMinutiaType::Bifurcation})
        for (int angle : {0, 30, 90, 135, 200, 290}) {
            SCOPED_TRACE(std::string(type == TemplateMinutiaType::RidgeEnding ? "ending" : "bifurcation") + " at " +
                         std::to_string(angle));
            Print print(angle, type);
            FeaturesBuffer features;
            SingularPoints singular;
            TemplateCapture capture;
            extractFeatures(kSide, kSide, print.rows.data(), 100, *features, singular, &capture);
            TemplateSource source;
            source.minutiaKind = capture.minutiaKinds().data();
            MinutiaeTemplate t;
            ASSERT_EQ(makeTemplate(TemplateFormat::Iso19794, *features, singular, source, t), "");
            const TemplateMinutia* nearest = nullptr;
            double best = 1e9;
            for (const TemplateMinutia& m : t.views[0].minutiae) {
                const double d = std::hypot(m.x - Print::kCentre, m.y - Print::kCentre);
                if (d < best) best = d, nearest = &m;
            }
            ASSERT_NE(nearest, nullptr);
            EXPECT_LT(best, 8.0);
            EXPECT_EQ(nearest->type, type);
            EXPECT_LE(circularDegrees(nearest->angle * 360 / 256, angle), 12) << "code " << nearest->angle;
        }
}

}  // namespace
}  // namespace lorix
