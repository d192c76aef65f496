// The sheet chooser: cells laid out by mesh code or georeference file, the open sheet in
// yellow, picking with the mouse, panning, zooming and the saved view.
#include "core/textfile.h"
#include "maps/frm_chikeizu_sentaku.h"
#include "sheet_windows_host.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace vantrel;
using vantrel::test::fileBytes;
using vantrel::test::writeFileBytes;

namespace {

// Test fixture for the sheet chooser. Members are destroyed in reverse order, so the window `w`
// goes before the fake host it was given, and the host goes before the temporary home that holds
// its folder.
struct Chooser {
  test::TempHome home;
  test::FakeSheetWindowHost host;
  std::unique_ptr<frm_chikeizu_sentaku> w;

  // The host's map folder sits inside the temporary home. It is created here so that files() can
  // write into it before any window opens.
  Chooser() {
    host.folder = home.file("maps");
    QDir().mkpath(host.folder);
  }
  void files(const QStringList& names) {
    // Each named file holds only the two bytes "BM" of a bitmap header; no image data is written.
    for (const QString& n : names) writeFileBytes(host.folder + "/" + n, "BM");
  }
  frm_chikeizu_sentaku& open() {
    // Assigning a new window destroys any earlier one. Form_Activate is called explicitly after
    // show, and the first test checks that this leaves activate_skip_once at 1.
    w = std::make_unique<frm_chikeizu_sentaku>(&host);
    w->show();
    w->Form_Activate();
    return *w;
  }
  // The cell of a display name, in picture units.
  QRectF cell(const QString& name) const {
    // Cells are indexed from 1 to chooser_count. An unknown name gives an empty, null rectangle,
    // which later tests rely on.
    for (int i = 1; i <= w->chooser_count; ++i)
      if (w->chooser_cells[static_cast<size_t>(i)].display_name == name) return w->cellRect(i);
    return {};
  }
  // A press on the picture at a twip position, through a real mouse event.
  void press(double x, double y) {
    // Positions are in twips and the picture in pixels at 15 twips each, so 1500 twips lands on
    // pixel 100. QTest sends a real event, so the widget's own mouse handling runs.
    QTest::mouseClick(w->Picture1, Qt::LeftButton, {}, QPoint(qRound(x / 15), qRound(y / 15)));
  }
  QColor pixel(double x, double y) const {
    return w->Picture1->image().pixelColor(qRound(x / 15), qRound(y / 15));
  }
  // The fill of a cell, read in its upper-right corner where no text is drawn.
  QColor fill(const QRectF& r) const { return pixel(r.right() - 60, r.top() + 30); }
};

}  // namespace

TEST(SheetChooser, SheetsSideBySideAndQuarterBlocks) {
  Chooser c;
  c.files({"533946.bmp", "533947.BMP", "53394500.bmp", "53394505.bmp", "53394550.bmp", "53394555.bmp"});
  frm_chikeizu_sentaku& w = c.open();
  // The upper-case ".BMP" file is counted too, giving six cells for six files.
  EXPECT_EQ(w.chooser_count, 6);
  EXPECT_EQ(programState().activate_skip_once, 1);
  // Two sheets in one row, the higher column to the right; both at the top.
  const QRectF a = c.cell("533946"), b = c.cell("533947");
  // Neighbouring sheets are 450 units apart, which is 630 picture units at the initial scale of
  // 1.4.
  EXPECT_DOUBLE_EQ(b.left() - a.left(), 450 * 1.4);
  EXPECT_DOUBLE_EQ(a.top(), b.top());
  // The quarters: "50" upper left, "55" upper right, "00" lower left, "05" lower right.
  const QRectF q50 = c.cell("53394550"), q55 = c.cell("53394555"), q00 = c.cell("53394500"), q05 = c.cell("53394505");
  EXPECT_DOUBLE_EQ(q55.left(), q50.right());
  EXPECT_DOUBLE_EQ(q00.top(), q50.bottom());
  EXPECT_DOUBLE_EQ(q05.left(), q00.right());
  EXPECT_DOUBLE_EQ(q05.top(), q55.bottom());
  EXPECT_DOUBLE_EQ(q50.top(), 0) << "the northernmost reference latitude is at the top";
  // Worked value: 3600 * 39 + 450 * 6 = 143100.
  EXPECT_DOUBLE_EQ(w.origin_longitude, 3600 * 39 + 450 * 6) << "the westernmost cell: the quarters' frame is doubled";
}

