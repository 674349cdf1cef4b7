#include "ui/file_list_dlg.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "ui/framework_messages.h"

namespace lorix {

FileDialogRequest imageFilesRequest(const char* title) {
    FileDialogRequest request;
    request.title = title;
    request.filter = kImageFilesFilter;
    request.multiSelect = true;
    return request;
}

CFileListDlg::CFileListDlg(const QString& listFileName, QWidget* parent, OpenFilesFunction openFiles,
                           SaveFileFunction saveFile)
    : QDialog(parent),
      listFileName_(listFileName),
      openFiles_(std::move(openFiles)),
      saveFile_(std::move(saveFile)),
      nameEdit_(new QLineEdit(listFileName, this)),
      list_(new QListWidget(this)) {
    setWindowTitle(tr("File list"));
    nameEdit_->setReadOnly(true);
    list_->setSortingEnabled(false);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* add = new QPushButton(tr("Add"), this);
    auto* remove = new QPushButton(tr("Delete"), this);
    auto* clear = new QPushButton(tr("Clear"), this);
    auto* ok = new QPushButton(tr("OK"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    ok->setDefault(true);
    auto* grid = new QGridLayout(this);
    grid->addWidget(nameEdit_, 0, 0, 1, 2);
    grid->addWidget(list_, 1, 0, 6, 1);
    grid->addWidget(add, 1, 1);
    grid->addWidget(remove, 2, 1);
    grid->addWidget(clear, 3, 1);
    grid->setRowStretch(4, 1);
    grid->addWidget(ok, 5, 1);
    grid->addWidget(cancel, 6, 1);
    resize(440, 380);
    connect(add, &QPushButton::clicked, this, &CFileListDlg::onAdd);
    connect(remove, &QPushButton::clicked, this, &CFileListDlg::onDelete);
    connect(clear, &QPushButton::clicked, this, &CFileListDlg::onClear);
    connect(ok, &QPushButton::clicked, this, &CFileListDlg::onOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    if (!listFileName_.isEmpty()) {
        readFileList(listFileName_.toStdString(), fileList_);
        for (const std::string& entry : fileList_.entries()) list_->addItem(QString::fromStdString(entry));
    }
}

void CFileListDlg::onAdd() {
    for (const QString& path : openFiles_(this, imageFilesRequest("Select files"))) list_->addItem(path);
}

void CFileListDlg::onDelete() {
    const int row = list_->currentRow();
    if (row >= 0 && list_->currentItem() && list_->currentItem()->isSelected()) delete list_->takeItem(row);
}

void CFileListDlg::onClear() { list_->clear(); }

void CFileListDlg::onOk() {
    if (listFileName_.isEmpty()) {
        if (list_->count() == 0) {
            showWarning(this, tr("Can not save empty file list"));
            return;
        }
        FileDialogRequest request;
        request.filter = kRunListsFilter;
        request.defaultExtension = "fls";
        request.mustExist = false;
        request.confirmOverwrite = true;
        const QString chosen = saveFile_(this, request);
        if (chosen.isEmpty()) return;
        listFileName_ = chosen;
        nameEdit_->setText(chosen);
    }
    fileList_.clear();
    for (int i = 0; i < list_->count(); ++i) fileList_.append(list_->item(i)->text().toStdString());
    // A list file that cannot be written loses nothing the user still sees: say so and stay.
    if (writeFileList(listFileName_.toStdString(), fileList_) < 0) {
        showWarning(this, tr("Can not write file list %1").arg(listFileName_));
        return;
    }
    accept();
}

}  // namespace lorix
