// The redraws on a real main window over a generated sheet: pan with the scroll bars, zoom
// in and out, the reset, the rectangle-zoom arming, the full redraw with fault planes and
// grid files, and the map saved as an image.
#include "core/basic_number.h"
#include "core/textfile.h"
#include "platform/image_io.h"
#include "platform/opener.h"
#include "points/point_files.h"
#include "points/point_record.h"
#include "points/point_table.h"
#include "shell_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

using namespace vantrel;

namespace {

const QColor kNorthWest(255, 0, 0), kNorthEast(0, 0, 255), kSouthWest(0, 160, 0), kSouthEast(255, 255, 0);
const QColor kWhite(255, 255, 255);

class RedrawInWindow : public test::ShellTest {
 protected:
  QString maps;

  // A sheet image in four coloured quarters.
  void sheetImage(const QString& name) {
    QImage img(120, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 120; ++x)
        img.setPixelColor(x, y, y < 50 ? (x < 60 ? kNorthWest : kNorthEast) : (x < 60 ? kSouthWest : kSouthEast));
    ASSERT_TRUE(saveImage(img, maps + "/" + name, "BMP"));
  }

  QString pointLine(double x, double y, const QString& number) {
    PointRecord r;
    r.x = x;
    r.y = y;
    r.number = number;
    r.boundary = 1;  // drawn with its symbol
    r.symbol = QStringLiteral("○");
    return formatPointLine(r);
  }

  frm_main& setUp() {
    maps = makeMapFolder("maps", {"points.csv"});
    writeLines(file("Language.set"), {"English"});
    writeCatalogue533946();
    sheetImage("533946.bmp");
    frm_main& m = start();
    m.Form_Activate();
    m.Dir10->setPath(maps);
    EXPECT_TRUE(m.File11->selectName("points.csv"));
    m.Option5[0]->setChecked(true);
    m.Option7->setChecked(true);
    m.Command10_Click();
    m.Form_Activate();
    m.Picture1->resize(1000, 800);
    home.prompter.asked.clear();
    return m;
  }

  QColor pixel(frm_main& m, int x, int y) { return m.Picture1->snapshot().pixelColor(x, y); }
  // Width in pixels of the open sheet at the scale it opened with (its height is 500).
  double sheetWidth(frm_main& m) { return 500.0 * m.map_view.view_width / m.map_view.view_height; }
};

}  // namespace

