// The Lorix window: start-up in its order, the event loop, shut-down after the window is gone.
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <memory>

#include "app/core_dependencies.h"
#include "ui/main_frame.h"
#if LORIX_APP_CORE_READY
#include "app/lorix_app.h"
#include "ui/commands.h"
#include "ui/qt_ui_port.h"
#endif

namespace {

// LORIX_SCREENSHOT=file.png saves a picture of the window after LORIX_SCREENSHOT_DELAY_MS
// (default 1500) and closes it: how the README's picture is made under Xvfb.
void scheduleScreenshot(QWidget& window) {
    const QString path = qEnvironmentVariable("LORIX_SCREENSHOT");
    if (path.isEmpty()) return;
    bool ok = false;
    int delay = qEnvironmentVariableIntValue("LORIX_SCREENSHOT_DELAY_MS", &ok);
    if (!ok) delay = 1500;
    QTimer::singleShot(delay, &window, [&window, path] {
        window.grab().save(path);
        window.close();
    });
}

#if LORIX_APP_CORE_READY
// LORIX_RUN_FILES="a.tif:b.tif" runs the Fingerprint file command over those files once the
// window is up, in the saved mode, instead of asking in the file dialog (for demonstrations).
void scheduleFileRun(lorix::CMainFrame& frame, lorix::CQtUiPort& port) {
    const QString files = qEnvironmentVariable("LORIX_RUN_FILES");
    if (files.isEmpty()) return;
    const QStringList paths = files.split(':', Qt::SkipEmptyParts);
    lorix::OpenFilesFunction dialog = port.openFiles;
    port.openFiles = [paths, dialog, &port](QWidget*, const lorix::FileDialogRequest&) {
        const QStringList chosen = paths;  // this function is replaced below, captures and all
        port.openFiles = dialog;           // later commands ask as usual
        return chosen;
    };
    QTimer::singleShot(0, &frame, [&frame] { frame.triggerCommand(lorix::kCmdFingerprintFile); });
}
#endif

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lorix"));
    auto frame = std::make_unique<lorix::CMainFrame>(0);
#if LORIX_APP_CORE_READY
    lorix::CQtUiPort port(*frame);
    lorix::CLorixApp app(port);
    port.setApp(&app);
    lorix::connectFrameToApp(*frame, app);
    if (app.startUp() < 0) return 1;
    scheduleFileRun(*frame, port);
#else
    if (QScreen* screen = frame->screen()) frame->setGeometry(screen->availableGeometry());
    frame->showMaximized();
#endif
    scheduleScreenshot(*frame);
    const int code = QApplication::exec();
    // The window goes first: what shut-down logs then finds no log and is dropped.
    frame.reset();
#if LORIX_APP_CORE_READY
    app.shutDown();
#endif
    return code;
}
