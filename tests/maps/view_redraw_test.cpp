/*
 * Drives the zoom, review, reset, rectangle-zoom and scroll handlers against FakeHost, which holds
 * a real canvas, real scroll bars and the view state, and logs every drawing step the handlers ask
 * for. Tests read the results straight from the fake's public fields: pan, scale, zoom factor,
 * label size, bar values, the order of logged steps, and pixels of the canvas snapshot. Where a
 * sheet must count as open, a test sets programState().current_sheet first, because the scroll
 * handlers do nothing without one. The handlers reach the fake only through the ViewHost
 * overrides. Those overrides return references, so the handlers write the fake's fields in place.
 */
#include "maps/view_redraw.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QObject>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

// A main window stand-in: a real canvas and real scroll bars wired to the change handlers,
// with every outside step logged. paintSheets fills the sheet rectangle in grey.
class FakeHost : public ViewHost {
 public:
  FakeHost() {
    // The bars are set up before their signals are connected, so any value changed during setup
    // reaches no handler.
    setUpScrollBar(h);
    setUpScrollBar(v);
    // Connected so that a test's setValue goes through the real change handlers, just as a user
    // moving the bar would.
    QObject::connect(&h, &QScrollBar::valueChanged, [this] { HScroll1_Change(*this); });
    QObject::connect(&v, &QScrollBar::valueChanged, [this] { VScroll1_Change(*this); });
    pic.ensureImageSize(QSize(400, 400));
    pic.Cls();
    // A 1000 by 1000 sheet with its top at y 1000. At scale 1 and no pan, world (0, 1000) lands at
    // canvas unit 100 and world (100, 900) at canvas (200, 200), the positions the tests below
    // check.
    view.axis_mode = 2;
    view.view_ymax = 1000;
    view.view_width = 1000;
    view.view_height = 1000;
    view.view_scale = 1;
    view.initial_scale = 1;
  }
  MapCanvas& canvas() override { return pic; }
  MapView& mapView() override { return view; }
  MapMarkers& markers() override { return m; }
  QScrollBar& HScroll1() override { return h; }
  QScrollBar& VScroll1() override { return v; }
  // These return references, so the handlers arm, disarm and record straight into the fields
  // below.
  int& hscroll_armed() override { return harmed; }
  int& vscroll_armed() override { return varmed; }
  double& hscroll_last() override { return hlast; }
  double& vscroll_last() override { return vlast; }
  double& zoom_factor() override { return zoom; }
  double& label_size() override { return label; }
  QString labelSizeText() const override { return text1; }
  void paintSheets() override {
    log << "sheets";
    float x1, y1, x2, y2;
    // Maps the sheet's two corners to canvas units and halves them into snapshot pixels, so canvas
    // unit 100 is pixel 50. Higher world y gives smaller canvas y, so y2, from world y 1000, is
    // the top edge.
    view.henkan_px(0, 0, x1, y1);
    view.henkan_px(1000, 1000, x2, y2);
    QPainter* p = pic.hDC().painter();
    p->fillRect(QRectF(QPointF(x1 / 2, y2 / 2), QPointF(x2 / 2, y1 / 2)), QColor(128, 128, 128));
  }
  void drawPoints() override { log << "points"; }
  void drawFaultPlanes() override { log << "faults"; }
  void drawCutOutFrame() override { log << "cutout"; }
  void hideBoringLabel() override { log << "hide boring label"; }
  void setDragRectMode(qint16 mode) override { dragRect = mode; }
  QString List2Text() const override { return list2; }
  // Setting the text also fires the click, so each selection reopens the sheet once, as the reset
  // test counts.
  void setList2Text(const QString& name) override {
    list2 = name;
    List2_Click();
  }
  // Opening a sheet logs it and puts the view back to no pan and scale 1, which is what the reset
  // test checks afterwards.
  void List2_Click() override {
    log << "open " + list2;
    view.pan_x = view.pan_y = 0;
    view.view_scale = 1;
    view.initial_scale = 1;
  }

