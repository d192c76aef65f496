#pragma once
// The repaints that follow a pan, a zoom step or new data, read no file: the light redraw
// (画面再表示), the scroll bars, zoom in and out, the view reset, the arming of the
// rectangle zoom, and review. What they need of the main window comes through ViewHost.
#include "maps/map_canvas.h"
#include "maps/map_markers.h"
#include "maps/map_view.h"

#include <QRegion>
#include <QScrollBar>
#include <QString>

namespace vantrel {

class ViewHost {
 public:
  virtual ~ViewHost() = default;
  virtual MapCanvas& canvas() = 0;  // Picture1
  virtual MapView& mapView() = 0;   // map_view
  virtual MapMarkers& markers() = 0;
  virtual QScrollBar& HScroll1() = 0;
  virtual QScrollBar& VScroll1() = 0;
  // 1 while a scroll bar pans when its position changes.
  virtual int& hscroll_armed() = 0;
  virtual int& vscroll_armed() = 0;
  // The positions the bars' last change handlers saw.
  virtual double& hscroll_last() = 0;
  virtual double& vscroll_last() = 0;
  virtual double& zoom_factor() = 0;
  virtual double& label_size() = 0;
  // The text of Text1, the size of the texts drawn on the map.
  virtual QString labelSizeText() const = 0;
  virtual void paintSheets() = 0;      // Grid_out
  // The canvas pixels paintSheets will cover with opaque sheet images as the view stands
  // now; the light redraw clears only the rest. Empty (the whole canvas cleared) unless a
  // host knows it.
  virtual QRegion sheetCover() { return {}; }
  virtual void drawPoints() = 0;       // chiten_out
  virtual void drawFaultPlanes() = 0;  // heimen_out
  virtual void drawCutOutFrame() = 0;  // kiritori_out
  virtual void hideBoringLabel() = 0;  // 孔件名
  virtual void setDragRectMode(qint16 mode) = 0;
  // List2's selected text, "" when none; setting it selects that row, which opens its sheet.
  virtual QString List2Text() const = 0;
  virtual void setList2Text(const QString& name) = 0;
  virtual void List2_Click() = 0;
};

// The scroll bars' range and steps.
void setUpScrollBar(QScrollBar& bar);

// 画面再表示: clears the canvas and repaints it from memory.
void redrawLight(ViewHost& host);
// Moves the marks of the shown section lines first..last (only lines with an entry in the
// end tables) and the click marker to the current view.
void placeSectionMarks(ViewHost& host, int first, int last);
void placeClickMarker(ViewHost& host);
// The scroll bar's position from a pan offset: a negative offset gives -offset / 5 when the
// bar can hold it; a positive one is set to 0.
void scrollFromPan(double& pan, QScrollBar& bar);

void HScroll1_Change(ViewHost& host);
void VScroll1_Change(ViewHost& host);

void Command16_Click(ViewHost& host);  // zoom in
void Command17_Click(ViewHost& host);  // zoom out
void Command18_Click(ViewHost& host);  // back to the view the sheet opened with
void Command19_Click(ViewHost& host);  // arm the rectangle zoom
// The repaint after new clinometer points: zoom in without changing zoom_factor.
void review(ViewHost& host);

}  // namespace vantrel
