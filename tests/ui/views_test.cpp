// The log views and the picture views: the log sink's line breaks and colours, the similarity
// list, and the right view's drawing of minutiae and singular points.
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <cstring>
#include <thread>

#include "ui/action_log_view.h"
#include "ui/feature_shapes.h"
#include "ui/pic_views.h"
#include "ui/sim_log_view.h"
#include "ui_test_support.h"

namespace lorix {

namespace {

// The text and colour of every fragment of the log, in order; colour "" for the default.
QList<QPair<QString, QString>> fragments(const QTextEdit& edit) {
    // Blocks are the lines of the document. A blank line is a block without fragments, so it
    // leaves no entry in the result, and a line written in two colours leaves two.
    QList<QPair<QString, QString>> result;
    for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QBrush brush = fragment.charFormat().foreground();
            const QString colour = brush.style() == Qt::NoBrush ? QString() : brush.color().name();
            result.append({fragment.text(), colour});
        }
    }
    return result;
}

bool isRed(QRgb pixel) { return qRed(pixel) == 255 && qGreen(pixel) == 0 && qBlue(pixel) == 0; }

// One minutia at (x, y) with direction d, in a record of its own.
struct OneMinutia {
    FeaturesBuffer buffer;
    OneMinutia(int x, int y, int d) {
        buffer->minutiaCount = 1;
        buffer->minutiaX[0] = x;
        buffer->minutiaY[0] = y;
        buffer->minutiaDirection[0] = d;
    }
};

}  // namespace

// The slots build their own views, but the log sink is shared by the whole process: logText()
// names no view and writes to whichever sink is registered. A view holds that place while it
// lives, so a test's lines reach its own view.
class ViewsTest : public QObject {
    Q_OBJECT
private slots:
    void logSinkMakesLinesAndColours() {
        CActionLogView view;
        logText("dropped before the control exists\n");
        view.initialUpdate();
        logText("a\nb\n\n");
        logColoredText("Evaluation failed\n\n", kFailureColour);
        logText("after");
        logColoredText("ok", kSuccessColour);
        QCOMPARE(view.plainText(), QStringLiteral("a\nb\n\nEvaluation failed\n\nafterok"));
        const auto parts = fragments(*view.control());
        // The two blank lines yield no fragments. "after" must be back in the default colour
        // although red text precedes it, and "ok" shares its line but is a fragment of its own
        // because its colour differs.
        const QList<QPair<QString, QString>> expected{
            {"a", ""}, {"b", ""}, {"Evaluation failed", "#ff0000"}, {"after", ""}, {"ok", "#00c864"}};
        QCOMPARE(parts, expected);
        QVERIFY(view.control()->isReadOnly());
    }

    void logFromAnotherThreadArrivesOnTheWindowThread() {
        CActionLogView view;
        view.initialUpdate();
        std::thread writer([] { logText("from the capture thread\n"); });
        // By now the writer has finished, yet its line may still be waiting for the window thread.
        // QTRY_COMPARE runs the event loop between its attempts, which lets a queued line arrive.
        writer.join();
        QTRY_COMPARE(view.plainText(), QStringLiteral("from the capture thread\n"));
    }

    void logIsDroppedOnceTheViewIsGone() {
        StringLogSink before;
        // registerLogSink() returns the sink it replaces, kept here so that it can be put back.
        // The view then takes over from before, and its end makes before the current sink again:
        // that is why before receives the second line and not the first.
        LogSink* outer = registerLogSink(&before);
        {
            CActionLogView view;
            view.initialUpdate();
            logText("to the view\n");
            QCOMPARE(view.plainText(), QStringLiteral("to the view\n"));
        }
        logText("after the view\n");
        // Done ahead of the check, since a failing QCOMPARE returns at once and would leave the
        // local before registered after it is gone.
        registerLogSink(outer);
        QCOMPARE(QString::fromStdString(before.text()), QStringLiteral("after the view\n"));
    }

