// The point panel Frame22 with the point-link panel Frame16, the point commands of the
// map's popup menu and the panel's buttons, and the mouse presses on the map canvas.
#include "shell/frm_main.h"

#include "interaction/map_interaction.h"
#include "interaction/map_mouse.h"
#include "platform/twips.h"
#include "points/point_commands.h"
#include "points/point_panel.h"
#include "points/point_table.h"
#include "points/photo_window.h"
#include "points/shape_export.h"
#include "state/program_state.h"

#include <algorithm>

namespace vantrel {

namespace {

// What the point commands and the mouse handlers use of the main window.
class MainPointHost : public PointHost, public MapMouseHost, public PanelHost, public CutOutHost, public FieldSheetHost {
 public:
  // Keeps only a reference to the main window; wirePoints hands the host to pointHost_, so it
  // lives no longer than the window it serves.
  explicit MainPointHost(frm_main& w) : w_(w) {}

  // ---- PointHost
  void henkan_px(double x, double y, float& px, float& py) override { w_.map_view.henkan_px(x, y, px, py); }
  // Places the Shape2 marker with its corner at left, top, makes it visible and asks Picture1 for
  // a repaint rather than painting at once.
  void showShape2(double left, double top) override {
    CanvasShape& s = w_.markers.Shape2;
    s.left = left;
    s.top = top;
    s.visible = true;
    w_.Picture1->update();
  }
  // Hiding only clears the visible flag; Shape2 keeps its place for the next showShape2.
  void hideShape2() override {
    w_.markers.Shape2.visible = false;
    w_.Picture1->update();
  }
  double shape2Width() const override { return w_.markers.Shape2.width; }
  void hideShape8() override {
    w_.markers.Shape8.visible = false;
    w_.Picture1->update();
  }
  // Passes a local copy, so any change Gamen_out makes to its argument stays out of the caller's
  // const path.
  void Gamen_out(const QString& path) override {
    QString p = path;
    w_.Gamen_out(p);
  }
  void Gamen_out() override { w_.Gamen_out(); }
  void setRedrawMode(int mode) override { w_.redraw_mode = static_cast<qint16>(mode); }
  // Collects the text of every row of List1, in list order; an empty list gives an empty
  // QStringList.
  QStringList List1Items() const override {
    QStringList items;
    for (int i = 0; i < w_.List1->count(); ++i) items << w_.List1->item(i)->text();
    return items;
  }
  // With no current row of List1 the answer is an empty string.
  QString List1Text() const override {
    QListWidgetItem* it = w_.List1->currentItem();
    return it ? it->text() : QString();
  }
  // Option4(1) is tested first, so if it and Option4(2) were both checked BySheetCode wins; with
  // neither checked the scheme falls back to ByDate.
  NumberingScheme numberingScheme() const override {
    if (w_.Option4[1]->isChecked()) return NumberingScheme::BySheetCode;
    if (w_.Option4[2]->isChecked()) return NumberingScheme::Manual;
    return NumberingScheme::ByDate;
  }
  QString chosenPointFile() const override { return w_.File11->fileName(); }
  // Picture1's corner within its parent, turned from pixels into twips, the unit the point code
  // works in.
  QPointF picture1TopLeft() const override {
    return {static_cast<double>(pxToTwips(w_.Picture1->x())), static_cast<double>(pxToTwips(w_.Picture1->y()))};
  }
  // The radius follows the current sheet frame, so it changes with the open sheet.
  double pickRadius() const override { return pointPickRadius(w_.map_view.frame); }

  // ---- MapMouseHost
  MapView& mapView() override { return w_.map_view; }
  MapMarkers& markers() override { return w_.markers; }
  CanvasShape& kakudai() override { return w_.kakudai; }
  void markersChanged() override { w_.Picture1->update(); }
  double picture1Width() const override { return pxToTwips(w_.Picture1->width()); }
  void setPicture1Visible(bool visible) override { w_.Picture1->setVisible(visible); }
  void clearPicture1() override { w_.Picture1->Cls(); }
  // Returned by reference so the mouse handlers can change the zoom factor in place.
  double& zoom_factor() override { return w_.map_sheets.zoom_factor; }
  QScrollBar& HScroll1() override { return *w_.HScroll1; }
  QScrollBar& VScroll1() override { return *w_.VScroll1; }
  // Both armed flags are handed out by reference; disarmScrollBars below zeroes the same two
  // fields.
  int& hscroll_armed() override { return w_.hscroll_armed; }
  int& vscroll_armed() override { return w_.vscroll_armed; }
  void redrawLight() override { w_.redrawLight(); }
  // The Position page counts as shown only while both Frame22 and its page Frame6 are not hidden.
  bool positionPageShown() const override { return !w_.Frame22->isHidden() && !w_.Frame22->Frame6->isHidden(); }
  // Text14(0) takes the X text and Text14(1) the Y text; Command15_Click reads them back in that
  // order.
  void setPanelPosition(const QString& x, const QString& y) override {
    w_.Frame22->Text14[0]->setText(x);
    w_.Frame22->Text14[1]->setText(y);
  }
  // The sheet goes to Label20 and the height caption to Label19(2).
  void setPanelSheet(const QString& sheet, const QString& zCaption) override {
    w_.Frame22->Label20->setText(sheet);
    w_.Frame22->Label19[2]->setText(zCaption);
  }
  // Moves Frame6 sideways only: the twips value becomes pixels for x, and its y is kept.
  void setFrame6Left(double twips) override { w_.Frame22->Frame6->move(twipsToPx(twips), w_.Frame22->Frame6->y()); }
  int selectedPointFileCount() const override { return w_.selected_point_file_count; }
  // x and y are twips within Picture1: they become pixels, then screen coordinates, where the
  // popup menu opens.
  void showPointPopup(double x, double y) override {
    w_.mnuPopup1->popup(w_.Picture1->mapToGlobal(QPoint(twipsToPx(x), twipsToPx(y))));
  }

