#pragma once
// What the map mouse modes do beyond the dispatcher: the section line and danmen.dat, the
// range pick for the 3D model and the field-terminal export, opening the link of the
// nearest point, the pointer readout with the rubber bands (Picture1_MouseMove), and line
// and area input. MapInteraction fills the seams of MapMouse; everything it needs of the
// main window comes through MapInteractionHost.
#include "interaction/dms.h"
#include "interaction/map_mouse.h"
#include "interaction/range_pick.h"
#include "interaction/rubber_bands.h"
#include "maps/device_context.h"
#include "maps/map_markers.h"
#include "maps/map_view.h"

#include <QPointF>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace vantrel {

// Map units within which a click on the map finds a survey point: a hundredth of the open
// sheet's width. The link click, Change and Delete all reach a point through it.
double pointPickRadius(const SheetFrame& f);

class MapInteractionHost {
 public:
  virtual ~MapInteractionHost() = default;
  virtual MapView& mapView() = 0;
  virtual MapMarkers& markers() = 0;  // Shape2, Shape8
  virtual CanvasShape& kakudai() = 0;
  virtual LineControl& danmen_sen() = 0;
  virtual KakomiArray& kakomi() = 0;
  // Repaints part of the canvas (pixels) where a band or marker changed.
  virtual void repaintCanvas(const QRect& pixels) = 0;
  virtual void redrawLight() = 0;  // 画面再表示
  virtual DeviceContext& hDC() = 0;
  virtual void refreshCanvas() = 0;

  // ---- the section line A-A' (map positions)
  virtual void setSectionStart(double x, double y) = 0;
  virtual void setSectionEnd(double x, double y) = 0;
  virtual QPointF sectionStart() const = 0;
  virtual QPointF sectionEnd() const = 0;

  // ---- the point table (entries 1..pointCount) and the point panel
  virtual int pointCount() const = 0;
  virtual QPointF pointPosition(int i) const = 0;
  virtual QString pointLink(int i) const = 0;
  virtual int selectedPoint() const = 0;
  virtual void setSelectedPoint(int i) = 0;
  virtual bool pointPanelShown() const = 0;    // Frame22
  virtual bool positionPageShown() const = 0;  // its Frame6
  // The vertex list of entry i (map positions, vertex 1 first); false when no such entry.
  virtual bool setPointVertices(int i, const std::vector<double>& xs, const std::vector<double>& ys) = 0;
  virtual QString chosenSymbol() const = 0;    // Combo1
  virtual QString areaSymbolWord() const = 0;  // "範囲" or "Area"
  virtual int swatchColour() const = 0;        // Shape1, as R + 256 G + 65536 B
  // KOUTEN of two segments: the crossing when it lies on both, ends included.
  virtual std::optional<QPointF> segmentCrossing(QPointF a1, QPointF a2, QPointF b1, QPointF b2) = 0;

  // ---- the range pick's two receivers
  virtual bool solidumShown() const = 0;  // the 3D panel
  // G_do(index), G_fun(index), G_byo(index) of the 3D panel.
  virtual void setSolidumCorner(int index, const DmsTexts& texts) = 0;
  // The region export window chikeizu_sel while it is shown, else nullptr.
  virtual RangePickSink* shownExportWindow() = 0;

  // ---- pointer readout
  virtual void setStatusText(int panel, const QString& text) = 0;  // StatusBar1 panels 1..10
  virtual void setCrosshair(bool on) = 0;
  // The open sheet's upper-left longitude and latitude texts ("E1394500.000", "N354500.000").
  virtual QString upperLeftLonText() const = 0;
  virtual QString upperLeftLatText() const = 0;

  // ---- link opening
  virtual QString dataFolder() const = 0;          // Dir4.Path
  virtual QString boringViewerFolder() const = 0;  // the line of ZozuvoRur.set
  virtual void setLinkCaption(const QString& text) = 0;  // the point panel's Label3
};

class MapInteraction {
 public:
  MapInteraction(MapMouseState& state, MapInteractionHost& host) : s_(state), host_(host) {}

  // Fills the seams of the press dispatcher with the handlers below.
  void attach(MapMouse& mouse);

  // ---- section line
  void sectionFirst(double x, double y);
  void sectionSecond(double x, double y);
  void sectionCancel();

  // ---- range pick
  void rangeFirst(double x, double y);
  void rangeSecond(double x, double y);
  // "領域キャンセル" of the export window: the pick starts again, the rectangle hidden.
  void restartRangePick();
  // Ends the pick (range_select_mode 0) and hides the rectangle.
  void endRangePick();
  const RangePickResult& rangePick() const { return range_; }

  // ---- link of the nearest point
  void openLink(double x, double y);
  // The entry nearest to a map position within one hundredth of the sheet's width, 0 when none.
  int nearestPoint(double mapX, double mapY);

  // ---- pointer
  void Picture1_MouseMove(int button, int shift, double x, double y);

  // ---- line and area input
  void lineVertex(double x, double y);
  void lineRemoveLast();
  void lineRubberEnd(double x, double y);
  // The area closed at a crossing by the last press (EnclosureX, EnclosureY from index 1).
  std::vector<double> EnclosureX, EnclosureY;
  int EnclosureCount = 0;

 private:
  void repaintLine(const LineControl& before, const LineControl& after, int width);
  bool closeAreaAtCrossing(double x, double y);

  MapMouseState& s_;
  MapInteractionHost& host_;
  RangePickResult range_;
  bool crosshair_ = false;
  // The first end of a section line being drawn; the line in force changes only when the
  // second end is placed.
  QPointF sectionFirst_;
};

}  // namespace vantrel
