#include "ui/record_name_dlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "ui/framework_messages.h"

namespace lorix {

namespace {
QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

CRecordNameDlg::CRecordNameDlg(const std::string& preset, QWidget* parent, std::function<std::string()> makeName)
    : QDialog(parent), rules_(preset, std::move(makeName)), name_(preset), edit_(new QLineEdit(this)) {
    // A title bar without a close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(fromView(RecordNameDialogRules::kTitle));
    auto* ok = new QPushButton(tr("OK"), this);
    auto* generate = new QPushButton(tr("Generate"), this);
    ok->setDefault(true);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(edit_, 1);
    layout->addWidget(ok);
    layout->addWidget(generate);
    edit_->setMinimumWidth(260);
    showRulesText();
    connect(edit_, &QLineEdit::textChanged, this, &CRecordNameDlg::onTextEdited);
    connect(ok, &QPushButton::clicked, this, &CRecordNameDlg::onOk);
    connect(generate, &QPushButton::clicked, this, &CRecordNameDlg::onGenerate);
}

void CRecordNameDlg::showRulesText() { edit_->setText(QString::fromStdString(rules_.editText())); }

void CRecordNameDlg::onTextEdited(const QString& text) {
    // Typing stops at 40 characters; a longer preset may still be shortened. The edit is not
    // given a maximum length, which would cut such a preset at once.
    if (!rules_.type(text.toStdString())) {
        const int cursor = edit_->cursorPosition();
        showRulesText();
        edit_->setCursorPosition(std::min(cursor, static_cast<int>(edit_->text().size())));
    }
}

void CRecordNameDlg::onGenerate() {
    rules_.generate();
    showRulesText();
}

void CRecordNameDlg::onOk() {
    switch (rules_.ok()) {
        case RecordNameDialogRules::OkOutcome::Close:
            name_ = rules_.result();
            accept();
            return;
        case RecordNameDialogRules::OkOutcome::TooLong:
            for (int i = 0; i < RecordNameDialogRules::kTooLongMessageTimes; ++i) {
                showValidationMessage(this, fromView(RecordNameDialogRules::kTooLongMessage));
            }
            edit_->setFocus();
            return;
        case RecordNameDialogRules::OkOutcome::AskGenerate:
            rules_.answerGenerate(askYesNo(this, fromView(RecordNameDialogRules::kGenerateQuestion),
                                           fromView(RecordNameDialogRules::kGenerateTitle)));
            showRulesText();
            return;
    }
}

void CRecordNameDlg::reject() {
    name_ = rules_.escape();
    QDialog::reject();
}

void CRecordNameDlg::closeEvent(QCloseEvent* event) {
    // There is no close box; a close from elsewhere counts as Escape.
    name_ = rules_.escape();
    QDialog::closeEvent(event);
}

}  // namespace lorix
