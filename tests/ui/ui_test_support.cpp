/*
 * Holds the registry of test classes, answers modal dialogs and saves widget pictures. ModalCloser
 * works from a 10 ms timer because a modal exec() blocks the test's own code while its nested
 * event loop still fires timers. Each tick deals with the active dialog only, so stacked ones
 * close one after another.
 */
#include "ui_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>

namespace lorix::test {

std::vector<TestFactory>& testRegistry() {
    // A function-local static exists at first use, so registrations from other files can run in
    // any order before main().
    static std::vector<TestFactory> registry;
    return registry;
}

ModalCloser::ModalCloser(QString answerText) : answer_(std::move(answerText)) {
    connect(&timer_, &QTimer::timeout, this, &ModalCloser::poll);
    timer_.start(10);
}

void ModalCloser::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        texts << box->text();
        titles << box->windowTitle();
        QAbstractButton* chosen = box->defaultButton();
        for (QAbstractButton* button : box->buttons()) {
            if (!answer_.isEmpty() && button->text().remove('&') == answer_) chosen = button;
        }
        if (chosen) {
            chosen->click();
        } else {
            box->reject();
        }
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        if (onDialog) {
            onDialog(dialog);
        } else {
            dialog->reject();
        }
    }
}

void saveScreenshot(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("LORIX_UI_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

}  // namespace lorix::test