TEST_F(RedrawInWindow, PanZoomResetAndRectangleZoom) {
  frm_main& m = setUp();
  m.setList2Text("533946");
  ASSERT_EQ(programState().current_sheet, "533946");
  const double s0 = m.map_view.view_scale;
  ASSERT_GT(s0, 0);
  EXPECT_EQ(m.map_view.initial_scale, s0);
  const int w = static_cast<int>(sheetWidth(m));
  EXPECT_EQ(pixel(m, 51, 51), kNorthWest);
  EXPECT_EQ(pixel(m, 48, 51), kWhite);
  EXPECT_EQ(pixel(m, 50 + w - 2, 51), kNorthEast);
  EXPECT_EQ(pixel(m, 51, 548), kSouthWest);

  // Pan: one arrow step on HScroll1 (+150 twips, 10 pixels) and two on VScroll1 (+300, 20).
  m.HScroll1_GotFocus();
  m.HScroll1->setValue(150);
  m.HScroll1_LostFocus();
  m.VScroll1_GotFocus();
  m.VScroll1->setValue(300);
  m.VScroll1_LostFocus();
  EXPECT_EQ(m.map_view.pan_x, -150);
  EXPECT_EQ(m.map_view.pan_y, -300);
  EXPECT_EQ(m.map_view.view_scale, s0);
  EXPECT_EQ(pixel(m, 41, 31), kNorthWest);
  EXPECT_EQ(pixel(m, 38, 31), kWhite);
  EXPECT_EQ(pixel(m, 41, 528), kSouthWest);
  EXPECT_EQ(pixel(m, 41, 531), kWhite);

  // Zoom in: scale and pan by 1.2 about canvas unit 100; the bars follow without panning.
  m.Command16_Click();
  EXPECT_DOUBLE_EQ(m.map_view.view_scale, s0 * 1.2);
  EXPECT_DOUBLE_EQ(m.map_view.pan_x, -180);
  EXPECT_DOUBLE_EQ(m.map_view.pan_y, -360);
  EXPECT_EQ(m.HScroll1->value(), 36);
  EXPECT_EQ(m.VScroll1->value(), 72);
  EXPECT_DOUBLE_EQ(m.map_sheets.zoom_factor, 1.2);
  // The west edge was at canvas unit 80 and is now at 76 (pixel 38); the south edge moves
  // from 1060 to 1252 (pixel 626).
  EXPECT_EQ(pixel(m, 39, 27), kNorthWest);
  EXPECT_EQ(pixel(m, 39, 624), kSouthWest);
  EXPECT_EQ(pixel(m, 36, 300), kWhite);
  EXPECT_EQ(pixel(m, 39, 628), kWhite);

  // Zoom out: back to the pan and scale before, the canvas cleared first.
  m.Command17_Click();
  EXPECT_NEAR(m.map_view.view_scale, s0, 1e-12);
  EXPECT_NEAR(m.map_view.pan_x, -150, 1e-9);
  EXPECT_NEAR(m.map_view.pan_y, -300, 1e-9);
  EXPECT_EQ(m.HScroll1->value(), 30);
  EXPECT_EQ(m.VScroll1->value(), 60);
  EXPECT_NEAR(m.map_sheets.zoom_factor, 1, 1e-12);
  EXPECT_EQ(pixel(m, 41, 31), kNorthWest);
  EXPECT_EQ(pixel(m, 41, 600), kWhite);

  // An arrow step after the zoom pans by exactly 100 twips from the zoomed offset.
  m.HScroll1_GotFocus();
  m.HScroll1->setValue(m.HScroll1->value() + 100);
  m.HScroll1_LostFocus();
  EXPECT_NEAR(m.map_view.pan_x, -250, 1e-9);

  // Reset: the sheet opened again at its first view.
  m.Command18_Click();
  EXPECT_EQ(m.map_view.view_scale, s0);
  EXPECT_EQ(m.map_view.pan_x, 0);
  EXPECT_EQ(m.map_view.pan_y, 0);
  EXPECT_EQ(m.HScroll1->value(), 0);
  EXPECT_EQ(m.VScroll1->value(), 0);
  EXPECT_EQ(m.map_sheets.zoom_factor, 1);
  EXPECT_EQ(pixel(m, 51, 51), kNorthWest);
  EXPECT_EQ(pixel(m, 48, 51), kWhite);

  // Rectangle zoom: armed, nothing drawn.
  m.hscroll_armed = m.vscroll_armed = 1;
  const QImage before = m.Picture1->snapshot();
  m.Command19_Click();
  EXPECT_EQ(m.map_mouse.DragRectMode, 1);
  EXPECT_EQ(m.hscroll_armed + m.vscroll_armed, 0);
  EXPECT_EQ(m.Picture1->snapshot(), before);
  EXPECT_TRUE(messages().isEmpty());
}

TEST_F(RedrawInWindow, MarkersFollowThePanAndStayOutOfTheSavedImage) {
  frm_main& m = setUp();
  m.setList2Text("533946");
  m.markers.click_x = 13976000;  // degrees x 100000 inside the sheet
  m.markers.click_y = 3574000;
  m.markers.Shape2.visible = true;
  m.redrawLight();
  const double left = m.markers.Shape2.left;
  m.HScroll1_GotFocus();
  m.HScroll1->setValue(750);
  EXPECT_NEAR(m.markers.Shape2.left, left - 750, 0.01);  // positions are held as singles

  // The saved image is the drawn map only: the marker floats above it.
  QDir().mkpath(file("out"));
  m.menu_gazou_save_Click();
  EXPECT_FALSE(m.imageSavePanel->isHidden());
  m.imageSavePanel->Dir2->setPath(file("out"));
  m.imageSavePanel->Text16->setText("view");
  m.imageSavePanel->Command29_Click();
  const QImage saved = loadImage(file("out/view.bmp"));
  EXPECT_EQ(saved, m.Picture1->snapshot().copy(0, 0, 1000, 800).convertToFormat(saved.format()));
}

TEST_F(RedrawInWindow, SavedImagesOfTheView) {
  frm_main& m = setUp();
  m.setList2Text("533946");
  const QImage canvas = m.Picture1->snapshot().copy(0, 0, 1000, 800);
  QDir().mkpath(file("out"));
  struct Case {
    QRadioButton* ImageSavePanel::*option;
    const char* ext;
    int tolerance;
  };
  for (const Case& c : {Case{&ImageSavePanel::Option1, "bmp", 0}, Case{&ImageSavePanel::Option2, "jpg", 40},
                        Case{&ImageSavePanel::Option3, "png", 0}}) {
    m.Main_act_Click(0);
    ImageSavePanel& p = *m.imageSavePanel;
    (p.*c.option)->setChecked(true);
    p.Dir2->setPath(file("out"));
    p.Text16->setText("map1");
    p.Command29_Click();
    const QString target = QDir(file("out")).filePath(QString("map1.") + c.ext);
    EXPECT_EQ(messages().last(), target + "として保存されました。");
    const QImage back = loadImage(target);
    ASSERT_EQ(back.size(), QSize(1000, 800)) << c.ext;
    for (QPoint at : {QPoint(60, 60), QPoint(60, 540), QPoint(20, 20), QPoint(900, 700)}) {
      const QColor want = canvas.pixelColor(at), got = back.pixelColor(at);
      EXPECT_NEAR(got.red(), want.red(), c.tolerance) << c.ext << " " << at.x() << "," << at.y();
      EXPECT_NEAR(got.green(), want.green(), c.tolerance) << c.ext;
      EXPECT_NEAR(got.blue(), want.blue(), c.tolerance) << c.ext;
    }
    EXPECT_TRUE(p.isHidden());
  }
}