  // ---- PanelHost
  DeviceContext& canvasDC() override { return w_.Picture1->hDC(); }
  void refreshCanvas() override { w_.Picture1->Refresh(); }
  // An index outside kakomi returns false and leaves the four outputs untouched.
  bool kakomiElement(int k, double& x1, double& y1, double& x2, double& y2) const override {
    if (k < 0 || k >= static_cast<int>(w_.kakomi.size())) return false;
    const LineControl& l = w_.kakomi[static_cast<size_t>(k)];
    x1 = l.x1;
    y1 = l.y1;
    x2 = l.x2;
    y2 = l.y2;
    return true;
  }
  // An index outside kakomi is ignored without a repaint.
  void hideKakomi(int k) override {
    if (k < 0 || k >= static_cast<int>(w_.kakomi.size())) return;
    w_.kakomi[static_cast<size_t>(k)].visible = false;
    w_.Picture1->update();
  }
  QString dataFolder() const override { return w_.dataFolder(); }
  void Shell_file(const QString& path) override { w_.Shell_file(path); }

  // ---- CutOutHost
  MapCanvas& canvas() override { return *w_.Picture1; }
  // n is clamped to 5..10 before indexing: n = 7 gives Text7, n = 3 gives Text5 and n = 12 gives
  // Text10.
  QLineEdit& settingText(int n) override {
    QLineEdit* const texts[] = {w_.Text5, w_.Text6, w_.Text7, w_.Text8, w_.Text9, w_.Text10};
    return *texts[std::clamp(n, 5, 10) - 5];
  }
  float& frame_left() override { return w_.frame_left; }
  float& frame_top() override { return w_.frame_top; }
  void disarmScrollBars() override {
    w_.hscroll_armed = 0;
    w_.vscroll_armed = 0;
  }
  void setDragRectMode(qint16 mode) override { w_.map_mouse.DragRectMode = mode; }

  // ---- FieldSheetHost
  QString templateFolder() const override { return w_.Dir3->path(); }
  QString templateName() const override { return w_.File4->fileName(); }
  // i is clamped to 0..4, so i = 9 reads Text3(4) and a negative i reads Text3(0).
  QString cellText(int i) const override { return w_.Text3[static_cast<size_t>(std::clamp(i, 0, 4))]->text(); }
  QString mapName() const override { return w_.data_path->text(); }

