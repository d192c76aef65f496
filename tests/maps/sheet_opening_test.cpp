/*
 * Drives whole sheet openings through List2_Click on the test host. A catalogue and solid-colour
 * BMPs are written to a temporary home, the lists are filled from them and a name is selected. The
 * tests then check the corners, neighbour codes, prompts, held images and the pixels painted on
 * the canvas. The fixture also points the shared program state at its map folder. load must run
 * before choose, since choose selects from List2.
 */
#include "core/mesh_code.h"
#include "core/textfile.h"
#include "maps/map_sheets.h"
#include "maps/neighbours.h"
#include "maps/sheet_corners.h"
#include "maps/sheet_lists.h"
#include "state/program_state.h"
#include "support/test_env.h"
#include "sheet_host.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::Host;

namespace {

// Catalogue texts of a whole sheet from its code.
QString zumeiLine(const QString& code, const QString& name) {
  // Uses the same south and west edges as the corners test. South latitude and east longitude go
  // into zero-based fields 7 and 8, north latitude and west longitude into 12 and 13, and the
  // other fields stay empty.
  float s = 0, w = 0;
  mesh_corner_get(code, s, w);
  auto text = [](double sec, bool lon) {
    const int d = static_cast<int>(sec / 3600), m = static_cast<int>((sec - d * 3600) / 60);
    return QString::asprintf(lon ? "%03d%02d%04.1f" : "%02d%02d%04.1f", d, m, sec - d * 3600 - m * 60);
  };
  QStringList f(16);
  f[0] = code;
  f[1] = name;
  f[7] = text(s, false);
  f[8] = text(w + 450, true);
  f[12] = text(s + 300, false);
  f[13] = text(w, true);
  return f.join(QLatin1Char(','));
}

// Builds a fresh temporary home per test with a map folder, a Japanese Language.set and a
// catalogue of five sheets around 533946.
struct Fixture {
  test::TempHome home;
  Host host;
  MapSheets sheets;
  QString maps;

  Fixture() {
    // fullRedraw paints through this pointer, so it must be set before the first opening.
    host.sheets = &sheets;
    maps = home.file(QStringLiteral("maps"));
    QDir().mkpath(maps);
    // Openings look for sheet images in this folder through the host's mapFolder.
    programState().map_folder = maps;
    writeLines(home.file(QStringLiteral("Language.set")), {QStringLiteral("Japanese")});
    writeLines(home.file(QStringLiteral("ZUMEI.CSV")),
               {zumeiLine(QStringLiteral("533946"), QStringLiteral("東京東北部")),
                zumeiLine(QStringLiteral("533936"), QStringLiteral("東京東南部")),
                zumeiLine(QStringLiteral("533947"), QStringLiteral("船橋")),
                zumeiLine(QStringLiteral("533937"), QStringLiteral("習志野")),
                zumeiLine(QStringLiteral("533945"), QStringLiteral("東京西北部"))});
  }
  // Saves a BMP of one colour, 90 x 72 by default, into the map folder, so any painted pixel tells
  // which file it came from.
  void image(const QString& name, QColor c, QSize size = QSize(90, 72)) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(c);
    ASSERT_TRUE(img.save(joinName(name), "BMP"));
  }
  QString joinName(const QString& n) const { return maps + QLatin1Char('/') + n; }
  // Reads the catalogue for the host's current choice, then lists the images in the map folder;
  // List1 and List2 rows correspond, as the row lookups below rely on.
  void load() {
    zumei_read(sheets.zumei_table, host.choice);
    fillSheetLists(&host.List1, &host.List2, maps, sheets.zumei_table);
  }
  // Selects the named row in List2 and runs the click handler; a name not listed fails the test at
  // once.
  void choose(const QString& name) {
    const auto items = host.List2.findItems(name, Qt::MatchExactly);
    ASSERT_FALSE(items.isEmpty()) << name.toStdString();
    host.List2.setCurrentItem(items.first());
    List2_Click(sheets, host);
  }
  QColor at(int x, int y) { return host.Picture1.snapshot().pixelColor(x, y); }
};