TEST_F(RedrawInWindow, FullRedrawWithFaultPlanesClipsTheGridAndWritesTheCellFile) {
  frm_main& m = setUp();
  // Three points of the point file span a triangle in the north-west of the sheet; a
  // reference layer adds a fourth, named by the second plane.
  writeLines(maps + "/chisou_men/points.csv", {pointLine(13975500, 3574500, "A"), pointLine(13977000, 3574500, "B"),
                                               pointLine(13975500, 3573500, "C")});
  writeLines(maps + "/chisou_men/関東山梨情報.csv", {pointLine(13976500, 3573000, "REF")});
  writeLines(maps + "/chisou_men/533946.flt", {"1,255,0,0,3,1,2,3,", "2,0,0,255,3,2,3,4,"});
  m.List1->clearSelection();
  m.setList2Text("533946");

  // Planes: the redraw read both, and the point table holds the reference record behind
  // the point file's; a save writes the point file's records only.
  ASSERT_EQ(m.fault_planes.count(), 2);
  ASSERT_EQ(pointTable().count(), 4);
  EXPECT_FALSE(pointFileBytes(pointTable()).contains("REF"));
  EXPECT_TRUE(pointFileBytes(pointTable()).contains("A"));

  const QString grid = maps + "/chisou_men/grid/";
  const QStringList cells = test::crlfLines(grid + "533946.nor");
  ASSERT_FALSE(cells.isEmpty());
  bool plane1 = false, plane2 = false;
  for (const QString& line : cells) {
    const QStringList f = line.split(',');
    ASSERT_EQ(f.size(), 8) << line.toStdString();
    EXPECT_EQ(f[2], "0.0000");
    EXPECT_EQ(f[6], " 0 ");
    plane1 = plane1 || f[7] == " 1 ";
    plane2 = plane2 || f[7] == " 2 ";
    // The triangles lie in the north-west quarter of the sheet: rows near the top.
    EXPECT_GT(val(f[1]), 50) << line.toStdString();
    EXPECT_LT(val(f[0]), 50) << line.toStdString();
  }
  EXPECT_TRUE(plane1);
  EXPECT_TRUE(plane2);
  // The grid is named after the image file.
  EXPECT_EQ(test::crlfLines(grid + "533946.bmp.GXY").size(), 10202);
  EXPECT_FALSE(QFileInfo::exists(grid + "533946.GXY"));
  EXPECT_TRUE(messages().isEmpty());

  // Without the overlay the grid takes the sheet's name and the cell file is left alone.
  const QByteArray nor = test::fileBytes(grid + "533946.nor");
  QFile::remove(maps + "/chisou_men/533946.flt");
  m.Gamen_out();
  EXPECT_EQ(m.fault_planes.count(), 0);
  EXPECT_EQ(pointTable().count(), 3);
  EXPECT_EQ(test::crlfLines(grid + "533946.GXY").size(), 10202);
  EXPECT_EQ(test::fileBytes(grid + "533946.nor"), nor);
}

TEST_F(RedrawInWindow, ReviewEnlargesAndHidesTheBoreholeName) {
  frm_main& m = setUp();
  m.setList2Text("533946");
  const double s0 = m.map_view.view_scale;
  m.koukenmei->show();
  m.review();
  m.review();
  EXPECT_DOUBLE_EQ(m.map_view.view_scale, s0 * 1.44);
  EXPECT_EQ(m.map_sheets.zoom_factor, 1);
  EXPECT_TRUE(m.koukenmei->isHidden());
  EXPECT_EQ(pixel(m, 51, 51), kNorthWest);
  EXPECT_EQ(pixel(m, 51, 50 + static_cast<int>(500 * 1.44) - 2), kSouthWest);
}

