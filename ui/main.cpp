// The Lorix window.
#include <QApplication>
#include <QScreen>
#include <QTimer>

#include "ui/main_frame.h"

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
    lorix::CMainFrame frame(0);
    // Without a window manager (as under Xvfb) maximising does nothing: take the screen first.
    if (QScreen* screen = frame.screen()) frame.setGeometry(screen->availableGeometry());
    frame.showMaximized();
    scheduleScreenshot(frame);
    return QApplication::exec();
}