 private:
  frm_main& w_;
};

}  // namespace

// The panel keeps its own size; only its corner is set, at 1080 twips across and down, and it
// stays hidden until shown.
void frm_main::buildPointPanel() {
  Frame22 = new PointPanel(central);
  placeTwips(Frame22, 1080, 1080, pxToTwips(Frame22->width()), pxToTwips(Frame22->height()));
  Frame22->hide();
  makeDraggable(Frame22);
  // The activation fills the stratum and target-type lists of the panel.
  Combo6 = Frame22->Combo6;
  Combo7 = Frame22->Combo7;
  // The link panel keeps its own size, placed to the right of the point panel at 6960 twips.
  Frame16 = new PointLinkPanel(central);
  placeTwips(Frame16, 6960, 1080, pxToTwips(Frame16->width()), pxToTwips(Frame16->height()));
  Frame16->hide();
  makeDraggable(Frame16);
}

// Creation order matters: PanelCommands takes pointCommands and FieldSheet takes cutOut, so each
// must exist before the one that uses it; all share the one host.
void frm_main::wirePoints() {
  auto* host = new MainPointHost(*this);
  pointHost_.reset(host);
  mapMouse = std::make_unique<MapMouse>(map_mouse, *host);
  pointCommands = std::make_unique<PointCommands>(*Frame22, pointTable(), map_mouse, *host);
  panelCommands = std::make_unique<PanelCommands>(*Frame22, *Frame16, pointTable(), map_mouse, *pointCommands, *host);
  cutOut = std::make_unique<MapCutOut>(*Frame22, *host);
  // The redraw code reaches the cut-out only through this hook, which calls through cutOut and so
  // needs it alive.
  redrawHooks.kiritori_out = [this] { cutOut->kiritori_out(); };
  fieldSheet = std::make_unique<FieldSheet>(*Frame22, *cutOut, *host);
  // The kakudai rectangle is drawn as an overlay on Picture1.
  kakudaiOverlay_ = std::make_unique<RubberRectOverlay>(kakudai);
  Picture1->addOverlay(kakudaiOverlay_.get());

  // Presses and releases on the map go straight to mapMouse.
  connect(Picture1, &MapCanvas::MouseDown, this, &frm_main::Picture1_MouseDown);
  connect(Picture1, &MapCanvas::MouseUp, this, &frm_main::Picture1_MouseUp);
  pointHooks.mnu_sinki = [this] { pointCommands->mnu_sinki_Click(); };
  pointHooks.mnu_henkou = [this] { pointCommands->mnu_henkou_Click(); };
  pointHooks.mnu_del = [this] { pointCommands->mnu_del_Click(); };
  connect(Frame22->Command9, &QPushButton::clicked, this, [this] { Command9_Click(); });
  connect(Frame22->Command40, &QPushButton::clicked, this, [this] { Command40_Click(); });
  connect(Frame22->Command46, &QPushButton::clicked, this, [this] { cutOut->Command46_Click(); });
  connect(Frame22->Command12, &QPushButton::clicked, this, [this] { cutOut->Command12_Click(); });
  connect(Frame22->Command1, &QPushButton::clicked, this, [this] { fieldSheet->Command1_Click(); });
  connect(Frame22->Command15, &QPushButton::clicked, this, [this] { Command15_Click(); });
  connect(Frame22->Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
  // Our own button on the Position page, in both languages: the memo and photos, which the
  // designed button "テキスト・写真登録" of the File page offers with the Japanese captions only.
  auto* memoButton = new QPushButton(Frame22->Frame6);
  memoButton->setObjectName(QStringLiteral("MemoButton"));
  // Lined up in Command36's column on Command7's row, with Command36's width and Command7's
  // height.
  memoButton->setGeometry(Frame22->Command36->x(), Frame22->Command7->y(), Frame22->Command36->width(),
                          Frame22->Command7->height());
  connect(memoButton, &QPushButton::clicked, this, [this] { Command15_Click(); });
  // Any language other than these two leaves the panel's captions as they are, but gives the
  // button its English text.
  addLanguageHook([this, memoButton](const QString& language) {
    if (language == QLatin1String("Japanese")) Frame22->applyJapaneseSet();
    if (language == QLatin1String("English")) Frame22->applyEnglishSet();
    const bool ja = language == QLatin1String("Japanese");
    memoButton->setText(ja ? QStringLiteral("メモ・写真...") : QStringLiteral("Memo and photos..."));
    memoButton->setToolTip(ja ? QStringLiteral("「ファイル」の「テキスト・写真登録」と同じ画面を開きます。")
                              : QStringLiteral("The point's memo and photos (the File page's \"テキスト・写真登録\" with the "
                                               "Japanese captions)."));
  });
}

void frm_main::Picture1_MouseDown(int button, int shift, double x, double y) {
  mapMouse->Picture1_MouseDown(button, shift, x, y);
}

void frm_main::Picture1_MouseUp(int button, int shift, double x, double y) {
  mapMouse->Picture1_MouseUp(button, shift, x, y);
}

void frm_main::Command9_Click() { pointCommands->savePoint(); }
void frm_main::Command40_Click() { pointCommands->Command40_Click(); }

// A negative direction gives a sign of -1; zero or positive gives 1.
void frm_main::Command7_Click() {
  const SheetFrame& f = map_view.frame;
  const int lonSign = f.sheet_lon_dir < 0 ? -1 : 1, latSign = f.sheet_lat_dir < 0 ? -1 : 1;
  // When the temporary shape file is not written, the frm_Shape window is not opened.
  if (!writeShapeTmp(pointTable(), Frame22->SelectedPoint, area_mark_name, lonSign, latSign)) return;
  auto* shape = qobject_cast<frm_Shape*>(windows().show(QStringLiteral("frm_Shape")));
  // Text14(7) is the same text Command15_Click passes as the point's name.
  if (shape) shape->Text1->setText(Frame22->Text14[7]->text());
}

void frm_main::Command15_Click() {
  auto* w = qobject_cast<frm_sel_picture*>(windows().window(QStringLiteral("frm_sel_picture")));
  // Without the picture window there is nothing to fill, and the click does nothing.
  if (!w) return;
  // Both tests are taken before setPoint, so they describe the window as it was before this click.
  const bool open = windows().isShown(QStringLiteral("frm_sel_picture"));
  const bool samePoint = w->media_point_name == Frame22->Text14[7]->text();
  w->setPoint(Frame22->Text14[7]->text(), Frame22->Text14[0]->text(), Frame22->Text14[1]->text());
  // An open window is only brought to the front for the same point. Another point is
  // opened afresh: left as it was, it would register the other point's name and photos
  // over this point's record.
  if (!open || !samePoint) w->Form_Load();
  // Showing an already open window brings it to the front.
  windows().show(QStringLiteral("frm_sel_picture"));
}

}  // namespace vantrel
