/*
 * Stands in for the main window behind SheetHost. It owns the canvas and both sheet lists and
 * returns set values for the catalogue choice, grid switch and label size. It counts each redraw,
 * chooser redraw, scroll reset and section hide, so tests can check which of them an opening asked
 * for. fullRedraw clears the canvas and runs Grid_out on sheets, so sheets must be set before any
 * opening.
 */
#pragma once
// The main window as the sheet opening and the repaint see it.
#include "maps/map_sheets.h"
#include "state/program_state.h"

#include <QListWidget>

namespace vantrel::test {

// The main window as the opening sees it.
class Host : public SheetHost {
 public:
  MapCanvas Picture1;
  QListWidget List1, List2;
  CatalogueChoice choice;
  bool grid = false;
  QString text1 = QStringLiteral("1.5");
  QString dataPath;
  int redraws = 0, chooserRedraws = 0, scrollResets = 0, sectionHides = 0;

  Host() {
    Picture1.resize(1400, 1200);
    Picture1.ensureImageSize(Picture1.size());
  }
  QString mapFolder() const override { return programState().map_folder; }
  MapCanvas& canvas() override { return Picture1; }
  QListWidget& sheetFileList() override { return List1; }
  QListWidget& sheetNameList() override { return List2; }
  CatalogueChoice catalogueChoice() const override { return choice; }
  bool sheetGridShown() const override { return grid; }
  QString labelSizeText() const override { return text1; }
  void resetScrollBars() override { ++scrollResets; }
  void setDataPathCaption(const QString& t) override { dataPath = t; }
  void redrawSheetChooser() override { ++chooserRedraws; }
  void hideSectionView() override { ++sectionHides; }
  void fullRedraw() override {
    ++redraws;
    Picture1.Cls();
    Grid_out(*sheets, *this);
  }
  MapSheets* sheets = nullptr;
};

}  // namespace vantrel::test