TEST(SheetChooser, PickingOpensTheSheetAndTheOpenSheetIsYellow) {
  Chooser c;
  // The fake table gives code 533946 a name, so that cell is looked up by its display name.
  c.host.table.zumei_count = 1;
  c.host.table.rows[1].zumei_code = "533946";
  c.host.table.rows[1].zumei_name = "東京東北部";
  c.files({"533946.bmp", "533947.bmp"});
  frm_chikeizu_sentaku& w = c.open();
  const QRectF a = c.cell("東京東北部"), b = c.cell("533947");
  ASSERT_FALSE(a.isEmpty());
  EXPECT_EQ(c.fill(a), QColor(Qt::white));

  c.press(b.center().x(), b.center().y());
  EXPECT_EQ(c.host.picked, QStringList{"533947"});
  EXPECT_EQ(c.fill(b), QColor(255, 255, 0)) << "redrawn after the pick";
  EXPECT_EQ(c.fill(a), QColor(Qt::white));

  // The main window opens another sheet: its own redraw calls chizu_out.
  programState().current_sheet = "東京東北部";
  w.chizu_out();
  EXPECT_EQ(c.fill(a), QColor(255, 255, 0));
  EXPECT_EQ(c.fill(b), QColor(Qt::white));
  // A point on the left edge, 100 twips down, lands on the outline, which is drawn after the fill.
  EXPECT_EQ(c.pixel(a.left(), a.top() + 100), QColor(Qt::black)) << "the outline over the fill";

  // An edge, or outside every cell, picks nothing.
  c.host.picked.clear();
  // Calls the handler directly in twips: one point on the left edge, one 300 twips past the right
  // edge.
  w.Picture1_MouseDown(b.left(), b.center().y());
  w.Picture1_MouseDown(b.right() + 300, b.center().y());
  EXPECT_TRUE(c.host.picked.isEmpty());
}

TEST(SheetChooser, PositionsFromGeoreferenceFiles) {
  Chooser c;
  c.files({"6aaaaa.bmp", "bay.bmp", "harbour.bmp", "533946.bmp", "plain.bmp"});
  // The same corners are written in three forms: upper-case letters, lower-case letters, and no
  // letters at all.
  writeLines(c.host.folder + "/6aaaaa.set", {"E,139,45,0,N,35,40,0,E,139,52,30,N,35,35,0"});
  writeLines(c.host.folder + "/bay.set", {"e,139,45,0,n,35,40,0,E,139,52,30,N,35,35,0"});
  writeLines(c.host.folder + "/harbour.set", {"139,45,0,35,40,0,139,52,30,35,35,0"});
  writeLines(c.host.folder + "/533946.set", {"E,139,0,0,N,30,0,0,E,140,0,0,N,29,0,0"});
  frm_chikeizu_sentaku& w = c.open();
  EXPECT_EQ(c.cell("6aaaaa"), c.cell("bay"));
  EXPECT_EQ(c.cell("bay"), c.cell("harbour")) << "both forms give one place";
  EXPECT_DOUBLE_EQ(c.cell("bay").left(), (3600 * 139 + 45 * 60 - w.origin_longitude) * 1.4);
  EXPECT_DOUBLE_EQ(c.cell("533946").left(), (3600 * 39 + 450 * 6 - w.origin_longitude) * 1.4)
      << "a name beginning with 5 never takes its place from a georeference file";
  // The check accepts either a null cell or an unplaced fifth entry.
  EXPECT_TRUE(c.cell("plain").isNull() || !w.chooser_cells[5].placed) << "no place, no cell";
}

