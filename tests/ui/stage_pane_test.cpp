// The "Extraction stages" pane over the window: it records only while open, lists the stages of
// a real FVC image in pipeline order with their times, steps by keys and slider, zooms by the
// picture views' steps, draws the overlays and saves the stage shown.
#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "app/core/lorix_app.h"
#include "app/pictures/stage_drawing.h"
#include "lorix/parts/fingerprint_image.h"
#include "tests/ui/stand_in_engine.h"
#include "ui/commands.h"
#include "ui/main_frame.h"
#include "ui/qt_ui_port.h"
#include "ui/stage_pane.h"
#include "ui_test_support.h"

namespace lorix {

namespace {

const std::filesystem::path kImage = std::filesystem::path(LORIX_SHARED_DATA) / "fvc2002-db1b" / "101_1.tif";

int pixelsOf(const QImage& image, Rgb8 colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == qRgb(colour.r, colour.g, colour.b);
    return n;
}

}  // namespace

class StagePaneTest : public QObject {
    Q_OBJECT

    // The window over a core with the engine's own extraction; no start-up is needed for the
    // extraction step the workflows run.
    struct Window {
        CMainFrame frame{0};
        CQtUiPort port{frame};
        CLorixApp app{port};
        Window() {
            port.setApp(&app);
            connectFrameToApp(frame, app);
        }
        // The workflows' extraction of the image, then the right view's refresh.
        void extract(const std::string& path) {
            QCOMPARE(app.inputImage().readTiff(path), 0);
            app.prepareProcessedImage(100);
            bool high = false;
            app.timedExtraction(100, high);
            port.refreshRightView();
        }
        CStagePane& pane() const { return *frame.stagePane(); }
        void openPane() const { frame.commandAction(kCmdExtractionStages)->trigger(); }
    };

private slots:
    void init() {
        if (!std::filesystem::exists(kImage)) QSKIP("no FVC images under ../shared/data");
    }

    void recordsOnlyWhileOpen() {
        Window w;
        w.frame.show();
        w.extract(kImage.string());
        QVERIFY(!w.app.stageTrace().recording());
        QCOMPARE(w.pane().stageCount(), 0);  // closed: nothing recorded, no second extraction
        w.openPane();
        QVERIFY(w.app.stageTrace().recording());
        QCOMPARE(w.pane().stageCount(), 0);
        w.extract(kImage.string());
        QCOMPARE(w.pane().stageCount(), 17);
        // An extraction without stages (another engine) leaves no stale ones from the last picture.
        w.app.setEngineHooks(test::centrePixelEngine());
        w.extract(kImage.string());
        QCOMPARE(w.pane().stageCount(), 0);
        w.app.setEngineHooks(defaultEngineHooks());
        w.extract(kImage.string());
        w.pane().close();
        QVERIFY(!w.app.stageTrace().recording());
        QVERIFY(w.app.stageTrace().stages().empty());
        QVERIFY(!w.frame.commandAction(kCmdExtractionStages)->isChecked());
    }

    void listsTheStagesInPipelineOrderWithTheirTimes() {
        Window w;
        w.frame.resize(1400, 900);
        w.frame.show();
        w.openPane();
        w.extract(kImage.string());
        QStringList names;
        for (const QString& row : w.pane().stageRows()) {
            const QStringList parts = row.split(QStringLiteral("  "));
            QCOMPARE(parts.size(), 3);
            QVERIFY2(parts[2].endsWith(QStringLiteral(" ms")), qPrintable(row));
            names << parts[1];
        }
        QCOMPARE(names,
                 (QStringList{"normalized", "block orientation", "orientation", "unreliability", "singular points",
                              "mask", "smoothed", "binary", "reoriented", "extra smoothing planned", "extra smoothed",
                              "rebinarized", "enhanced", "thinned", "skeleton", "minutiae detected", "minutiae"}));
        QVERIFY(w.pane().stageRows().first().startsWith(QStringLiteral("01  ")));
        // A new pane shows the final minutiae, at the size of the engine-scale image.
        QCOMPARE(w.pane().currentStageName(), QStringLiteral("minutiae"));
        QCOMPARE(w.pane().shownImage().size(), QSize(w.app.inputImage().width(), w.app.inputImage().height()));
        test::saveScreenshot(w.frame, QStringLiteral("stage-pane"));
    }

