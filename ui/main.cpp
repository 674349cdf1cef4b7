// The Lorix window: start-up in its order, the event loop, shut-down after the window is gone.
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <memory>

#include "app/core_dependencies.h"
#include "ui/main_frame.h"
#if LORIX_APP_CORE_READY
#include "app/lorix_app.h"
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
