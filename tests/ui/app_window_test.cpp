// The whole window over the application core: a run's log is the core's transcript, commands
// during a run follow the idle rule, the status pane follows the input source, closing during a
// run ends it first. A small stand-in engine keeps the runs exact.
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/core/lorix_app.h"
#include "app/core/settings.h"
#include "app/core/utc_time.h"
#include "app/workflows/file_list.h"
#include "lorix/parts/fingerprint_image.h"
#include "lorix/parts/image_writer.h"
#include "lorix/parts/stopwatch.h"
#include "tests/app/stepping_counter.h"
#include "tests/ui/stand_in_engine.h"
#include "ui/action_log_view.h"
#include "ui/commands.h"
#include "ui/main_frame.h"
#include "ui/pic_views.h"
#include "ui/qt_ui_port.h"
#include "ui/record_name_dlg.h"
#include "ui/sim_log_view.h"
#include "ui_test_support.h"

namespace lorix {

namespace {

using testing::SteppingCounter;  // every interval reads "1 sec 2 mls 3 mcs"

using test::centrePixelEngine;

// The core's own transcript of a run, without a window.
class TranscriptUi : public UiPort {
public:
    StringLogSink log;
    LogSink* logSink() override { return &log; }
    MessageAnswer messageBox(std::string_view, std::string_view, MessageButtons, MessageIcon) override {
        return MessageAnswer::Yes;
    }
    std::string recordNameDialog(const std::string& preset) override { return preset; }
};

QString withoutColourTags(const std::string& text) {
    return QString::fromStdString(text).remove(QRegularExpression(QStringLiteral("</?#[0-9A-F]*>")));
}

// Grey images with a centre pixel that tells the stand-in engine who they are.
std::string writeImage(const QTemporaryDir& dir, const char* name, int identity) {
    FingerprintImage image;
    image.resize(200, 180);
    for (int y = 0; y < 180; ++y) {
        for (int x = 0; x < 200; ++x)
            image.rowPointers()[y][x] = static_cast<uint8_t>(((x / 6 + y / 9) % 2) * 160 + 60);
    }
    image.rowPointers()[90][100] = static_cast<uint8_t>(identity);
    const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
    writeBitmap(image, path);
    return path;
}

}  // namespace

class AppWindowTest : public QObject {
    Q_OBJECT

    // One window over one core, started in a scratch folder.
    struct Window {
        CMainFrame frame{0};
        CQtUiPort port{frame};
        CLorixApp app{port};
        std::vector<std::string> nextFiles;
        explicit Window(const QTemporaryDir& dir) {
            port.setApp(&app);
            port.openFiles = [this](QWidget*, const FileDialogRequest&) {
                QStringList paths;
                for (const std::string& f : nextFiles) paths << QString::fromStdString(f);
                return paths;
            };
            connectFrameToApp(frame, app);
            app.setEngineHooks(centrePixelEngine());
            StartupOptions options;
            options.startupDirectory = dir.path().toStdString();
            QCOMPARE(app.startUp(options), 0);
        }
        ~Window() { app.shutDown(); }
        QString log() const { return frame.actionLogView()->plainText(); }
    };

    testing::FixedTiming timing_;

private slots:
    void init() { timing_.begin(); }
    void cleanup() { timing_.end(); }

