/*
 * Tests MapMouse's press and release handling against FakeHost, which keeps the view, markers,
 * rubber rectangle and scroll bars as plain members and logs each host call it cares about into
 * calls. Each test's SetUp replaces the mouse's seams with recorders that append their own names,
 * so the order of names in calls shows which branch took a press. A press reads MapMouseState and
 * programState, and a release pans by moving the host's scroll bars. The rectangle zoom rescales
 * the view from picture1Width and hides, clears, redraws and shows the canvas. The last test
 * paints the rubber rectangle overlay on its own image.
 */
#include "interaction/map_mouse.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::TempHome;

namespace {

// Both bars get the range 0 to 32767 and start at 1000, so a pan can move them either way; scale 1
// and axis mode 1 match the numbers the tests expect.
struct FakeHost : MapMouseHost {
  FakeHost() {
    view.view_scale = 1;
    view.axis_mode = 1;
    for (QScrollBar* b : {&h, &v}) {
      b->setRange(0, 32767);
      b->setValue(1000);
    }
  }
  MapView view;
  MapMarkers marks;
  CanvasShape rect;
  QScrollBar h, v;
  // MapMouse writes these through the int& overrides; the pan test expects hArmed 1 after any drag
  // beyond 100 twips, even when the bar could not move, and 0 within it.
  int hArmed = 0, vArmed = 0;
  double zoom = 1;
  bool pictureVisible = true;
  int clears = 0, lightRedraws = 0;
  bool pageShown = false;
  int pointFiles = 1;
  QStringList calls;
  QString panelX, panelY, sheetLabel, zCaption;
  double frame6Left = -1;

  MapView& mapView() override { return view; }
  MapMarkers& markers() override { return marks; }
  CanvasShape& kakudai() override { return rect; }
  void markersChanged() override {}
  // The rectangle zoom divides this by the rectangle's width: 12000 / 3000 gives the view scale 4
  // in the zoom test, and 12000 / 6000 gives 2 in the 751 test.
  double picture1Width() const override { return 12000; }
  void setPicture1Visible(bool on) override { pictureVisible = on; }
  void clearPicture1() override { ++clears; }
  double& zoom_factor() override { return zoom; }
  QScrollBar& HScroll1() override { return h; }
  QScrollBar& VScroll1() override { return v; }
  int& hscroll_armed() override { return hArmed; }
  int& vscroll_armed() override { return vArmed; }
  // Checks the order the zoom must keep: the canvas is hidden before it is redrawn and shown again
  // only afterwards.
  void redrawLight() override {
    ++lightRedraws;
    EXPECT_FALSE(pictureVisible) << "the canvas stays hidden while it is redrawn";
  }
  bool positionPageShown() const override { return pageShown; }
  void setPanelPosition(const QString& x, const QString& y) override {
    panelX = x;
    panelY = y;
    calls << "panelPosition";
  }
  void setPanelSheet(const QString& sheet, const QString& z) override {
    sheetLabel = sheet;
    zCaption = z;
  }
  void setFrame6Left(double twips) override { frame6Left = twips; }
  int selectedPointFileCount() const override { return pointFiles; }
  void showPointPopup(double, double) override { calls << "popup"; }
};

class MapMouseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    programState().current_sheet = "533946";
    // Builds a seam that logs its name; the section, line and range seams and openLink all report
    // through host.calls like the host's own popup and panel calls.
    auto rec = [this](const char* name) {
      return [this, name](double, double) { host.calls << name; };
    };
    mouse.seams.sectionFirst = rec("sectionFirst");
    mouse.seams.sectionSecond = rec("sectionSecond");
    mouse.seams.sectionCancel = [this] { host.calls << "sectionCancel"; };
    mouse.seams.lineVertex = rec("lineVertex");
    mouse.seams.lineRemoveLast = [this] { host.calls << "lineRemoveLast"; };
    mouse.seams.lineRubberEnd = rec("lineRubberEnd");
    mouse.seams.rangeFirst = rec("rangeFirst");
    mouse.seams.rangeSecond = rec("rangeSecond");
    mouse.seams.openLink = rec("openLink");
  }
  TempHome home;
  MapMouseState state;
  FakeHost host;
  MapMouse mouse{state, host};
};

}  // namespace

