// The stage keeper over a real extraction, the stage pictures and overlays, the label font, and
// the stage files of lorix-cli extract --stages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/pictures/bitmap_font.h"
#include "app/pictures/stage_drawing.h"
#include "app/pictures/stage_images.h"
#include "app/pictures/stage_trace_keeper.h"
#include "lorix/parts/extraction.h"
#include "tests/app/test_files.h"

namespace lorix {
namespace {

// Ridges as rings inside a disc on a white background, so that the mask has an edge.
struct RingPrint {
    int width = 200, height = 200;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t*> rows;
    RingPrint() : pixels(size_t(200 * 200)), rows(200) {
        for (int y = 0; y < height; ++y) {
            rows[size_t(y)] = &pixels[size_t(y) * width];
            for (int x = 0; x < width; ++x) {
                const double r = std::hypot(x - 100.0, y - 100.0);
                rows[size_t(y)][x] =
                    r > 80 ? 255 : static_cast<uint8_t>(std::lround(128 + 100 * std::cos(2 * M_PI * r / 9)));
            }
        }
    }
};

struct Extracted {
    FeaturesBuffer features;
    SingularPoints singular;
    int verdict = -1;
    std::vector<uint8_t> enhanced;
};

std::unique_ptr<Extracted> extract(ExtractionTrace* trace) {
    RingPrint print;
    auto e = std::make_unique<Extracted>();
    e->verdict = extractFeatures(print.width, print.height, print.rows.data(), 100, *e->features, e->singular, trace);
    e->enhanced = print.pixels;
    return e;
}

std::vector<std::string> names(const StageTraceKeeper& keeper) {
    std::vector<std::string> result;
    for (const TracedStage& s : keeper.stages()) result.push_back(s.name);
    return result;
}

RgbPicture white(int w, int h) {
    RgbPicture p;
    p.width = w, p.height = h;
    p.rgb.assign(size_t(w) * size_t(h) * 3, 255);
    return p;
}

int countColour(const RgbPicture& p, Rgb8 colour) {
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) n += p.at(x, y) == colour;
    return n;
}

class KeptExtraction : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        keeper = new StageTraceKeeper;
        keeper->setRecording(true);
        keeper->begin();
        traced = extract(keeper).release();
    }
    static void TearDownTestSuite() {
        delete keeper;
        delete traced;
    }
    static StageTraceKeeper* keeper;
    static Extracted* traced;
};
StageTraceKeeper* KeptExtraction::keeper = nullptr;
Extracted* KeptExtraction::traced = nullptr;

TEST_F(KeptExtraction, KeepsEveryStageInOrderWithTheFinalMinutiaeLast) {
    const std::vector<std::string> n = names(*keeper);
    ASSERT_GE(n.size(), 14u);
    EXPECT_EQ(n.front(), "normalized");
    EXPECT_EQ(n[1], "block orientation");
    EXPECT_EQ(n[n.size() - 2], "minutiae detected");
    EXPECT_EQ(n.back(), kFinalMinutiaeStage);
    EXPECT_TRUE(keeper->complete());
    ASSERT_NE(keeper->detected(), nullptr);
    EXPECT_GE(keeper->detected()->count, keeper->result()->count);
    for (const TracedStage& s : keeper->stages()) {
        EXPECT_GE(s.milliseconds, 0) << s.name;
        if (s.view == TraceView::None) {
            EXPECT_TRUE(s.pixels.empty()) << s.name;
        } else {
            EXPECT_EQ(s.width, 200) << s.name;
            EXPECT_EQ(s.pixels.size(), 200u * 200u) << s.name;
        }
    }
}

TEST_F(KeptExtraction, TracingChangesNoResult) {
    auto plain = extract(nullptr);
    EXPECT_EQ(plain->verdict, traced->verdict);
    ASSERT_EQ(plain->features->minutiaCount, traced->features->minutiaCount);
    const int n = plain->features->minutiaCount;
    EXPECT_EQ(0, std::memcmp(plain->features->minutiaX, traced->features->minutiaX, sizeof(int32_t) * size_t(n)));
    EXPECT_EQ(0, std::memcmp(plain->features->minutiaDirection, traced->features->minutiaDirection,
                             sizeof(int32_t) * size_t(n)));
    EXPECT_EQ(0, std::memcmp(plain->features->blockMap, traced->features->blockMap, kBlockMapBytes));
    EXPECT_EQ(plain->enhanced, traced->enhanced);
    EXPECT_EQ(keeper->result()->count, n);
}