    void stepsByKeysAndSlider() {
        Window w;
        w.frame.show();
        w.openPane();
        w.extract(kImage.string());
        QListWidget* list = w.pane().stageList();
        list->setFocus();
        w.pane().setCurrentStage(0);
        QTest::keyClick(list, Qt::Key_Right);
        QCOMPARE(w.pane().currentStageName(), QStringLiteral("block orientation"));
        QCOMPARE(w.pane().slider()->value(), 1);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Left);
        QCOMPARE(w.pane().currentStage(), 1);
        QTest::keyClick(list, Qt::Key_Left);
        QTest::keyClick(list, Qt::Key_Left);  // stays on the first
        QCOMPARE(w.pane().currentStage(), 0);
        w.pane().slider()->setValue(5);
        QCOMPARE(w.pane().currentStageName(), QStringLiteral("mask"));
        QTest::keyClick(w.pane().scrollArea(), Qt::Key_Right);  // from the picture too
        QCOMPARE(w.pane().currentStageName(), QStringLiteral("smoothed"));
        QTest::keyClick(w.pane().scrollArea(), Qt::Key_Up);
        // The next picture's stages keep the stage in view.
        w.extract(kImage.string());
        QCOMPARE(w.pane().currentStageName(), QStringLiteral("mask"));
    }

    void zoomsByThePictureViewsSteps() {
        Window w;
        w.frame.show();
        w.openPane();
        w.extract(kImage.string());
        const QSize base = w.pane().shownImage().size();
        w.pane().zoomIn();
        QCOMPARE(w.pane().shownImage().size(), base * 2);
        w.pane().zoomOut();
        w.pane().zoomOut();
        QCOMPARE(w.pane().zoom(), 0.5f);
        QCOMPARE(w.pane().shownImage().width(), base.width() / 2);
        for (int i = 0; i < 20; ++i) w.pane().zoomOut();
        QCOMPARE(w.pane().zoom(), 1.0f / 128);
        // Zooming in stops before the whole picture drawn passes 16 million pixels (at 8 here).
        for (int i = 0; i < 20; ++i) w.pane().zoomIn();
        QCOMPARE(w.pane().zoom(), 8.0f);
        QCOMPARE(w.pane().shownImage().size(), base * 8);
    }

    void overlaysDrawOverTheStage() {
        Window w;
        w.frame.show();
        w.openPane();
        w.extract(kImage.string());
        w.pane().setCurrentStage(w.app.stageTrace().find("enhanced"));
        QCOMPARE(pixelsOf(w.pane().shownImage(), kOrientationColour), 0);
        w.pane().findChild<QCheckBox*>()->click();  // the first toggle: the orientation field
        QVERIFY(w.pane().overlays().orientationField);
        QVERIFY(pixelsOf(w.pane().shownImage(), kOrientationColour) > 200);
        w.pane().setOverlays({.maskOutline = true, .minutiae = true});
        const QImage& shown = w.pane().shownImage();
        QCOMPARE(pixelsOf(shown, kOrientationColour), 0);
        QVERIFY(pixelsOf(shown, kMaskColour) > 200);
        QVERIFY(pixelsOf(shown, kEndingColour) + pixelsOf(shown, kBifurcationColour) > 50);
    }

    void savesTheStageShownAsPng() {
        Window w;
        w.frame.show();
        w.openPane();
        w.extract(kImage.string());
        w.pane().setCurrentStage(w.app.stageTrace().find("mask"));
        w.pane().zoomIn();
        QTemporaryDir dir;
        QString suggested;
        w.pane().chooseSavePath = [&](QWidget*, const QString& name) {
            suggested = name;
            return dir.filePath(QStringLiteral("mask.png"));
        };
        w.pane().findChild<QPushButton*>()->click();
        QCOMPARE(suggested, QStringLiteral("06-mask.png"));
        QImage saved(dir.filePath(QStringLiteral("mask.png")));
        QCOMPARE(saved.size(), w.pane().shownImage().size());
        bool samePixels = true;
        for (int y = 0; y < saved.height(); ++y)
            for (int x = 0; x < saved.width(); ++x)
                samePixels &= saved.pixel(x, y) == w.pane().shownImage().pixel(x, y);
        QVERIFY(samePixels);  // (the file also says sRGB, which the picture shown leaves unsaid)
        QVERIFY(!w.pane().saveShownStage(dir.filePath(QStringLiteral("no/such/folder/x.png"))));
    }
};

LORIX_REGISTER_UI_TEST(StagePaneTest);

}  // namespace lorix

#include "stage_pane_test.moc"