TEST_F(MapMouseTest, PressesGoThroughTheModesInTheirFixedOrder) {
  struct Case {
    const char* name;
    int button;
    MapMouseState modes;
    int range = 0;
    bool pageShown = false;
    bool sheetOpen = true;
    double rectWidth = 0;
    QStringList calls;
    bool panStartRecorded;
  };
  // Builds the mode fields a press consults, leaving every other state field at its default.
  auto modes = [](int section, int drag, int line, int vertices, int move) {
    MapMouseState m;
    m.SectionLineMode = section;
    m.DragRectMode = drag;
    m.LineInputOn = line;
    m.VertexCount = vertices;
    m.MoveMode = move;
    return m;
  };
  const Case cases[] = {
      {"first section point ends", 1, modes(1, 0, 0, 0, 0), 0, false, true, 0, {"sectionFirst"}, false},
      {"second section point opens no link", 1, modes(2, 0, 0, 0, 0), 0, false, true, 0, {"sectionSecond"}, true},
      {"second section point with a range armed", 1, modes(2, 0, 0, 0, 0), 1, false, true, 0,
       {"sectionSecond", "rangeFirst"}, true},
      {"right press cancels the section and opens the popup", 2, modes(1, 0, 0, 0, 0), 0, false, true, 0,
       {"sectionCancel", "popup"}, false},
      {"right press cancels a zoom rectangle and opens the popup", 2, modes(0, 2, 0, 0, 0), 0, false, true, 0,
       {"popup"}, false},
      {"a narrow rectangle does not zoom and the press opens a link", 1, modes(0, 2, 0, 0, 0), 0, false, true, 100,
       {"openLink"}, false},
      {"line input takes the left press before the range pick", 1, modes(0, 0, 1, 0, 0), 1, false, true, 0,
       {"lineVertex"}, true},
      {"right press takes the last vertex back", 2, modes(0, 0, 1, 3, 0), 1, false, true, 0, {"lineRemoveLast"},
       false},
      {"right press without vertices reaches the popup", 2, modes(0, 0, 1, 0, 0), 1, false, true, 0, {"popup"},
       false},
      {"middle press moves the rubber segment", 4, modes(0, 0, 1, 3, 0), 0, false, true, 0, {"lineRubberEnd"},
       false},
      {"second range corner", 1, modes(0, 0, 0, 0, 0), 2, false, true, 0, {"rangeSecond"}, true},
      {"point move with the position page shown", 2, modes(0, 0, 0, 0, 1), 0, true, true, 0, {"panelPosition"},
       false},
      {"move mode -1 does not move", 2, modes(0, 0, 0, 0, -1), 0, true, true, 0, {}, false},
      {"move mode with the page hidden opens the popup", 2, modes(0, 0, 0, 0, 1), 0, false, true, 0, {"popup"},
       false},
      {"no sheet, no popup", 2, modes(0, 0, 0, 0, 0), 0, false, false, 0, {}, false},
      {"no sheet, no link", 1, modes(0, 0, 0, 0, 0), 0, false, false, 0, {}, true},
      {"page shown, no link", 1, modes(0, 0, 0, 0, 0), 0, true, true, 0, {}, true},
  };
  for (const Case& c : cases) {
    state = c.modes;
    // Set to -1 so that PanStartX == 3000 afterwards can only mean this press recorded a pan
    // start.
    state.PanStartX = state.PanStartY = -1;
    programState().range_select_mode = static_cast<qint16>(c.range);
    programState().current_sheet = c.sheetOpen ? "533946" : "";
    host.pageShown = c.pageShown;
    host.rect = CanvasShape{};
    host.rect.width = c.rectWidth;
    host.rect.visible = true;
    host.calls.clear();
    // The button values follow the case names: 1 for left, 2 for right, 4 for middle; every press
    // is at (3000, 4500) twips.
    mouse.Picture1_MouseDown(c.button, 0, 3000, 4500);
    EXPECT_EQ(host.calls, c.calls) << c.name;
    EXPECT_EQ(state.PanStartX == 3000, c.panStartRecorded) << c.name;
    EXPECT_EQ(state.ClickMouseX, 3000) << c.name;
  }
}

