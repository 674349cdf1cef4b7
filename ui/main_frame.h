// The main window: toolbar, mode bar, status bar with the prompt and input-source panes, and the
// client area split into the two picture panes over the two log panes.
#pragma once

#include <QMainWindow>
#include <QMap>
#include <functional>

#include "ui/lorix_doc.h"

class QAction;
class QButtonGroup;
class QLabel;
class QRadioButton;
class QToolBar;

namespace lorix {

class CSplitterWndEx;
class CLeftPicView;
class CRightPicView;
class CActionLogView;
class CSimLogView;
class CStagePane;

inline constexpr int kModeButtonRecognition = 1039;
inline constexpr int kModeButtonEnrollment = 1040;
inline constexpr int kModeButtonGeneralization = 1041;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // savedMode checks its mode bar button (0..2; any other value checks none).
    explicit CMainFrame(int savedMode, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Tells the frame whether a run is under way; commands that need an idle application are
    // dropped while it answers false.
    void setIdleQuery(std::function<bool()> isIdle) { isIdle_ = std::move(isIdle); }

    // Asked before the window closes; false keeps it open (a run must end first).
    void setCloseGuard(std::function<bool()> mayClose) { mayClose_ = std::move(mayClose); }

    QAction* commandAction(int id) const { return actions_.value(id, nullptr); }
    // Runs a command as its menu item or button would.
    void triggerCommand(int id);

    void setInputSourceText(const QString& text);
    QString inputSourceText() const;
    QString promptText() const;
    // "Item i of n" while a run goes on; n = 0 hides it.
    void setRunProgress(int item, int count);
    QString runProgressText() const;

    void setModeBarEnabled(bool enabled);
    bool modeBarEnabled() const;
    // The checked mode bar button's identifier, or 0 when none is checked.
    int checkedModeButton() const;
    int operationMode() const { return operationMode_; }
    // Checks the button of mode (0..2); any other value leaves all three unchecked.
    void checkModeButtonOf(int mode);
    QRadioButton* modeButton(int id) const;

public slots:
    // The device-disconnected message; then the input source goes back to none. The scanner
    // layer reaches it by a queued call from its own thread.
    void showDeviceDisconnected();

public:
    CSplitterWndEx* outerSplitter() const { return outerSplitter_; }
    CSplitterWndEx* topSplitter() const { return topSplitter_; }
    CSplitterWndEx* bottomSplitter() const { return bottomSplitter_; }
    CLeftPicView* leftView() const { return leftView_; }
    CRightPicView* rightView() const { return rightView_; }
    CActionLogView* actionLogView() const { return actionLogView_; }
    CSimLogView* simLogView() const { return simLogView_; }
    // The "Extraction stages" pane, docked at the right; hidden until its command opens it.
    CStagePane* stagePane() const { return stagePane_; }
    QToolBar* toolBar() const { return toolBar_; }
    QToolBar* rebar() const { return rebar_; }
    const CLorixDoc& document() const { return document_; }

signals:
    // A command that passed the idle rule of the command table.
    void commandTriggered(int id);
    // A mode bar button was clicked (it stays checked).
    void operationModeSelected(int mode);
    // After the device-disconnected message.
    void deviceDisconnected();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createToolBars();
    void createModeBar(int savedMode);
    void createStatusBar();
    void createPanes();
    void createStagePane();
    bool commandAllowed(int id) const;
    void onModeButtonClicked(int buttonId);

    CSplitterWndEx* outerSplitter_ = nullptr;
    CSplitterWndEx* topSplitter_ = nullptr;
    CSplitterWndEx* bottomSplitter_ = nullptr;
    int operationMode_ = 0;
    QToolBar* rebar_ = nullptr;
    QWidget* modeBar_ = nullptr;
    QLabel* promptPane_ = nullptr;
    QLabel* inputSourcePane_ = nullptr;
    QLabel* progressPane_ = nullptr;
    QToolBar* toolBar_ = nullptr;

    QButtonGroup* modeButtons_ = nullptr;
    CLorixDoc document_;
    QMap<int, QAction*> actions_;
    std::function<bool()> isIdle_;
    std::function<bool()> mayClose_;
    CLeftPicView* leftView_ = nullptr;
    CRightPicView* rightView_ = nullptr;
    CActionLogView* actionLogView_ = nullptr;
    CSimLogView* simLogView_ = nullptr;
    CStagePane* stagePane_ = nullptr;
};

}  // namespace lorix
