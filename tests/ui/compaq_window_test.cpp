// The "&Compaq scanner" command of the window over the simulated parallel-port scanner: start-up
// finds the initialisation sequence in the start-up folder, and each of the three workflows
// runs from the menu with the log lines of the core's own runs. A small stand-in engine keeps
// the runs exact.
#include <QAction>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core/lorix_app.h"
#include "app/core/utc_time.h"
#include "app/sources/compaq_input.h"
#include "app/workflows/record_name.h"
#include "lorix/parts/compaq_scanner.h"
#include "lorix/parts/features.h"
#include "lorix/parts/fingerprint_database.h"
#include "lorix/parts/fingerprint_image.h"
#include "lorix/parts/image_writer.h"
#include "lorix/parts/parallel_port.h"
#include "lorix/parts/stopwatch.h"
#include "tests/app/stepping_counter.h"
#include "tests/ui/stand_in_engine.h"
#include "ui/action_log_view.h"
#include "ui/commands.h"
#include "ui/main_frame.h"
#include "ui/qt_ui_port.h"
#include "ui_test_support.h"

namespace lorix {

namespace {

const std::string kRule = "********************************************************\n";
const std::string kTime = "Fingerprint processing time:\t1 sec 2 mls 3 mcs\n";

// The stand-in engine, with a generalization: scans of one picture agree; the second is the base.
EngineHooks generalizingEngine() {
    EngineHooks e = test::centrePixelEngine();
    e.generalizeFeatures = [](const FingerprintFeatures* const* f, const SingularPoints* const* s, int count, int,
                              FingerprintFeatures& merged, SingularPoints& mergedSingular) {
        for (int i = 1; i < count; ++i)
            if (f[i]->minutiaCurvature[0] != f[0]->minutiaCurvature[0]) return -1;
        copyFeatures(*f[1], merged);
        mergedSingular = *s[1];
        return 1;
    };
    return e;
}

// What the simulated scanner streams: a raw frame's worth of grey rows.
void writeScannerPicture(const std::string& folder) {
    FingerprintImage picture;
    picture.resize(kRawFrameColumns, kRawFrameRows);
    for (int r = 0; r < kRawFrameRows; ++r)
        for (int c = 0; c < kRawFrameColumns; ++c) picture.rowPointers()[r][c] = uint8_t(c == 0 ? 200 : 1 + r % 200);
    std::filesystem::create_directories(folder);
    QCOMPARE(writeBitmap(picture, folder + "/finger.bmp"), 0);
}

QAction* menuCommand(CMainFrame& frame, const QString& text) {
    for (QAction* action : frame.findChildren<QAction*>())
        if (action->text() == text) return action;
    return nullptr;
}

}  // namespace

class CompaqWindowTest : public QObject {
    Q_OBJECT

    testing::FixedTiming timing_;

private slots:
    void init() { timing_.begin(); }
    void cleanup() {
        timing_.end();
        unsetenv(kSimulatedScannerVariable);
    }

    void theThreeWorkflowsRunFromTheMenuCommand() {
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        // Any sequence of the right length does for the simulated scanner.
        std::ofstream(folder + "/" + kScannerInitFileName, std::ios::binary) << std::string(kInitSequenceStates, '\0');
        writeScannerPicture(folder + "/scanner");
        setenv(kSimulatedScannerVariable, (folder + "/scanner").c_str(), 1);

        CMainFrame frame(0);
        CQtUiPort port(frame);
        CLorixApp app(port);
        port.setApp(&app);
        connectFrameToApp(frame, app);
        app.setEngineHooks(generalizingEngine());
        CCompaqInput compaq(app);
        ScannerHooks hooks;
        compaq.addHooks(hooks);
        app.setScannerHooks(hooks);
        StartupOptions options;
        options.startupDirectory = folder;
        QCOMPARE(app.startUp(options), 0);
        frame.show();
        QCOMPARE(frame.actionLogView()->plainText(), QString());  // no "initialization failed"
        QAction* command = menuCommand(frame, QStringLiteral("&Compaq scanner"));
        QVERIFY(command);

        const std::string name = makeRecordName();
        const std::string scan = "\nFingerprint file:\tScanner event\n" + kTime + "Fingerprint image quality:\tHIGH\n";
        const struct {
            int modeButton;
            std::string log;  // the whole log, or its start where the similarity figures follow
            bool whole;
            QStringList boxes;
            int records;
        } runs[] = {
            {kModeButtonEnrollment,
             kRule + "Enrollment:    2001.3.5 date, 14:7:9 time\n" + kRule + "\n" +
                 "\nEnrolled fingerprint file:\tScanner event\n" + kTime + "Fingerprint image quality:\tHIGH\n" +
                 "Stored fingerprint name:\t" + name + "\n\n\n",
             true,
             {},
             1},
            {kModeButtonRecognition,
             kRule + "Recognition:    2001.3.5 date, 14:7:9 time\n" + kRule +
                 "\nTest fingerprint file:\t\tScanner event\n" + kTime + "Fingerprint image quality:\tHIGH\n" +
                 "Recognized fingerprint:\t" + name + ": 90.\n",
             false,
             {},
             1},
            {kModeButtonGeneralization,
             kRule +
                 "Enrollment with quality validation and features generalization:\n"
                 "2001.3.5 date, 14:7:9 time\n" +
                 kRule + scan + scan + scan + "Quality validation time:\t1 sec 2 mls 3 mcs\n" +
                 "Stored fingerprint name:\t" + name + "\n" + "Evaluation completed\n\n",
             true,
             {QStringLiteral("Scan one more time"), QStringLiteral("Scan one more time")},
             2},
        };
        for (const auto& run : runs) {
            QTest::mouseClick(frame.modeButton(run.modeButton), Qt::LeftButton);
            frame.triggerCommand(kCmdClearLog);
            test::ModalCloser closer;
            command->trigger();
            const QString log = frame.actionLogView()->plainText();
            const QString expected = QString::fromStdString(run.log);
            if (run.whole) {
                QCOMPARE(log, expected);
            } else {
                QVERIFY2(log.startsWith(expected), qPrintable(log));
            }
            QCOMPARE(closer.texts, run.boxes);
            QCOMPARE(app.database().recordCount(), run.records);
            QCOMPARE(frame.inputSourceText(), QStringLiteral("Fingerprints input: COMPAQ SCANNER"));
            QVERIFY(frame.modeBarEnabled());
        }
        app.shutDown();
    }
};

LORIX_REGISTER_UI_TEST(CompaqWindowTest);

}  // namespace lorix
#include "compaq_window_test.moc"
