// The application core's user-interface port, served by the main window: log, similarity list,
// message boxes, dialogs, status panes, mode bar, cursor, repaint requests and the event loop.
#pragma once

#include <QPointer>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/ui_port.h"
#include "ui/file_dialogs.h"
#include "ui/main_frame.h"

namespace lorix {

class CLorixApp;
class FingerprintImage;

class CQtUiPort : public UiPort, public SimilarityList {
public:
    explicit CQtUiPort(CMainFrame& frame);

    // The core whose images and features the picture views show; set once it exists.
    void setApp(CLorixApp* app) { app_ = app; }

    // Replaceable file dialogs, so that tests choose files without a dialog.
    OpenFilesFunction openFiles = runOpenFileDialog;
    SaveFileFunction saveFile = runSaveFileDialog;

    LogSink* logSink() override;
    SimilarityList* similarityList() override;
    MessageAnswer messageBox(std::string_view text, std::string_view title, MessageButtons buttons,
                             MessageIcon icon) override;
    std::string recordNameDialog(const std::string& preset) override;
    std::vector<std::string> openFileDialog(const FileDialogRequest& request) override;
    std::string saveFileDialog(const FileDialogRequest& request) override;
    void fileListDialog(const std::string& listFileName) override;
    bool settingsDialog(AppSettings& settings) override;
    void aboutBox() override;
    void showNotice(std::string_view title, std::string_view text, int lifetimeMs) override;
    void setStatusText(std::string_view text) override;
    void enableModeBar(bool enabled) override;
    void setBusyCursor(bool busy) override;
    void showMainWindow() override;
    void refreshLeftView() override;
    void refreshRightView() override;
    void clearLog() override;
    void copyLogToClipboard() override;
    void processPendingEvents() override;
    void runProgress(int item, int count) override;

    void clearLines() override;
    void addLine(std::string_view line) override;
    void setColumnWidthChars(int longestLineChars) override;

private:
    QPointer<CMainFrame> frame_;
    CLorixApp* app_ = nullptr;
    int busyDepth_ = 0;
};

// Connects the window's commands, mode bar and device messages to the core, and lets the
// window close during a run only after the run has ended.
void connectFrameToApp(CMainFrame& frame, CLorixApp& app);

}  // namespace lorix