// Arming (mode 1) makes the first left press anchor a zero-width rectangle at the pointer and move
// to mode 2 without calling the host; a right press then drops to mode 0 and hides it.
TEST_F(MapMouseTest, RightPressesHideTheRectangleAndArmingTakesTheFirstCorner) {
  state.DragRectMode = 1;
  mouse.Picture1_MouseDown(1, 0, 1200, 900);
  EXPECT_EQ(state.DragRectMode, 2);
  EXPECT_TRUE(host.rect.visible);
  EXPECT_EQ(host.rect.left, 1200);
  EXPECT_EQ(host.rect.top, 900);
  EXPECT_EQ(host.rect.width, 0);
  EXPECT_TRUE(host.calls.isEmpty());
  mouse.Picture1_MouseDown(2, 0, 1200, 900);
  EXPECT_EQ(state.DragRectMode, 0);
  EXPECT_FALSE(host.rect.visible);

  // The range pick's rectangle goes too, but the pick stays armed.
  programState().range_select_mode = 2;
  // range_select_mode stays 2 after the right press: hiding the rectangle does not disarm the
  // range pick.
  host.rect.visible = true;
  host.pageShown = true;
  mouse.Picture1_MouseDown(2, 0, 1200, 900);
  EXPECT_FALSE(host.rect.visible);
  EXPECT_EQ(programState().range_select_mode, 2);
}

TEST_F(MapMouseTest, PointMoveAndPopupMarkThePress) {
  // Pointer (3000, 4500) twips: canvas units 400, 600 at the display factor 0.5.
  host.pageShown = true;
  state.MoveMode = 1;
  mouse.Picture1_MouseDown(2, 0, 3000, 4500);
  EXPECT_DOUBLE_EQ(state.ClickMapX, 300);
  EXPECT_DOUBLE_EQ(state.ClickMapY, 500);
  EXPECT_TRUE(host.marks.Shape2.visible);
  // The marker sits 75 twips up and left of the press: 3000 - 75 gives 2925 and 4500 - 75 gives
  // 4425; the second press gives 1500 - 75 = 1425.
  EXPECT_EQ(host.marks.Shape2.left, 2925);
  EXPECT_EQ(host.marks.Shape2.top, 4425);
  EXPECT_EQ(host.marks.click_x, 300);
  EXPECT_EQ(host.marks.click_y, 500);
  // The new point's text carries two decimals, and it is filled in even when the popup, not the
  // panel, takes the press.
  EXPECT_EQ(state.NewPointXText, "300.00");
  EXPECT_EQ(host.panelX, "300.00");
  EXPECT_EQ(host.panelY, "500.00");
  EXPECT_EQ(host.sheetLabel, "533946");
  EXPECT_EQ(host.zCaption, "H(m)");
  EXPECT_EQ(state.MoveMode, 1) << "the move stays armed";

  host.pageShown = false;
  host.panelX.clear();
  host.calls.clear();
  mouse.Picture1_MouseDown(2, 0, 1500, 1500);
  EXPECT_EQ(host.calls, QStringList{"popup"});
  EXPECT_EQ(host.panelX, "") << "the popup does not fill the boxes";
  EXPECT_EQ(state.NewPointXText, "100.00");
  EXPECT_EQ(host.frame6Left, 3500);
  EXPECT_EQ(host.marks.Shape2.left, 1425);
}

