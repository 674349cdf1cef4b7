// The record name dialog: an edit for the name, "OK" and "Generate", no Cancel and no close box.
// Escape closes it with the preset name.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "app/workflows/record_name.h"

class QLineEdit;

namespace lorix {

class CRecordNameDlg : public QDialog {
    Q_OBJECT
public:
    // makeName gives the automatic names (the clock's when empty).
    explicit CRecordNameDlg(const std::string& preset, QWidget* parent = nullptr,
                            std::function<std::string()> makeName = {});

    // The name the dialog closed with: the edit's after OK, the preset after Escape.
    std::string name() const { return name_; }
    QLineEdit* edit() const { return edit_; }

    void onOk();
    void onGenerate();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void onTextEdited(const QString& text);
    void showRulesText();

    RecordNameDialogRules rules_;
    std::string name_;
    QLineEdit* edit_;
};

}  // namespace lorix