    void clearAndCopyTheLog() {
        CActionLogView view;
        view.initialUpdate();
        logText("line 1\nline 2\n");
        view.copyLogToClipboard();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("line 1\nline 2\n"));
        QVERIFY(!view.control()->textCursor().hasSelection());
        view.clearLog();
        QCOMPARE(view.plainText(), QString());
    }

    void similarityListColumns() {
        CSimLogView view;
        view.setColumnWidth(50);  // before the control exists: nothing happens
        QCOMPARE(view.columnWidth(), 0);
        view.initialUpdate();
        QCOMPARE(view.columnWidth(), 180);
        view.addLine(QStringLiteral("101_1.tif: 12"));
        view.addLine(QStringLiteral("101_2.tif: 57"));
        QCOMPARE(view.control()->count(), 2);
        // Each character counts as the font's average width plus 2 pixels. With an average of 6,
        // the 13 characters of "101_1.tif: 12" need 13 * 8 = 104.
        const int perChar = view.control()->fontMetrics().averageCharWidth() + 2;
        QCOMPARE(view.columnWidthForCharacters(13), 13 * perChar);
        view.setColumnWidth(view.columnWidthForCharacters(13));
        QCOMPARE(view.control()->gridSize().width(), 13 * perChar);
        view.clearLines();
        QCOMPARE(view.control()->count(), 0);
    }

    void minutiaShapesFollowTheCoordinateRules_data() {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QPoint>("strokeEnd");
        QTest::newRow("0 degrees points left") << 0 << QPoint(40, 60);
        // The degree constant falls just short: sine and cosine stay below 1 and truncate.
        QTest::newRow("90 degrees ends at 69") << 90 << QPoint(50, 69);
        QTest::newRow("180 degrees ends at 59") << 180 << QPoint(59, 60);
        // The offset, just short of -10, is cut to -9 before it is added, hence 60 - 9 = 51.
        // Cutting the sum instead would give 50.
        QTest::newRow("270 degrees") << 270 << QPoint(50, 51);
    }
    void minutiaShapesFollowTheCoordinateRules() {
        QFETCH(int, direction);
        QFETCH(QPoint, strokeEnd);
        OneMinutia m(50, 60, direction);
        const FeatureShapes shapes = featureShapes(*m.buffer, SingularPoints{}, 100.0f, 1.0f);
        QCOMPARE(shapes.minutiaLines.size(), size_t(1));
        QCOMPARE(shapes.minutiaLines[0], QLine(QPoint(50, 60), strokeEnd));
        QCOMPARE(shapes.minutiaCircles[0], (EllipseBox{46, 56, 54, 64}));
    }

    void theScaleFactorAndItsTruncation() {
        // The scale is the ratio as a percentage times the zoom: 50 / 100 * 2 = 1.
        QCOMPARE(featureScale(50.0f, 2.0f), 1.0f);
        OneMinutia m(7, 7, 0);
        const FeatureShapes quarter = featureShapes(*m.buffer, SingularPoints{}, 50.0f, 0.5f);
        // 7 * 0.5 * 0.5 = 1.75, which is cut to 1 and not rounded to 2.
        QCOMPARE(quarter.minutiaLines[0].p1(), QPoint(1, 1));
        OneMinutia far(50, 60, 0);
        const FeatureShapes doubled = featureShapes(*far.buffer, SingularPoints{}, 100.0f, 2.0f);
        // At scale 2 the stroke grows with the position: it starts at 50 * 2 = 100 and is 20 long.
        // The circle's radius goes from 4 to 8.
        QCOMPARE(doubled.minutiaLines[0], QLine(100, 120, 80, 120));
        QCOMPARE(doubled.minutiaCircles[0], (EllipseBox{92, 112, 108, 128}));
    }

    void singularPointsByType() {
        SingularPoints points;
        const int types[] = {-1, 0, 1, 2, -2};
        for (int i = 0; i < 5; ++i) {
            points.singularX[i] = 100;
            points.singularY[i] = 100;
            points.singularDirection[i] = 90;
            points.singularType[i] = types[i];
        }
        points.singularCount = 5;
        const FeatureShapes shapes = featureShapes(FingerprintFeatures{}, points, 100.0f, 1.0f);
        // Lines are compared in order, so the triangle of the first point precedes the square of
        // the third. The point of type 0 appears among the circles instead, and types 2 and -2 add
        // nothing.
        const std::vector<QLine> expectedLines{// the delta's triangle
                                               {92, 107, 100, 92},
                                               {100, 92, 107, 107},
                                               {107, 107, 92, 107},
                                               // the core's square and its direction stroke
                                               {92, 92, 107, 92},
                                               {107, 92, 107, 107},
                                               {107, 107, 92, 107},
                                               {92, 107, 92, 92},
                                               {100, 100, 100, 115}};
        QCOMPARE(shapes.singularLines, expectedLines);
        QCOMPARE(shapes.singularCircles, (std::vector<EllipseBox>{{92, 92, 108, 108}}));
        QVERIFY(shapes.minutiaLines.empty());
    }

    void rightViewDrawsRedFeaturesOverTheTintedImage() {
        // A white 100 x 80 image in a bottom-up block.
        const int width = 100, height = 80, stride = 100;
        std::vector<uint8_t> block(size_t(stride) * height, 255);
        block[0] = 0;  // the first byte is the bottom-left pixel
        CRightPicView view;
        view.setPicture(pictureBlock(block.data(), width, height, stride));
        // Ratio 100 with zoom 1 gives a scale of 1, so feature coordinates are pixel positions in
        // the checks below.
        view.imageRatio = 100.0f;
        view.displayScale = 1.0f;
        OneMinutia m(50, 60, 90);
        SingularPoints points;
        points.singularCount = 2;
        points.singularX[0] = 20, points.singularY[0] = 20, points.singularType[0] = 2;   // not drawn
        points.singularX[1] = 80, points.singularY[1] = 20, points.singularType[1] = -2;  // not drawn
        view.setFeatures(&*m.buffer, &points);
        view.refresh();
        QCOMPARE(view.scrollSize(), QSize(100, 80));
        const QImage image = view.render();
        // Tinted palette: white stays (255, 253, 255), black turns bright green.
        QCOMPARE(image.pixel(5, 5), qRgb(255, 253, 255));
        QCOMPARE(image.pixel(0, 79), qRgb(0, 235, 0));
        QVERIFY(isRed(image.pixel(50, 67)));                                // the stroke down
        QVERIFY(!isRed(image.pixel(50, 71)));                               // ends at 69, not 70
        QVERIFY(isRed(image.pixel(46, 60)) || isRed(image.pixel(45, 60)));  // the circle's left side
        // (52, 58) lies about 2.8 from the centre, within the radius of 4 and off the stroke, so a
        // filled circle would paint it red.
        QVERIFY(!isRed(image.pixel(52, 58)));                               // hollow
        // Covers about 12 pixels around each of the points at (20, 20) and (80, 20). The minutia's
        // circle begins near y = 56, well below, so red here could only come from those points.
        for (int y = 8; y < 32; ++y) {
            for (int x = 8; x < 92; ++x) QVERIFY2(!isRed(image.pixel(x, y)), "types 2 and -2 are not drawn");
        }
    }

    void leftViewScalesTheGreyImage() {
        // Rows are padded to a multiple of 4 bytes, 13 to 16, so width and stride must be kept
        // apart.
        const int width = 13, height = 2, stride = 16;
        std::vector<uint8_t> block(size_t(stride) * height, 0);
        std::memset(block.data() + stride, 200, width);  // the top row
        CLeftPicView view;
        view.setPicture(pictureBlock(block.data(), width, height, stride));
        view.displayScale = 2.5f;
        view.refresh();
        // 13 * 2.5 = 32.5 is cut to 32, and 2 * 2.5 = 5.
        QCOMPARE(view.scrollSize(), QSize(32, 5));
        const QImage image = view.render();
        QCOMPARE(image.pixel(0, 0), qRgb(200, 200, 200));
        QCOMPARE(image.pixel(31, 4), qRgb(0, 0, 0));

        // Without a picture a refresh must still work and leaves nothing to scroll.
        CLeftPicView empty;
        empty.refresh();
        QCOMPARE(empty.scrollSize(), QSize(0, 0));
    }
};

LORIX_REGISTER_UI_TEST(ViewsTest);

}  // namespace lorix

#include "views_test.moc"