    void aRunShowsTheCoresTranscriptAndItsPictures() {
        QTemporaryDir dir;
        const std::vector<std::string> enrolled{writeImage(dir, "101_1.bmp", 1), writeImage(dir, "102_1.bmp", 2)};
        const std::vector<std::string> probes{writeImage(dir, "102_2.bmp", 2), writeImage(dir, "103_1.bmp", 3)};
        // The recognition goes over a file list.
        const std::string probeList = dir.filePath(QStringLiteral("probes.fls")).toStdString();
        FileList list;
        for (const std::string& p : probes) list.append(p);
        QCOMPARE(writeFileList(probeList, list), 0);

        // The core alone, with the same clock and stopwatch.
        std::string transcript;
        {
            QTemporaryDir coreDir;
            SteppingCounter counter;
            setStopwatchCounter(&counter);
            TranscriptUi ui;
            CLorixApp core(ui);
            core.setEngineHooks(centrePixelEngine());
            StartupOptions options;
            options.startupDirectory = coreDir.path().toStdString();
            QCOMPARE(core.startUp(options), 0);
            core.setOperationMode(Enrollment);
            core.runChosenFiles(enrolled, "cfg");
            core.setOperationMode(Recognition);
            core.runChosenFiles({probeList}, "fls");
            core.shutDown();
            transcript = ui.log.text();
            setStopwatchCounter(&timing_.counter);
        }

        Window w(dir);
        w.frame.resize(1000, 800);
        w.frame.show();
        QTest::mouseClick(w.frame.modeButton(kModeButtonEnrollment), Qt::LeftButton);
        w.nextFiles = enrolled;
        w.frame.triggerCommand(kCmdFingerprintFile);
        QTest::mouseClick(w.frame.modeButton(kModeButtonRecognition), Qt::LeftButton);
        w.nextFiles = {probeList};
        w.frame.triggerCommand(kCmdFingerprintFileList);
        QVERIFY(transcript.find("********") != std::string::npos);
        QCOMPARE(w.log(), withoutColourTags(transcript));

        // The similarity list holds the last identification's lines; the pictures the last item.
        CSimLogView& similarity = *w.frame.simLogView();
        QCOMPARE(similarity.control()->count(), 2);
        QCOMPARE(similarity.control()->item(0)->text(), QStringLiteral("102_1.bmp: 12"));
        QCOMPARE(similarity.columnWidth(), similarity.columnWidthForCharacters(13));
        QCOMPARE(w.frame.leftView()->scrollSize(), QSize(200, 180));
        const QImage right = w.frame.rightView()->render();
        QCOMPARE(right.pixel(43, 60), qRgb(255, 0, 0));  // the stroke of the minutia at (50, 60), direction 0
        QCOMPARE(w.frame.inputSourceText(), QStringLiteral("Fingerprints input: SELECTED FILES"));
        QVERIFY(w.frame.modeBarEnabled());
        QCOMPARE(w.frame.runProgressText(), QString());

        test::saveScreenshot(w.frame, QStringLiteral("recognition-run"));
    }

    void aRunOverAListShowsWhatTheCommandLinePrints() {
        const QString data = QStringLiteral(LORIX_SHARED_DATA "/fvc2002-db1b");
        if (!QFileInfo::exists(data + QStringLiteral("/101_1.tif"))) QSKIP("the FVC images are not beside the project");
        QTemporaryDir dir;
        FileList probes;
        for (const char* name : {"101_2.tif", "102_2.tif", "103_2.tif"})
            probes.append((data + '/' + name).toStdString());
        const std::string listPath = dir.filePath(QStringLiteral("probes.fls")).toStdString();
        QCOMPARE(writeFileList(listPath, probes), 0);
        auto cli = [&dir](const QStringList& args) {
            QProcess process;
            process.setWorkingDirectory(dir.path());
            process.start(QStringLiteral(LORIX_CLI), args);
            process.waitForFinished(60000);
            return QString::fromUtf8(process.readAllStandardOutput());
        };
        cli({QStringLiteral("enroll"), data + "/101_1.tif", data + "/102_1.tif", data + "/103_1.tif"});
        const QString printed = cli({QStringLiteral("recognize"), QString::fromStdString(listPath)});
        QVERIFY(printed.contains(QStringLiteral("Recognition:")));

        // The window over the same folder, database and list; engine and clocks as the program's.
        setStopwatchCounter(nullptr);
        setUtcTimeOverride(std::nullopt);
        CMainFrame frame(0);
        CQtUiPort port(frame);
        CLorixApp app(port);
        port.setApp(&app);
        port.openFiles = [&listPath](QWidget*, const FileDialogRequest&) {
            return QStringList{QString::fromStdString(listPath)};
        };
        connectFrameToApp(frame, app);
        StartupOptions options;
        options.startupDirectory = dir.path().toStdString();
        QCOMPARE(app.startUp(options), 0);
        app.setOperationMode(Recognition);
        frame.triggerCommand(kCmdFingerprintFileList);
        const QString shown = frame.actionLogView()->plainText();
        app.shutDown();

        // Times and dates differ between two runs; everything else must be the same.
        auto timeless = [](QString text) {
            text.replace(QRegularExpression(QStringLiteral("\\d+\\.\\d+\\.\\d+ date, \\d+:\\d+:\\d+ time")), "DATE");
            text.replace(QRegularExpression(QStringLiteral("\\d+ sec \\d+ mls \\d+ mcs")), "TIME");
            text.replace(QRegularExpression(QStringLiteral("\\d+ (mcs|smpl/sec)\\.")), "N \\1.");
            return text;
        };
        QCOMPARE(timeless(shown), timeless(printed));
    }

