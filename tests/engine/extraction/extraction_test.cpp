#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/byte_image.h"
#include "engine/extraction/stage_images_test_support.h"
#include "engine/fvc_images_test_support.h"
#include "engine/matching/pair_table.h"
#include "lorix/parts/database_record.h"
#include "lorix/parts/engine_params.h"
#include "lorix/parts/extraction.h"
#include "lorix/parts/extraction_capture.h"
#include "lorix/parts/features.h"

namespace lorix {
namespace {

using stagetest::Image;
using stagetest::ParamsGuard;

// Concentric sinusoidal ridges around (cx, cy): a clean print-like pattern with every orientation.
Image ridgeRings(int w, int h, double period = 9.0) {
    Image im(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double r = std::hypot(x - w / 2.0, y - h / 2.0);
            im.at(x, y) = static_cast<uint8_t>(std::lround(128 + 100 * std::cos(2 * M_PI * r / period)));
        }
    return im;
}

struct Extracted {
    FeaturesBuffer features;
    SingularPoints singular;
    int verdict = -1;
};

std::unique_ptr<Extracted> extract(Image& im, int ratio, ExtractionTrace* trace = nullptr) {
    auto e = std::make_unique<Extracted>();
    e->verdict = extractFeatures(im.width(), im.height(), im.rows(), ratio, *e->features, e->singular, trace);
    return e;
}

// What every extraction must leave, whatever the image.
void expectSound(const Extracted& e, int engineWidth, int engineHeight, const std::string& what) {
    const FingerprintFeatures& f = *e.features;
    EXPECT_TRUE(e.verdict == 0 || e.verdict == 1) << what;
    ASSERT_GE(f.minutiaCount, 0) << what;
    ASSERT_LE(f.minutiaCount, kMaxMinutiae) << what;
    for (int i = 0; i < f.minutiaCount; ++i) {
        EXPECT_GE(f.minutiaDirection[i], 0) << what;
        EXPECT_LE(f.minutiaDirection[i], 359) << what;
        EXPECT_GE(f.minutiaX[i], 2) << what;
        EXPECT_LE(f.minutiaX[i], engineWidth - 3) << what;
        EXPECT_GE(f.minutiaY[i], 2) << what;
        EXPECT_LE(f.minutiaY[i], engineHeight - 3) << what;
        EXPECT_GE(f.minutiaCurvature[i], 0) << what;
        EXPECT_LE(f.minutiaCurvature[i], 255) << what;
    }
    EXPECT_GE(f.blockMapSize, 0) << what;
    EXPECT_LE(f.blockMapSize, kBlockMapSide) << what;
    EXPECT_GE(e.singular.singularCount, 0) << what;
    EXPECT_LE(e.singular.singularCount, kMaxSingularPoints) << what;
}

bool isBinary(const Image& im) { return im.count(0) + im.count(255) == im.width() * im.height(); }

TEST(ScaledSize, RatiosAndNonsense) {
    struct Case {
        int w, h, ratio, ew, eh;
    };
    const Case cases[] = {
        {300, 400, 100, 300, 400}, {300, 400, 200, 150, 200}, {388, 374, 300, 129, 124}, {388, 374, 20, 1940, 1870},
        {15, 15, 150, 10, 10},     {1, 1, 200, 0, 0},         {300, 400, 0, 300, 400},   {300, 400, -50, 300, 400},
    };
    for (const Case& c : cases) {
        const ScaledSize s = scaledSize(c.w, c.h, c.ratio);
        EXPECT_EQ(s.width, c.ew) << c.ratio;
        EXPECT_EQ(s.height, c.eh) << c.ratio;
    }
}

TEST(ResampleNearest, MatchesTheDefinition) {
    std::mt19937 rng(81);
    for (auto [sw, sh] : stagetest::fixtureSizes())
        for (auto [dw, dh] : stagetest::fixtureSizes()) {
            const Image src = stagetest::randomImage(sw, sh, rng);
            Image dst(dw, dh, 7), in = src;
            resampleNearest(sw, sh, in.rows(), dw, dh, dst.rows());
            for (int y = 0; y < dh; ++y)
                for (int x = 0; x < dw; ++x)
                    ASSERT_EQ(dst.at(x, y), src.at(x * sw / dw, y * sh / dh))
                        << sw << "x" << sh << "->" << dw << "x" << dh;
        }
}

TEST(QualityVerdict, ThresholdOnTheMean) {
    ParamsGuard guard;
    EXPECT_EQ(qualityVerdict(0), 1);
    EXPECT_EQ(qualityVerdict(119), 1);
    EXPECT_EQ(qualityVerdict(120), 0);
    EXPECT_EQ(qualityVerdict(255), 0);
    EngineParams p;
    getEngineParams(p);
    p.qualityThreshold = 0;
    setEngineParams(p);
    EXPECT_EQ(qualityVerdict(0), 0);
}

TEST(ExtractFeatures, RatioTwoHundredWorksOnHalfSize) {
    Image im = ridgeRings(300, 400);
    auto e = extract(im, 200);
    expectSound(*e, 150, 200, "ratio 200");
    const FingerprintFeatures& f = *e->features;
    EXPECT_EQ(f.blockMapSize, 12);  // 9 x 12 blocks
    for (int r = 0; r < kBlockMapSide; ++r)
        for (int c = 0; c < kBlockMapSide; ++c)
            if (r >= 12 || c >= 9) {
                EXPECT_EQ(f.blockMap[r * kBlockMapSide + c], 255) << r << "," << c;
            }
    EXPECT_EQ(im.width(), 300);
    EXPECT_TRUE(isBinary(im));  // the enhanced image came back at the caller's size
}

TEST(ExtractFeatures, CleanPatternIsGoodQualityWithFewMinutiae) {
    Image im = ridgeRings(300, 300);
    auto e = extract(im, 100);
    expectSound(*e, 300, 300, "rings");
    EXPECT_EQ(e->verdict, 1);
    EXPECT_GT(e->features->blockMapSize, 0);
    EXPECT_LT(e->features->minutiaCount, 40);
    EXPECT_GT(e->singular.unsaturatedShare, 0);
}

TEST(ExtractFeatures, BlankTinyAndOddImagesDoNotFail) {
    std::mt19937 rng(91);
    struct Case {
        const char* name;
        int w, h;
        int fill;  // -1 noise, -2 rings
    };
    const Case cases[] = {
        {"1x1", 1, 1, 128},          {"1x1 black", 1, 1, 0},       {"2x3", 2, 3, -1},
        {"15x15 noise", 15, 15, -1}, {"15x15 white", 15, 15, 255}, {"16x16 rings", 16, 16, -2},
        {"17x40 noise", 17, 40, -1}, {"white", 120, 100, 255},     {"black", 120, 100, 0},
        {"grey", 100, 120, 128},     {"noise", 130, 90, -1},       {"wide strip", 600, 20, -2},
        {"tall strip", 20, 520, -2},
    };
    for (const Case& c : cases) {
        Image im = c.fill == -1   ? stagetest::randomImage(c.w, c.h, rng)
                   : c.fill == -2 ? ridgeRings(c.w, c.h)
                                  : Image(c.w, c.h, static_cast<uint8_t>(c.fill));
        auto e = extract(im, 100);
        expectSound(*e, c.w, c.h, c.name);
        if (c.w < 16 || c.h < 16) {
            EXPECT_EQ(e->features->blockMapSize, 0) << c.name;
            for (uint8_t b : e->features->blockMap) ASSERT_EQ(b, 255) << c.name;
        }
        if (c.fill >= 0) {  // nothing to find
            EXPECT_EQ(e->verdict, 0) << c.name;
            EXPECT_EQ(e->features->minutiaCount, 0) << c.name;
            EXPECT_EQ(e->singular.unsaturatedShare, 0) << c.name;
        }
    }
}

TEST(ExtractFeatures, EveryRatioLevelAndBinarisation) {
    ParamsGuard guard;
    const Image base = ridgeRings(80, 70, 8.0);
    for (int adaptive : {0, 1})
        for (int level = 0; level <= 3; ++level) {
            EngineParams p;
            getEngineParams(p);
            p.adaptiveBinarization = adaptive;
            p.extractionLevel = level;
            setEngineParams(p);
            for (int ratio : {20, 50, 99, 100, 137, 200, 300}) {
                Image im = base;
                auto e = extract(im, ratio);
                const ScaledSize s = scaledSize(80, 70, ratio);
                expectSound(*e, s.width, s.height,
                            "adaptive " + std::to_string(adaptive) + " level " + std::to_string(level) + " ratio " +
                                std::to_string(ratio));
                EXPECT_EQ(im.width(), 80);
                EXPECT_TRUE(isBinary(im));
            }
        }
}

TEST(ExtractFeatures, CustomParametersThatWouldNotEnd) {
    ParamsGuard guard;
    EngineParams p;
    getEngineParams(p);
    p.extractionLevel = -1;
    p.smoothingPasses = -2;
    p.baseExtraSmoothing = 1;
    p.extraSmoothingScale = 3;
    p.unreliabilityCap = 10;
    p.unreliabilityFloor = 20;
    setEngineParams(p);
    Image im = ridgeRings(120, 120);
    auto e = extract(im, 100);
    expectSound(*e, 120, 120, "custom");
}

TEST(ExtractFeatures, HostileSizesGiveEmptyRecords) {
    Image im = ridgeRings(200, 200);
    const Image before = im;
    auto e = extract(im, 1);  // 20000 x 20000 at the engine scale
    EXPECT_EQ(e->verdict, 0);
    EXPECT_EQ(e->features->minutiaCount, 0);
    EXPECT_EQ(e->features->blockMapSize, 0);
    EXPECT_EQ(im, before);
}

// Records stage names, and writes the stage images as PGM files when given a folder.
class StageRecorder : public ExtractionTrace {
public:
    explicit StageRecorder(std::string folder = {}, std::string prefix = {})
        : folder_(std::move(folder)), prefix_(std::move(prefix)) {}
    std::vector<std::string> stages;