TEST_F(MapMouseTest, PopupIsRefusedWithSeveralPointFiles) {
  host.pointFiles = 2;
  programState().language_mode = "English";
  mouse.Picture1_MouseDown(2, 0, 3000, 4500);
  EXPECT_TRUE(host.calls.isEmpty());
  // The expected message is the Japanese text although language_mode is set to English.
  EXPECT_EQ(home.prompter.messages(),
            QStringList{QString::fromUtf8("基本設定で地点登録ファイルが複数選択されている場合この機能は使えません。")});
  EXPECT_FALSE(host.marks.Shape2.visible);
}

TEST_F(MapMouseTest, DragPanMovesTheBarsByAFifthOfTheDrag) {
  struct Case {
    const char* name;
    double dx, dy;
    int h, v;
    int armed;
  } cases[] = {
      {"within 100 twips", 100, -100, 1000, 1000, 0},
      {"to the right and down", 600, 250, 880, 950, 1},
      {"halves to even", 502.5, 0, 900, 1000, 1},  // 1000 - 100.5
      {"horizontal bar may reach 0", 5000, 0, 0, 1000, 1},
      {"vertical bar never reaches 0", 0, 5000, 1000, 1000, 1},
      {"beyond the maximum the bar stays", -200000, 0, 1000, 1000, 1},
  };
  for (const Case& c : cases) {
    // Each case starts from the same bar values and disarmed flags, so the expected numbers hold
    // case by case.
    host.h.setValue(1000);
    host.v.setValue(1000);
    host.hArmed = host.vArmed = 0;
    mouse.Picture1_MouseDown(1, 0, 5000, 5000);
    // The bars move back by a fifth of the drag: 600 gives 1000 - 120 = 880, 250 gives 1000 - 50 =
    // 950, 502.5 gives 100.5, rounded to 100 and so 900; 5000 takes the horizontal bar to 0, while
    // -200000 would need 41000, above 32767, so the bar stays.
    mouse.Picture1_MouseUp(1, 0, 5000 + c.dx, 5000 + c.dy);
    EXPECT_EQ(host.h.value(), c.h) << c.name;
    EXPECT_EQ(host.v.value(), c.v) << c.name;
    EXPECT_EQ(host.hArmed, c.armed) << c.name;
  }
  // No pan while line input is on or a zoom rectangle is armed.
  state.LineInputOn = 1;
  // With line input on, or a zoom rectangle armed, the release is expected to leave both bars at
  // 1000.
  mouse.Picture1_MouseUp(1, 0, 9000, 9000);
  state.LineInputOn = 0;
  state.DragRectMode = 1;
  mouse.Picture1_MouseUp(1, 0, 9000, 9000);
  EXPECT_EQ(host.h.value(), 1000);
}

// A press whose release never came (it went to a message box) leaves its pan start behind;
// the next press that another mode takes (the section line's first point) clears it, so
// that press's release moves no map. A plain press and release after it still pans.
TEST_F(MapMouseTest, APressTakenByAnotherModeForgetsTheEarlierPanStart) {
  host.h.setValue(1000);
  host.v.setValue(1000);
  // A press with no release leaves PanStartX at 5000, the stale value the rest of the test relies
  // on.
  mouse.Picture1_MouseDown(1, 0, 5000, 5000);  // its release went elsewhere
  host.calls.clear();
  state.SectionLineMode = 1;
  mouse.Picture1_MouseDown(1, 0, 9000, 9000);
  EXPECT_EQ(host.calls, QStringList{"sectionFirst"});
  mouse.Picture1_MouseUp(1, 0, 9000, 9000);
  EXPECT_EQ(host.h.value(), 1000) << "the section line's click moved the map";
  EXPECT_EQ(host.v.value(), 1000);
  EXPECT_EQ(host.hArmed, 0);

  state.SectionLineMode = 0;
  mouse.Picture1_MouseDown(1, 0, 5000, 5000);
  mouse.Picture1_MouseUp(1, 0, 5600, 5250);
  EXPECT_EQ(host.h.value(), 880);
  EXPECT_EQ(host.v.value(), 950);
}

