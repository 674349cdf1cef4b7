// The log pane: a read-only rich text control that the log writers append to. While the view
// exists it is the log's sink; text written before it exists or after it is gone is dropped.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <string_view>

#include "app/core/log.h"

class QTextEdit;

namespace lorix {

class CActionLogView : public QWidget, public LogSink {
    Q_OBJECT
public:
    explicit CActionLogView(QWidget* parent = nullptr);
    ~CActionLogView() override;

    // Creates the control and registers it as the log's sink.
    void initialUpdate();
    bool controlCreated() const { return control_ != nullptr; }

    void appendLog(std::string_view text, const Rgb* colour) override;

    void clearLog();
    // Copies the whole log to the clipboard as text and leaves nothing selected.
    void copyLogToClipboard();

    QTextEdit* control() const { return control_; }
    QString plainText() const;

private:
    // Appends on the thread that owns the control.
    void appendOnOwnThread(const QString& text, bool coloured, QColor colour);

    QTextEdit* control_ = nullptr;
    LogSink* previousSink_ = nullptr;
};

}  // namespace lorix