// Where the open sheet lands: its north edge at canvas unit 100 (pixel 50), its south edge
// at 1100 (pixel 550), its west edge at pixel 50, its width by the ratio of its sides.
int sheetWidthPx(const MapView& v) { return static_cast<int>(500.0 * v.view_width / v.view_height); }

}  // namespace

// Opens 533946 with images for it and its three neighbours. Only the four sheets with images are
// listed, and the corners keep the catalogue's one decimal. All three neighbours are present and
// painted around the sheet, with a white margin and a black outline.
TEST(SheetOpening, WholeSheetWithItsThreeNeighbours) {
  Fixture fx;
  fx.image(QStringLiteral("533946.bmp"), Qt::red);
  fx.image(QStringLiteral("533936.bmp"), Qt::green);
  fx.image(QStringLiteral("533947.bmp"), Qt::blue);
  fx.image(QStringLiteral("533937.bmp"), Qt::yellow);
  fx.load();
  // 533945 is catalogued but has no image, so it is not listed; the first entry belongs to 533936.
  ASSERT_EQ(fx.host.List2.count(), 4);
  EXPECT_EQ(fx.host.List2.item(0)->text(), "東京東南部");
  fx.choose(QStringLiteral("東京東北部"));

  EXPECT_EQ(programState().current_sheet, "東京東北部");
  EXPECT_EQ(fx.host.dataPath, "東京東北部");
  EXPECT_EQ(fx.host.List1.currentItem()->text(), "533946.bmp");
  EXPECT_EQ(fx.sheets.corners, (SheetCorners{"N354500.0", "E1394500.0", "N354000.0", "E1395230.0"}));
  EXPECT_EQ(fx.sheets.neighbours.neighbour_code[1], "533936");
  EXPECT_EQ(fx.sheets.neighbours.neighbour_code[2], "533947");
  EXPECT_EQ(fx.sheets.neighbours.neighbour_code[3], "533937");
  // Index 0 and slots 4 to 10 stay 0, since a whole sheet has three neighbours.
  const std::array<int, 11> present{0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(fx.sheets.neighbours.neighbour_present, present);
  EXPECT_EQ(fx.sheets.label_size, 1.5);
  EXPECT_EQ(fx.sheets.zoom_factor, 1);
  // One opening asks for one full redraw, one chooser redraw and one section hide, and shows no
  // prompt.
  EXPECT_EQ(fx.host.redraws, 1);
  EXPECT_EQ(fx.host.chooserRedraws, 1);
  EXPECT_EQ(fx.host.sectionHides, 1);
  EXPECT_TRUE(fx.home.prompter.asked.empty());
  EXPECT_FALSE(fx.host.Picture1.busy());

  // Probes sit 10 pixels inside or outside the sheet's edges at pixels 50 and 550 vertically and
  // 50 and 50 + w horizontally.
  const int w = sheetWidthPx(fx.sheets.map_view);
  EXPECT_EQ(fx.at(60, 60), QColor(Qt::red));
  EXPECT_EQ(fx.at(50 + w - 10, 540), QColor(Qt::red));
  EXPECT_EQ(fx.at(60, 560), QColor(Qt::green)) << "south";
  EXPECT_EQ(fx.at(50 + w + 10, 60), QColor(Qt::blue)) << "east";
  EXPECT_EQ(fx.at(50 + w + 10, 560), QColor(Qt::yellow)) << "south-east";
  EXPECT_EQ(fx.at(60, 40), QColor(Qt::white)) << "above the margin";
  EXPECT_EQ(fx.at(50, 50), QColor(Qt::black)) << "the outline";
}

// A quarter opens with eight neighbours placed by NeighbourSlots: codes[0] is the sheet and
// codes[k] the neighbour expected in slot k, each in its own colour.
TEST(SheetOpening, QuarterSheetGetsItsEightNeighbours) {
  Fixture fx;
  const char* codes[] = {"53394600", "53393650", "53394605", "53393655", "53394700",
                         "53393750", "53393600", "53393605", "53393700"};
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan,
                            Qt::magenta, Qt::darkRed, Qt::darkGreen, Qt::darkBlue};
  for (int i = 0; i < 9; ++i) fx.image(QString::fromLatin1(codes[i]) + ".bmp", colours[i]);
  fx.load();
  fx.choose(QStringLiteral("東京東北部南西部"));
  EXPECT_EQ(fx.sheets.corners, (SheetCorners{"N354230.000", "E1394500.000", "N354000.000", "E1394845.000"}));
  for (int k = 1; k <= 8; ++k) {
    EXPECT_EQ(fx.sheets.neighbours.neighbour_code[static_cast<size_t>(k)], QString::fromLatin1(codes[k]));
    EXPECT_EQ(fx.sheets.neighbours.neighbour_present[static_cast<size_t>(k)], 1);
  }
  const int w = sheetWidthPx(fx.sheets.map_view);
  EXPECT_EQ(fx.at(60, 60), QColor(Qt::red));
  for (int k = 1; k <= 8; ++k) {
    // Centre of slot k's cell, taking each cell as the sheet's width and 500 pixels high; cells
    // off the 1400 x 1200 canvas are skipped.
    const int x = 50 + NeighbourSlots::col(k) * w + w / 2, y = 50 + NeighbourSlots::row(k) * 500 + 250;
    if (x >= 1400 || y >= 1200) continue;
    EXPECT_EQ(fx.at(x, y), colours[k]) << "slot " << k;
  }
}

