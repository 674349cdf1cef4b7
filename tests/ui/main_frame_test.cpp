// The main window: its command table, menus and toolbar, the idle rule, the mode bar and the
// splitters' shares.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSplitterHandle>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include "ui/about_dlg.h"
#include "ui/commands.h"
#include "ui/main_frame.h"
#include "ui/notice_window.h"
#include "ui/splitter_wnd_ex.h"
#include "ui/stage_pane.h"
#include "ui_test_support.h"

namespace lorix {

namespace {

QStringList actionTexts(const QList<QAction*>& actions) {
    QStringList texts;
    for (QAction* a : actions) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// The share of the first pane, as the user sees it: its size over the splitter's size.
double firstShare(const CSplitterWndEx& splitter) {
    // A vertical splitter stacks its panes, so its height is the extent to divide by. That extent
    // includes the handle, which sizes() leaves out, so the shares of two panes add up to slightly
    // less than 1.
    const int extent = splitter.orientation() == Qt::Vertical ? splitter.height() : splitter.width();
    return static_cast<double>(splitter.sizes().value(0)) / extent;
}

}  // namespace

// Qt Test calls the private slots in order, and a slot with a _data partner once per row of that
// table. A slot that needs the window builds its own CMainFrame, so each row and each test starts
// from a fresh frame.
class MainFrameTest : public QObject {
    Q_OBJECT
private slots:
    void commandRowsCarryTheirTextsAndPrompts_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("menuText");
        QTest::addColumn<QString>("statusTip");
        QTest::addColumn<QString>("toolTip");
        // The id doubles as the row's name, so a failing row reports the command's number. The C
        // strings are stored as QString, which is what the columns declare and QFETCH asks for.
        auto row = [](int id, const char* menu, const char* status, const char* tip) {
            QTest::addRow("%d", id) << id << menu << status << tip;
        };
        row(32789, "&Fingerprint file", "Fingerprints input from file", "Fingerprints input from file");
        row(32795, "Fingerprint files &list", "Fingerprints input from files list",
            "Fingerprints input from files list");
        row(32790, "&U.are.U scanner", "Fingerprints input from U.are.U scanner",
            "Fingerprints input from U.are.U scanner");
        row(32791, "&Compaq scanner", "Fingerprints input from Compaq scanner",
            "Fingerprints input from Compaq scanner");
        row(32776, "&New file list", "Creates file list for recognition or enrollment", "Create File list");
        row(32777, "&View file list", "", "View file list");
        row(32788, "&Settings", "Lorix demonstration settings", "Settings");
        row(32779, "&Empty database", "", "Empty database");
        row(32780, "Clear &Log Window", "Clears Log window", "Clear Log Window");
        row(32786, "Copy LogWindow to clipboard", "", "Copy LogWindow to clipboard");
        row(32794, "&Stop operation", "Stops long recognition or enrollmen operation", "Stops operation");
        row(32781, "Zoom &In", "Zooms in", "Zoom In");
        row(32782, "Zoom &Out", "Zooms out", "Zoom Out");
        row(32796, "&Extraction stages", "Shows the stages of the last extraction of the current picture",
            "Extraction stages");
        row(57664, "&About Lorix...", "Display program information, version number and copyright", "About");
        row(57665, "E&xit", "Quit the application", "Exit");
    }
    void commandRowsCarryTheirTextsAndPrompts() {
        QFETCH(int, id);
        QFETCH(QString, menuText);
        QFETCH(QString, statusTip);
        QFETCH(QString, toolTip);
        CMainFrame frame(0);
        QAction* action = frame.commandAction(id);
        QVERIFY(action);
        QCOMPARE(action->text(), menuText);
        QCOMPARE(action->statusTip(), statusTip);
        // Without a prompt string Qt falls back on the menu text for the tooltip.
        QCOMPARE(action->toolTip(), toolTip);
    }

