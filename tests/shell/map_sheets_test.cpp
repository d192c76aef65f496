// Choosing sheets in the main window's list: a program folder with settings and a catalogue,
// a map folder with a whole sheet, its three neighbours and a sheet with a georeference file.
#include "core/textfile.h"
#include "shell_fixture.h"

#include <QDir>
#include <QImage>

using namespace vantrel;

namespace {

class MapSheetsInWindow : public test::ShellTest {
 protected:
  QString maps;

  void image(const QString& name, QColor c) {
    QImage img(96, 80, QImage::Format_Indexed8);
    img.setColorTable({c.rgb(), qRgb(0, 0, 0)});
    img.fill(0);
    ASSERT_TRUE(img.save(maps + "/" + name, "BMP"));
  }

  // The program's first start in Japanese: the user chooses the map folder and a point
  // file in the basic settings and saves them.
  frm_main& setUp() {
    maps = makeMapFolder("maps", {"points.csv"});
    writeLines(file("Language.set"), {"Japanese"});
    // ZUMEI.CSV with the WGS-84 corners in fields 15, 16, 10, 11.
    auto row = [](const char* code, const char* name, const char* s, const char* e, const char* n, const char* w) {
      return catalogueRow(code, QString::fromUtf8(name), s, e, n, w);
    };
    writeLines(file("ZUMEI.CSV"), {row("533946", "東京東北部", "354000.0", "1395230.0", "354500.0", "1394500.0"),
                                   row("533936", "東京東南部", "353500.0", "1395230.0", "354000.0", "1394500.0"),
                                   row("533947", "船橋", "354000.0", "1400000.0", "354500.0", "1395230.0"),
                                   row("533937", "習志野", "353500.0", "1400000.0", "354000.0", "1395230.0")});
    image("533946.bmp", Qt::red);
    image("533936.bmp", Qt::green);
    image("533947.bmp", Qt::blue);
    image("533937.bmp", Qt::yellow);
    image("bay_area.bmp", Qt::cyan);
    writeLines(maps + "/bay_area.set", {"E,139,50,0,N,35,30,0,E,139,57,30,N,35,25,0"});

    frm_main& m = start();
    m.Form_Activate();
    m.Dir10->setPath(maps);
    EXPECT_TRUE(m.File11->selectName("points.csv"));
    m.Option5[0]->setChecked(true);
    m.Option7->setChecked(true);
    m.Command10_Click();
    m.Form_Activate();  // reads the saved settings: title by datum, lists refilled
    home.prompter.asked.clear();
    return m;
  }

  QColor pixel(frm_main& m, int x, int y) { return m.Picture1->snapshot().pixelColor(x, y); }
  // Pixels across the open sheet: its height always spans 500 pixels from y = 50.
  int sheetWidth(frm_main& m) { return static_cast<int>(500.0 * m.map_view.view_width / m.map_view.view_height); }
};

}  // namespace

TEST_F(MapSheetsInWindow, ChoosingEachSheetInTheList) {
  frm_main& m = setUp();
  EXPECT_EQ(m.windowTitle(), "Vantrel Ver '08.06.05 (WGS-84)");
  QStringList names;
  for (int i = 0; i < m.List2->count(); ++i) names << m.List2->item(i)->text();
  EXPECT_EQ(names, (QStringList{"東京東南部", "習志野", "東京東北部", "船橋", "bay_area"}));

  m.Picture1->resize(1300, 1100);

  // The whole sheet 533946 with its neighbours south, east and south-east.
  m.setList2Text("東京東北部");
  EXPECT_EQ(programState().current_sheet, "東京東北部");
  EXPECT_EQ(m.data_path->text(), "東京東北部");
  EXPECT_EQ(m.List1->currentItem()->text(), "533946.bmp");
  EXPECT_EQ(m.map_sheets.corners, (SheetCorners{"N354500.0", "E1394500.0", "N354000.0", "E1395230.0"}));
  int w = sheetWidth(m);
  EXPECT_GT(w, 500);
  EXPECT_EQ(pixel(m, 60, 60), QColor(Qt::red));
  EXPECT_EQ(pixel(m, 60, 560), QColor(Qt::green));
  EXPECT_EQ(pixel(m, 50 + w + 10, 60), QColor(Qt::blue));
  EXPECT_EQ(pixel(m, 50 + w + 10, 560), QColor(Qt::yellow));
  EXPECT_EQ(pixel(m, 50 + w - 5, 545), QColor(Qt::red));

  // The east neighbour opened by itself: it is now the north-west cell; its south neighbour
  // is in the folder, its east one (534040, across the first-order square) is not.
  m.setList2Text("船橋");
  EXPECT_EQ(programState().current_sheet, "船橋");
  EXPECT_EQ(m.map_sheets.corners, (SheetCorners{"N354500.0", "E1395230.0", "N354000.0", "E1400000.0"}));
  EXPECT_EQ(pixel(m, 60, 60), QColor(Qt::blue));
  w = sheetWidth(m);
  EXPECT_EQ(pixel(m, 60, 560), QColor(Qt::yellow));
  EXPECT_EQ(pixel(m, 50 + w + 10, 60), QColor(Qt::white));
  EXPECT_EQ(m.map_sheets.neighbours.neighbour_code[2], "534040");

  // The sheet with its georeference file: no neighbours, nothing of the last block.
  m.setList2Text("bay_area");
  EXPECT_EQ(programState().current_sheet, "bay_area");
  EXPECT_EQ(m.data_path->text(), "bay_area");
  EXPECT_EQ(m.map_sheets.corners, (SheetCorners{"N353000.000", "E1395000.000", "N352500.000", "E1395730.000"}));
  w = sheetWidth(m);
  EXPECT_EQ(pixel(m, 60, 60), QColor(Qt::cyan));
  EXPECT_EQ(pixel(m, 50 + w - 5, 545), QColor(Qt::cyan));
  EXPECT_EQ(pixel(m, 60, 560), QColor(Qt::white));
  EXPECT_EQ(pixel(m, 50 + w + 10, 60), QColor(Qt::white));
  EXPECT_TRUE(messages().isEmpty());

  // A click on a row opens it as well.
  QListWidgetItem* item = m.List2->findItems("東京東南部", Qt::MatchExactly).value(0);
  ASSERT_NE(item, nullptr);
  m.List2->setCurrentItem(item);
  emit m.List2->itemClicked(item);
  EXPECT_EQ(programState().current_sheet, "東京東南部");
  EXPECT_EQ(pixel(m, 60, 60), QColor(Qt::green));
}

TEST_F(MapSheetsInWindow, SavingTheSettingsRefillsTheListsAndReopens) {
  frm_main& m = setUp();
  m.setList2Text("東京東北部");
  image("533945.bmp", Qt::magenta);
  m.Check3->setChecked(true);
  m.Command10_Click();
  EXPECT_EQ(m.List1->count(), 6);
  EXPECT_EQ(programState().current_sheet, "東京東北部");
  EXPECT_EQ(m.List2Text(), "東京東北部");
  // The grid is on now: the sheet's west edge carries a 2-pixel line.
  EXPECT_EQ(pixel(m, 50, 300), QColor(Qt::black));
  EXPECT_EQ(pixel(m, 51, 300), QColor(Qt::black));
}