// A sheet not in the catalogue takes its corners from the .set beside it, here lettered with
// lower-case letters; it gets three-decimal texts and no neighbours.
TEST(SheetOpening, SheetWithAGeoreferenceFile) {
  Fixture fx;
  fx.image(QStringLiteral("tokyo_bay.bmp"), Qt::cyan);
  writeLines(fx.joinName(QStringLiteral("tokyo_bay.set")), {QStringLiteral("e,139,45,0,n,35,40,0,E,139,52,30,N,35,35,0")});
  fx.load();
  fx.choose(QStringLiteral("tokyo_bay"));
  EXPECT_EQ(fx.sheets.corners, (SheetCorners{"N354000.000", "E1394500.000", "N353500.000", "E1395230.000"}));
  EXPECT_EQ(programState().current_sheet, "tokyo_bay");
  EXPECT_EQ(fx.at(60, 60), QColor(Qt::cyan));
  // Pixel 545 lies just inside the south edge at 550.
  EXPECT_EQ(fx.at(60, 545), QColor(Qt::cyan));
  EXPECT_EQ(fx.at(60, 560), QColor(Qt::white)) << "no neighbours";
  EXPECT_TRUE(fx.home.prompter.asked.empty());
}

// Each opening starts from nothing. A georeference sheet drops the neighbours of the catalogued
// sheet before it, and an opening without corners clears them and paints neither sheet.
TEST(SheetOpening, NothingOfAnEarlierSheetIsKept) {
  Fixture fx;
  fx.image(QStringLiteral("533946.bmp"), Qt::red);
  fx.image(QStringLiteral("533936.bmp"), Qt::green);
  fx.image(QStringLiteral("533947.bmp"), Qt::blue);
  fx.image(QStringLiteral("tokyo_bay.bmp"), Qt::cyan);
  writeLines(fx.joinName(QStringLiteral("tokyo_bay.set")), {QStringLiteral("139,45,0,35,40,0,139,52,30,35,35,0")});
  fx.image(QStringLiteral("5339460.bmp"), Qt::magenta);  // catalogued code, no corner source
  fx.load();
  fx.choose(QStringLiteral("東京東北部"));
  ASSERT_EQ(fx.sheets.neighbours.neighbour_present[1], 1);

  // A sheet from its georeference file has no neighbours: the earlier ones are gone.
  fx.choose(QStringLiteral("tokyo_bay"));
  for (int k = 1; k <= 8; ++k) {
    EXPECT_EQ(fx.sheets.neighbours.neighbour_present[static_cast<size_t>(k)], 0) << k;
    EXPECT_FALSE(fx.sheets.images.hasImage(k)) << k;
  }
  EXPECT_EQ(fx.at(60, 560), QColor(Qt::white));

  // A catalogued name without a corner source keeps no earlier corners and paints nothing.
  fx.choose(QStringLiteral("東京東北部"));
  ASSERT_EQ(fx.sheets.neighbours.neighbour_present[1], 1);
  // The file's List1 row selects the matching List2 row.
  const int row7 = fx.host.List1.row(fx.host.List1.findItems(QStringLiteral("5339460.bmp"), Qt::MatchExactly).value(0));
  ASSERT_GE(row7, 0);
  EXPECT_EQ(fx.host.List2.item(row7)->text(), "東京東北部") << "seven characters get the plain name";
  fx.host.List2.setCurrentRow(row7);
  fx.home.prompter.asked.clear();
  List2_Click(fx.sheets, fx.host);
  // No corners, a zero width, no neighbours, and one message naming the file.
  EXPECT_EQ(fx.sheets.corners, SheetCorners{});
  EXPECT_EQ(fx.sheets.map_view.view_width, 0);
  EXPECT_EQ(fx.sheets.neighbours.neighbour_present[1], 0);
  EXPECT_EQ(fx.at(60, 60), QColor(Qt::white)) << "neither this sheet nor the last is painted";
  ASSERT_EQ(fx.home.prompter.messages().size(), 1);
  EXPECT_TRUE(fx.home.prompter.messages()[0].contains("5339460.bmp"));
}

