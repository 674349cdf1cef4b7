// The About box: five centred lines painted over the dialog, and an OK button.
#pragma once

#include <QDialog>
#include <QStringList>

namespace lorix {

inline constexpr const char* kProgramNameAndVersion = "Lorix 4.0";

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    static QStringList lines();

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace lorix
