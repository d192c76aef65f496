// The redraws of the map canvas and what goes with them: the full redraw Gamen_out with its
// fault-plane step and grid files, the light redraw, zoom, scroll bars, review, the
// image-save panel, and opening a point's link.
#include "shell/frm_main.h"

#include "core/igrf.h"
#include "interaction/geologic_map.h"
#include "maps/full_redraw.h"
#include "maps/view_redraw.h"
#include "platform/prompter.h"
#include "platform/shell_file.h"
#include "platform/twips.h"
#include "points/declination_memo.h"
#include "points/point_drawing.h"
#include "points/point_table.h"
#include "sections/fault_plane_clip.h"
#include "state/program_state.h"

#include <QEvent>

#include <cmath>

namespace vantrel {

namespace {

// Map position of a point-table entry for the fault planes.
PointPosition pointPositions() {
  // The lambda calls pointTable() each time it runs rather than once when it is made, so it sees
  // the table as it stands at drawing time. An index the table does not hold as valid gives no
  // position.
  return [](int i) -> std::optional<QPointF> {
    const PointTable& t = pointTable();
    if (!t.valid(i)) return std::nullopt;
    return QPointF(t.at(i).x, t.at(i).y);
  };
}

// The focus of a scroll bar arms it.
class ScrollFocus : public QObject {
 public:
  // The window is the Qt parent, so the filter is deleted with the window.
  explicit ScrollFocus(frm_main& w) : QObject(&w), w_(w) {}
  // Only FocusIn and FocusOut on HScroll1 or VScroll1 reach the window's handlers. Returning false
  // lets every event go on to the bar, so the filter watches without consuming anything.
  bool eventFilter(QObject* watched, QEvent* e) override {
    const bool in = e->type() == QEvent::FocusIn, out = e->type() == QEvent::FocusOut;
    if (in || out) {
      if (watched == w_.HScroll1) in ? w_.HScroll1_GotFocus() : w_.HScroll1_LostFocus();
      if (watched == w_.VScroll1) in ? w_.VScroll1_GotFocus() : w_.VScroll1_LostFocus();
    }
    return false;
  }

 private:
  frm_main& w_;
};

// Picks the text by the program's language setting and shows it as a warning with no title and a
// single OK button.
void tell(const QString& japanese, const QString& english) {
  prompter().message(programState().english() ? english : japanese, QString(), MsgButtons::Ok, MsgIcon::Warning);
}

// Carries out the full-redraw steps on the window's canvas, point table, fault planes and grid.
// lastError_ refers to a string the window holds, which buildRedraw passes as lastGridError_.
class MainRedrawSteps : public FullRedrawSteps {
 public:
  explicit MainRedrawSteps(frm_main& w, QString& lastError) : w_(w), lastError_(lastError) {}

  void clearCanvas() override { w_.Picture1->Cls(); }
  void readReferenceLayers(const QStringList& files, const QList<int>& kinds) override {
    // When the hook is unset, the reference layers are not read.
    if (w_.redrawHooks.chisoumen_read4) w_.redrawHooks.chisoumen_read4(files, kinds);
  }
  void readPointFiles(const QStringList& files) override {
    // Records of files after the first are shown but never saved into the point file.
    chisoumen_read(static_cast<int>(files.size()), files);
  }
  int readFaultPlanes() override { return heimen_r(w_.fault_planes); }
  int faultPlaneCount() const override { return w_.fault_planes.count(); }
  void drawFaultPlanes() override { heimen_out(*w_.Picture1, w_.map_view, w_.fault_planes, pointPositions()); }
  void clipGridToFaultPlanes() override {
    // The planes' corners are taken to sheet metres as the map draws them, so that they
    // meet the grid nodes, which lie in sheet metres.
    std::vector<std::optional<PlaneTriangle>> triangles;
    const PointPosition position = pointPositions();
    // Every plane pushes exactly one entry, either nullopt or a triangle. Index k of triangles
    // therefore stays aligned with plane k.
    for (const FaultPlane& p : w_.fault_planes.planes) {
      const auto t = planeTriangle(p, position);
      if (!t) {
        triangles.push_back(std::nullopt);
        continue;
      }
      double m[6];
      // Corner k fills m[2k] and m[2k+1]: corner 0 goes to m[0], m[1] and corner 2 goes to m[4],
      // m[5].
      for (int k = 0; k < 3; ++k) toMetres((*t)[static_cast<size_t>(k)], m[2 * k], m[2 * k + 1]);
      triangles.push_back(PlaneTriangle{m[0], m[1], m[2], m[3], m[4], m[5]});
    }
    const FaultClipResult r = vantrel::clipGridToFaultPlanes(w_.surfaceGrid(), gridFrameOf(w_.map_view), triangles);
    // No cell file is written when the clip changed nothing.
    if (!r.clipped) return;
    QString error;
    if (!writeCellFile(r.cellBytes, &error)) report(error);
  }
  QString selectedImageName() const override {
    QListWidgetItem* it = w_.List1->currentItem();
    // Returns an empty name when the list has no current item, or when the current item is not
    // selected.
    return it && it->isSelected() ? it->text() : QString();
  }
  void setGridName(const QString& name) override { w_.surfaceGrid().grid_name = name; }
  void paintSheets() override { w_.Grid_out(); }
  void writeGrid() override {
    QString error;
    // Only a Failed result is reported; every other result passes silently.
    if (Grid_W(w_.surfaceGrid(), gridFrameOf(w_.map_view), &error) == GridWriteResult::Failed) report(error);
  }
  void drawPoints() override {
    if (w_.redrawHooks.chiten_out) w_.redrawHooks.chiten_out(w_.Picture1->hDC());
  }