    void menusAndToolbarAreInTheirOrder() {
        CMainFrame frame(0);
        // The first three entries own menus and are indexed below as top[0] to top[2]. The fourth
        // carries the About command's text and is checked by that alone.
        const QList<QAction*> top = frame.menuBar()->actions();
        QCOMPARE(actionTexts(top), (QStringList{"Fingerprints input", "Service", "View", "&About Lorix..."}));
        QCOMPARE(actionTexts(top[0]->menu()->actions()),
                 (QStringList{"&Fingerprint file", "Fingerprint files &list", "&U.are.U scanner", "&Compaq scanner",
                              "-", "&New file list", "&View file list", "-", "E&xit"}));
        QCOMPARE(actionTexts(top[1]->menu()->actions()),
                 (QStringList{"&Settings", "-", "&Empty database", "Clear &Log Window", "Copy LogWindow to clipboard",
                              "-", "&Stop operation"}));
        QCOMPARE(actionTexts(top[2]->menu()->actions()),
                 (QStringList{"&Toolbar", "&Status Bar", "-", "Zoom &In", "Zoom &Out", "-", "&Extraction stages"}));
        // The toolbar has an order of its own: Compaq comes before U.are.U here and after it in
        // the menu, so neither list can be derived from the other.
        QStringList toolbarTips;
        for (QAction* a : frame.toolBar()->actions()) toolbarTips << (a->isSeparator() ? "-" : a->toolTip());
        QCOMPARE(toolbarTips,
                 (QStringList{"Fingerprints input from file", "Fingerprints input from files list",
                              "Fingerprints input from Compaq scanner", "Fingerprints input from U.are.U scanner",
                              "Stops operation", "-", "Create File list", "Clear Log Window", "Settings", "-",
                              "Zoom In", "Zoom Out", "Extraction stages", "-", "About"}));
        for (QAction* a : frame.toolBar()->actions()) QVERIFY(a->isSeparator() || !a->icon().isNull());
        QCOMPARE(frame.windowTitle(), QStringLiteral("Untitled - Lorix 4.0"));
    }

    void viewCommandsShowAndHideTheBars() {
        CMainFrame frame(0);
        frame.show();
        QSignalSpy spy(&frame, &CMainFrame::commandTriggered);
        frame.commandAction(kCmdViewToolbar)->trigger();
        frame.commandAction(kCmdViewStatusBar)->trigger();
        // isHidden() tells whether the bar itself was hidden, which isVisible() would mix with the
        // state of the frame around it.
        QVERIFY(frame.toolBar()->isHidden());
        QVERIFY(frame.statusBar()->isHidden());
        frame.commandAction(kCmdViewToolbar)->trigger();
        QVERIFY(!frame.toolBar()->isHidden());
        QVERIFY(frame.stagePane()->isHidden());
        frame.commandAction(kCmdExtractionStages)->trigger();
        QVERIFY(!frame.stagePane()->isHidden());
        QCOMPARE(frame.dockWidgetArea(frame.stagePane()), Qt::RightDockWidgetArea);
        frame.stagePane()->close();  // its own close button: the command's check mark follows
        QVERIFY(!frame.commandAction(kCmdExtractionStages)->isChecked());
        QCOMPARE(spy.count(), 0);  // the frame handles them itself
    }

    void commandsFollowTheIdleRule_data() {
        QTest::addColumn<bool>("idle");
        QTest::addColumn<QList<int>>("passed");
        // Kept in the order of commandTable(), because the test triggers the commands in that
        // order and compares the lists element by element. A command moved in the table must move
        // here too.
        const QList<int> all{kCmdFingerprintFile, kCmdFingerprintFileList,
                             kCmdUareUScanner,    kCmdCompaqScanner,
                             kCmdFileListNew,     kCmdFileListView,
                             kCmdSettings,        kCmdEmptyDatabase,
                             kCmdClearLog,        kCmdCopyLog,
                             kCmdStopOperation,   kCmdZoomIn,
                             kCmdZoomOut,         kCmdAbout,
                             kCmdFileOpen};
        QList<int> whenIdle = all;
        whenIdle.removeAll(kCmdStopOperation);
        QTest::newRow("idle") << true << whenIdle;
        // With the idle query answering false, just the stop and zoom commands get through; when
        // it answers true, stop is the one held back.
        QTest::newRow("during a run") << false << QList<int>{kCmdStopOperation, kCmdZoomIn, kCmdZoomOut};
    }
    void commandsFollowTheIdleRule() {
        QFETCH(bool, idle);
        QFETCH(QList<int>, passed);
        CMainFrame frame(0);
        frame.setIdleQuery([idle] { return idle; });
        QList<int> seen;
        connect(&frame, &CMainFrame::commandTriggered, this, [&seen](int id) { seen << id; });
        for (const CommandSpec& command : commandTable()) {
            // The three view commands are handled inside the frame and emit nothing, as
            // viewCommandsShowAndHideTheBars checks. Exit is skipped with them, so it is absent
            // from both expected lists.
            if (command.id == kCmdExit || command.id == kCmdViewToolbar || command.id == kCmdViewStatusBar ||
                command.id == kCmdExtractionStages)
                continue;
            frame.commandAction(command.id)->trigger();
        }
        QCOMPARE(seen, passed);
    }