// Unreadable and oversized neighbours are left out and reported together in one message while the
// sheet itself paints. A vanished sheet image gives a message and an empty sheet with the new
// outline, and messages follow the language mode.
TEST(SheetOpening, MissingOrBrokenImagesGiveAMessageAndAnEmptyCanvas) {
  Fixture fx;
  fx.image(QStringLiteral("533946.bmp"), Qt::red);
  test::writeFileBytes(fx.joinName(QStringLiteral("533936.bmp")), "this is not a picture");
  // A header claiming 9000 x 9000 pixels.
  QImage small(4, 4, QImage::Format_RGB32);
  small.fill(Qt::blue);
  small.save(fx.joinName(QStringLiteral("533947.bmp")), "BMP");
  QByteArray huge = test::fileBytes(fx.joinName(QStringLiteral("533947.bmp")));
  const qint32 side = 9000;
  // Offsets 18 and 22 hold the width and height in the BMP info header.
  memcpy(huge.data() + 18, &side, 4);
  memcpy(huge.data() + 22, &side, 4);
  test::writeFileBytes(fx.joinName(QStringLiteral("533947.bmp")), huge);
  fx.image(QStringLiteral("533945.bmp"), Qt::green);
  fx.load();

  fx.choose(QStringLiteral("東京東北部"));
  EXPECT_EQ(fx.at(60, 60), QColor(Qt::red)) << "the sheet itself is fine";
  EXPECT_EQ(fx.sheets.neighbours.neighbour_present[1], 0);
  EXPECT_EQ(fx.sheets.neighbours.neighbour_present[2], 0);
  ASSERT_EQ(fx.home.prompter.messages().size(), 1);
  const QString msg = fx.home.prompter.messages()[0];
  EXPECT_TRUE(msg.contains("533936.bmp") && msg.contains("読み込めません")) << msg.toStdString();
  EXPECT_TRUE(msg.contains("533947.bmp") && msg.contains("9000 x 9000")) << msg.toStdString();

  // The sheet image disappears: a message and no picture of the last sheet.
  QFile::remove(fx.joinName(QStringLiteral("533945.bmp")));
  fx.home.prompter.asked.clear();
  fx.choose(QStringLiteral("東京西北部"));
  EXPECT_FALSE(fx.sheets.images.hasImage(0));
  ASSERT_EQ(fx.home.prompter.messages().size(), 1);
  EXPECT_TRUE(fx.home.prompter.messages()[0].contains("533945.bmp"));
  EXPECT_EQ(fx.at(60, 60), QColor(Qt::white));
  EXPECT_EQ(fx.at(50, 50), QColor(Qt::black)) << "the outline of the new sheet still shows";
  EXPECT_EQ(programState().current_sheet, "東京西北部");

  // English messages in English mode.
  programState().language_mode = QStringLiteral("English");
  writeLines(fx.home.file(QStringLiteral("Language.set")), {QStringLiteral("English")});
  fx.load();
  fx.home.prompter.asked.clear();
  fx.choose(QStringLiteral("533936"));
  ASSERT_EQ(fx.home.prompter.messages().size(), 1);
  EXPECT_TRUE(fx.home.prompter.messages()[0].contains("cannot be read"));
}

