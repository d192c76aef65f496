#pragma once
// Presses and releases of the mouse on the map canvas. Picture1_MouseDown tests the map
// mouse modes in one fixed order and hands the press to the section line, the drag pan,
// the rectangle zoom, line input, the range pick, the point move, the point popup menu or
// the link of the nearest point; Picture1_MouseUp ends a drag pan. What the handlers need
// of the main window comes through MapMouseHost; the actions other parts of the map
// interaction own are called through MapMouseSeams, which those parts fill.
#include "interaction/map_mouse_state.h"
#include "maps/map_markers.h"
#include "maps/map_view.h"

#include <QScrollBar>
#include <QString>

#include <functional>

namespace vantrel {

class MapMouseHost {
 public:
  virtual ~MapMouseHost() = default;
  virtual MapView& mapView() = 0;
  // Shape2 and the map position it marks (put back there by the light redraws).
  virtual MapMarkers& markers() = 0;
  // The zoom and range rectangle kakudai.
  virtual CanvasShape& kakudai() = 0;
  // Repaints the markers over the canvas picture.
  virtual void markersChanged() = 0;
  // Picture1: width in twips, shown or not, cleared.
  virtual double picture1Width() const = 0;
  virtual void setPicture1Visible(bool visible) = 0;
  virtual void clearPicture1() = 0;
  virtual double& zoom_factor() = 0;  // the view's magnification factor
  virtual QScrollBar& HScroll1() = 0;
  virtual QScrollBar& VScroll1() = 0;
  // 1 while a change of the bar's position pans the map.
  virtual int& hscroll_armed() = 0;
  virtual int& vscroll_armed() = 0;
  virtual void redrawLight() = 0;  // 画面再表示
  // The point panel: its position page shown, the X and Y boxes, the sheet label Label20
  // with the caption of the Z box, and the left of the position page.
  virtual bool positionPageShown() const = 0;
  virtual void setPanelPosition(const QString& x, const QString& y) = 0;
  virtual void setPanelSheet(const QString& sheet, const QString& zCaption) = 0;
  virtual void setFrame6Left(double twips) = 0;
  // Point files chosen in the basic settings.
  virtual int selectedPointFileCount() const = 0;
  // Shows the popup menu mnuPopup1 at a canvas position in twips, without waiting.
  virtual void showPointPopup(double x, double y) = 0;
};

// Actions of the press that belong to the section line, line input, the range pick and
// link opening. Each gets the press in canvas twips; ClickMapX and ClickMapY are set.
struct MapMouseSeams {
  std::function<void(double x, double y)> sectionFirst;   // first end point
  std::function<void(double x, double y)> sectionSecond;  // second end point, danmen.dat, redraw
  std::function<void()> sectionCancel;
  std::function<void(double x, double y)> lineVertex;     // a vertex of line input
  std::function<void()> lineRemoveLast;                   // the last vertex taken back
  std::function<void(double x, double y)> lineRubberEnd;  // the last rubber segment to the pointer
  std::function<void(double x, double y)> rangeFirst;     // first corner of the range
  std::function<void(double x, double y)> rangeSecond;    // second corner of the range
  std::function<void(double x, double y)> openLink;       // the link of the nearest point
};

// Paints the zoom and range rectangle kakudai over the canvas picture.
class RubberRectOverlay : public CanvasOverlay {
 public:
  explicit RubberRectOverlay(const CanvasShape& rect) : rect_(rect) {}
  void paintOverlay(QPainter& p) override;

 private:
  const CanvasShape& rect_;
};

class MapMouse {
 public:
  MapMouse(MapMouseState& state, MapMouseHost& host) : s_(state), host_(host) {}

  // button: 1 left, 2 right, 4 middle; x, y in twips of the canvas; shift is not used.
  void Picture1_MouseDown(int button, int shift, double x, double y);
  void Picture1_MouseUp(int button, int shift, double x, double y);

  MapMouseSeams seams;

 private:
  void rectangleZoom();
  // Marker, sheet label and position texts of a right press (the point move and the popup).
  void markPress(double x, double y);

  MapMouseState& s_;
  MapMouseHost& host_;
  // The last press recorded the pan start, so its release may end a drag pan.
  bool dragFromPress_ = false;
};

}  // namespace vantrel
