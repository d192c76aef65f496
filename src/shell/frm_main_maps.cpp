// The map canvas, the sheet lists and the calls into them. The canvas and the sheet
// logic live in maps/; until they are wired in, Picture1 is a plain area and each call
// below goes through a hook of mapHooks that does nothing while it is empty.
#include "shell/frm_main.h"

#include "platform/twips.h"

namespace vantrel {

namespace {
void call(const std::function<void()>& f) {
  if (f) f();
}
}  // namespace

void frm_main::buildMapArea() {
  Picture1 = new QFrame(central);
  Picture1->setObjectName(QStringLiteral("Picture1"));
  static_cast<QFrame*>(Picture1)->setFrameShape(QFrame::StyledPanel);
  Picture1->setAutoFillBackground(true);
  Picture1->setPalette(QPalette(Qt::white));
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
  connect(List2, &QListWidget::itemClicked, this, [this] { call(mapHooks.List2_Click); });
}

void frm_main::zumei_read() { call(mapHooks.zumei_read); }
void frm_main::fillSheetLists() { call(mapHooks.fill_sheet_lists); }
void frm_main::redrawLight() { call(mapHooks.redraw_light); }
void frm_main::Command16_Click() { call(mapHooks.zoom_in); }
void frm_main::Command17_Click() { call(mapHooks.zoom_out); }
void frm_main::Command18_Click() { call(mapHooks.zoom_reset); }
void frm_main::Command19_Click() { call(mapHooks.zoom_rectangle); }

void frm_main::setList2Text(const QString& name) {
  for (int i = 0; i < List2->count(); ++i) {
    if (List2->item(i)->text() == name) {
      List2->setCurrentRow(i);
      List2->item(i)->setSelected(true);
      call(mapHooks.List2_Click);
      return;
    }
  }
}

QString frm_main::List2Text() const {
  QListWidgetItem* it = List2->currentItem();
  return it && it->isSelected() ? it->text() : QString();
}

}  // namespace vantrel
