#include "ui/notice_window.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace lorix {

CNoticeWnd::CNoticeWnd(const QString& title, const QString& text, int lifetimeMs, QWidget* owner)
    : QDialog(owner), text_(new QLabel(text, this)) {
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    text_->setAlignment(Qt::AlignCenter);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
    // The timer belongs to the window: closing early takes it away with the window.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &QDialog::close);
    timer->start(lifetimeMs);
}

QString CNoticeWnd::text() const { return text_->text(); }

CNoticeWnd* showNotice(QWidget* owner, const QString& title, const QString& text, int lifetimeMs) {
    auto* notice = new CNoticeWnd(title, text, lifetimeMs, owner);
    notice->setModal(false);
    notice->show();
    return notice;
}

}  // namespace lorix
