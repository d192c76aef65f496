/*
 * Tests painting of map sheets with Grid_out on the test host's canvas, the region sheetCover
 * reports, clearing a MapCanvas around a region, and filling the two sheet lists. Paint ties a
 * MapSheets to the host and clears Picture1. A test gives the frame its corners with zahyo_r3,
 * puts pictures into slot 0 (the open sheet) or neighbour slots, and flags neighbours in
 * neighbour_present. It then samples canvas pixels at positions worked out from widthPx.
 */
#include "core/textfile.h"
#include "maps/map_sheets.h"
#include "maps/sheet_frame.h"
#include "maps/sheet_lists.h"
#include "platform/image_io.h"
#include "sheet_host.h"
#include "support/test_env.h"

#include <QDir>
#include <QPainter>

#include <functional>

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
  // The open sheet's cell width in pixels when the cell is 500 high; the checks place that cell
  // from x 50 to 50+w and from y 50 to 550.
  int widthPx() const { return static_cast<int>(500.0 * sheets.map_view.view_width / sheets.map_view.view_height); }
};

}  // namespace

TEST(GridOut, SouthernSheetPutsItsSecondRowBelow) {
  Paint p;
  // Southern latitudes switch the view to axis_mode 1, the case where row 1 is expected below the
  // open sheet.
  zahyo_r3(p.sheets.map_view, {"S330000.000", "E1390000.000", "S331000.000", "E1391500.000"});
  ASSERT_EQ(p.sheets.map_view.axis_mode, 1);
  p.sheets.images.setImage(0, solid(Qt::red));
  p.sheets.images.setImage(1, solid(Qt::green));
  p.sheets.images.setImage(2, solid(Qt::blue));
  // Slots 1 and 2 are flagged; slot 3 has neither a picture nor a flag, so its cell must stay
  // white.
  p.sheets.neighbours.neighbour_present[1] = 1;
  p.sheets.neighbours.neighbour_present[2] = 1;
  Grid_out(p.sheets, p.host);
  const int w = p.widthPx();
  EXPECT_EQ(p.at(60, 60), QColor(Qt::red));
  EXPECT_EQ(p.at(60, 560), QColor(Qt::green)) << "row 1 lies below the open sheet";
  EXPECT_EQ(p.at(50 + w + 10, 60), QColor(Qt::blue));
  EXPECT_EQ(p.at(50 + w + 10, 560), QColor(Qt::white)) << "slot 3 is not flagged";
}

// No zahyo_r3 call, so the frame keeps its zero start values. Even with a picture, a flagged
// neighbour and the grid on, every sampled pixel (every 7th in each direction) stays white.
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

// Slot 0 has no picture, so the flagged east neighbour in slot 2 is not painted either, with the
// grid off or on.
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
    // Scans row 320 inside the east cell, 3 pixels in from each edge so that the outline lines are
    // not counted.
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
  // The 10-pixel blue strip at the picture's west edge lands 2 pixels inside the cell edge at x
  // 50.
  EXPECT_EQ(p.at(52, 300), QColor(Qt::blue));
  // A pan_x of 750 shows as a 50-pixel shift here, so 15 pan units per pixel at this frame and
  // scale: 52 moves to 102.
  p.sheets.map_view.pan_x = 750;  // 50 pixels right
  p.host.Picture1.Cls();
  Grid_out(p.sheets, p.host);
  EXPECT_EQ(p.at(52, 300), QColor(Qt::white));
  EXPECT_EQ(p.at(102, 300), QColor(Qt::blue));
  EXPECT_EQ(p.at(150, 300), QColor(Qt::red));
}