TEST_F(KeptExtraction, EveryStagePictureHasTheZoomedSize) {
    for (float zoom : {0.5f, 1.0f, 2.0f}) {
        for (int i = 0; i < static_cast<int>(keeper->stages().size()); ++i) {
            const RgbPicture p = stagePicture(*keeper, i, {true, true, true, true}, zoom);
            EXPECT_EQ(p.width, static_cast<int>(200 * zoom)) << keeper->stages()[size_t(i)].name;
            EXPECT_EQ(p.height, static_cast<int>(200 * zoom)) << keeper->stages()[size_t(i)].name;
        }
    }
    EXPECT_EQ(stagePicture(*keeper, -1, {}, 1).width, 0);
    EXPECT_EQ(stagePicture(*keeper, 99, {}, 1).width, 0);
}

TEST_F(KeptExtraction, OverlaysAddTheirColoursAndStagesShowTheirOwn) {
    const int enhanced = keeper->find("enhanced");
    ASSERT_GE(enhanced, 0);
    const RgbPicture bare = stagePicture(*keeper, enhanced, {}, 1);
    EXPECT_EQ(countColour(bare, kOrientationColour) + countColour(bare, kMaskColour), 0);
    EXPECT_GT(countColour(stagePicture(*keeper, enhanced, {.orientationField = true}, 1), kOrientationColour), 100);
    EXPECT_GT(countColour(stagePicture(*keeper, enhanced, {.maskOutline = true}, 1), kMaskColour), 100);
    // The disc's edge: about 2 pi 80 outline pixels.
    const RgbPicture mask = stagePicture(*keeper, keeper->find("mask"), {}, 1);
    EXPECT_GT(countColour(mask, kMaskColour), 300);
    EXPECT_GT(countColour(stagePicture(*keeper, keeper->find("orientation"), {}, 1), kOrientationColour), 100);
    EXPECT_GT(countColour(stagePicture(*keeper, keeper->find("block orientation"), {}, 1), kOrientationColour), 20);
    if (keeper->result()->count > 0) {
        const RgbPicture final = stagePicture(*keeper, static_cast<int>(keeper->stages().size()) - 1, {}, 1);
        EXPECT_GT(countColour(final, kEndingColour) + countColour(final, kBifurcationColour), 0);
    }
}

TEST(StageKeeper, RecordsNothingWhileOffAndDropsWhenSwitchedOff) {
    StageTraceKeeper keeper;
    keeper.begin();
    extract(&keeper);
    EXPECT_TRUE(keeper.stages().empty());
    EXPECT_EQ(keeper.result(), nullptr);
    keeper.setRecording(true);
    keeper.begin();
    extract(&keeper);
    EXPECT_FALSE(keeper.stages().empty());
    const uint64_t generation = keeper.generation();
    keeper.setRecording(false);
    EXPECT_TRUE(keeper.stages().empty());
    EXPECT_EQ(keeper.detected(), nullptr);
    EXPECT_GT(keeper.generation(), generation);
}

TEST(StageKeeper, KeepsNoImagesOfHugePictures) {
    StageTraceKeeper keeper;
    keeper.setRecording(true);
    keeper.begin();
    uint8_t row[1] = {0};
    uint8_t* rows[1] = {row};  // never read: the picture is beyond what is kept
    keeper.stageDone("normalized", TraceView::Grey, 4096, 2048, rows);
    ASSERT_EQ(keeper.stages().size(), 1u);
    EXPECT_EQ(keeper.stages()[0].view, TraceView::None);
    EXPECT_FALSE(keeper.hasImages());
    testing::ScratchDir dir;
    std::vector<std::string> written;
    std::string error;
    EXPECT_FALSE(writeStageImages(keeper, dir.file("stages"), written, error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir.file("stages")));
}

TEST(StageDrawing, OrientationCodesGiveSegmentsAlongTheirAngle) {
    // Code 0 lies along x, code 60 (90 degrees) along y; background and "none" draw nothing.
    const struct {
        uint8_t code;
        bool horizontal, drawn;
    } cases[] = {{0, true, true}, {60, false, true}, {127, false, false}, {0x80, false, false}};
    for (const auto& c : cases) {
        std::vector<uint8_t> codes(12 * 12, c.code);
        RgbPicture p = white(12, 12);
        drawOrientationField(p, 12, 12, codes.data(), 1.0f);
        const int along = countColour(p, kOrientationColour);
        EXPECT_EQ(along > 0, c.drawn) << int(c.code);
        if (!c.drawn) continue;
        EXPECT_EQ(p.at(1, 6) == kOrientationColour, c.horizontal) << int(c.code);
        EXPECT_EQ(p.at(6, 1) == kOrientationColour, !c.horizontal) << int(c.code);
    }
}