  MapCanvas pic;
  MapView view;
  MapMarkers m;
  QScrollBar h{Qt::Horizontal}, v{Qt::Vertical};
  // Armed flags start at 0. A bar change then only records its position in hlast/vlast and pans
  // nothing until a test sets the flag to 1.
  int harmed = 0, varmed = 0;
  double hlast = 0, vlast = 0, zoom = 1, label = 0;
  // The label size that the zoom and reset handlers read: zoom in expects label 3 from it, and
  // reset expects 2.5 after a test changes it.
  QString text1 = "3";
  QString list2;
  qint16 dragRect = 0;
  QStringList log;
};

}  // namespace

// Zoom in multiplies scale and zoom factor by 1.2 and zoom out divides them back, so the pair
// lands on 1 within rounding. The log holds zoom in's five steps (points first, then a full
// redraw) followed by zoom out's four.
TEST(ViewRedraw, ZoomInAndOutReturnToTheSameView) {
  programState().current_sheet = "533946";
  FakeHost host;
  Command16_Click(host);
  EXPECT_DOUBLE_EQ(host.view.view_scale, 1.2);
  EXPECT_DOUBLE_EQ(host.zoom, 1.2);
  EXPECT_EQ(host.label, 3);
  Command17_Click(host);
  EXPECT_NEAR(host.view.view_scale, 1, 1e-12);
  EXPECT_NEAR(host.zoom, 1, 1e-12);
  EXPECT_EQ(host.h.value(), 0);
  EXPECT_EQ(host.v.value(), 0);
  EXPECT_EQ(host.view.pan_x, 0);
  EXPECT_EQ(host.view.pan_y, 0);
  EXPECT_EQ(host.log, (QStringList{"points", "sheets", "faults", "points", "cutout", "sheets", "faults", "points", "cutout"}));
}

TEST(ViewRedraw, ZoomStepsCarryThePanIntoTheScrollBars) {
  programState().current_sheet = "533946";
  struct Case {
    bool in;
    double pan;
    double panAfter;
    int barAfter;  // -1: the bar keeps its position
  };
  // Each bar position is the pan's magnitude over 5, rounded: 1200 / 5 = 240, and 833.3 / 5 =
  // 166.7 gives 167. A positive pan is set to 0 and leaves the bar where it was, and so does a pan
  // whose bar value would be out of range.
  const Case cases[] = {
      {true, -1000, -1200, 240},
      {false, -1000, -1000 / 1.2, 167},
      {true, 400, 0, -1},
      {false, 400, 0, -1},
      {true, -200000, -240000, -1},  // 48000 is beyond the bar
      {false, -200000, -200000 / 1.2, -1},
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.h.setValue(55);  // recorded, not panned (disarmed)
    host.view.pan_x = c.pan;
    host.harmed = host.varmed = 1;
    if (c.in) Command16_Click(host);
    else Command17_Click(host);
    EXPECT_NEAR(host.view.pan_x, c.panAfter, 1e-9) << c.pan;
    EXPECT_EQ(host.h.value(), c.barAfter < 0 ? 55 : c.barAfter) << c.pan;
    // A zoom step disarms both bars. Its own move of the bar then reaches the handler disarmed,
    // which is why hlast follows the bar.
    EXPECT_EQ(host.harmed, 0);
    EXPECT_EQ(host.varmed, 0);
    EXPECT_EQ(host.hlast, host.h.value()) << "the change was recorded without panning";
  }
}

TEST(ViewRedraw, ZoomInPaintsOverZoomOutClearsFirst) {
  programState().current_sheet = "533946";
  FakeHost host;
  QPainter* p = host.pic.hDC().painter();
  // Pixels 15 to 24 lie outside the grey sheet, which starts at pixel 50. Zoom in draws over them
  // and the red stays; zoom out clears the canvas to white first.
  p->fillRect(QRect(15, 15, 10, 10), QColor(255, 0, 0));  // in the margin, outside the sheet
  Command16_Click(host);
  EXPECT_EQ(QColor(host.pic.snapshot().pixel(20, 20)), QColor(255, 0, 0));
  // The sheet's north-west corner stays at canvas unit 100 (pixel 50) across zoom steps.
  EXPECT_EQ(QColor(host.pic.snapshot().pixel(50, 50)), QColor(128, 128, 128));
  EXPECT_EQ(QColor(host.pic.snapshot().pixel(49, 49)), QColor(255, 255, 255));
  Command17_Click(host);
  const QImage after = host.pic.snapshot();
  EXPECT_EQ(QColor(after.pixel(20, 20)), QColor(255, 255, 255));
  EXPECT_EQ(QColor(after.pixel(50, 50)), QColor(128, 128, 128));
  EXPECT_EQ(QColor(after.pixel(49, 49)), QColor(255, 255, 255));
}

