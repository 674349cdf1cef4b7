// The message boxes the window shows for refusals and questions, owned by a parent window.
#pragma once

#include <QString>

class QWidget;

namespace lorix {

// The application title, which titles the standard validation messages.
inline constexpr const char* kApplicationTitle = "lorix";

void showWarning(QWidget* parent, const QString& text, const QString& title = QStringLiteral("WARNING"));
// The standard validation message of a dialog field, titled with the application title.
void showValidationMessage(QWidget* parent, const QString& text);
bool askYesNo(QWidget* parent, const QString& text, const QString& title);

}  // namespace lorix