// A .set of ten fields gives no corners, a message containing the file name and 10, and the file
// left as written. A two-field catalogue row gives no corners and a message naming the image.
TEST(SheetOpening, ShortGeoreferenceFileAndBadCatalogueRowAreReported) {
  Fixture fx;
  fx.image(QStringLiteral("bay.bmp"), Qt::cyan);
  writeLines(fx.joinName(QStringLiteral("bay.set")), {QStringLiteral("E,139,45,0,N,35,40,0,E,139")});
  fx.image(QStringLiteral("533948.bmp"), Qt::blue);
  writeLines(fx.home.file(QStringLiteral("ZUMEI.CSV")), {QStringLiteral("533948,short row")});
  fx.load();
  fx.choose(QStringLiteral("bay"));
  EXPECT_EQ(fx.sheets.corners, SheetCorners{});
  ASSERT_EQ(fx.home.prompter.messages().size(), 1);
  EXPECT_TRUE(fx.home.prompter.messages()[0].contains("bay.set"));
  EXPECT_TRUE(fx.home.prompter.messages()[0].contains("10"));
  EXPECT_EQ(fx.at(60, 60), QColor(Qt::white));
  EXPECT_EQ(test::fileBytes(fx.joinName(QStringLiteral("bay.set"))), "E,139,45,0,N,35,40,0,E,139\r\n");

  fx.home.prompter.asked.clear();
  fx.choose(QStringLiteral("short row"));
  EXPECT_EQ(fx.sheets.corners, SheetCorners{});
  ASSERT_EQ(fx.home.prompter.messages().size(), 1);
  EXPECT_TRUE(fx.home.prompter.messages()[0].contains("533948.bmp"));
}

// With the 1:50,000 catalogue chosen, corners come from its row in map50000/50000.CSV. Such a
// sheet gets no neighbours and no chooser redraw, and a quarter gets no corners.
TEST(SheetOpening, FiftyThousandSheetsAndQuartersInThatMode) {
  Fixture fx;
  QStringList f(29);
  f[0] = QStringLiteral("533946");
  f[1] = QStringLiteral("東京");
  const char* nums[12] = {"35", "50", "0", "139", "30", "0", "35", "40", "0", "140", "0", "0"};
  const int at[12] = {12, 13, 14, 15, 16, 17, 24, 25, 26, 27, 28, 29};
  // Columns are 1-based: 12 to 17 hold north latitude and west longitude, and 24 to 29 hold south
  // latitude and east longitude, as the expected corners show.
  for (int i = 0; i < 12; ++i) f[at[i] - 1] = QString::fromLatin1(nums[i]);
  QDir().mkpath(fx.home.file(QStringLiteral("map50000")));
  writeLines(fx.home.file(QStringLiteral("map50000/50000.CSV")), {f.join(QLatin1Char(','))});
  fx.image(QStringLiteral("533946.bmp"), Qt::red);
  fx.image(QStringLiteral("533947.bmp"), Qt::blue);
  fx.image(QStringLiteral("53394600.bmp"), Qt::green);
  // This choice selects the 1:50,000 catalogue, as the corners checked below show.
  fx.host.choice = {false, true};
  fx.load();
  fx.choose(QStringLiteral("東京"));
  EXPECT_EQ(fx.sheets.corners, (SheetCorners{"N355000.000", "E1393000.000", "N354000.000", "E1400000.000"}));
  EXPECT_EQ(fx.sheets.neighbours.neighbour_present, (std::array<int, 11>{}));
  EXPECT_EQ(fx.host.chooserRedraws, 0) << "the chooser follows only 1:25,000 sheets";
  EXPECT_EQ(fx.at(60, 60), QColor(Qt::red));

  fx.choose(QStringLiteral("東京南西部"));
  EXPECT_EQ(fx.sheets.corners, SheetCorners{}) << "a quarter has no corners in 1:50,000 mode";
  EXPECT_EQ(fx.at(60, 60), QColor(Qt::white));
}

