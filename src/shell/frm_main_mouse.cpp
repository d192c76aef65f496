// The map's mouse modes beyond the press dispatcher: the section line and its button, the
// range pick with the 3D panel's corner boxes, opening a point's link, the pointer readout
// in the status bar with the rubber bands, and line and area input.
#include "shell/frm_main.h"

#include "interaction/map_interaction.h"
#include "platform/prompter.h"
#include "platform/twips.h"
#include "points/point_table.h"
#include "sections/plane_geometry.h"
#include "state/program_state.h"

#include <stdexcept>

namespace vantrel {

namespace {

class MainInteractionHost : public MapInteractionHost {
 public:
  explicit MainInteractionHost(frm_main& w) : w_(w) {}

  MapView& mapView() override { return w_.map_view; }
  MapMarkers& markers() override { return w_.markers; }
  CanvasShape& kakudai() override { return w_.kakudai; }
  LineControl& danmen_sen() override { return w_.danmen_sen; }
  KakomiArray& kakomi() override { return w_.kakomi; }
  void repaintCanvas(const QRect& pixels) override {
    if (pixels.isNull()) w_.Picture1->update();
    else w_.Picture1->update(pixels);
  }
  void redrawLight() override { w_.redrawLight(); }
  DeviceContext& hDC() override { return w_.Picture1->hDC(); }
  void refreshCanvas() override { w_.Picture1->Refresh(); }

  void setSectionStart(double x, double y) override {
    w_.SectionStartX = x;
    w_.SectionStartY = y;
  }
  void setSectionEnd(double x, double y) override {
    w_.SectionEndX = x;
    w_.SectionEndY = y;
  }
  QPointF sectionStart() const override { return {w_.SectionStartX, w_.SectionStartY}; }
  QPointF sectionEnd() const override { return {w_.SectionEndX, w_.SectionEndY}; }

  int pointCount() const override { return pointTable().count(); }
  QPointF pointPosition(int i) const override {
    const PointEntry& e = std::as_const(pointTable()).at(i);
    return {e.x, e.y};
  }
  QString pointLink(int i) const override { return std::as_const(pointTable()).at(i).link; }
  int selectedPoint() const override { return w_.Frame22->SelectedPoint; }
  void setSelectedPoint(int i) override { w_.Frame22->SelectedPoint = i; }
  bool pointPanelShown() const override { return !w_.Frame22->isHidden(); }
  bool positionPageShown() const override { return !w_.Frame22->isHidden() && !w_.Frame22->Frame6->isHidden(); }
  bool setPointVertices(int i, const std::vector<double>& xs, const std::vector<double>& ys) override {
    PointTable& t = pointTable();
    if (!t.valid(i)) return false;
    t.at(i).vx = xs;
    t.at(i).vy = ys;
    return true;
  }
  QString chosenSymbol() const override { return w_.Frame22->Combo1->currentText(); }
  QString areaSymbolWord() const override { return w_.area_mark_name; }
  int swatchColour() const override { return gdiValue(w_.Frame22->Shape1->fillColor()); }
  std::optional<QPointF> segmentCrossing(QPointF a1, QPointF a2, QPointF b1, QPointF b2) override {
    double x1 = a1.x(), y1 = a1.y(), x2 = a2.x(), y2 = a2.y();
    double x3 = b1.x(), y3 = b1.y(), x4 = b2.x(), y4 = b2.y();
    double X = 0, Y = 0;
    qint16 flag = 0;
    try {
      KOUTEN(x1, y1, x2, y2, x3, y3, x4, y4, X, Y, flag);
    } catch (const std::overflow_error&) {
      return std::nullopt;
    }
    if (flag != 1) return std::nullopt;
    return QPointF(X, Y);
  }

  bool solidumShown() const override { return !w_.Solidum3D->isHidden(); }
  void setSolidumCorner(int index, const DmsTexts& t) override {
    const auto i = static_cast<size_t>(index);
    w_.G_do[i]->setText(t.degrees);
    w_.G_fun[i]->setText(t.minutes);
    w_.G_byo[i]->setText(t.seconds);
  }
  RangePickSink* shownExportWindow() override {
    WindowRegistry& r = w_.windows();
    if (!r.isShown(QStringLiteral("chikeizu_sel"))) return nullptr;
    return dynamic_cast<RangePickSink*>(r.window(QStringLiteral("chikeizu_sel"), false));
  }

  void setStatusText(int panel, const QString& text) override {
    if (QLabel* l = w_.StatusPanel[static_cast<size_t>(panel)]) l->setText(text);
  }
  void setCrosshair(bool on) override {
    if (w_.Picture1->busy()) return;
    if (on) w_.Picture1->setCursor(Qt::CrossCursor);
    else w_.Picture1->unsetCursor();
  }
  QString upperLeftLonText() const override { return w_.map_sheets.corners.ul_lon; }
  QString upperLeftLatText() const override { return w_.map_sheets.corners.ul_lat; }