 private:
  // The point is kept as it is unless the frame is geographic and both |x| and |y| exceed 1000000.
  // For example, with geo_flag set, (1500000, 2000000) is converted, while (1500000, 900000) is
  // returned unchanged.
  void toMetres(const QPointF& p, double& x, double& y) const {
    x = p.x();
    y = p.y();
    const SheetFrame& f = w_.map_view.frame;
    if (f.geo_flag && std::abs(x) > 1000000 && std::abs(y) > 1000000) f.latlon_to_meters(p.x(), p.y(), x, y);
  }
  // A grid or cell file that cannot be written is told once, not at every redraw.
  void report(const QString& error) {
    // The same error seen again is silent. A different error is shown and becomes the new one to
    // compare against.
    if (error == lastError_) return;
    lastError_ = error;
    tell(QStringLiteral("格子ファイルを書き込めません: ") + error, QStringLiteral("The grid file could not be written: ") + error);
  }
  frm_main& w_;
  QString& lastError_;
};

// Lends the view-redraw functions the window's canvas, scroll bars and fields by reference. Their
// writes (armed flags, last positions, zoom, label size) go straight into the window.
class MainViewHost : public ViewHost {
 public:
  explicit MainViewHost(frm_main& w) : w_(w) {}
  MapCanvas& canvas() override { return *w_.Picture1; }
  MapView& mapView() override { return w_.map_view; }
  MapMarkers& markers() override { return w_.markers; }
  QScrollBar& HScroll1() override { return *w_.HScroll1; }
  QScrollBar& VScroll1() override { return *w_.VScroll1; }
  int& hscroll_armed() override { return w_.hscroll_armed; }
  int& vscroll_armed() override { return w_.vscroll_armed; }
  double& hscroll_last() override { return w_.hscroll_last; }
  double& vscroll_last() override { return w_.vscroll_last; }
  double& zoom_factor() override { return w_.map_sheets.zoom_factor; }
  double& label_size() override { return w_.map_sheets.label_size; }
  QString labelSizeText() const override { return w_.labelSizeText(); }
  void paintSheets() override { w_.Grid_out(); }
  QRegion sheetCover() override { return vantrel::sheetCover(w_.map_sheets); }
  void drawPoints() override {
    if (w_.redrawHooks.chiten_out) w_.redrawHooks.chiten_out(w_.Picture1->hDC());
  }
  void drawFaultPlanes() override { heimen_out(*w_.Picture1, w_.map_view, w_.fault_planes, pointPositions()); }
  void drawCutOutFrame() override {
    if (w_.redrawHooks.kiritori_out) w_.redrawHooks.kiritori_out();
  }
  void hideBoringLabel() override { w_.koukenmei->hide(); }
  void setDragRectMode(qint16 mode) override { w_.map_mouse.DragRectMode = mode; }
  QString List2Text() const override { return w_.List2Text(); }
  void setList2Text(const QString& name) override { w_.setList2Text(name); }
  void List2_Click() override { w_.List2_Click(); }

