// The window's one document. It holds nothing of its own and stores nothing; only its name
// reaches the screen, in the window title before the program's name.
#pragma once

#include <QString>

namespace lorix {

class CLorixDoc {
public:
    // A new document has an empty title, which shows as "Untitled".
    QString title() const { return title_; }
    QString displayName() const { return title_.isEmpty() ? QStringLiteral("Untitled") : title_; }

private:
    QString title_;
};

}  // namespace lorix