  QString dataFolder() const override { return w_.dataFolder(); }
  QString boringViewerFolder() const override { return w_.boring_viewer_folder; }
  void setLinkCaption(const QString& text) override { w_.Frame22->Label3->setNote(text); }

 private:
  frm_main& w_;
};

bool sheetOpen(const frm_main& w) { return w.map_view.view_width != 0 && w.map_view.view_height != 0; }

// A mode that needs the map is armed only once a sheet is open.
bool tellNoSheet(const frm_main& w) {
  if (sheetOpen(w)) return false;
  const ProgramState& st = programState();
  prompter().message(st.english() ? QStringLiteral("Please open a map sheet first.")
                                  : QStringLiteral("先に地形図を開いて下さい。"),
                     QString(), MsgButtons::Ok, MsgIcon::Information);
  return true;
}

}  // namespace

void frm_main::wireMapInteraction() {
  auto* host = new MainInteractionHost(*this);
  interactionHost_.reset(host);
  mapInteraction = std::make_unique<MapInteraction>(map_mouse, *host);
  mapInteraction->attach(*mapMouse);
  rubberLineOverlay_ = std::make_unique<RubberLineOverlay>(danmen_sen, kakomi);
  Picture1->addOverlay(rubberLineOverlay_.get());
  connect(Picture1, &MapCanvas::MouseMove, this, &frm_main::Picture1_MouseMove);

  // StatusBar1: ten panels, numbered from 1, sharing the bar's width in fixed parts so
  // that neither a long text nor the panels hold the window wider than the user makes it.
  const char* const texts[] = {"", "表示区域", "X", "Y", "Height", "", "", "", "", "", ""};
  const int parts[] = {0, 4, 7, 7, 3, 10, 10, 10, 10, 1, 1};
  // The bar lays itself out again at each panel added, measuring every caption it holds:
  // the panels come in empty and take their captions once all are in, to be measured once,
  // when the bar is first laid out for showing.
  for (int i = 1; i <= 10; ++i) {
    auto* l = new QLabel(StatusBar1);
    l->setObjectName(QStringLiteral("StatusBar1(%1)").arg(i));
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusBar1->addWidget(l, parts[i]);
    StatusPanel[static_cast<size_t>(i)] = l;
  }
  for (int i = 1; i <= 10; ++i) StatusPanel[static_cast<size_t>(i)]->setText(QString::fromUtf8(texts[i]));

  // The section-line button.
  Command25 = new QToolButton(central);
  Command25->setObjectName(QStringLiteral("Command25"));
  Command25->setText(QStringLiteral("A-A'"));
  placeTwips(Command25, 12960, 360, 660, 375);
  connect(Command25, &QToolButton::clicked, this, &frm_main::Command25_Click);
  addLanguageHook([this](const QString& language) {
    if (language == QLatin1String("English")) Command25->setToolTip(QStringLiteral("Adds a section line."));
    else Command25->setToolTip(QStringLiteral("断面線を追加します。"));
  });
  Command25->setToolTip(QStringLiteral("断面線を追加します。"));

  // The 3D panel's corner boxes beside the row labels Label12: latitude rows on the left,
  // longitude rows on the right.
  for (int i = 0; i < 4; ++i) {
    QLabel* label = Label12[static_cast<size_t>(i)];
    const bool longitude = i >= 2;
    const int row = i % 2;  // Label12(0), (2) upper-left; (1), (3) lower-right
    const int index = longitude ? (row == 0 ? 1 : 3) : (row == 0 ? 0 : 2);
    const int left = pxToTwips(label->x()), top = pxToTwips(label->y()) - 30;
    // Wide enough for "Longitude", and the boxes for "179", "59" and "58.888" whole.
    placeTwips(label, left, top + 30, 1140, 255);
    auto box = [&](const QString& name, int l, int width) {
      auto* e = new QLineEdit(Solidum3D);
      e->setObjectName(QStringLiteral("%1(%2)").arg(name).arg(index));
      placeTwips(e, l, top, width, 315);
      return e;
    };
    G_do[static_cast<size_t>(index)] = box(QStringLiteral("G_do"), left + 1140, 600);
    G_fun[static_cast<size_t>(index)] = box(QStringLiteral("G_fun"), left + 1740, 480);
    G_byo[static_cast<size_t>(index)] = box(QStringLiteral("G_byo"), left + 2220, 960);
  }
}

void frm_main::Picture1_MouseMove(int button, int shift, double x, double y) {
  mapInteraction->Picture1_MouseMove(button, shift, x, y);
}

void frm_main::Command25_Click() {
  if (tellNoSheet(*this)) return;
  map_mouse.SectionLineMode = 1;
}

void frm_main::restartRangePick() { mapInteraction->restartRangePick(); }
const RangePickResult& frm_main::rangePick() const { return mapInteraction->rangePick(); }

}  // namespace vantrel
