#include "ui/qt_ui_port.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include "app/core/lorix_app.h"
#include "app/core/settings.h"
#include "lorix/images.h"
#include "ui/about_dlg.h"
#include "ui/action_log_view.h"
#include "ui/commands.h"
#include "ui/file_list_dlg.h"
#include "ui/notice_window.h"
#include "ui/pic_views.h"
#include "ui/record_name_dlg.h"
#include "ui/settings_dlg.h"
#include "ui/sim_log_view.h"
#include "ui/stage_pane.h"

namespace lorix {

namespace {

QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QVector<QRgb> coloursOf(const BitmapHeader& header) {
    QVector<QRgb> colours(256);
    for (int i = 0; i < 256; ++i) colours[i] = argbOf(header.palette[i]);
    return colours;
}

// The image's block and palettes as the views draw them; no pixel is copied.
PictureBlock pictureOf(const FingerprintImage& image) {
    return {image.block(),
            image.width(),
            image.height(),
            static_cast<int>(image.stride()),
            coloursOf(image.greyHeader()),
            coloursOf(image.tintedHeader())};
}

QMessageBox::Icon qtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information: return QMessageBox::Information;
        case MessageIcon::Question: return QMessageBox::Question;
        case MessageIcon::Warning: return QMessageBox::Warning;
        case MessageIcon::Error: return QMessageBox::Critical;
        case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

CQtUiPort::CQtUiPort(CMainFrame& frame) : frame_(&frame) {}

LogSink* CQtUiPort::logSink() { return frame_ ? frame_->actionLogView() : nullptr; }

SimilarityList* CQtUiPort::similarityList() { return frame_ ? this : nullptr; }

MessageAnswer CQtUiPort::messageBox(std::string_view text, std::string_view title, MessageButtons buttons,
                                    MessageIcon icon) {
    const bool yesNo = buttons == MessageButtons::YesNo;
    QMessageBox box(qtIcon(icon), fromView(title), fromView(text),
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, frame_);
    // A box shown under the busy cursor gets the normal pointer while it waits.
    const bool busy = busyDepth_ > 0;
    if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int answer = box.exec();
    if (busy) QApplication::restoreOverrideCursor();
    if (!yesNo) return MessageAnswer::Ok;
    return answer == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

std::string CQtUiPort::recordNameDialog(const std::string& preset) {
    CRecordNameDlg dialog(preset, frame_);
    dialog.exec();
    return dialog.name();
}

std::vector<std::string> CQtUiPort::openFileDialog(const FileDialogRequest& request) {
    std::vector<std::string> paths;
    for (const QString& path : openFiles(frame_, request)) paths.push_back(path.toStdString());
    return paths;
}

std::string CQtUiPort::saveFileDialog(const FileDialogRequest& request) {
    return saveFile(frame_, request).toStdString();
}

void CQtUiPort::fileListDialog(const std::string& listFileName) {
    CFileListDlg dialog(QString::fromStdString(listFileName), frame_, openFiles, saveFile);
    dialog.exec();
}

bool CQtUiPort::settingsDialog(AppSettings& settings) {
    auto checkScanner = [this, &settings] {
        if (!app_ || !app_->scannerHooks().checkCompaqScanner) return;
        if (settings.compaqAvailable == 1 && (settings.compaqPort == 0 || settings.compaqPort == 1)) {
            app_->scannerHooks().checkCompaqScanner();
        }
    };
    CSettingsDlg dialog(settings, frame_, checkScanner);
    return dialog.exec() == QDialog::Accepted;
}

void CQtUiPort::aboutBox() {
    CAboutDlg dialog(frame_);
    dialog.exec();
}

void CQtUiPort::showNotice(std::string_view title, std::string_view text, int lifetimeMs) {
    if (frame_) lorix::showNotice(frame_, fromView(title), fromView(text), lifetimeMs);
}

void CQtUiPort::setStatusText(std::string_view text) {
    if (frame_) frame_->setInputSourceText(fromView(text));
}

void CQtUiPort::enableModeBar(bool enabled) {
    if (!frame_) return;
    frame_->setModeBarEnabled(enabled);
    if (enabled) frame_->setRunProgress(0, 0);  // the run is over
}

void CQtUiPort::setBusyCursor(bool busy) {
    if (busy) {
        ++busyDepth_;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (busyDepth_ > 0) {
        --busyDepth_;
        QApplication::restoreOverrideCursor();
    }
}

void CQtUiPort::showMainWindow() {
    if (!frame_) return;
    // The settings are loaded by now: the mode bar shows the saved mode.
    if (app_) frame_->checkModeButtonOf(app_->settings().operationMode);
    // Without a window manager (as under Xvfb) maximising does nothing: take the screen first.
    if (QScreen* screen = frame_->screen()) frame_->setGeometry(screen->availableGeometry());
    frame_->showMaximized();
    frame_->repaint();
}

void CQtUiPort::refreshLeftView() {
    if (!frame_ || !app_) return;
    CLeftPicView* view = frame_->leftView();
    view->setPicture(pictureOf(app_->inputImage()));
    view->displayScale = app_->leftDisplayScale();
    view->refresh();
}

void CQtUiPort::refreshRightView() {
    if (!frame_ || !app_) return;
    CRightPicView* view = frame_->rightView();
    view->setPicture(pictureOf(app_->processedImage()));
    view->setFeatures(&app_->features(), &app_->singular());
    view->imageRatio = app_->imageRatio();
    view->displayScale = app_->rightDisplayScale();
    view->refresh();
    // The stages of the extraction behind the right view, when the pane records them.
    frame_->stagePane()->refreshIfChanged();
}

void CQtUiPort::clearLog() {
    if (frame_) frame_->actionLogView()->clearLog();
}

void CQtUiPort::copyLogToClipboard() {
    if (frame_) frame_->actionLogView()->copyLogToClipboard();
}

void CQtUiPort::processPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void CQtUiPort::runProgress(int item, int count) {
    if (frame_) frame_->setRunProgress(item + 1, count);
}

void CQtUiPort::clearLines() {
    if (frame_) frame_->simLogView()->clearLines();
}

void CQtUiPort::addLine(std::string_view line) {
    if (frame_) frame_->simLogView()->addLine(fromView(line));
}

void CQtUiPort::setColumnWidthChars(int longestLineChars) {
    if (!frame_) return;
    CSimLogView* view = frame_->simLogView();
    view->setColumnWidth(view->columnWidthForCharacters(longestLineChars));
}

void connectFrameToApp(CMainFrame& frame, CLorixApp& app) {
    frame.stagePane()->setKeeper(&app.stageTrace(), [&app](bool on) { app.recordStages(on); });
    frame.setIdleQuery([&app] { return app.isIdle(); });
    // Closing during a run ends the run before its next item; the window closes after it.
    frame.setCloseGuard([&app] {
        if (app.isIdle()) return true;
        app.requestQuit();
        return false;
    });
    QObject::connect(&frame, &CMainFrame::operationModeSelected, &frame,
                     [&app](int mode) { app.setOperationMode(mode); });
    QObject::connect(&frame, &CMainFrame::deviceDisconnected, &frame, [&app] { app.setInputSource(NotSelected); });
    QObject::connect(&frame, &CMainFrame::commandTriggered, &frame, [&frame, &app](int id) {
        switch (id) {
            case kCmdFingerprintFile:
            case kCmdFileOpen: app.onFingerprintFile(); break;
            case kCmdFingerprintFileList: app.onFingerprintFilesList(); break;
            case kCmdUareUScanner: app.onUareUScanner(); break;
            case kCmdCompaqScanner: app.onCompaqScanner(); break;
            case kCmdFileListNew: app.onNewFileList(); break;
            case kCmdFileListView: app.onViewFileList(); break;
            case kCmdSettings: app.onSettings(); break;
            case kCmdEmptyDatabase: app.onEmptyDatabase(); break;
            case kCmdClearLog: app.onClearLog(); break;
            case kCmdCopyLog: app.onCopyLog(); break;
            case kCmdStopOperation: app.onStopOperation(); break;
            case kCmdZoomIn: app.onZoomIn(); break;
            case kCmdZoomOut: app.onZoomOut(); break;
            case kCmdAbout: app.onAbout(); break;
            default: break;
        }
        // A close asked for during the run takes effect now that it is over.
        if (app.quitRequested() && app.isIdle()) frame.close();
    });
}

}  // namespace lorix