TEST(ViewRedraw, ScrollBarsPanOnlyWhileArmedAndASheetIsOpen) {
  FakeHost host;
  host.m.Shape8.visible = true;
  host.h.setValue(100);  // no sheet open: nothing at all
  EXPECT_TRUE(host.m.Shape8.visible);
  EXPECT_EQ(host.hlast, 0);
  EXPECT_TRUE(host.log.isEmpty());

  programState().current_sheet = "533946";
  host.h.setValue(200);  // disarmed: hides the cut-out frame and records the position
  EXPECT_FALSE(host.m.Shape8.visible);
  EXPECT_EQ(host.hlast, 200);
  EXPECT_EQ(host.view.pan_x, 0);
  EXPECT_TRUE(host.log.isEmpty());

  host.harmed = 1;
  // Armed, the bar's move from the recorded 200 to 300 pans by the difference with its sign
  // turned, so pan_x becomes -100, and a full redraw is logged.
  host.h.setValue(300);  // one arrow step
  EXPECT_EQ(host.view.pan_x, -100);
  host.varmed = 1;
  // The vertical bar moves from its recorded 0 to 500, so pan_y becomes -500.
  host.v.setValue(500);  // one page step
  EXPECT_EQ(host.view.pan_y, -500);
  EXPECT_EQ(host.log, (QStringList{"sheets", "faults", "points", "cutout", "sheets", "faults", "points", "cutout"}));

  // After a zoom step has moved the bar, the next arrow step pans by exactly 100.
  Command16_Click(host);
  // At scale 1.2 the zoom turns pan -100 into -120 and sets the bar to 120 / 5 = 24, which is
  // recorded as hlast.
  EXPECT_DOUBLE_EQ(host.view.pan_x, -120);
  EXPECT_EQ(host.h.value(), 24);
  host.harmed = 1;
  // The bar is re-armed because the zoom disarmed it; 124 is 100 past the recorded 24.
  host.h.setValue(124);
  EXPECT_DOUBLE_EQ(host.view.pan_x, -220);
}