TEST(StageDrawing, MaskOutlineFollowsTheEdgeOnTheFingerSide) {
    std::vector<uint8_t> mask(20 * 10, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) mask[size_t(y) * 20 + x] = 0x80;  // left half background
    for (float zoom : {1.0f, 2.0f}) {
        RgbPicture p = white(static_cast<int>(20 * zoom), static_cast<int>(10 * zoom));
        drawMaskOutline(p, 20, 10, mask.data(), zoom);
        const int edge = static_cast<int>(10 * zoom);
        EXPECT_EQ(p.at(edge, 3), kMaskColour) << zoom;
        EXPECT_NE(p.at(edge - 2, 3), kMaskColour) << zoom;
        EXPECT_NE(p.at(p.width - 1, 3), kMaskColour) << zoom;
    }
}

TEST(StageDrawing, MinutiaeAreDrawnByKind) {
    auto r = std::make_unique<ExtractionResult>();
    r->count = 2;
    r->x[0] = 10, r->y[0] = 10, r->direction[0] = 0, r->minutiaKind[0] = kRidgeEnding;
    r->x[1] = 30, r->y[1] = 10, r->direction[1] = kRejectedNoDirection, r->minutiaKind[1] = kBifurcation;
    RgbPicture p = white(40, 20);
    drawMinutiaeByKind(p, *r, 1.0f);
    EXPECT_EQ(p.at(14, 10), kEndingColour);       // the circle of radius 4
    EXPECT_EQ(p.at(2, 10), kEndingColour);        // the stroke of 10 towards -x
    EXPECT_EQ(p.at(33, 10), kBifurcationColour);  // the square's side
    EXPECT_NE(p.at(22, 10), kBifurcationColour);  // no stroke without a direction
}

TEST(BitmapFont, DrawsGlyphsInTheirCells) {
    EXPECT_EQ(textWidth(""), 0);
    EXPECT_EQ(textWidth("ab"), 11);
    EXPECT_EQ(textWidth("ab", 2), 22);
    RgbPicture p = white(12, 9);
    drawText(p, 0, 0, "l-", {0, 0, 0});
    EXPECT_EQ(p.at(2, 6), (Rgb8{0, 0, 0}));  // the foot of the l
    EXPECT_EQ(p.at(6, 3), (Rgb8{0, 0, 0}));  // the dash, in the second cell
    EXPECT_EQ(p.at(6, 0), (Rgb8{255, 255, 255}));
    drawText(p, -3, 100, "\x01\xff", {0, 0, 0});  // unknown bytes and far-off places do no harm
}

TEST(StageImages, FileNamesCarryOrderAndStage) {
    EXPECT_EQ(stageFileName(1, "normalized"), "01-normalized.png");
    EXPECT_EQ(stageFileName(16, "minutiae detected"), "16-minutiae-detected.png");
    EXPECT_EQ(stageFileName(100, "x"), "100-x.png");
}

TEST_F(KeptExtraction, WritesEveryStageAndTheContactSheet) {
    testing::ScratchDir dir;
    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE(writeStageImages(*keeper, dir.file("stages"), written, error)) << error;
    EXPECT_EQ(written.size(), keeper->stages().size() + 1);
    EXPECT_TRUE(std::filesystem::exists(dir.file("stages/01-normalized.png")));
    EXPECT_TRUE(std::filesystem::exists(dir.file(std::string("stages/") + kContactSheetName)));
    const RgbPicture sheet = stageContactSheet(*keeper, 4, 100);
    const int rows = (static_cast<int>(keeper->stages().size()) + 3) / 4;
    EXPECT_EQ(sheet.width, 4 * 108 + 8);
    EXPECT_EQ(sheet.height, rows * (100 + 22 + 8) + 8);

    // A file where the folder should be: a clear error naming it, nothing claimed as written.
    testing::writeBytes(dir.file("plain"), "x");
    written.clear();
    EXPECT_FALSE(writeStageImages(*keeper, dir.file("plain"), written, error));
    EXPECT_NE(error.find(dir.file("plain")), std::string::npos) << error;
    EXPECT_TRUE(written.empty());
}

}  // namespace
}  // namespace lorix
