#pragma once
// The main window as the sheet windows see it: a map folder, List2's text and a catalogue.
#include "maps/sheet_window_host.h"
#include "state/program_state.h"

#include <QStringList>

namespace vantrel::test {

class FakeSheetWindowHost : public SheetWindowHost {
 public:
  QString folder;
  QString chosen;
  QStringList picked;  // every name set into List2, in order
  ZumeiTable table;
  QString mapFolder() const override { return folder; }
  QString chosenSheetName() const override { return chosen; }
  void chooseSheetByName(const QString& name) override {
    picked << name;
    programState().current_sheet = name;
  }
  const ZumeiTable& sheetCatalogue() const override { return table; }
  QStringList renamed;  // "old>new" for every rename told
  void sheetRenamed(const QString& oldName, const QString& newName) override { renamed << oldName + ">" + newName; }
};

}  // namespace vantrel::test
