#include "ui/main_frame.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolBar>

#include "ui/about_dlg.h"
#include "ui/action_log_view.h"
#include "ui/commands.h"
#include "ui/notice_window.h"
#include "ui/pic_views.h"
#include "ui/sim_log_view.h"
#include "ui/splitter_wnd_ex.h"
#include "ui/stage_pane.h"
#include "ui/toolbar_icons.h"

namespace lorix {

namespace {

QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

struct ModeButton {
    int id;
    const char* text;
};

constexpr ModeButton kModeButtons[3] = {
    {kModeButtonRecognition, "Recognition mode"},
    {kModeButtonEnrollment, "Enrollment mode"},
    {kModeButtonGeneralization, "Enrollment with features generalization mode"},
};

}  // namespace

CMainFrame::CMainFrame(int savedMode, QWidget* parent) : QMainWindow(parent), operationMode_(savedMode) {
    setWindowTitle(document_.displayName() + QStringLiteral(" - ") + QString::fromLatin1(kProgramNameAndVersion));
    createActions();
    createMenus();
    createToolBars();
    createModeBar(savedMode);
    createStatusBar();
    createPanes();
    createStagePane();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::createActions() {
    for (const CommandSpec& command : commandTable()) {
        auto* action = new QAction(fromView(command.menuText), this);
        const QString prompt = fromView(commandPrompt(command));
        if (!prompt.isEmpty()) action->setStatusTip(prompt);
        const QString tip = fromView(commandToolTip(command));
        if (!tip.isEmpty()) action->setToolTip(tip);
        const QIcon icon = toolbarIcon(command.id);
        if (!icon.isNull()) action->setIcon(icon);
        const int id = command.id;
        connect(action, &QAction::triggered, this, [this, id] { triggerCommand(id); });
        actions_.insert(id, action);
    }
    // The framework's Open command has no menu item, only its accelerator.
    actions_[kCmdFileOpen]->setShortcut(QKeySequence::Open);
    addAction(actions_[kCmdFileOpen]);
    actions_[kCmdViewToolbar]->setCheckable(true);
    actions_[kCmdViewToolbar]->setChecked(true);
    actions_[kCmdViewStatusBar]->setCheckable(true);
    actions_[kCmdViewStatusBar]->setChecked(true);
    actions_[kCmdExtractionStages]->setCheckable(true);
}

void CMainFrame::createMenus() {
    for (const MenuPopup& popup : menuPopups()) {
        QMenu* menu = menuBar()->addMenu(fromView(popup.title));
        for (int id : popup.items) {
            if (id == kSeparator) {
                menu->addSeparator();
            } else {
                menu->addAction(actions_[id]);
            }
        }
    }
    // The top-level item shows its text; the toolbar's button carries the icon.
    QAction* about = menuBar()->addAction(actions_[kCmdAbout]->text());
    about->setStatusTip(actions_[kCmdAbout]->statusTip());
    connect(about, &QAction::triggered, this, [this] { triggerCommand(kCmdAbout); });
}

void CMainFrame::createToolBars() {
    toolBar_ = new QToolBar(tr("Toolbar"), this);
    toolBar_->setObjectName(QStringLiteral("toolbar"));
    toolBar_->setIconSize(QSize(kToolbarIconWidth, kToolbarIconHeight));
    toolBar_->setMovable(true);
    toolBar_->setFloatable(true);
    toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
    for (int id : toolbarButtons()) {
        if (id == kSeparator) {
            toolBar_->addSeparator();
        } else {
            toolBar_->addAction(actions_[id]);
        }
    }
    addToolBar(Qt::TopToolBarArea, toolBar_);
    connect(actions_[kCmdViewToolbar], &QAction::toggled, toolBar_, &QWidget::setVisible);
}

void CMainFrame::createModeBar(int savedMode) {
    // A band of its own under the toolbar, with a gripper, holding the three mode buttons.
    addToolBarBreak(Qt::TopToolBarArea);
    rebar_ = new QToolBar(tr("Mode bar"), this);
    rebar_->setObjectName(QStringLiteral("modeBar"));
    rebar_->setMovable(true);
    rebar_->setFloatable(false);
    modeBar_ = new QWidget(rebar_);
    auto* layout = new QHBoxLayout(modeBar_);
    layout->setContentsMargins(4, 0, 4, 0);
    modeButtons_ = new QButtonGroup(modeBar_);
    modeButtons_->setExclusive(true);
    for (const ModeButton& button : kModeButtons) {
        auto* radio = new QRadioButton(QString::fromLatin1(button.text), modeBar_);
        modeButtons_->addButton(radio, button.id);
        layout->addWidget(radio);
    }
    checkModeButtonOf(savedMode);
    connect(modeButtons_, &QButtonGroup::idClicked, this, &CMainFrame::onModeButtonClicked);
    rebar_->addWidget(modeBar_);
    addToolBar(Qt::TopToolBarArea, rebar_);
}

void CMainFrame::createStatusBar() {
    promptPane_ = new QLabel(tr("Ready"), this);
    progressPane_ = new QLabel(this);
    progressPane_->hide();
    inputSourcePane_ = new QLabel(this);
    inputSourcePane_->setMinimumWidth(260);
    // Prompts of the commands show over pane 0 while the pointer is on them.
    statusBar()->addWidget(promptPane_, 1);
    statusBar()->addPermanentWidget(progressPane_);
    statusBar()->addPermanentWidget(inputSourcePane_);
    connect(actions_[kCmdViewStatusBar], &QAction::toggled, statusBar(), &QWidget::setVisible);
}

void CMainFrame::createPanes() {
    outerSplitter_ = new CSplitterWndEx(2, 1, this);
    outerSplitter_->setRowShare(0, 0.7f);
    outerSplitter_->setRowShare(1, 0.3f);
    outerSplitter_->setColumnShare(0, 1.0f);

    topSplitter_ = new CSplitterWndEx(1, 2, outerSplitter_);
    leftView_ = new CLeftPicView(topSplitter_);
    rightView_ = new CRightPicView(topSplitter_);
    topSplitter_->addWidget(leftView_);
    topSplitter_->addWidget(rightView_);
    topSplitter_->setColumnShare(0, 0.5f);
    topSplitter_->setColumnShare(1, 0.5f);
    topSplitter_->setRowShare(0, 1.0f);

    bottomSplitter_ = new CSplitterWndEx(1, 2, outerSplitter_);
    actionLogView_ = new CActionLogView(bottomSplitter_);
    simLogView_ = new CSimLogView(bottomSplitter_);
    bottomSplitter_->addWidget(actionLogView_);
    bottomSplitter_->addWidget(simLogView_);
    bottomSplitter_->setColumnShare(0, 0.5f);
    bottomSplitter_->setColumnShare(1, 0.5f);
    bottomSplitter_->setRowShare(0, 1.0f);

    outerSplitter_->addWidget(topSplitter_);
    outerSplitter_->addWidget(bottomSplitter_);
    setCentralWidget(outerSplitter_);

    leftView_->refresh();
    rightView_->refresh();
    actionLogView_->initialUpdate();
    simLogView_->initialUpdate();
}

void CMainFrame::createStagePane() {
    stagePane_ = new CStagePane(this);
    addDockWidget(Qt::RightDockWidgetArea, stagePane_);
    stagePane_->hide();
    QAction* command = actions_[kCmdExtractionStages];
    connect(command, &QAction::toggled, stagePane_, &QWidget::setVisible);
    // Closed by its own button or opened again: the command's check mark follows.
    // The window's teardown hides the pane after the frame's own destructor ran: no use of this.
    connect(stagePane_, &QDockWidget::visibilityChanged, command,
            [pane = stagePane_, command] { command->setChecked(!pane->isHidden()); });
}

bool CMainFrame::commandAllowed(int id) const {
    const CommandSpec* command = findCommand(id);
    if (!command) return false;
    const bool idle = !isIdle_ || isIdle_();
    switch (command->idleRule) {
        case IdleRule::OnlyWhenIdle: return idle;
        case IdleRule::OnlyDuringRun: return !idle;
        case IdleRule::Always: return true;
    }
    return false;
}

void CMainFrame::triggerCommand(int id) {
    if (!commandAllowed(id)) return;
    switch (id) {
        case kCmdExit: close(); return;
        case kCmdViewToolbar:
        case kCmdViewStatusBar:
        case kCmdExtractionStages: return;  // the toggled signal shows or hides the bar or the pane
        default: emit commandTriggered(id);
    }
}

void CMainFrame::checkModeButtonOf(int mode) {
    operationMode_ = mode;
    // An exclusive group keeps one button checked; lift that to clear them all.
    modeButtons_->setExclusive(false);
    for (QAbstractButton* button : modeButtons_->buttons()) button->setChecked(false);
    modeButtons_->setExclusive(true);
    if (mode >= 0 && mode <= 2) modeButtons_->button(kModeButtonRecognition + mode)->setChecked(true);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (mayClose_ && !mayClose_()) {
        event->ignore();
        return;
    }
    // Notices still on screen go with the window, so that the program ends now.
    for (CNoticeWnd* notice : findChildren<CNoticeWnd*>()) notice->close();
    QMainWindow::closeEvent(event);
}

void CMainFrame::onModeButtonClicked(int buttonId) {
    operationMode_ = buttonId - kModeButtonRecognition;
    emit operationModeSelected(operationMode_);
}

void CMainFrame::setInputSourceText(const QString& text) {
    inputSourcePane_->setText(text);
    if (inputSourcePane_->isVisible()) inputSourcePane_->repaint();
}

QString CMainFrame::inputSourceText() const { return inputSourcePane_->text(); }

QString CMainFrame::promptText() const {
    const QString message = statusBar()->currentMessage();
    return message.isEmpty() ? promptPane_->text() : message;
}

void CMainFrame::setRunProgress(int item, int count) {
    if (count <= 0) {
        progressPane_->clear();
        progressPane_->hide();
        return;
    }
    progressPane_->setText(tr("Item %1 of %2").arg(item).arg(count));
    progressPane_->show();
    if (progressPane_->isVisible()) progressPane_->repaint();
}

QString CMainFrame::runProgressText() const { return progressPane_->isHidden() ? QString() : progressPane_->text(); }

void CMainFrame::setModeBarEnabled(bool enabled) { modeBar_->setEnabled(enabled); }

bool CMainFrame::modeBarEnabled() const { return modeBar_->isEnabled(); }

int CMainFrame::checkedModeButton() const {
    const int id = modeButtons_->checkedId();
    return id < 0 ? 0 : id;
}

QRadioButton* CMainFrame::modeButton(int id) const { return qobject_cast<QRadioButton*>(modeButtons_->button(id)); }

void CMainFrame::showDeviceDisconnected() {
    QMessageBox::warning(this, QStringLiteral("WARNING"),
                         QStringLiteral("UareU scanner is disconnected from the computer.\n"
                                        "Capturing from the scanner will be stpped."));
    emit deviceDisconnected();
}

}  // namespace lorix
