#pragma once
// What the sheet windows (registration, corner editing, chooser) need of the main window:
// the map folder, the sheet list List2 and the loaded catalogue. frm_main implements it.
#include "maps/sheet_catalogue.h"

#include <QString>

namespace vantrel {

class SheetWindowHost {
 public:
  virtual ~SheetWindowHost() = default;
  // The map folder: the path of the settings' folder list Dir10.
  virtual QString mapFolder() const = 0;
  // The text of List2: the chosen sheet's name, "" when none is chosen.
  virtual QString chosenSheetName() const = 0;
  // Sets List2's text: selects the first row of that name, which opens its sheet.
  virtual void chooseSheetByName(const QString& name) = 0;
  // The sheet catalogue the main window has loaded (zumei_table).
  virtual const ZumeiTable& sheetCatalogue() const = 0;
  // A sheet's files now go by another name: the sheet list and the open sheet follow.
  virtual void sheetRenamed(const QString& oldName, const QString& newName) {
    (void)oldName;
    (void)newName;
  }
};

}  // namespace vantrel
