#include "ui/action_log_view.h"

#include <QMetaObject>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>

namespace lorix {

CActionLogView::CActionLogView(QWidget* parent) : QWidget(parent) {}

CActionLogView::~CActionLogView() {
    if (!control_) return;
    // Withdraw only our own registration; a sink registered after us stays.
    LogSink* current = registerLogSink(previousSink_);
    if (current != this) registerLogSink(current);
}

void CActionLogView::initialUpdate() {
    if (control_) return;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    control_ = new QTextEdit(this);
    control_->setReadOnly(true);
    control_->setLineWrapMode(QTextEdit::NoWrap);
    control_->setAcceptRichText(false);
    control_->setUndoRedoEnabled(false);
    // Read-only, but the text can be selected and copied.
    control_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(control_);
    previousSink_ = registerLogSink(this);
}

void CActionLogView::appendLog(std::string_view text, const Rgb* colour) {
    const QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const bool coloured = colour != nullptr;
    const QColor qcolour = coloured ? QColor(colour->r, colour->g, colour->b) : QColor();
    if (QThread::currentThread() == thread()) {
        appendOnOwnThread(qtext, coloured, qcolour);
        return;
    }
    // Writers on other threads hand their text to the thread that owns the control.
    QMetaObject::invokeMethod(
        this, [this, qtext, coloured, qcolour] { appendOnOwnThread(qtext, coloured, qcolour); }, Qt::QueuedConnection);
}

void CActionLogView::appendOnOwnThread(const QString& text, bool coloured, QColor colour) {
    if (!control_) return;
    QTextCursor cursor(control_->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    if (coloured) format.setForeground(colour);
    // insertText turns each "\n" into a line break of the document; text after a coloured
    // piece gets the default colour again.
    cursor.insertText(text, format);
    control_->setTextCursor(cursor);
    control_->ensureCursorVisible();
    // Shown at once, so that the lines appear while a long run is still going on.
    if (control_->isVisible()) control_->viewport()->repaint();
}

void CActionLogView::clearLog() {
    if (control_) control_->clear();
}

void CActionLogView::copyLogToClipboard() {
    if (!control_) return;
    control_->selectAll();
    control_->copy();
    QTextCursor cursor = control_->textCursor();
    cursor.clearSelection();
    control_->setTextCursor(cursor);
}

QString CActionLogView::plainText() const { return control_ ? control_->toPlainText() : QString(); }

}  // namespace lorix
