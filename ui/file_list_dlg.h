// The file list editor: the list file's name, its image files in order, and Add, Delete, Clear,
// OK (which writes the list file) and Cancel.
#pragma once

#include <QDialog>
#include <QString>

#include "app/workflows/file_list.h"
#include "ui/file_dialogs.h"

class QLineEdit;
class QListWidget;

namespace lorix {

class CFileListDlg : public QDialog {
    Q_OBJECT
public:
    // listFileName may be empty (a new list); a name that does not exist opens an empty list.
    explicit CFileListDlg(const QString& listFileName, QWidget* parent = nullptr,
                          OpenFilesFunction openFiles = runOpenFileDialog,
                          SaveFileFunction saveFile = runSaveFileDialog);

    QString listFileName() const { return listFileName_; }
    QListWidget* list() const { return list_; }
    const FileList& fileList() const { return fileList_; }

    void onAdd();
    void onDelete();
    void onClear();
    void onOk();

private:
    QString listFileName_;
    FileList fileList_;
    OpenFilesFunction openFiles_;
    SaveFileFunction saveFile_;
    QLineEdit* nameEdit_;
    QListWidget* list_;
};

// The image file dialog of the "Add" button and the Fingerprint file command.
FileDialogRequest imageFilesRequest(const char* title);

}  // namespace lorix