namespace {

// A sheet picture of `bits` (1, 8, 24, or 32 with transparent pixels), w x h.
QImage clearCaseSheet(int bits, int w, int h, int seed) {
  // Indexed pictures get a 2- or 256-entry colour table shifted by seed, so each slot's picture
  // differs from the others.
  if (bits == 1 || bits == 8) {
    QImage img(w, h, bits == 1 ? QImage::Format_Mono : QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < (bits == 1 ? 2 : 256); ++i) table << qRgb((i * 37 + seed * 11) % 256, (i * 91) % 256, 255 - i);
    img.setColorTable(table);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) img.setPixel(x, y, static_cast<uint>((x * 7 + y * 3 + seed) % (bits == 1 ? 2 : 256)));
    return img;
  }
  QImage img(w, h, bits == 24 ? QImage::Format_RGB888 : QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.setPixel(x, y, qRgba((x * 5 + seed * 40) % 256, (y * 3) % 256, (x + y) % 256, (x + y) % 3 == 0 ? 0 : 255));
  return img;
}

// What a redraw before left over the whole canvas picture: pixels no clear leaves.
void paintLeftovers(MapCanvas& c) {
  // Fills the whole canvas image with a pattern that changes from pixel to pixel, so any pixel a
  // clear or a redraw misses shows up in the comparison.
  const QImage& img = c.image();
  QImage noise(img.size(), QImage::Format_RGB32);
  for (int y = 0; y < noise.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(noise.scanLine(y));
    for (int x = 0; x < noise.width(); ++x) row[x] = qRgb((x * 13 + y * 7) % 251, (x ^ y) % 256, (x * y) % 253);
  }
  QPainter* p = c.hDC().painter();
  ASSERT_NE(p, nullptr);
  p->save();
  // Source mode writes the pattern as it is instead of blending it, and save/restore leaves the
  // painter's state as it was before end().
  p->setCompositionMode(QPainter::CompositionMode_Source);
  p->drawImage(0, 0, noise);
  p->restore();
  c.hDC().end();
}

struct ClearCase {
  const char* name;
  int bits;
  QSize sheetSize;
  bool withOpenSheet;
  // Bit k stands for neighbour slot k, for k from 1 up; bit 0 is not read, since the open sheet is
  // set by withOpenSheet.
  unsigned present;  // neighbour slots flagged present (bit k)
  unsigned images;   // neighbour slots with a picture (bit k)
  double zoom;       // view_scale factor
  double panX, panY;
  bool framed;  // the sheet frame is set up
  QColor back;
  bool mapped;  // the pictures are BMP files mapped, not decoded pictures
  bool coverExpected;
};

}  // namespace