 private:
  frm_main& w_;
};

}  // namespace

// The lambdas below dereference redrawSteps_ and viewHost_ only when they are called. Both must
// exist before any hook fires, which is why they are built first.
void frm_main::buildRedraw() {
  redrawSteps_ = std::make_unique<MainRedrawSteps>(*this, lastGridError_);
  viewHost_ = std::make_unique<MainViewHost>(*this);
  // The overlay is owned by markerOverlay_. Picture1 receives only its raw pointer.
  markerOverlay_ = std::make_unique<MarkerOverlay>(markers);
  Picture1->addOverlay(markerOverlay_.get());

  // One filter object serves both bars and belongs to the window.
  auto* focus = new ScrollFocus(*this);
  for (QScrollBar* bar : {HScroll1, VScroll1}) {
    setUpScrollBar(*bar);
    // StrongFocus lets a click or Tab give the bar focus. Without it the filter would see no
    // FocusIn or FocusOut to arm or disarm the bar.
    bar->setFocusPolicy(Qt::StrongFocus);
    bar->installEventFilter(focus);
  }
  connect(HScroll1, &QScrollBar::valueChanged, this, [this] { HScroll1_Change(); });
  connect(VScroll1, &QScrollBar::valueChanged, this, [this] { VScroll1_Change(); });

  // Each map hook forwards to a view-redraw function through viewHost_, looked up at call time.
  mapHooks.redraw_light = [this] { vantrel::redrawLight(*viewHost_); };
  mapHooks.zoom_in = [this] { vantrel::Command16_Click(*viewHost_); };
  mapHooks.zoom_out = [this] { vantrel::Command17_Click(*viewHost_); };
  mapHooks.zoom_reset = [this] { vantrel::Command18_Click(*viewHost_); };
  mapHooks.zoom_rectangle = [this] { vantrel::Command19_Click(*viewHost_); };

  // The point layer with the settings the controls hold at the moment of drawing.
  auto memo = std::make_shared<DeclinationMemo>();
  // memo and readings are captured by shared pointer. They outlive each draw and keep their
  // contents from one redraw to the next, while the control settings are read afresh on every
  // call.
  auto readings = std::make_shared<PointReadingCache>();
  redrawHooks.chiten_out = [this, memo, readings](DeviceContext& dc) {
    PointLayerSettings s;
    s.Check5 = Check5->isChecked();
    s.Check2 = Check2->isChecked();
    s.Check6 = Check6->isChecked();
    s.Check8 = Check8->isChecked();
    s.Option9 = Option9->isChecked();
    s.Combo8 = Combo8->currentText();
    s.symbol_size_factor = map_sheets.label_size;
    s.sectionX1 = SectionStartX;
    s.sectionY1 = SectionStartY;
    s.sectionX2 = SectionEndX;
    s.sectionY2 = SectionEndY;
    s.data_folder = dataFolder();
    PointLayerServices services;
    services.declination = memo->forDrawing();
    services.prepareDeclinations = [memo](std::span<const modFunction::DeclinationModel::LatLon> points) {
      memo->prepare(points);
    };
    // Each draw hands the reading cache the memo's current generation before the cache goes into
    // the services.
    readings->setDeclinationSource(memo->generation());
    services.readings = readings.get();
    // services.drawn is left as default unless attitudeDrawn holds a callable.
    if (attitudeDrawn) services.drawn = attitudeDrawn;
    services.Gmap_out = [this](DeviceContext& target, const QString& folder) {
      vantrel::Gmap_out(target, map_view, folder);
    };
    const PointLayerResult r = chiten_out(dc, map_view, pointTable(), s, services);
    // Label15 changes only when the point layer returns a text for it.
    if (r.label15) Label15->setText(*r.label15);
    if (r.declinationMissing && !declinationTold_) {
      // Told once a run: every strike mark is drawn against magnetic north until a model
      // can be read.
      declinationTold_ = true;
      QString why;
      // The returned declination is discarded. The call is made only so that why receives the
      // reason text appended to both messages.
      modFunction::GetDeclination(35, 135, &why);
      tell(QStringLiteral("磁気偏角のモデル igrf10.coef を読めません。走向傾斜は偏角を補正せずに描きます。") + why,
           QStringLiteral("The declination model igrf10.coef cannot be read; strike marks are drawn without "
                          "declination. ") +
               why);
    }
  };

  imageSavePanel = new ImageSavePanel(Picture1, central);
  // Frame10 and imageSavePanel point to the same panel.
  Frame10 = imageSavePanel;
  koukenmei = new QLabel(central);
  koukenmei->setObjectName(QStringLiteral("孔件名"));
  // The label starts hidden; the view host's hideBoringLabel hides it again.
  koukenmei->hide();
}

// The grid is created on first use. Every later call returns the same object for as long as
// surfaceGrid_ holds it.
SurfaceNodeGrid& frm_main::surfaceGrid() {
  if (!surfaceGrid_) surfaceGrid_ = std::make_unique<SurfaceNodeGrid>();
  return *surfaceGrid_;
}

void frm_main::Gamen_out(QString& unused) {
  // redraw_mode and the string pass through unchanged. Refresh then puts the finished drawing on
  // screen.
  vantrel::Gamen_out(*redrawSteps_, redraw_mode, unused);
  Picture1->Refresh();
}

// For callers that do not need the string the full redraw may fill.
void frm_main::Gamen_out() {
  QString unused;
  Gamen_out(unused);
}

// Review, like the scroll changes below, works entirely through the view host.
void frm_main::review() { vantrel::review(*viewHost_); }

void frm_main::HScroll1_Change() { vantrel::HScroll1_Change(*viewHost_); }
void frm_main::VScroll1_Change() { vantrel::VScroll1_Change(*viewHost_); }

void frm_main::Shell_file(const QString& path) {
  const auto caption = vantrel::Shell_file(path, programState().english());
  // With no caption nothing more happens. With one, it reaches Label3 only when Frame22 exists.
  if (!caption) return;
  if (Frame22) Frame22->Label3->setNote(*caption);
}

}  // namespace vantrel