// A click with no row selected shows the Japanese prompt, clears the current sheet and caption,
// skips the redraw and section hide, and resets the view scale to the initial one; in English mode
// the same click prompts nothing.
TEST(SheetOpening, EmptySelectionStopsWithItsMessage) {
  Fixture fx;
  fx.image(QStringLiteral("533946.bmp"), Qt::red);
  fx.load();
  fx.choose(QStringLiteral("東京東北部"));
  // Changed so the reset to initial_scale can be seen.
  fx.sheets.map_view.view_scale = 5;
  fx.host.List2.setCurrentRow(-1);
  List2_Click(fx.sheets, fx.host);
  EXPECT_EQ(fx.home.prompter.messages(), QStringList{"登録直後はリストから選択して下さい。"});
  EXPECT_EQ(programState().current_sheet, "");
  EXPECT_EQ(fx.host.dataPath, "");
  EXPECT_EQ(fx.host.redraws, 1) << "no redraw";
  EXPECT_EQ(fx.host.sectionHides, 1) << "the section view stays as it was";
  EXPECT_EQ(fx.sheets.map_view.view_scale, fx.sheets.map_view.initial_scale);

  programState().language_mode = QStringLiteral("English");
  fx.home.prompter.asked.clear();
  List2_Click(fx.sheets, fx.host);
  EXPECT_TRUE(fx.home.prompter.asked.empty());
}

// Reopening the same block reuses all four decoded images, and a file whose size has changed is
// decoded again.
TEST(SheetOpening, EachImageIsDecodedOncePerOpening) {
  Fixture fx;
  for (const char* c : {"533946", "533936", "533947", "533937"}) fx.image(QString::fromLatin1(c) + ".bmp", Qt::red);
  fx.load();
  fx.choose(QStringLiteral("東京東北部"));
  EXPECT_EQ(fx.sheets.images.decodeCount(), 4);
  fx.choose(QStringLiteral("東京東北部"));
  EXPECT_EQ(fx.sheets.images.decodeCount(), 4) << "re-opening the same block decodes nothing";
  fx.image(QStringLiteral("533947.bmp"), Qt::blue, QSize(91, 72));
  fx.choose(QStringLiteral("東京東北部"));
  EXPECT_EQ(fx.sheets.images.decodeCount(), 5) << "a changed file is read again";
}