    void stageDone(const char* stage, TraceView view, int w, int h, uint8_t* const* rows) override {
        stages.push_back(stage);
        if (folder_.empty() || view == TraceView::None) return;
        std::vector<uint8_t> grey(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t v = rows[y][x];
                uint8_t& g = grey[static_cast<size_t>(y) * w + x];
                if (view == TraceView::Grey)
                    g = v;
                else if (view == TraceView::BackgroundMask)
                    g = v & 0x80 ? 0 : 255;
                else
                    g = (v & 0x7f) >= 120 ? 255 : static_cast<uint8_t>((v & 0x7f) * 2);
            }
        write(stage, w, h, grey);
    }
    void extractionDone(int w, int h, uint8_t* const* enhanced, const ExtractionResult& r) override {
        stages.push_back("done");
        if (folder_.empty()) return;
        // Minutiae over the enhanced image: endings dark grey squares, bifurcations mid grey,
        // with a short stroke along the direction.
        std::vector<uint8_t> grey(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) grey[static_cast<size_t>(y) * w + x] = enhanced[y][x] ? 220 : 150;
        auto put = [&](int x, int y, uint8_t v) {
            if (x >= 0 && y >= 0 && x < w && y < h) grey[static_cast<size_t>(y) * w + x] = v;
        };
        for (int i = 0; i < r.count; ++i) {
            const uint8_t v = r.minutiaKind[i] == kBifurcation ? 90 : 0;
            for (int d = -2; d <= 2; ++d) {
                put(r.x[i] + d, r.y[i] - 2, v), put(r.x[i] + d, r.y[i] + 2, v);
                put(r.x[i] - 2, r.y[i] + d, v), put(r.x[i] + 2, r.y[i] + d, v);
            }
            const double a = r.direction[i] * M_PI / 180;
            for (int s = 0; s < 8; ++s)
                put(r.x[i] - static_cast<int>(std::lround(s * std::cos(a))),
                    r.y[i] + static_cast<int>(std::lround(s * std::sin(a))), v);
        }
        write("minutiae", w, h, grey);
    }

private:
    void write(const std::string& stage, int w, int h, const std::vector<uint8_t>& grey) {
        std::string name = stage;
        std::replace(name.begin(), name.end(), ' ', '-');
        const int order = order_++;
        const std::string file = prefix_ + (order < 10 ? "0" : "") + std::to_string(order) + "-" + name + ".pgm";
        std::ofstream out(std::filesystem::path(folder_) / file, std::ios::binary);
        out << "P5\n" << w << " " << h << "\n255\n";
        out.write(reinterpret_cast<const char*>(grey.data()), static_cast<std::streamsize>(grey.size()));
    }
    std::string folder_, prefix_;
    int order_ = 0;
};

TEST(ExtractFeatures, StagesRunInOrderByLevel) {
    ParamsGuard guard;
    const std::vector<std::string> all = {"normalized",
                                          "block orientation",
                                          "orientation",
                                          "unreliability",
                                          "singular points",
                                          "mask",
                                          "smoothed",
                                          "binary",
                                          "reoriented",
                                          "extra smoothing planned",
                                          "extra smoothed",
                                          "rebinarized",
                                          "enhanced",
                                          "thinned",
                                          "skeleton",
                                          "minutiae detected",
                                          "done"};
    for (int level = 0; level <= 3; ++level) {
        EngineParams p;
        getEngineParams(p);
        p.extractionLevel = level;
        p.adaptiveBinarization = level % 2;
        setEngineParams(p);
        Image im = ridgeRings(100, 100);
        StageRecorder recorder;
        extract(im, 100, &recorder);
        std::vector<std::string> expected = all;
        auto drop = [&](const char* stage) { expected.erase(std::find(expected.begin(), expected.end(), stage)); };
        if (level < 3) {  // the adaptive extra smoothing belongs to level 3 only
            drop("extra smoothing planned");
            drop("extra smoothed");
        }
        if (level == 0) {  // binarised once, no second round
            drop("reoriented");
            drop("rebinarized");
        }
        EXPECT_EQ(recorder.stages, expected) << "level " << level;
    }
}

// The thread's working images are reused: an extraction after one of another size, and one started
// from a trace inside another, give what a first extraction gives.
TEST(ExtractFeatures, ReusedAndNestedWorkspacesChangeNothing) {
    class Nested : public ExtractionTrace {
    public:
        std::unique_ptr<Extracted> inner;
        void stageDone(const char* stage, TraceView, int, int, uint8_t* const*) override {
            if (std::string(stage) != "binary" || inner) return;
            Image im = ridgeRings(90, 70);
            inner = extract(im, 100);
        }
    };
    Image small = ridgeRings(90, 70), large = ridgeRings(300, 260, 8.0);
    const Image smallStart = small, largeStart = large;
    auto first = extract(small, 100);
    auto big = extract(large, 100);
    Image again = smallStart;
    auto second = extract(again, 100);
    EXPECT_EQ(again, small);
    EXPECT_EQ(second->verdict, first->verdict);
    ASSERT_EQ(second->features->minutiaCount, first->features->minutiaCount);
    for (int i = 0; i < first->features->minutiaCount; ++i) {
        EXPECT_EQ(second->features->minutiaX[i], first->features->minutiaX[i]);
        EXPECT_EQ(second->features->minutiaDirection[i], first->features->minutiaDirection[i]);
    }
    Nested nested;
    Image outer = largeStart;
    auto withNested = extract(outer, 100, &nested);
    EXPECT_EQ(outer, large);
    ASSERT_EQ(withNested->features->minutiaCount, big->features->minutiaCount);
    for (int i = 0; i < big->features->minutiaCount; ++i) {
        EXPECT_EQ(withNested->features->minutiaX[i], big->features->minutiaX[i]);
        EXPECT_EQ(withNested->features->minutiaY[i], big->features->minutiaY[i]);
    }
    ASSERT_TRUE(nested.inner);
    EXPECT_EQ(nested.inner->features->minutiaCount, first->features->minutiaCount);
}

const std::filesystem::path kData = LORIX_SHARED_DATA;

TEST(ExtractFeatures, RealImagesGivePlausibleMinutiae) {
    auto files = fvc::fvcImages(kData);
    if (files.empty()) GTEST_SKIP() << "no FVC images under " << kData;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build runs the pipeline over a few of them.
    std::vector<std::filesystem::path> few;
    for (size_t i = 0; i < files.size(); i += 20) few.push_back(files[i]);
    files = few;
#endif
    // LORIX_TRACE_DIR=folder writes every stage image of the first image of each set there.
    const char* traceDir = std::getenv("LORIX_TRACE_DIR");
    std::map<std::string, std::vector<int>> counts;
    std::map<std::string, int> high;
    for (const auto& file : files) {
        fvc::GreyImage grey;
        ASSERT_TRUE(fvc::readGreyTiff(file, grey)) << file;
        const std::string set = file.parent_path().filename().string();
        std::unique_ptr<StageRecorder> recorder;
        if (traceDir && counts[set].empty())
            recorder = std::make_unique<StageRecorder>(traceDir, set + "-" + file.stem().string() + "-");
        auto e = std::make_unique<Extracted>();
        e->verdict =
            extractFeatures(grey.width, grey.height, grey.rows.data(), 100, *e->features, e->singular, recorder.get());
        expectSound(*e, grey.width, grey.height, file.string());
        counts[set].push_back(e->features->minutiaCount);
        high[set] += e->verdict;
        EXPECT_GT(e->features->minutiaCount, 0) << file;
        EXPECT_LT(e->features->minutiaCount, 400) << file;
        EXPECT_GT(e->features->blockMapSize, 0) << file;
    }
    for (auto& [set, c] : counts) {
        std::sort(c.begin(), c.end());
        const int median = c[c.size() / 2];
        std::printf("%s: %zu images, minutiae min %d median %d max %d, HIGH %d\n", set.c_str(), c.size(), c.front(),
                    median, c.back(), high[set]);
        EXPECT_GE(median, 15) << set;
        EXPECT_LE(median, 150) << set;
    }
}

}  // namespace
}  // namespace lorix
