// The file dialogs the commands ask for, with their titles and filters.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "app/core/ui_port.h"

class QWidget;

namespace lorix {

// The filters of the commands, with '|' where the parts of a filter are separated.
inline constexpr const char* kImageFilesFilter =
    "All supported files|*.bmp;*.tif|TIFF image files(*.tif)|*.tif|Bitmap files(*.bmp)|*.bmp|";
inline constexpr const char* kRunListsFilter = "Fingerprints file lists (*.fls)|*.fls|";
inline constexpr const char* kViewListFilter = "Fingerprints' file lists (*.fls)|*.fls|";
inline constexpr const char* kAllFilesFilter = "All Files|*.*|";

// "description|patterns|..." in Qt's form "description (patterns);;...". A description that
// already ends with its patterns in brackets is kept as it is; "*.*" means every file.
QString qtFilter(const QString& pipeFilter);

// Shows the dialog of request; the chosen paths (one at most for a single choice), empty when
// cancelled. Replaceable, so that tests choose files without a dialog.
using OpenFilesFunction = std::function<QStringList(QWidget* parent, const FileDialogRequest&)>;
using SaveFileFunction = std::function<QString(QWidget* parent, const FileDialogRequest&)>;
QStringList runOpenFileDialog(QWidget* parent, const FileDialogRequest& request);
QString runSaveFileDialog(QWidget* parent, const FileDialogRequest& request);

}  // namespace lorix
