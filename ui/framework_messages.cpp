#include "ui/framework_messages.h"

#include <QMessageBox>

namespace lorix {

void showWarning(QWidget* parent, const QString& text, const QString& title) {
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

void showValidationMessage(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, QString::fromLatin1(kApplicationTitle), text, QMessageBox::Ok);
}

bool askYesNo(QWidget* parent, const QString& text, const QString& title) {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace lorix