TEST_F(MapMouseTest, RectangleZoomBringsTheCornerToTheTopLeft) {
  state.DragRectMode = 1;
  mouse.Picture1_MouseDown(1, 0, 3000, 1500);
  host.rect.width = 3000;  // the pointer moves size it
  host.rect.height = 9000;
  double cornerX = 0, cornerY = 0, mx = 0, my = 0;
  // Taken before the zoom press because that press changes the view's scale and pan; afterwards
  // henkan_px must put this map point at pixel (0, 0).
  host.view.henkan_M(3000, 1500, cornerX, cornerY, mx, my);
  mouse.Picture1_MouseDown(1, 0, 6000, 4000);

  EXPECT_EQ(state.DragRectMode, 0);
  EXPECT_FALSE(host.rect.visible);
  EXPECT_DOUBLE_EQ(host.view.view_scale, 4) << "only the widths count";
  EXPECT_DOUBLE_EQ(host.zoom, 4);
  float px = 0, py = 0;
  host.view.henkan_px(cornerX, cornerY, px, py);
  EXPECT_NEAR(px, 0, 1e-3);
  EXPECT_NEAR(py, 0, 1e-3);
  // The bars follow the new pan, rounded and negated, while the armed flags stay 0.
  EXPECT_EQ(host.h.value(), static_cast<int>(std::nearbyint(-host.view.pan_x)));
  EXPECT_EQ(host.v.value(), static_cast<int>(std::nearbyint(-host.view.pan_y)));
  EXPECT_EQ(host.hArmed, 0);
  EXPECT_EQ(host.vArmed, 0);
  EXPECT_EQ(host.clears, 1);
  EXPECT_EQ(host.lightRedraws, 1);
  EXPECT_TRUE(host.pictureVisible);
  EXPECT_TRUE(host.calls.isEmpty()) << "the zoom press ends there";

  // Its release does not pan with an old pan start.
  const double panX = host.view.pan_x;
  // Plants an old pan start; the zoom's own release must still leave pan_x and the bar alone.
  state.PanStartX = 0;
  mouse.Picture1_MouseUp(1, 0, 6000, 4000);
  EXPECT_EQ(host.view.pan_x, panX);
  EXPECT_EQ(host.h.value(), static_cast<int>(std::nearbyint(-panX)));
}

TEST_F(MapMouseTest, RectangleZoomCornerIsRaisedTo751) {
  state.DragRectMode = 1;
  mouse.Picture1_MouseDown(1, 0, 300, 200);
  host.rect.width = 6000;
  double X = 0, Y = 0, mx = 0, my = 0;
  // The first corner (300, 200) is expected to be raised to 751 on both axes, so the map point
  // under (751, 751) twips must end at the top-left pixel.
  host.view.henkan_M(751, 751, X, Y, mx, my);
  mouse.Picture1_MouseDown(1, 0, 6300, 3000);
  float px = 0, py = 0;
  host.view.henkan_px(X, Y, px, py);
  EXPECT_NEAR(px, 0, 1e-3);
  EXPECT_NEAR(py, 0, 1e-3);
}

TEST(RubberRectOverlay, PaintsTheRectangleOnlyWhileShown) {
  CanvasShape rect;
  // At 15 twips per pixel the rectangle spans pixels 10 to 50 across and 20 to 50 down.
  rect.left = 150;  // 10 px
  rect.top = 300;   // 20 px
  rect.width = 600;
  rect.height = 450;
  rect.color = QColor(255, 0, 0);
  RubberRectOverlay overlay(rect);
  QImage img(100, 100, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    overlay.paintOverlay(p);
  }
  // Pixel (12, 20) lies on the top edge, so it stays white only because the rectangle is hidden.
  EXPECT_EQ(img.pixelColor(12, 20), QColor(255, 255, 255)) << "hidden";
  rect.visible = true;
  {
    QPainter p(&img);
    overlay.paintOverlay(p);
  }
  EXPECT_EQ(img.pixelColor(10, 20), QColor(255, 0, 0)) << "the corner";
  // (20, 30) is inside the rectangle; only the outline is painted, not a fill.
  EXPECT_EQ(img.pixelColor(20, 30), QColor(255, 255, 255)) << "inside stays clear";
}
