#pragma once
// The two parallel sheet lists of the main window: List1 the image file names of the map
// folder, List2 at the same row the name the user picks a sheet by.
#include "maps/sheet_catalogue.h"

#include <QStringList>

class QListWidget;

namespace vantrel {

// The "*.bmp" files of the map folder (any case of the extension), file names only, in
// name order; empty when the folder cannot be read.
QStringList sheetImageFiles(const QString& mapFolder);

// The sheet-list fill: rebuilds both lists from the map folder. The previous rows and the
// selection go; no choice handler runs while the lists are rebuilt.
void fillSheetLists(QListWidget* List1, QListWidget* List2, const QString& mapFolder, const ZumeiTable& table);

}  // namespace vantrel