    // Modes 0 to 2 map to buttons 1039 to 1041, that is 1039 + mode. A saved value on either side
    // of the range must not check a neighbouring button: checkedModeButton() then returns 0, which
    // is none of the three.
    void modeBarChecksTheSavedMode_data() {
        QTest::addColumn<int>("savedMode");
        QTest::addColumn<int>("checkedButton");
        QTest::newRow("recognition") << 0 << 1039;
        QTest::newRow("enrollment") << 1 << 1040;
        QTest::newRow("generalization") << 2 << 1041;
        QTest::newRow("above the range") << 3 << 0;
        QTest::newRow("below the range") << -1 << 0;
    }
    void modeBarChecksTheSavedMode() {
        QFETCH(int, savedMode);
        QFETCH(int, checkedButton);
        CMainFrame frame(savedMode);
        QCOMPARE(frame.checkedModeButton(), checkedButton);
        QCOMPARE(frame.modeButton(1039)->text(), QStringLiteral("Recognition mode"));
        QCOMPARE(frame.modeButton(1040)->text(), QStringLiteral("Enrollment mode"));
        QCOMPARE(frame.modeButton(1041)->text(), QStringLiteral("Enrollment with features generalization mode"));
    }

    void modeButtonsSelectTheirModeEvenWhenAlreadyChecked() {
        CMainFrame frame(0);
        frame.show();
        QSignalSpy spy(&frame, &CMainFrame::operationModeSelected);
        // Button 1041 is clicked twice on purpose. A radio button's toggled signal stays silent on
        // the second click, so three emissions show that the frame reports clicks and not changes
        // of state. The arguments are modes, not button ids: 1041 - 1039 = 2.
        QTest::mouseClick(frame.modeButton(1041), Qt::LeftButton);
        QTest::mouseClick(frame.modeButton(1041), Qt::LeftButton);
        QTest::mouseClick(frame.modeButton(1039), Qt::LeftButton);
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy[0][0].toInt(), 2);
        QCOMPARE(spy[1][0].toInt(), 2);
        QCOMPARE(spy[2][0].toInt(), 0);
        QCOMPARE(frame.operationMode(), 0);
        // While a run goes on the bar is off and clicks do nothing.
        frame.setModeBarEnabled(false);
        QTest::mouseClick(frame.modeButton(1040), Qt::LeftButton);
        QCOMPARE(spy.count(), 3);
        QCOMPARE(frame.checkedModeButton(), 1039);
    }

    void splittersKeepTheirSharesThroughResizes() {
        CMainFrame frame(0);
        frame.resize(1000, 800);
        frame.show();
        // The shares can be measured only after the window is on screen and the layout has given
        // the splitters their sizes.
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        CSplitterWndEx& outer = *frame.outerSplitter();
        CSplitterWndEx& top = *frame.topSplitter();
        CSplitterWndEx& bottom = *frame.bottomSplitter();
        // A failed check returns from the lambda alone: the test is marked as failed, but the
        // steps after the call still run. The tolerance of 0.01 absorbs whole-pixel sizes and the
        // handle, which firstShare() counts in the extent.
        auto expectShares = [&](double outerShare, double columnShare) {
            QVERIFY2(std::abs(firstShare(outer) - outerShare) < 0.01, qPrintable(QString::number(firstShare(outer))));
            QVERIFY(std::abs(firstShare(top) - columnShare) < 0.01);
            QVERIFY(std::abs(firstShare(bottom) - columnShare) < 0.01);
        };
        expectShares(0.7, 0.5);
        frame.resize(700, 500);
        // Runs the event loop, so that pending resize and layout events are handled before the
        // sizes are read.
        QTest::qWait(20);
        expectShares(0.7, 0.5);

        // The user drags the outer bar to 60 %; later resizing keeps 60 / 40.
        QSplitterHandle* handle = outer.handle(1);
        const QPoint grip(handle->width() / 2, handle->height() / 2);
        // The distance to move, not a position: it brings the middle of the handle to 60 % of the
        // height. With a height of 500, a first pane of 347 and a handle of 6 it is 300 - 347 - 3
        // = -50, so the bar moves up 50 pixels from its middle at 350.
        const int target = static_cast<int>(outer.height() * 0.6) - outer.sizes()[0] - handle->height() / 2;
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QTest::mouseMove(handle, grip + QPoint(0, target));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(0, target));
        QVERIFY2(std::abs(outer.rowRatios()[0] - 0.6) < 0.01, qPrintable(QString::number(outer.rowRatios()[0])));
        frame.resize(900, 900);
        QTest::qWait(20);
        expectShares(0.6, 0.5);