TEST_F(RedrawInWindow, PointsAreDrawnOverTheSheets) {
  frm_main& m = setUp();
  writeLines(maps + "/chisou_men/points.csv", {pointLine(13976000, 3574000, "A")});
  m.Check5->setChecked(true);  // "地点表示"
  m.setList2Text("533946");
  float cx = 0, cy = 0;
  m.map_view.henkan_px(13976000, 3574000, cx, cy);
  const QPoint at(qRound(cx / 2), qRound(cy / 2));
  ASSERT_EQ(pixel(m, at.x() + 30, at.y() + 30), kNorthWest);
  auto darkAround = [&] {
    const QImage img = m.Picture1->snapshot();
    int n = 0;
    for (int y = at.y() - 15; y <= at.y() + 15; ++y)
      for (int x = at.x() - 15; x <= at.x() + 15; ++x) n += QColor(img.pixel(x, y)) == QColor(0, 0, 0);
    return n;
  };
  EXPECT_GT(darkAround(), 0);
  // Moved with the map by a pan: the light redraw draws it from the table in memory.
  m.HScroll1_GotFocus();
  m.HScroll1->setValue(300);  // 20 pixels to the left
  const int after = darkAround();
  const QPoint moved = at - QPoint(20, 0);
  const QImage img = m.Picture1->snapshot();
  int n = 0;
  for (int y = moved.y() - 15; y <= moved.y() + 15; ++y)
    for (int x = moved.x() - 15; x <= moved.x() + 15; ++x) n += QColor(img.pixel(x, y)) == QColor(0, 0, 0);
  EXPECT_GT(n, 0);
  EXPECT_LT(after, n);
}

TEST_F(RedrawInWindow, LinksOpenOnlyAsDocumentsAndTellWhyNot) {
  frm_main& m = start();
  // The point panel's link label, where the window shows why a link did not open.
  PathLabel* label3 = m.Frame22->Label3;
  std::vector<QUrl> opened;
  setDocumentOpenHook([&](const QUrl& u) {
    opened.push_back(u);
    return true;
  });
  writeText("viewer.desktop", "[Desktop Entry]\nExec=sh\n");
  writeText("memo.txt", "memo");

  label3->setPath("https://example.org/log");
  m.Shell_file("https://example.org/log");
  EXPECT_EQ(label3->path(), "https://example.org/log");
  m.Shell_file(file("memo.txt"));
  EXPECT_EQ(opened.size(), 2u);

  programState().language_mode = "English";
  m.Shell_file(file("viewer.desktop"));
  EXPECT_EQ(label3->path(), "Programs and launcher files are not started from a link.");
  programState().language_mode = "Japanese";
  m.Shell_file(file("viewer.desktop"));
  EXPECT_EQ(label3->path(), "プログラムや起動ファイルはリンクから開けません。");
  m.Shell_file(file("gone.pdf"));
  EXPECT_EQ(label3->path(), "ファイルが見つかりません。");
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_TRUE(messages().isEmpty());
  setDocumentOpenHook(nullptr);
}

TEST_F(RedrawInWindow, AGridFileThatCannotBeWrittenIsToldOnce) {
  frm_main& m = setUp();
  writeText("maps/chisou_men/grid", "a file where the grid folder belongs");
  m.setList2Text("533946");
  m.Gamen_out();
  m.Gamen_out();
  ASSERT_EQ(messages().size(), 1);
  EXPECT_TRUE(messages()[0].startsWith("The grid file could not be written: ")) << messages()[0].toStdString();
  EXPECT_EQ(test::fileBytes(file("maps/chisou_men/grid")), "a file where the grid folder belongs");
}

TEST_F(RedrawInWindow, ScrollBarsArmWithTheFocusAndADragPansOnceOnRelease) {
  frm_main& m = setUp();
  m.setList2Text("533946");
  m.show();
  QApplication::setActiveWindow(&m);
  m.HScroll1->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  ASSERT_TRUE(m.HScroll1->hasFocus());
  EXPECT_EQ(m.hscroll_armed, 1);

  // The thumb dragged over 1000 positions: nothing moves until it is released.
  m.HScroll1->setSliderDown(true);
  for (int p = 100; p <= 1000; p += 100) m.HScroll1->setSliderPosition(p);
  EXPECT_EQ(m.map_view.pan_x, 0);
  m.HScroll1->setSliderDown(false);
  EXPECT_EQ(m.map_view.pan_x, -1000);

  m.Text1->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(m.hscroll_armed, 0);
  m.HScroll1->setValue(1500);  // a change while not focused records the position only
  EXPECT_EQ(m.map_view.pan_x, -1000);
  EXPECT_EQ(m.hscroll_last, 1500);
}