TEST(ViewRedraw, LightRedrawMovesTheMarkersWithThePan) {
  programState().current_sheet = "533946";
  FakeHost host;
  MapMarkers& m = host.m;
  // Marker units run 7.5 to a canvas unit, so canvas (200, 200) gives 1500, and Shape2 sits 75 up
  // and left of that.
  m.click_x = 100;
  m.click_y = 900;  // canvas (200, 200) at scale 1
  for (int k : {1, 2, 12}) {
    m.danmensen[static_cast<size_t>(k)].visible = true;
    m.L1[static_cast<size_t>(k)].left = -1;
  }
  // Section 1 runs from canvas (100, 100) to (300, 300), which is 750 to 2250 in marker units. Its
  // marks land 50 before the start (L1), 50 before the midpoint (L2) and 50 before the end (L3).
  m.section_start_x[1] = 0;
  m.section_start_y[1] = 1000;
  m.section_end_x[1] = 200;
  m.section_end_y[1] = 800;
  m.section_start_x[2] = m.section_end_x[2] = 50;  // both ends on one spot
  m.section_start_y[2] = m.section_end_y[2] = 950;
  m.danmensen[0].visible = true;  // line 0 is left alone by the light redraw
  redrawLight(host);
  EXPECT_EQ(m.Shape2.left, 7.5 * 200 - 75);
  EXPECT_EQ(m.Shape2.top, 7.5 * 200 - 75);
  EXPECT_EQ(m.danmensen[1].x1, 750);
  EXPECT_EQ(m.danmensen[1].y2, 7.5 * 300);
  EXPECT_EQ(m.L1[1].left, 700);
  EXPECT_EQ(m.L2[1].left, (750 + 7.5 * 300) / 2 - 50);
  EXPECT_EQ(m.L3[1].top, 7.5 * 300 - 50);
  EXPECT_EQ(m.L1[2].left, m.L3[2].left);
  EXPECT_EQ(m.L2[2].top, m.L3[2].top);
  EXPECT_EQ(m.L1[12].left, -1) << "a line past the end tables keeps its marks";
  EXPECT_EQ(m.danmensen[0].x2, 0);

  const double shape2 = m.Shape2.left, line = m.danmensen[1].x1;
  // Panning by 750 moves every marker by 750. Since the light redraw repaints the sheet, the
  // sheet's west edge moves from pixel 50 to pixel 100.
  host.view.pan_x += 750;
  redrawLight(host);
  EXPECT_EQ(m.Shape2.left, shape2 + 750);
  EXPECT_EQ(m.danmensen[1].x1, line + 750);
  EXPECT_EQ(QColor(host.pic.snapshot().pixel(99, 60)), QColor(255, 255, 255));
  EXPECT_EQ(QColor(host.pic.snapshot().pixel(100, 60)), QColor(128, 128, 128));
}

TEST(ViewRedraw, ReviewZoomsInWithoutTheZoomFactor) {
  programState().current_sheet = "533946";
  struct Case {
    double pan;
    double after;
    int bar;
  };
  // Review scales the pan by 1.2 and sets the bar to the pan's magnitude over 5, rounded: -10.5
  // gives -12.6, and 12.6 / 5 = 2.52 rounds to 3. A positive pan becomes 0.
  for (const Case& c : {Case{-12.5, -15, 3}, Case{-10.5, -12.6, 3}, Case{0, 0, 0}, Case{7, 0, 0}}) {
    FakeHost host;
    host.view.pan_x = c.pan;
    host.m.danmensen[0].visible = true;
    host.m.section_end_x[0] = 100;
    review(host);
    EXPECT_NEAR(host.view.pan_x, c.after, 1e-12);
    EXPECT_EQ(host.h.value(), c.bar);
    // Only the view scale changes: the zoom factor stays 1, while the label is still read as 3
    // from the text.
    EXPECT_EQ(host.zoom, 1);
    EXPECT_EQ(host.label, 3);
    EXPECT_DOUBLE_EQ(host.view.view_scale, 1.2);
    EXPECT_EQ(host.log, (QStringList{"hide boring label", "points", "sheets", "faults", "points", "cutout"}));
    EXPECT_NE(host.m.danmensen[0].x2, 0) << "review moves section line 0 as well";
  }
}

TEST(ViewRedraw, ResetReopensTheSheetAndRectangleZoomOnlyArms) {
  programState().current_sheet = "533946";
  FakeHost host;
  host.harmed = host.varmed = 1;
  // Rectangle zoom only switches the drag mode to 1 and disarms both bars; it draws nothing.
  Command19_Click(host);
  EXPECT_EQ(host.dragRect, 1);
  EXPECT_EQ(host.harmed + host.varmed, 0);
  EXPECT_TRUE(host.log.isEmpty());

  host.view.pan_x = -300;
  host.zoom = 1.44;
  host.text1 = "2.5";
  Command18_Click(host);  // nothing selected in List2: the open sheet is selected and opened twice
  EXPECT_EQ(host.log, (QStringList{"open 533946", "open 533946"}));
  EXPECT_EQ(host.zoom, 1);
  EXPECT_EQ(host.label, 2.5);
  EXPECT_EQ(host.view.pan_x, 0);
  EXPECT_EQ(host.view.view_scale, host.view.initial_scale);
  host.log.clear();
  // List2 now holds the sheet name, so this reset opens the sheet once.
  Command18_Click(host);
  EXPECT_EQ(host.log, QStringList{"open 533946"});
}