    void commandsDuringARunFollowTheIdleRule() {
        QTemporaryDir dir;
        Window w(dir);
        w.frame.show();
        logText("kept\n");
        w.nextFiles = {writeImage(dir, "1.bmp", 1), writeImage(dir, "2.bmp", 2)};
        float scaleDuringRun = 0;
        bool modeBarDuringRun = true;
        QString progressDuringRun;
        int settingsDialogs = 0;
        test::ModalCloser closer;
        closer.onDialog = [&settingsDialogs](QWidget* dialog) {
            ++settingsDialogs;
            qobject_cast<QDialog*>(dialog)->reject();
        };
        w.app.setOperationMode(Enrollment);
        // Before the first item: the bar is off. Before the second: the commands.
        QTimer::singleShot(0, &w.frame, [&] {
            modeBarDuringRun = w.frame.modeBarEnabled();
            QTimer::singleShot(0, &w.frame, [&] {
                progressDuringRun = w.frame.runProgressText();
                for (int id : {kCmdClearLog, kCmdSettings, kCmdAbout, kCmdEmptyDatabase, kCmdFingerprintFile}) {
                    w.frame.commandAction(id)->trigger();
                }
                w.frame.commandAction(kCmdZoomIn)->trigger();
                scaleDuringRun = w.frame.leftView()->displayScale;
                w.frame.commandAction(kCmdStopOperation)->trigger();
            });
        });
        w.frame.triggerCommand(kCmdFingerprintFile);
        QVERIFY(!modeBarDuringRun);
        QVERIFY(w.log().contains(QStringLiteral("1.bmp")));
        QVERIFY(!w.log().contains(QStringLiteral("2.bmp")));
        QCOMPARE(progressDuringRun, QStringLiteral("Item 1 of 2"));
        QCOMPARE(settingsDialogs, 0);
        QCOMPARE(scaleDuringRun, 2.0f * 1.0f);
        QVERIFY(w.log().startsWith(QStringLiteral("kept\n")));
        QVERIFY2(w.log().contains(QStringLiteral("\nOperation canceled\n\n")), qPrintable(w.log()));
        QVERIFY(w.frame.modeBarEnabled());
        // Stop when no run is under way writes nothing.
        const QString before = w.log();
        w.frame.commandAction(kCmdStopOperation)->trigger();
        QCOMPARE(w.log(), before);
        // Zoom out twice from 2 gives 0.5 in both views.
        w.frame.triggerCommand(kCmdZoomOut);
        w.frame.triggerCommand(kCmdZoomOut);
        QCOMPARE(w.frame.leftView()->displayScale, 0.5f);
        QCOMPARE(w.frame.rightView()->displayScale, 0.5f);
    }

    void closingDuringARunEndsItFirst() {
        QTemporaryDir dir;
        Window w(dir);
        w.frame.show();
        w.nextFiles = {writeImage(dir, "1.bmp", 1), writeImage(dir, "2.bmp", 2)};
        w.app.setOperationMode(Enrollment);
        bool stayedOpen = false;
        QTimer::singleShot(0, &w.frame, [&] {
            w.frame.close();
            stayedOpen = w.frame.isVisible();
        });
        w.frame.triggerCommand(kCmdFingerprintFile);
        QVERIFY(stayedOpen);
        QVERIFY(w.app.quitRequested());
        QVERIFY(!w.frame.isVisible());
        QVERIFY(!w.log().contains(QStringLiteral("1.bmp")));
    }

