// A small modeless notice that closes itself after its lifetime; OK closes it earlier.
#pragma once

#include <QDialog>

class QLabel;
class QTimer;

namespace lorix {

class CNoticeWnd : public QDialog {
    Q_OBJECT
public:
    CNoticeWnd(const QString& title, const QString& text, int lifetimeMs, QWidget* owner);

    QString text() const;

private:
    QLabel* text_;
};

// Shows a notice owned by owner at once and returns without waiting for it.
CNoticeWnd* showNotice(QWidget* owner, const QString& title, const QString& text, int lifetimeMs);

}  // namespace lorix