// Moving to a block that shares some sheets: the shared pictures are taken over, and the
// earlier block's other pictures are freed before the new ones are decoded.
TEST(SheetOpening, OpeningAnotherBlockHoldsNoMorePicturesThanABlock) {
  Fixture fx;
  // A block is the sheet's file followed by its eight neighbours in slot order, so index k matches
  // image slot k.
  const auto blockOf = [](const QString& code) {
    QStringList files{code + ".bmp"};
    const auto codes = neighbourCodes(cornersOfQuarterSheet(code), true);
    for (int k = 1; k <= NeighbourSlots::kSlots; ++k) files << codes[static_cast<size_t>(k)] + ".bmp";
    return files;
  };
  const QStringList a = blockOf(QStringLiteral("53394600")), b = blockOf(QStringLiteral("53394655"));
  QStringList all = a + b;
  all.removeDuplicates();
  // Each distinct file gets its own hue from its index in all, so a pixel tells which file was
  // painted.
  for (const QString& f : all) fx.image(f, QColor::fromHsv(static_cast<int>(all.indexOf(f)) * 19 % 360, 200, 200));
  qsizetype shared = 0;
  for (const QString& f : b) shared += a.contains(f) ? 1 : 0;
  // The blocks must overlap only in part, so the counts below can tell reused pictures from
  // decoded ones.
  ASSERT_GT(shared, 0);
  ASSERT_LT(shared, 9);
  fx.load();
  const auto open = [&](const QString& file) {
    const int row = fx.host.List1.row(fx.host.List1.findItems(file, Qt::MatchExactly).value(0));
    ASSERT_GE(row, 0) << file.toStdString();
    fx.host.List2.setCurrentRow(row);
    List2_Click(fx.sheets, fx.host);
  };
  const auto expectBlock = [&](const QStringList& files) {
    for (int k = 0; k <= NeighbourSlots::kSlots; ++k) {
      const QRgb want = QColor::fromHsv(static_cast<int>(all.indexOf(files[k])) * 19 % 360, 200, 200).rgb();
      EXPECT_EQ(fx.sheets.images.image(k).pixel(3, 3), want) << files[k].toStdString();
    }
  };

  open(a[0]);
  expectBlock(a);
  EXPECT_EQ(fx.sheets.images.decodeCount(), 9);
  open(b[0]);
  expectBlock(b);
  // Moving to b decodes only its 9 - shared files not in a, and moving back decodes a's 9 - shared
  // again; no more than nine pictures are held at once.
  EXPECT_EQ(fx.sheets.images.decodeCount(), 18 - shared) << "the shared sheets are not decoded again";
  EXPECT_EQ(fx.sheets.images.mostPicturesHeld(), 9);
  open(a[0]);
  expectBlock(a);
  EXPECT_EQ(fx.sheets.images.decodeCount(), 27 - 2 * shared);
  EXPECT_EQ(fx.sheets.images.mostPicturesHeld(), 9);
}

// All three openings use the same .set corners: a whole sheet draws 10 grid cells across, a
// quarter 5, and a whole sheet in 1:50,000 mode 20. The catalogue holds only an unrelated row, so
// each sheet opens by its file stem with corners from the .set.
TEST(SheetOpening, GridCellsFollowTheSheetKind) {
  struct Case {
    QString firstFile;
    CatalogueChoice choice;
    int cells;
  } cases[] = {
      {"533946.bmp", {}, 10},
      {"53394600.bmp", {}, 5},
      {"533946.bmp", {false, true}, 20},
  };
  for (const auto& c : cases) {
    Fixture fx;
    fx.image(c.firstFile, Qt::white);
    writeLines(fx.joinName(c.firstFile.section('.', 0, 0) + ".set"), {QStringLiteral("139,45,0,35,45,0,139,52,30,35,40,0")});
    writeLines(fx.home.file(QStringLiteral("ZUMEI.CSV")), {QStringLiteral("999999,x")});
    fx.host.choice = c.choice;
    fx.host.grid = true;
    fx.load();
    fx.choose(c.firstFile.section('.', 0, 0));
    // Count the vertical grid lines crossing the middle row of the sheet.
    const QImage img = fx.host.Picture1.snapshot();
    const int y = 312;  // between two rows of cells in each case
    int lines = 0;
    bool inLine = false;
    for (int x = 0; x < img.width(); ++x) {
      const bool black = img.pixelColor(x, y) == QColor(Qt::black);
      // Counts runs of black pixels, so a line wider than one pixel counts once; the outline's two
      // sides make one more line than cells.
      if (black && !inLine) ++lines;
      inLine = black;
    }
    EXPECT_EQ(lines, c.cells + 1) << c.firstFile.toStdString();
  }
}