TEST(SheetChooser, ButtonsPanZoomAndTheSavedView) {
  Chooser c;
  c.files({"533946.bmp"});
  frm_chikeizu_sentaku& w = c.open();
  const double lon0 = w.origin_longitude, lat0 = w.origin_latitude;
  // Command4 moves the origin by +450 in longitude and Command6 by -300 in latitude; Command5 and
  // Command7 undo them.
  QTest::mouseClick(w.Command4, Qt::LeftButton);
  QTest::mouseClick(w.Command6, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(w.origin_longitude, lon0 + 450);
  EXPECT_DOUBLE_EQ(w.origin_latitude, lat0 - 300);
  QTest::mouseClick(w.Command5, Qt::LeftButton);
  QTest::mouseClick(w.Command7, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(w.origin_longitude, lon0);
  EXPECT_DOUBLE_EQ(w.origin_latitude, lat0);
  // Command2 multiplies the scale by 1.2.
  QTest::mouseClick(w.Command2, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(w.scale, 1.4 * 1.2);
  w.scale = 0.06;
  // Command3 stops at 0.05: from 0.06 it drops to 0.05 and stays there.
  QTest::mouseClick(w.Command3, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(w.scale, 0.05);
  QTest::mouseClick(w.Command3, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(w.scale, 0.05);
  QTest::mouseClick(w.Command9, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(w.scale, 1.4);

  // Without saving, the next activation returns to the initial view; with it, to the saved one.
  QTest::mouseClick(w.Command4, Qt::LeftButton);
  // No saved file exists yet, so activation falls back to the initial origin.
  w.Form_Activate();
  EXPECT_DOUBLE_EQ(w.origin_longitude, lon0);
  QTest::mouseClick(w.Command4, Qt::LeftButton);
  w.scale = 2.5;
  QTest::mouseClick(w.Command1, Qt::LeftButton);
  // The saved view is three CRLF lines, longitude, latitude and scale, each padded with a space on
  // both sides.
  EXPECT_EQ(fileBytes(c.home.file("chizuset.dat")), QString(" %1 \r\n %2 \r\n 2.5 \r\n").arg(lon0 + 450).arg(lat0).toLatin1());
  w.Form_Activate();
  EXPECT_DOUBLE_EQ(w.origin_longitude, lon0 + 450);
  EXPECT_DOUBLE_EQ(w.scale, 2.5);
  // A broken saved view is passed over: a missing number, a scale of 0 or below.
  for (const char* scale : {"", " x ", " 0 ", " -2.5 "}) {
    // The longitude line is still valid here, yet activation restores both the initial scale and
    // the initial origin.
    writeFileBytes(c.home.file("chizuset.dat"), QString(" %1 \r\n %2 \r\n%3\r\n").arg(lon0 + 450).arg(lat0).arg(scale).toLatin1());
    w.Form_Activate();
    EXPECT_DOUBLE_EQ(w.scale, 1.4) << scale;
    EXPECT_DOUBLE_EQ(w.origin_longitude, lon0) << scale;
  }
  // The reset deletes it.
  QTest::mouseClick(w.Command1, Qt::LeftButton);
  // Command1 writes the file first, so Command10 has a file to delete when it resets the view.
  QTest::mouseClick(w.Command10, Qt::LeftButton);
  EXPECT_FALSE(QFile::exists(c.home.file("chizuset.dat")));
  EXPECT_DOUBLE_EQ(w.origin_longitude, lon0);

  programState().activate_skip_once = 0;
  // Command8 sets activate_skip_once to 1.
  QTest::mouseClick(w.Command8, Qt::LeftButton);
  EXPECT_EQ(programState().activate_skip_once, 1);
}

TEST(SheetChooser, MoreSheetsThanTheTableHoldsAreToldOnce) {
  Chooser c;
  QStringList names;
  // The names are zero-padded to five digits, for example "s00000.bmp", and there are two more
  // files than kCapacity.
  for (int i = 0; i < frm_chikeizu_sentaku::kCapacity + 2; ++i) names << QString("s%1.bmp").arg(i, 5, 10, QChar('0'));
  c.files(names);
  frm_chikeizu_sentaku& w = c.open();
  EXPECT_EQ(w.chooser_count, frm_chikeizu_sentaku::kCapacity);
  ASSERT_EQ(c.home.prompter.messages().size(), 1);
  EXPECT_TRUE(c.home.prompter.messages()[0].contains("3002"));
  // Activating the window again must not repeat the overflow message.
  w.Form_Activate();
  EXPECT_EQ(c.home.prompter.messages().size(), 1) << "told once while the window is open";
}

TEST(SheetChooser, ResizingFollowsTheWindow) {
  Chooser c;
  frm_chikeizu_sentaku& w = c.open();
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(w.windowTitle(), "地形図");
  w.resize(800, 700);
  // The picture is the window less 40 in width and 100 in height: 800x700 gives 760x600.
  EXPECT_EQ(w.Picture1->size(), QSize(800 - 40, 700 - 100));
  // At 30x30 the subtraction would give negative sizes, so the previous size is kept.
  w.resize(30, 30);
  EXPECT_EQ(w.Picture1->size(), QSize(800 - 40, 700 - 100)) << "a size that is not positive keeps the picture";
}