// Clearing only what the sheets leave uncovered leaves the same picture as clearing the
// whole canvas first, wherever the sheets lie and whatever they hold.
TEST(GridOut, ClearingOnlyOutsideTheSheetsLeavesThePictureOfAWholeClear) {
  // 0x1FE sets bits 1 through 8, one for each neighbour slot the loops visit.
  const unsigned all = 0x1FE;
  const ClearCase cases[] = {
      {"open sheet alone, canvas edges bare", 24, {200, 160}, true, 0, 0, 1, 0, 0, true, Qt::white, false, true},
      {"all neighbours, panned off the west", 24, {200, 160}, true, all, all, 1, -4000.5, 0, true, Qt::white, false, true},
      {"neighbours flagged without pictures", 24, {200, 160}, true, all, 0x0A4, 1, 300, -250, true, Qt::white, false, true},
      {"pictures without flags", 24, {200, 160}, true, 0x010, all, 1, 0, 0, true, Qt::white, false, true},
      {"zoomed out", 8, {97, 61}, true, all, all, 0.3, 17.25, 9.5, true, Qt::white, false, true},
      {"zoomed in, scaled part by part", 8, {97, 61}, true, all, all, 6, -9000, -7000, true, Qt::white, false, true},
      {"1-bit, odd size, odd pan", 1, {7, 5}, true, all, 0x0F0, 1.37, 123.4, -55.7, true, Qt::white, false, true},
      {"transparent pixels", 32, {33, 21}, true, all, all, 1, 0, 0, true, Qt::white, false, true},
      {"no open sheet: neighbours not painted", 24, {200, 160}, false, all, all, 1, 0, 0, true, Qt::white, false, false},
      {"no sheet frame", 24, {200, 160}, true, all, all, 1, 0, 0, false, Qt::white, false, false},
      {"coloured back, mapped 24-bit files", 24, {210, 150}, true, all, 0x066, 1, -100, 80, true, QColor(10, 200, 30), true, true},
      {"mapped 8-bit files", 8, {211, 149}, true, all, all, 0.9, 2000, 1500, true, Qt::white, true, true},
      {"mapped 1-bit files", 1, {99, 77}, true, all, all, 2.2, -3000, 0, true, Qt::white, true, true},
  };
  // Each case runs twice, without and with the grid, each time in its own temporary home.
  for (const ClearCase& c : cases) {
    for (const bool grid : {false, true}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(grid ? "grid shown" : "no grid");
      test::TempHome home;
      Paint p;
      // Without corners the frame stays zero, so sheetCover is empty, as the unframed case
      // expects.
      if (c.framed) zahyo_r3(p.sheets.map_view, {"N354500.000", "E1394500.000", "N354000.000", "E1395230.000"});
      p.sheets.map_view.view_scale *= c.zoom;
      p.sheets.map_view.pan_x = c.panX;
      p.sheets.map_view.pan_y = c.panY;
      for (int k = 0; k <= NeighbourSlots::kSlots; ++k) {
        // Slot 0 gets a picture only with withOpenSheet; every other slot only when its bit is set
        // in images.
        if (k == 0 ? !c.withOpenSheet : !(c.images >> k & 1u)) continue;
        const QImage img = clearCaseSheet(c.bits, c.sheetSize.width(), c.sheetSize.height(), k);
        // Mapped cases save the picture as a BMP and load it through SheetImages, which must
        // report Loaded.
        if (c.mapped) {
          const QString file = home.file(QStringLiteral("s%1.bmp").arg(k));
          ASSERT_TRUE(saveImage(img, file, QStringLiteral("BMP")));
          ASSERT_EQ(p.sheets.images.load(k, file), SheetImages::Load::Loaded);
        } else {
          p.sheets.images.setImage(k, img);
        }
      }
      for (int k = 1; k <= NeighbourSlots::kSlots; ++k)
        p.sheets.neighbours.neighbour_present[static_cast<size_t>(k)] = c.present >> k & 1u;
      p.host.grid = grid;
      p.host.Picture1.setBackColor(c.back);
      // The picture is larger than the canvas: it never shrinks as the window does.
      p.host.Picture1.resize(1500, 1300);
      p.host.Picture1.Cls();
      p.host.Picture1.resize(1300, 1100);

      // Both ways start from the same leftovers and differ only in the clear run before Grid_out.
      const auto drawn = [&](const std::function<void()>& clear) {
        paintLeftovers(p.host.Picture1);
        clear();
        Grid_out(p.sheets, p.host);
        return p.host.Picture1.snapshot();
      };
      const QImage whole = drawn([&] { p.host.Picture1.Cls(); });
      // The cover is taken after the first drawing, from the same sheets and view the second
      // drawing uses.
      const QRegion cover = sheetCover(p.sheets);
      EXPECT_EQ(!cover.isEmpty(), c.coverExpected);
      const QImage outside = drawn([&] { p.host.Picture1.Cls(cover); });
      ASSERT_EQ(whole.size(), QSize(1500, 1300));
      // Pixel-for-pixel equality of the whole-clear picture and the cover-clear picture.
      EXPECT_TRUE(whole == outside);
      // Again, now from the scaled copies the drawings before kept.
      const QImage again = drawn([&] { p.host.Picture1.Cls(sheetCover(p.sheets)); });
      EXPECT_TRUE(whole == again);
    }
  }
}

