#pragma once
// The map cut out around the point in the panel: the frame Shape8 on the canvas
// (kiritori_out, also after every light redraw), the zoom to the frame (Command12_Click)
// and the image with its corner file, scale bar and clipboard copy (chikeizu_kiritori).
#include "maps/map_canvas.h"
#include "maps/map_markers.h"
#include "maps/map_view.h"
#include "points/point_panel.h"

#include <QImage>
#include <QLineEdit>
#include <QScrollBar>

namespace vantrel {

class CutOutHost {
 public:
  virtual ~CutOutHost() = default;
  virtual MapView& mapView() = 0;
  virtual MapCanvas& canvas() = 0;  // Picture1
  virtual MapMarkers& markers() = 0;
  virtual void markersChanged() = 0;
  // Text5 .. Text10 of the settings frame Frame18, by number.
  virtual QLineEdit& settingText(int n) = 0;
  // The last frame placed on the canvas, shared with the 3D range frame (twips).
  virtual float& frame_left() = 0;
  virtual float& frame_top() = 0;
  virtual QScrollBar& HScroll1() = 0;
  virtual QScrollBar& VScroll1() = 0;
  // Both scroll bars disarmed, so that setting them does not pan again.
  virtual void disarmScrollBars() = 0;
  virtual void setDragRectMode(qint16 mode) = 0;
  virtual void redrawLight() = 0;  // 画面再表示
};

// Largest side of the cut-out image: 8000 pixels (120000 twips), at most 256 MB.
constexpr int kMaxCutOutPixels = 8000;
constexpr int kMaxCutOutTwips = kMaxCutOutPixels * 15;

struct CutOutFrame {
  double left = 0, top = 0, width = 0, height = 0;  // twips of the canvas
};

class MapCutOut {
 public:
  MapCutOut(PointPanel& panel, CutOutHost& host) : panel_(panel), host_(host) {}

  // The frame around the point of the panel, placed as Shape8 and shown.
  CutOutFrame placeFrame();
  void kiritori_out();
  void Command12_Click();
  // False (after a message) when nothing could be made.
  bool chikeizu_kiritori();
  // "地形図切取り": the cut-out, and without an image file name a word that it went to the
  // clipboard only (the frame on the map would be all the user sees).
  void Command46_Click();

  // The composed image (Picture7), with its scale bar after a cut-out.
  QImage Picture7;

 private:
  PointPanel& panel_;
  CutOutHost& host_;
};

}  // namespace vantrel