        // Minimising and restoring leaves the shares alone.
        frame.showMinimized();
        QTest::qWait(20);
        frame.showNormal();
        QTest::qWait(20);
        expectShares(0.6, 0.5);
    }

    void noticeClosesItselfAfterItsLifetime() {
        CMainFrame frame(0);
        frame.show();
        // A QPointer turns null when its object is deleted, so isNull() below proves that the
        // notice is gone and not just hidden. The last argument is the lifetime, 50 here.
        QPointer<CNoticeWnd> notice = showNotice(&frame, QStringLiteral("U.are.U scanner"),
                                                 QStringLiteral("Put a finger on the U.are.U scanner"), 50);
        QVERIFY(notice->isVisible());
        QVERIFY(!notice->isModal());
        QCOMPARE(notice->windowTitle(), QStringLiteral("U.are.U scanner"));
        QCOMPARE(notice->text(), QStringLiteral("Put a finger on the U.are.U scanner"));
        QTRY_VERIFY(notice.isNull());
        // OK closes it earlier; its timer goes with it.
        QPointer<CNoticeWnd> early = showNotice(&frame, QString(), QStringLiteral("Rescan fingerprint"), 60000);
        // This lifetime of 60000 ms outlasts the five seconds that QTRY_VERIFY waits by default,
        // so the click must be what deletes the notice.
        early->findChild<QPushButton*>()->click();
        QTRY_VERIFY(early.isNull());
        // Closing the window takes a notice with it.
        QPointer<CNoticeWnd> last = showNotice(&frame, QString(), QStringLiteral("Rescan fingerprint"), 60000);
        // The frame object lives on until the end of the slot, so the notice has to go through the
        // closing and not through its parent's destruction.
        frame.close();
        QTRY_VERIFY(last.isNull());
    }

    void aboutBoxNamesOnlyLorix() {
        const QStringList lines = CAboutDlg::lines();
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], QStringLiteral("Lorix 4.0"));
        QCOMPARE(lines[1], QStringLiteral("Lorix 4.0"));
        CAboutDlg about;
        QCOMPARE(about.windowTitle(), QStringLiteral("About"));
        test::saveScreenshot(about, QStringLiteral("about"));
        const QImage shown = about.grab().toImage();
        bool darkRed = false;
        // Searches the top quarter only: for a height of 200 that is rows 0 to 49. A row is
        // scanned to its end before the outer loop stops. The match is exact, so pixels blended by
        // font smoothing do not count, and one unblended pixel is enough.
        for (int y = 0; y < shown.height() / 4 && !darkRed; ++y) {
            for (int x = 0; x < shown.width(); ++x) darkRed |= shown.pixel(x, y) == qRgb(192, 0, 0);
        }
        QVERIFY2(darkRed, "the first line is painted in dark red");
    }

    void inputSourceAndProgressPanes() {
        CMainFrame frame(0);
        QCOMPARE(frame.inputSourceText(), QString());
        QCOMPARE(frame.promptText(), QStringLiteral("Ready"));
        frame.setInputSourceText(QStringLiteral("Fingerprints input: SELECTED FILES"));
        QCOMPARE(frame.inputSourceText(), QStringLiteral("Fingerprints input: SELECTED FILES"));
        frame.setRunProgress(3, 80);
        QCOMPARE(frame.runProgressText(), QStringLiteral("Item 3 of 80"));
        // A total of 0 empties the pane; it is not shown as "Item 0 of 0".
        frame.setRunProgress(0, 0);
        QCOMPARE(frame.runProgressText(), QString());
    }
};

// Defines a static object whose constructor adds a factory to testRegistry() before main() starts.
// The test object itself is built only when the runner calls the factory, by which time
// QApplication exists, as widgets require.
LORIX_REGISTER_UI_TEST(MainFrameTest);

}  // namespace lorix

#include "main_frame_test.moc"
