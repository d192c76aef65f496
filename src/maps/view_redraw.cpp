/*
 * Carries out pans, zoom steps, the view reset and the arming of the rectangle zoom on the main
 * window, which it reaches through ViewHost. A zoom step multiplies view_scale and both pan
 * offsets by the same factor and sets the scroll bars from the new offsets. It then moves the
 * section and click marks with henkan_px, paints the sheets, fault planes, points and cut-out
 * frame, and refreshes the canvas. A bar's change handler pans only while that bar is armed, and
 * every zoom, reset and arming disarms both bars first.
 */
#include "maps/view_redraw.h"

#include "core/basic_number.h"
#include "state/program_state.h"

#include <algorithm>
#include <cmath>

namespace vantrel {
namespace {

// This is the top of each bar's range. Bar positions are a fifth of the pan, so offsets down to
// -163835 can be shown.
constexpr int kBarMax = 32767;
constexpr double kZoomStep = 1.2;

void disarm(ViewHost& host) {
  host.vscroll_armed() = 0;
  host.hscroll_armed() = 0;
}

// Example: zooming in by 1.2 turns pan_x -1000 into -1200, whose bar position is then 240.
void scaleView(ViewHost& host, double f) {
  MapView& v = host.mapView();
  v.view_scale *= f;
  v.pan_y *= f;
  v.pan_x *= f;
}

void scrollBarsFromPan(ViewHost& host) {
  MapView& v = host.mapView();
  scrollFromPan(v.pan_x, host.HScroll1());
  scrollFromPan(v.pan_y, host.VScroll1());
}

// While armed, the pan moves against the bar's change since the last call: with last 100 and value
// 140, pan drops by 40. The position is recorded even when the bar is disarmed, so a later armed
// change pans only by its own step. With no sheet open, nothing is recorded at all.
void scrollChange(ViewHost& host, QScrollBar& bar, int& armed, double& last, double& pan) {
  if (programState().current_sheet.isEmpty()) return;
  host.markers().Shape8.visible = false;
  host.canvas().update();
  const double p = bar.value();
  if (armed == 1) {
    pan -= p - last;
    redrawLight(host);
  }
  last = bar.value();
}

}  // namespace

void setUpScrollBar(QScrollBar& bar) {
  bar.setRange(0, kBarMax);
  bar.setSingleStep(100);
  bar.setPageStep(500);
  // A drag of the thumb pans once, when the thumb is released.
  bar.setTracking(false);
}

void placeSectionMarks(ViewHost& host, int first, int last) {
  MapMarkers& m = host.markers();
  MapView& v = host.mapView();
  // Lines without an entry in the end tables have no ends to follow.
  last = std::min(last, MapMarkers::kSectionEnds - 1);
  for (int k = std::max(first, 0); k <= last; ++k) {
    CanvasLine& line = m.danmensen[static_cast<size_t>(k)];
    if (!line.visible) continue;
    float cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
    v.henkan_px(m.section_start_x[static_cast<size_t>(k)], m.section_start_y[static_cast<size_t>(k)], cx1, cy1);
    v.henkan_px(m.section_end_x[static_cast<size_t>(k)], m.section_end_y[static_cast<size_t>(k)], cx2, cy2);
    line.x1 = static_cast<float>(7.5 * cx1);
    line.y1 = static_cast<float>(7.5 * cy1);
    line.x2 = static_cast<float>(7.5 * cx2);
    line.y2 = static_cast<float>(7.5 * cy2);
    // L1, L2 and L3 go at the start, middle and end of the line, each placed 50 up and to the left
    // of its point.
    auto place = [](CanvasShape& s, double x, double y) {
      s.left = static_cast<float>(x - 50);
      s.top = static_cast<float>(y - 50);
    };
    place(m.L1[static_cast<size_t>(k)], line.x1, line.y1);
    place(m.L2[static_cast<size_t>(k)], (line.x1 + line.x2) / 2, (line.y1 + line.y2) / 2);
    place(m.L3[static_cast<size_t>(k)], line.x2, line.y2);
  }
  host.canvas().update();
}

void placeClickMarker(ViewHost& host) {
  MapMarkers& m = host.markers();
  float cx = 0, cy = 0;
  host.mapView().henkan_px(m.click_x, m.click_y, cx, cy);
  m.Shape2.top = static_cast<float>(7.5 * cy - 75);
  m.Shape2.left = static_cast<float>(7.5 * cx - 75);
  host.canvas().update();
}

// Example: pan -1234 sets the bar to 247. A pan of 0 or more is reset to 0 and leaves the bar
// where it was, and so does a pan past the bar's maximum.
void scrollFromPan(double& pan, QScrollBar& bar) {
  if (pan < 0) {
    const double pos = std::nearbyint(-pan / 5);
    if (pos >= bar.minimum() && pos <= bar.maximum()) bar.setValue(static_cast<int>(pos));
  } else {
    pan = 0;
  }
}

void redrawLight(ViewHost& host) {
  // The sheets copy their pixels over the canvas: only the part they leave is cleared.
  host.canvas().Cls(host.sheetCover());
  placeSectionMarks(host, 1, MapMarkers::kSectionLines - 1);
  host.paintSheets();
  host.drawFaultPlanes();  // over the sheet images, which would cover them
  host.drawPoints();
  placeClickMarker(host);
  host.drawCutOutFrame();
  host.canvas().Refresh();
}

void HScroll1_Change(ViewHost& host) {
  scrollChange(host, host.HScroll1(), host.hscroll_armed(), host.hscroll_last(), host.mapView().pan_x);
}

void VScroll1_Change(ViewHost& host) {
  scrollChange(host, host.VScroll1(), host.vscroll_armed(), host.vscroll_last(), host.mapView().pan_y);
}

void Command16_Click(ViewHost& host) {
  disarm(host);
  host.label_size() = val(host.labelSizeText());
  host.zoom_factor() *= kZoomStep;
  // The canvas is not cleared: the new picture is painted over the old one.
  scaleView(host, kZoomStep);
  scrollBarsFromPan(host);
  placeSectionMarks(host, 1, MapMarkers::kSectionLines - 1);
  host.drawPoints();
  placeClickMarker(host);
  host.paintSheets();
  host.drawFaultPlanes();
  host.drawPoints();
  host.drawCutOutFrame();
  host.canvas().Refresh();
}

// Unlike zoom in, this clears the whole canvas first and does not read the label size again.
void Command17_Click(ViewHost& host) {
  disarm(host);
  host.zoom_factor() /= kZoomStep;
  host.canvas().Cls();
  scaleView(host, 1 / kZoomStep);
  scrollBarsFromPan(host);
  placeSectionMarks(host, 1, MapMarkers::kSectionLines - 1);
  host.paintSheets();
  host.drawFaultPlanes();
  host.drawPoints();
  placeClickMarker(host);
  host.drawCutOutFrame();
  host.canvas().Refresh();
}

// With List2 empty but a sheet open, the sheet's name is put back so that List2_Click reopens it.
// view_scale is reset only after that click has run.
void Command18_Click(ViewHost& host) {
  const QString sheet = programState().current_sheet;
  if (host.List2Text().isEmpty() && !sheet.isEmpty()) host.setList2Text(sheet);
  disarm(host);
  host.zoom_factor() = 1;
  host.label_size() = val(host.labelSizeText());
  host.List2_Click();
  host.mapView().view_scale = host.mapView().initial_scale;
}

void Command19_Click(ViewHost& host) {
  host.setDragRectMode(1);
  disarm(host);
}

void review(ViewHost& host) {
  disarm(host);
  host.label_size() = val(host.labelSizeText());
  host.hideBoringLabel();
  scaleView(host, kZoomStep);
  scrollBarsFromPan(host);
  placeSectionMarks(host, 0, MapMarkers::kSectionLines - 1);
  host.drawPoints();
  placeClickMarker(host);
  host.paintSheets();
  host.drawFaultPlanes();
  host.drawPoints();
  host.drawCutOutFrame();
  host.canvas().Refresh();
}

}  // namespace vantrel
