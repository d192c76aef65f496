#include "core/textfile.h"
#include "maps/map_sheets.h"
#include "maps/sheet_frame.h"
#include "maps/sheet_lists.h"
#include "sheet_host.h"
#include "support/test_env.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::Host;

namespace {

QImage solid(QColor c) {
  QImage img(40, 30, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

struct Paint {
  Host host;
  MapSheets sheets;
  Paint() {
    host.sheets = &sheets;
    host.Picture1.Cls();
  }
  QColor at(int x, int y) { return host.Picture1.snapshot().pixelColor(x, y); }
  int widthPx() const { return static_cast<int>(500.0 * sheets.map_view.view_width / sheets.map_view.view_height); }
};

}  // namespace

TEST(GridOut, SouthernSheetPutsItsSecondRowBelow) {
  Paint p;
  zahyo_r3(p.sheets.map_view, {"S330000.000", "E1390000.000", "S331000.000", "E1391500.000"});
  ASSERT_EQ(p.sheets.map_view.axis_mode, 1);
  p.sheets.images.setImage(0, solid(Qt::red));
  p.sheets.images.setImage(1, solid(Qt::green));
  p.sheets.images.setImage(2, solid(Qt::blue));
  p.sheets.neighbours.neighbour_present[1] = 1;
  p.sheets.neighbours.neighbour_present[2] = 1;
  Grid_out(p.sheets, p.host);
  const int w = p.widthPx();
  EXPECT_EQ(p.at(60, 60), QColor(Qt::red));
  EXPECT_EQ(p.at(60, 560), QColor(Qt::green)) << "row 1 lies below the open sheet";
  EXPECT_EQ(p.at(50 + w + 10, 60), QColor(Qt::blue));
  EXPECT_EQ(p.at(50 + w + 10, 560), QColor(Qt::white)) << "slot 3 is not flagged";
}

TEST(GridOut, AZeroFramePaintsNothing) {
  Paint p;
  p.sheets.images.setImage(0, solid(Qt::red));
  p.sheets.neighbours.neighbour_present[1] = 1;
  p.host.grid = true;
  Grid_out(p.sheets, p.host);
  const QImage img = p.host.Picture1.snapshot();
  for (int y = 0; y < img.height(); y += 7)
    for (int x = 0; x < img.width(); x += 7) ASSERT_EQ(img.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
}

TEST(GridOut, WithoutTheSheetImageOnlyGridAndOutlineShow) {
  for (bool grid : {false, true}) {
    Paint p;
    zahyo_r3(p.sheets.map_view, {"N354500.000", "E1394500.000", "N354000.000", "E1395230.000"});
    p.sheets.images.setImage(2, solid(Qt::blue));
    p.sheets.neighbours.neighbour_present[2] = 1;
    p.host.grid = grid;
    Grid_out(p.sheets, p.host);
    const int w = p.widthPx();
    EXPECT_EQ(p.at(60, 60), QColor(Qt::white));
    EXPECT_EQ(p.at(50 + w + 10, 60), QColor(Qt::white)) << "no neighbour without the open sheet";
    // The outline closes on all four sides.
    EXPECT_EQ(p.at(50, 320), QColor(Qt::black));
    EXPECT_EQ(p.at(50 + w, 320), QColor(Qt::black));
    EXPECT_EQ(p.at(320, 50), QColor(Qt::black));
    EXPECT_EQ(p.at(320, 550), QColor(Qt::black));
    // Inside the east neighbour's cell a grid line shows only with the grid on.
    const QImage shown = p.host.Picture1.snapshot();
    int black = 0;
    for (int x = 50 + w + 3; x < 50 + 2 * w - 3; ++x) black += shown.pixelColor(x, 320) == QColor(Qt::black);
    EXPECT_EQ(black > 0, grid);
  }
}

TEST(GridOut, PanMovesThePictureByWholePixels) {
  Paint p;
  zahyo_r3(p.sheets.map_view, {"N354500.000", "E1394500.000", "N354000.000", "E1395230.000"});
  QImage img(200, 160, QImage::Format_RGB32);
  img.fill(Qt::red);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 10; ++x) img.setPixelColor(x, y, Qt::blue);  // a blue west strip
  p.sheets.images.setImage(0, img);
  Grid_out(p.sheets, p.host);
  EXPECT_EQ(p.at(52, 300), QColor(Qt::blue));
  p.sheets.map_view.pan_x = 750;  // 50 pixels right
  p.host.Picture1.Cls();
  Grid_out(p.sheets, p.host);
  EXPECT_EQ(p.at(52, 300), QColor(Qt::white));
  EXPECT_EQ(p.at(102, 300), QColor(Qt::blue));
  EXPECT_EQ(p.at(150, 300), QColor(Qt::red));
}

TEST(SheetLists, FilesAndNamesStayParallel) {
  test::TempHome home;
  const QString maps = home.file(QStringLiteral("maps"));
  QDir().mkpath(maps);
  for (const char* f : {"533946.bmp", "53394650.bmp", "533947.BMP", "other.bmp", "readme.txt", "533946.set"})
    test::writeFileBytes(maps + "/" + f, "x");
  QDir().mkpath(maps + QStringLiteral("/folder.bmp"));
  writeLines(home.file(QStringLiteral("Language.set")), {QStringLiteral("Japanese")});
  writeLines(home.file(QStringLiteral("ZUMEI.CSV")), {QStringLiteral("533946,東京東北部"), QStringLiteral("533947,")});
  ZumeiTable table;
  zumei_read(table, {});

  QListWidget list1, list2;
  int choices = 0;
  QObject::connect(&list2, &QListWidget::currentRowChanged, [&] { ++choices; });
  list2.addItem(QStringLiteral("old"));
  list2.setCurrentRow(0);
  choices = 0;
  fillSheetLists(&list1, &list2, maps, table);
  auto texts = [](const QListWidget& l) {
    QStringList t;
    for (int i = 0; i < l.count(); ++i) t << l.item(i)->text();
    return t;
  };
  EXPECT_EQ(texts(list1), (QStringList{"533946.bmp", "53394650.bmp", "533947.BMP", "other.bmp"}));
  EXPECT_EQ(texts(list2), (QStringList{"東京東北部", "東京東北部北西部", "533947", "other"}));
  EXPECT_EQ(list2.currentRow(), -1);
  EXPECT_EQ(choices, 0) << "the fill opens no sheet";

  // A file added from outside shows up at the next fill; the catalogue is not reloaded.
  test::writeFileBytes(maps + "/533945.bmp", "x");
  writeLines(home.file(QStringLiteral("ZUMEI.CSV")), {QStringLiteral("533945,東京西北部")});
  fillSheetLists(&list1, &list2, maps, table);
  EXPECT_EQ(texts(list1).first(), "533945.bmp");
  EXPECT_EQ(texts(list2).first(), "533945");

  fillSheetLists(&list1, &list2, home.file(QStringLiteral("gone")), table);
  EXPECT_EQ(list1.count(), 0);
  EXPECT_EQ(list2.count(), 0);
}