// A sheet with no .set, or with one giving zero width (equal longitudes) or zero height (equal
// latitudes), still opens, with one message in the file's language naming the full .set path.
TEST(SheetOpening, ASheetWithoutCornersNamesTheFileItNeeds) {
  struct Case {
    const char* language;
    QByteArray set;  // "" : no georeference file
    const char* said;
  } cases[] = {
      {"English", "", "is missing or empty"},
      {"Japanese", "", "位置情報ファイル"},
      {"English", "E,139,45,0,N,35,40,0,E,139,45,0,N,35,35,0\r\n", "no width or height"},
      {"Japanese", "139,45,0,35,40,0,139,52,30,35,40,0\r\n", "幅か高さが 0"},
  };
  for (const Case& c : cases) {
    Fixture fx;
    writeLines(fx.home.file(QStringLiteral("Language.set")), {QString::fromLatin1(c.language)});
    fx.image(QStringLiteral("field_map.bmp"), Qt::cyan);
    if (!c.set.isEmpty()) test::writeFileBytes(fx.joinName(QStringLiteral("field_map.set")), c.set);
    fx.load();
    fx.choose(QStringLiteral("field_map"));
    ASSERT_EQ(fx.home.prompter.messages().size(), 1) << c.said;
    const QString msg = fx.home.prompter.messages()[0];
    EXPECT_TRUE(msg.contains(QString::fromUtf8(c.said))) << msg.toStdString();
    EXPECT_TRUE(msg.contains(fx.joinName(QStringLiteral("field_map.set")))) << msg.toStdString();
    EXPECT_EQ(programState().current_sheet, "field_map") << "the sheet is open, with its message";
  }
}

// A sheet file cut shorter by another program while it is open (its rows are read in place
// from the file): the program goes on, the lost rows paint as zero bytes (black), the user
// is told once in the current language, and the next opening reads the file as it is now.
TEST(SheetOpening, ASheetFileCutShortWhileOpenIsToldAndReadAgain) {
  // Runs once per language; the mode is switched after the opening, so the message follows the
  // mode at the time of painting.
  for (const bool english : {true, false}) {
    Fixture fx;
    for (const char* c : {"533946", "533936", "533947", "533937"}) fx.image(QString::fromLatin1(c) + ".bmp", Qt::red);
    fx.load();
    fx.choose(QStringLiteral("東京東北部"));
    ASSERT_TRUE(fx.home.prompter.messages().isEmpty());
    programState().language_mode = english ? QStringLiteral("English") : QStringLiteral("Japanese");
    const QString sheet = fx.joinName(QStringLiteral("533946.bmp"));
    // 90 x 72 at 24 bits: rows of 272 bytes stored from the bottom; ten rows are left.
    QFile f(sheet);
    // With rows stored bottom-up after the 54 header bytes, the ten kept rows are the picture's
    // rows 62 to 71.
    ASSERT_TRUE(f.resize(54 + 272 * 10));
    // A zoom step: the picture is scaled again from its rows.
    fx.sheets.map_view.view_scale *= 1.2;
    fx.host.Picture1.Cls();
    Grid_out(fx.sheets, fx.host);
    ASSERT_EQ(fx.home.prompter.messages().size(), 1);
    const QString told = fx.home.prompter.messages()[0];
    EXPECT_TRUE(told.contains(QFileInfo(sheet).canonicalFilePath())) << told.toStdString();
    EXPECT_EQ(told.contains(QStringLiteral("shortened on disk")), english) << told.toStdString();
    EXPECT_EQ(told.contains(QStringLiteral("短くなりました")), !english) << told.toStdString();
    const QImage now = fx.sheets.images.image(0);
    EXPECT_EQ(now.pixelColor(5, 71), QColor(Qt::red)) << "a row still in the file";
    EXPECT_EQ(now.pixelColor(5, 0), QColor(Qt::black)) << "a row cut off";
    fx.host.Picture1.Cls();
    Grid_out(fx.sheets, fx.host);
    EXPECT_EQ(fx.home.prompter.messages().size(), 1) << "told once";

    // Reopening decodes the cut file again; as a truncated BMP it now fails to load, so it is not
    // shown and a second message says it cannot be read.
    const int loads = fx.sheets.images.decodeCount();
    fx.choose(QStringLiteral("東京東北部"));
    EXPECT_EQ(fx.sheets.images.decodeCount(), loads + 1) << "the cut file is read again";
    EXPECT_FALSE(fx.sheets.images.hasImage(0)) << "a truncated BMP is not shown";
    ASSERT_EQ(fx.home.prompter.messages().size(), 2);
    EXPECT_TRUE(fx.home.prompter.messages()[1].contains(english ? "cannot be read" : "読み込めません"))
        << fx.home.prompter.messages()[1].toStdString();
  }
}
