// Support for the window tests: a registry of Qt Test classes run by one executable, and a
// closer for the modal boxes that a step opens.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace lorix::test {

using TestFactory = std::function<std::unique_ptr<QObject>()>;
std::vector<TestFactory>& testRegistry();

struct Registration {
    explicit Registration(TestFactory factory) { testRegistry().push_back(std::move(factory)); }
};

#define LORIX_REGISTER_UI_TEST(Class)                              \
    static const ::lorix::test::Registration registration_##Class( \
        [] { return std::unique_ptr<QObject>(new Class); })  // NOLINT(bugprone-macro-parentheses): a type

// Answers every modal dialog that opens while it lives: message boxes are answered with the
// button whose text is answerText (the default button when empty); other dialogs are handed to
// onDialog (or rejected). The texts of the message boxes are kept in order.
class ModalCloser : public QObject {
public:
    explicit ModalCloser(QString answerText = {});
    std::function<void(QWidget*)> onDialog;
    QStringList texts;
    QStringList titles;

private:
    void poll();
    QString answer_;
    QTimer timer_;
};

// Saves a picture of widget as name.png in LORIX_UI_SCREENSHOT_DIR when that is set (for
// looking at the window and its dialogs without a display).
void saveScreenshot(QWidget& widget, const QString& name);

}  // namespace lorix::test