// A canvas cleared around a region keeps exactly that region and clears the rest to the
// back colour, as the whole clear does, also while a growth is pending.
TEST(MapCanvasClear, KeepsOnlyTheGivenRegion) {
  MapCanvas c;
  c.resize(64, 48);
  // The image is made 64x48 at once; the resize to 80x60 below is not carried into the image until
  // the clear.
  c.ensureImageSize(c.size());
  c.setBackColor(QColor(1, 2, 3));
  paintLeftovers(c);
  const QImage before = c.snapshot();
  c.resize(80, 60);  // a growth not made yet
  const QRegion keep = QRegion(10, 5, 20, 30) + QRegion(40, 40, 100, 100);
  c.Cls(keep);
  const QImage after = c.snapshot();
  ASSERT_EQ(after.size(), QSize(80, 60));
  const QRgb back = QColor(1, 2, 3).rgb();
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) {
      // Only pixels inside the region and inside the old 64x48 image keep their colour: (45,45) is
      // kept, but (50,50) is cleared because 50 is past the old height of 48.
      const bool kept = keep.contains(QPoint(x, y)) && x < 64 && y < 48;
      ASSERT_EQ(after.pixel(x, y), kept ? before.pixel(x, y) : back) << x << "," << y;
    }
  // An empty region keeps nothing, so the clear covers the whole canvas.
  c.Cls(QRegion());
  EXPECT_EQ(c.snapshot().pixel(15, 10), back) << "an empty region clears it whole";
}

// The map folder mixes .bmp files in both cases with other files and a folder named like a
// picture. Only the four picture files are listed, sorted, and the second list names each file at
// the same row.
TEST(SheetLists, FilesAndNamesStayParallel) {
  test::TempHome home;
  const QString maps = home.file(QStringLiteral("maps"));
  QDir().mkpath(maps);
  for (const char* f : {"533946.bmp", "53394650.bmp", "533947.BMP", "other.bmp", "readme.txt", "533946.set"})
    test::writeFileBytes(maps + "/" + f, "x");
  QDir().mkpath(maps + QStringLiteral("/folder.bmp"));
  // Language.set and ZUMEI.CSV are written before zumei_read loads the catalogue into table.
  writeLines(home.file(QStringLiteral("Language.set")), {QStringLiteral("Japanese")});
  writeLines(home.file(QStringLiteral("ZUMEI.CSV")), {QStringLiteral("533946,東京東北部"), QStringLiteral("533947,")});
  ZumeiTable table;
  zumei_read(table, {});

  QListWidget list1, list2;
  int choices = 0;
  QObject::connect(&list2, &QListWidget::currentRowChanged, [&] { ++choices; });
  list2.addItem(QStringLiteral("old"));
  list2.setCurrentRow(0);
  // The counter is reset after the old row is chosen, so only row changes made by the fill are
  // counted.
  choices = 0;
  fillSheetLists(&list1, &list2, maps, table);
  auto texts = [](const QListWidget& l) {
    QStringList t;
    for (int i = 0; i < l.count(); ++i) t << l.item(i)->text();
    return t;
  };
  EXPECT_EQ(texts(list1), (QStringList{"533946.bmp", "53394650.bmp", "533947.BMP", "other.bmp"}));
  // 533947 has an empty catalogue name and shows its number; other is not catalogued and shows its
  // stem; the eight-digit file gets a longer name than its six-digit prefix's entry.
  EXPECT_EQ(texts(list2), (QStringList{"東京東北部", "東京東北部北西部", "533947", "other"}));
  EXPECT_EQ(list2.currentRow(), -1);
  EXPECT_EQ(choices, 0) << "the fill opens no sheet";

  // A file added from outside shows up at the next fill; the catalogue is not reloaded.
  test::writeFileBytes(maps + "/533945.bmp", "x");
  // The catalogue file is rewritten, but table is not read again, so 533945 shows only its number.
  writeLines(home.file(QStringLiteral("ZUMEI.CSV")), {QStringLiteral("533945,東京西北部")});
  fillSheetLists(&list1, &list2, maps, table);
  EXPECT_EQ(texts(list1).first(), "533945.bmp");
  EXPECT_EQ(texts(list2).first(), "533945");

  // A folder that does not exist leaves both lists empty.
  fillSheetLists(&list1, &list2, home.file(QStringLiteral("gone")), table);
  EXPECT_EQ(list1.count(), 0);
  EXPECT_EQ(list2.count(), 0);
}