    void commandsOpenTheirDialogs_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("title");
        QTest::newRow("settings") << int(kCmdSettings) << "Lorix settings";
        QTest::newRow("about") << int(kCmdAbout) << "About";
        QTest::newRow("new file list") << int(kCmdFileListNew) << "File list";
    }
    void commandsOpenTheirDialogs() {
        QFETCH(int, command);
        QFETCH(QString, title);
        QTemporaryDir dir;
        Window w(dir);
        w.frame.show();
        QStringList titles;
        test::ModalCloser closer;
        closer.onDialog = [&titles](QWidget* dialog) {
            titles << dialog->windowTitle();
            qobject_cast<QDialog*>(dialog)->reject();
        };
        w.frame.triggerCommand(command);
        QCOMPARE(titles, QStringList{title});
    }

    void enrollmentAsksForTheRecordNameWithTheFileName() {
        QTemporaryDir dir;
        AppSettings settings;
        settings.namingPolicy = 0;
        QCOMPARE(saveSettings(settings, dir.path().toStdString()), 0);
        Window w(dir);
        w.frame.show();
        w.app.setOperationMode(Enrollment);
        const std::string path = writeImage(dir, "7.bmp", 7);
        w.nextFiles = {path};
        QString preset;
        test::ModalCloser closer;
        closer.onDialog = [&preset](QWidget* dialog) {
            auto* naming = qobject_cast<CRecordNameDlg*>(dialog);
            if (!naming) return;
            preset = naming->edit()->text();
            naming->edit()->setText(QStringLiteral("alpha"));
            naming->onOk();
        };
        w.frame.triggerCommand(kCmdFingerprintFile);
        QCOMPARE(preset, QString::fromStdString(path));  // the whole path, however long
        QVERIFY2(w.log().contains(QStringLiteral("Stored fingerprint name:\talpha")), qPrintable(w.log()));
    }

    void statusPaneFollowsTheInputSource() {
        QTemporaryDir dir;
        Window w(dir);
        QCOMPARE(w.frame.inputSourceText(), QString());  // NotSelected at start: unchanged
        const std::pair<InputSource, const char*> cases[] = {
            {SelectedFiles, "Fingerprints input: SELECTED FILES"},
            {CompaqScanner, "Fingerprints input: COMPAQ SCANNER"},
            {NotSelected, "Fingerprints input: NOT SELECTED"},
        };
        for (const auto& [source, text] : cases) {
            QCOMPARE(w.app.setInputSource(source), 0);
            QCOMPARE(w.frame.inputSourceText(), QString::fromLatin1(text));
        }
    }

    void deviceDisconnectedWarnsAndDropsTheInput() {
        QTemporaryDir dir;
        Window w(dir);
        w.frame.show();
        QCOMPARE(w.app.setInputSource(SelectedFiles), 0);
        test::ModalCloser closer;
        QMetaObject::invokeMethod(&w.frame, "showDeviceDisconnected", Qt::QueuedConnection);
        QTRY_COMPARE(closer.texts.size(), 1);
        QCOMPARE(closer.texts[0], QStringLiteral("UareU scanner is disconnected from the computer.\n"
                                                 "Capturing from the scanner will be stpped."));
        QCOMPARE(closer.titles[0], QStringLiteral("WARNING"));
        QTRY_COMPARE(w.frame.inputSourceText(), QStringLiteral("Fingerprints input: NOT SELECTED"));
    }

    void savedModeIsCheckedOnShow_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("button");
        QTest::newRow("enrollment") << 1 << kModeButtonEnrollment;
        QTest::newRow("generalization") << 2 << kModeButtonGeneralization;
    }
    void savedModeIsCheckedOnShow() {
        QFETCH(int, mode);
        QFETCH(int, button);
        QTemporaryDir dir;
        AppSettings settings;
        settings.operationMode = mode;
        QCOMPARE(saveSettings(settings, dir.path().toStdString()), 0);
        Window w(dir);
        QCOMPARE(w.frame.checkedModeButton(), button);
    }
};

LORIX_REGISTER_UI_TEST(AppWindowTest);

}  // namespace lorix

#include "app_window_test.moc"
