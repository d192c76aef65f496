// The map canvas, the sheet lists and the opening of a sheet. The sheet logic lives in
// maps/ and reaches this window through SheetHost; redraws, zoom and scrolling that are
// not built yet go through a hook of mapHooks that does nothing while it is empty.
#include "shell/frm_main.h"

#include "maps/frm_chikeizu_sentaku.h"
#include "maps/sheet_lists.h"

#include <QSignalBlocker>
#include "platform/prompter.h"
#include "platform/twips.h"
#include "state/program_state.h"

namespace vantrel {

namespace {
void call(const std::function<void()>& f) {
  if (f) f();
}
}  // namespace

void frm_main::buildMapArea() {
  Picture1 = new MapCanvas(central);
  placeTwips(Picture1, 2760, 840, 12000, 9000);
  VScroll1 = new QScrollBar(Qt::Vertical, central);
  placeTwips(VScroll1, 14760, 840, 255, 9000);
  HScroll1 = new QScrollBar(Qt::Horizontal, central);
  placeTwips(HScroll1, 2760, 9840, 12000, 255);
  // List1 holds the image file names parallel to List2's sheet names; the user picks in List2.
  List1 = new QListWidget(central);
  List1->setObjectName(QStringLiteral("List1"));
  placeTwips(List1, 120, 1200, 2535, 4000);
  List1->hide();
  List2 = new QListWidget(central);
  List2->setObjectName(QStringLiteral("List2"));
  placeTwips(List2, 120, 1200, 2535, 8000);
  // A change of the selected row opens its sheet, whatever made it (mouse, keys, code).
  connect(List2, &QListWidget::itemSelectionChanged, this, [this] {
    if (!settingList2_ && !List2Text().isEmpty()) call(mapHooks.List2_Click);
  });
  data_path = new QLabel(central);
  data_path->setObjectName(QStringLiteral("data_path"));
  placeTwips(data_path, 1000, 975, 1655, 225);
  Label15 = new QLabel(central);
  Label15->setObjectName(QStringLiteral("Label15"));
  // On the top line, right of the data folder: the toolbar row has no room left for it.
  placeTwips(Label15, 11700, 60, 3540, 255);
  Text1 = new QLineEdit(QStringLiteral("1"), central);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setToolTip(QStringLiteral("表示文字の大きさ"));
  placeTwips(Text1, 12900, 360, 600, 375);

  mapHooks.zumei_read = [this] { vantrel::zumei_read(map_sheets.zumei_table, catalogueChoice()); };
  mapHooks.fill_sheet_lists = [this] {
    vantrel::fillSheetLists(List1, List2, mapFolder(), map_sheets.zumei_table);
  };
  mapHooks.List2_Click = [this] { vantrel::List2_Click(map_sheets, *this); };
  mapHooks.capture_initial_scale = [this] { map_view.initial_scale = map_view.view_scale; };
  mapHooks.label_size_from_scale = [this] {
    if (map_view.view_scale == 2) map_sheets.label_size = 2;
  };
}

void frm_main::zumei_read() { call(mapHooks.zumei_read); }
void frm_main::fillSheetLists() { call(mapHooks.fill_sheet_lists); }
void frm_main::List2_Click() { call(mapHooks.List2_Click); }
void frm_main::redrawLight() { call(mapHooks.redraw_light); }
void frm_main::Command16_Click() { call(mapHooks.zoom_in); }
void frm_main::Command17_Click() { call(mapHooks.zoom_out); }
void frm_main::Command18_Click() { call(mapHooks.zoom_reset); }
void frm_main::Command19_Click() {
  // Without a sheet the rectangle could never grow, and a left drag would not pan.
  if (map_view.view_width == 0 || map_view.view_height == 0) {
    prompter().message(programState().english() ? QStringLiteral("Please open a map sheet first.")
                                                : QStringLiteral("先に地形図を開いて下さい。"),
                       QString(), MsgButtons::Ok, MsgIcon::Information);
    return;
  }
  call(mapHooks.zoom_rectangle);
}

void frm_main::Grid_out() { vantrel::Grid_out(map_sheets, *this); }

void frm_main::setList2Text(const QString& name) {
  for (int i = 0; i < List2->count(); ++i) {
    if (List2->item(i)->text() == name) {
      // Opened once below, also when the row was selected already (a re-opening).
      settingList2_ = true;
      List2->setCurrentRow(i);
      List2->item(i)->setSelected(true);
      settingList2_ = false;
      call(mapHooks.List2_Click);
      return;
    }
  }
}

QString frm_main::List2Text() const {
  QListWidgetItem* it = List2->currentItem();
  return it && it->isSelected() ? it->text() : QString();
}

void frm_main::closeSheetNotListed() {
  ProgramState& st = programState();
  if (st.current_sheet.isEmpty() || !List2Text().isEmpty()) return;
  st.current_sheet.clear();
  unopenedSheet_.clear();
  setDataPathCaption(QString());
  {
    const QSignalBlocker b1(List1), b2(List2);
    List1->setCurrentRow(-1);
    List2->clearSelection();
  }
  markers.Shape2.visible = false;
  map_view.view_width = 0;
  map_view.view_height = 0;
  Picture1->Cls();
}

QString frm_main::mapFolder() const { return missingMapFolder_.isEmpty() ? Dir10->path() : missingMapFolder_; }

CatalogueChoice frm_main::catalogueChoice() const { return {Option5[0]->isChecked(), Option5[1]->isChecked()}; }

bool frm_main::sheetGridShown() const { return Check3->isChecked(); }

QString frm_main::labelSizeText() const { return Text1->text(); }

void frm_main::resetScrollBars() {
  // Disarmed first, so that setting the bars to 0 does not pan the map.
  vscroll_armed = 0;
  hscroll_armed = 0;
  HScroll1->setValue(0);
  VScroll1->setValue(0);
}

void frm_main::setDataPathCaption(const QString& text) { data_path->setText(text); }

void frm_main::sheetRenamed(const QString& oldName, const QString& newName) {
  const QString chosen = List2Text();
  const bool wasOpen = programState().current_sheet == oldName || chosen == oldName;
  fillSheetLists();
  if (wasOpen) {
    setList2Text(newName);  // opens it under the new name, with its label
  } else if (!chosen.isEmpty()) {
    const auto rows = List2->findItems(chosen, Qt::MatchExactly);
    settingList2_ = true;
    if (!rows.isEmpty()) List2->setCurrentItem(rows[0]);
    settingList2_ = false;
  }
  // The chooser's cells hold the names of the folder as it was: built again, view kept.
  if (windows_.isShown(QStringLiteral("frm_chikeizu_sentaku")))
    if (auto* chooser = qobject_cast<frm_chikeizu_sentaku*>(windows_.window(QStringLiteral("frm_chikeizu_sentaku"), false)))
      chooser->refreshCells();
}

void frm_main::relistSheetsInLanguage() {
  // Before the first fill (the start's own caption set) there is nothing to follow.
  if (!List1 || !List2 || List1->count() == 0) return;
  const QString openFile =
      !programState().current_sheet.isEmpty() && List1->currentItem() ? List1->currentItem()->text() : QString();
  const QString chosenFile = List1->currentRow() >= 0 && List1->currentItem() ? List1->currentItem()->text() : QString();
  zumei_read();  // the catalogue's names in the new language
  fillSheetLists();
  // The open sheet keeps its row and is known by its name in the new language, as an
  // opening in that language names it; the canvas is not drawn again.
  const QString keep = openFile.isEmpty() ? chosenFile : openFile;
  const auto rows = keep.isEmpty() ? QList<QListWidgetItem*>() : List1->findItems(keep, Qt::MatchExactly);
  if (!rows.isEmpty()) {
    const int row = List1->row(rows[0]);
    const QSignalBlocker b1(List1), b2(List2);
    settingList2_ = true;
    List1->setCurrentRow(row);
    List2->setCurrentRow(row);
    settingList2_ = false;
    if (!openFile.isEmpty() && List2->item(row)) {
      programState().current_sheet = List2->item(row)->text();
      setDataPathCaption(List2->item(row)->text());
    }
  }
  if (windows_.isShown(QStringLiteral("frm_chikeizu_sentaku")))
    if (auto* chooser = qobject_cast<frm_chikeizu_sentaku*>(windows_.window(QStringLiteral("frm_chikeizu_sentaku"), false)))
      chooser->refreshCells();
}

void frm_main::redrawSheetChooser() {
  if (!windows_.isShown(QStringLiteral("frm_chikeizu_sentaku"))) return;
  if (auto* chooser = qobject_cast<frm_chikeizu_sentaku*>(windows_.window(QStringLiteral("frm_chikeizu_sentaku"), false)))
    chooser->chizu_out();
}

void frm_main::hideSectionView() {
  if (auto* section = findChild<QWidget*>(QStringLiteral("Picture2"))) section->hide();
}

void frm_main::fullRedraw() { Gamen_out(); }

}  // namespace vantrel
