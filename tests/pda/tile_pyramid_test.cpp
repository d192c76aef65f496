/*
 * Checks the tile-pyramid helpers: how sheet names are parsed, which tiles each level plans for a
 * whole sheet or a quarter, when a sheet counts as finished, the one-line tile-folder setting, and
 * the datum shift of a sheet and its CD_sw.dat file. planLevel returns TileJob values carrying a
 * path, a row rr, a column cc and a pixel block. Tests that write files run under a TempHome and
 * build their paths from home.path() and home.file().
 */
#include "pda/sheet_datum.h"
#include "pda/tile_pyramid.h"
#include "support/test_env.h"
#include "core/textfile.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

using namespace vantrel;
using namespace vantrel::pda;
using vantrel::test::TempHome;

namespace {

// Linear search for the first job at row rr and column cc, or nullptr if there is none. The
// pointer points into `jobs`, so it is only valid while that vector lives.
const TileJob* findTile(const std::vector<TileJob>& jobs, int rr, int cc) {
  for (const TileJob& j : jobs)
    if (j.rr == rr && j.cc == cc) return &j;
  return nullptr;
}

}  // namespace

// Names accepted here are six characters, or eight whose last two are 00, 05, 50 or 55; "53394651"
// shows that other two-digit endings are refused. Seven characters, letters, a trailing non-digit,
// the empty name and "533989" are all refused.
TEST(SheetName, MeshCodesAndQuartersOnly) {
  struct Case {
    const char* name;
    bool sheet;
    const char* quarter;
  } cases[] = {{"533946", true, ""},     {"53394605", true, "05"}, {"53394655", true, "55"},
               {"53394600", true, "00"}, {"53394650", true, "50"}, {"53394651", false, ""},
               {"5339460", false, ""},   {"abcdef", false, ""},    {"533989", false, ""},
               {"", false, ""},          {"5339465X", false, ""},  {"53394605x", false, ""}};
  for (const Case& c : cases) {
    const std::optional<SheetName> s = parseSheetName(QString::fromLatin1(c.name));
    EXPECT_EQ(s.has_value(), c.sheet) << c.name;
    if (s) {
      // mesh6 is the first six characters whether or not a quarter follows.
      EXPECT_EQ(s->mesh6, QString::fromLatin1(c.name).left(6));
      EXPECT_EQ(s->quarter, QString::fromLatin1(c.quarter));
    }
  }
}

// The counts are the grids the other tests use: SS 40 columns by 24 rows, S 20 by 12, M 10 by 6, L
// 4 by 2, giving 960 + 240 + 60 + 8 = 1268. A file name is mesh6 followed by RR and CC. Jobs start
// at the top row and column 00, and end at row 00 and the last column.
TEST(TilePlan, WholeSheetCountsNamesAndOrder) {
  const SheetName sheet{QStringLiteral("533946"), QString()};
  struct Case {
    TileLevel level;
    const char* folder;
    size_t tiles;
    const char* first;
    const char* last;
  } cases[] = {{TileLevel::SS, "533946SS", 960, "5339462300", "5339460039"},
               {TileLevel::S, "533946", 240, "5339461100", "5339460019"},
               {TileLevel::M, "533946M", 60, "5339460500", "5339460009"},
               {TileLevel::L, "533946L", 8, "5339460100", "5339460003"}};
  size_t total = 0;
  for (const Case& c : cases) {
    const std::vector<TileJob> jobs = planLevel(QStringLiteral("/t"), sheet, c.level);
    ASSERT_EQ(jobs.size(), c.tiles);
    total += jobs.size();
    // Each level has its own folder: mesh6 plus "SS", nothing, "M" or "L".
    EXPECT_EQ(jobs.front().path, QStringLiteral("/t/%1/%2.bmp").arg(QLatin1String(c.folder), QLatin1String(c.first)));
    EXPECT_EQ(jobs.back().path, QStringLiteral("/t/%1/%2.bmp").arg(QLatin1String(c.folder), QLatin1String(c.last)));
  }
  EXPECT_EQ(total, 1268u);
}

// Rows count up from the bottom of the image, so y = (rows - 1 - rr) * block height. For example,
// S row 0 on a 4800 x 3840 sheet gives (12 - 1 - 0) * 320 = 3520. For a quarter the block is
// relative to the quarter image. Quarter 05 covers M columns 5..9 and rows 0..2, so M (0, 9) lands
// at x = (9 - 5) * 480 = 1920 and y = (2 - 0) * 640 = 1280.
TEST(TilePlan, BlocksOfTheNamedTiles) {
  const SheetName whole{QStringLiteral("533946"), QString()};
  const SheetName q05{QStringLiteral("533946"), QStringLiteral("05")};
  const SheetName q50{QStringLiteral("533946"), QStringLiteral("50")};
  struct Case {
    SheetName sheet;
    TileLevel level;
    int rr, cc;
    QRect block;
  } cases[] = {
      {whole, TileLevel::S, 0, 0, QRect(0, 3520, 240, 320)},
      {whole, TileLevel::S, 11, 19, QRect(4560, 0, 240, 320)},
      {whole, TileLevel::S, 11, 0, QRect(0, 0, 240, 320)},
      {whole, TileLevel::L, 1, 3, QRect(3600, 0, 1200, 1920)},
      {whole, TileLevel::SS, 0, 39, QRect(4680, 3680, 120, 160)},
      {q05, TileLevel::S, 5, 10, QRect(0, 0, 240, 320)},
      {q05, TileLevel::M, 2, 5, QRect(0, 0, 480, 640)},
      {q05, TileLevel::M, 0, 9, QRect(1920, 1280, 480, 640)},
      {q50, TileLevel::SS, 23, 0, QRect(0, 0, 120, 160)},
  };
  for (const Case& c : cases) {
    const std::vector<TileJob> jobs = planLevel(QStringLiteral("/t"), c.sheet, c.level);
    const TileJob* j = findTile(jobs, c.rr, c.cc);
    ASSERT_NE(j, nullptr) << levelName(c.level).toStdString() << " " << c.rr << " " << c.cc;
    EXPECT_EQ(j->block, c.block) << levelName(c.level).toStdString() << " " << c.rr << " " << c.cc;
  }
  // The first SS tile of quarter 50 is RR 23, CC 00.
  EXPECT_EQ(planLevel(QStringLiteral("/t"), q50, TileLevel::SS).front().rr, 23);
}

// The first digit of the quarter picks the rows (0 the lower half, 5 the upper) and the second
// picks the columns (0 the left half, 5 the right). Each quarter plans exactly the tiles inside
// its ranges.
TEST(TilePlan, QuarterRangesPerLevel) {
  struct Case {
    const char* quarter;
    TileLevel level;
    int ccFrom, ccTo, rrFrom, rrTo;
  } cases[] = {
      {"00", TileLevel::SS, 0, 19, 0, 11}, {"05", TileLevel::S, 10, 19, 0, 5}, {"50", TileLevel::M, 0, 4, 3, 5},
      {"55", TileLevel::L, 2, 3, 1, 1},    {"00", TileLevel::L, 0, 1, 0, 0},   {"55", TileLevel::SS, 20, 39, 12, 23},
  };
  for (const Case& c : cases) {
    const std::vector<TileJob> jobs =
        planLevel(QStringLiteral("/t"), SheetName{QStringLiteral("533946"), QString::fromLatin1(c.quarter)}, c.level);
    EXPECT_EQ(jobs.size(), static_cast<size_t>((c.ccTo - c.ccFrom + 1) * (c.rrTo - c.rrFrom + 1))) << c.quarter;
    for (const TileJob& j : jobs) {
      EXPECT_GE(j.cc, c.ccFrom);
      EXPECT_LE(j.cc, c.ccTo);
      EXPECT_GE(j.rr, c.rrFrom);
      EXPECT_LE(j.rr, c.rrTo);
      // A quarter image is 2400 x 1920 and holds every block of its tiles.
      EXPECT_TRUE(QRect(0, 0, 2400, 1920).contains(j.block)) << c.quarter;
    }
  }
}

// A sheet is finished when each of its L tiles exists and is not empty. The CD_sw.dat file does
// not count toward this. A quarter needs only its own L tiles.
TEST(TilePlan, FinishedSheetsAreThoseWithEveryLTile) {
  TempHome home;
  const SheetName whole{QStringLiteral("533946"), QString()};
  const SheetName q05{QStringLiteral("533946"), QStringLiteral("05")};
  const QString folder = levelFolder(home.path(), whole.mesh6, TileLevel::L);
  const std::vector<TileJob> jobs = planLevel(home.path(), whole, TileLevel::L);
  EXPECT_FALSE(sheetFinished(home.path(), whole));
  // CD_sw.dat and seven tiles: eight files, but the sheet is not finished.
  test::writeFileBytes(folder + QStringLiteral("/CD_sw.dat"), "0.000\r\n0.000\r\n");
  // The jobs run 0100..0103 and then 0000..0002, so only 0003 is still unwritten.
  for (size_t k = 0; k < 7; ++k) test::writeFileBytes(jobs[k].path, "x");
  EXPECT_FALSE(sheetFinished(home.path(), whole));
  // The south-east quarter needs CC 02 and 03 of row 00; 0003 is the one still missing.
  ASSERT_EQ(jobs[7].path, folder + QStringLiteral("/5339460003.bmp"));
  EXPECT_FALSE(sheetFinished(home.path(), q05));
  // Quarter 50 needs only 0100 and 0101, and both are already written.
  EXPECT_TRUE(sheetFinished(home.path(), SheetName{whole.mesh6, QStringLiteral("50")}));
  test::writeFileBytes(jobs[7].path, "x");
  EXPECT_TRUE(sheetFinished(home.path(), whole));  // nine files: finished
  EXPECT_TRUE(sheetFinished(home.path(), q05));
  // An empty tile counts as missing.
  test::writeFileBytes(levelFolder(home.path(), q05.mesh6, TileLevel::L) + "/5339460002.bmp", "");
  EXPECT_FALSE(sheetFinished(home.path(), q05));
  EXPECT_FALSE(sheetFinished(home.path(), whole));
}

// With no setting stored, the default is pda_chizu under the home folder. Writing the setting
// stores the path followed by CRLF in pdasettei.ini, and the default then follows that path.
TEST(TileFolderSetting, OneLineDefaultingToPdaChizu) {
  TempHome home;
  EXPECT_EQ(defaultTileFolder(), home.path() + QStringLiteral("/pda_chizu"));
  ASSERT_TRUE(writeTileFolderSetting(QStringLiteral("/media/card/tiles")));
  EXPECT_EQ(test::fileBytes(home.file(QStringLiteral("pdasettei.ini"))), QByteArray("/media/card/tiles\r\n"));
  EXPECT_EQ(defaultTileFolder(), QStringLiteral("/media/card/tiles"));
}

// A program folder brought over from the other system keeps its pdasettei.ini with a drive
// path: the tile folder is found where the copy put it, beside the settings.
TEST(TileFolderSetting, AStoredDrivePathIsFoundInTheProgramFolder) {
  TempHome home;
  ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("pda_chizu/533946"))));
  test::writeFileBytes(home.file(QStringLiteral("pdasettei.ini")), "C:\\Vantrel\\pda_chizu\r\n");
  EXPECT_EQ(readTileFolderSetting(), home.file(QStringLiteral("pda_chizu")));
}

TEST(SheetDatum, CornerShiftOfTokyoSheets) {
  // Without the grid the three-parameter shift is used: near Tokyo the corner moves about
  // 11.6" north-west-ward, and single precision leaves multiples of 1/32" and 1/128".
  for (const char* mesh : {"533946", "533947"}) {
    // Datum flag 0 is the case that is shifted; flag 1 gives zero, as the next test shows.
    const DatumShift s = sheetDatumShift(QString::fromLatin1(mesh), 0);
    EXPECT_GT(s.dLat, 10.0) << mesh;
    EXPECT_LT(s.dLat, 13.0) << mesh;
    EXPECT_LT(s.dLon, -9.0) << mesh;
    EXPECT_GT(s.dLon, -14.0) << mesh;
    EXPECT_DOUBLE_EQ(s.dLon * 32, std::round(s.dLon * 32)) << mesh;
    EXPECT_DOUBLE_EQ(s.dLat * 128, std::round(s.dLat * 128)) << mesh;
  }
  // Neighbouring sheets move by nearly the same amount.
  const DatumShift a = sheetDatumShift(QStringLiteral("533946"), 0);
  const DatumShift b = sheetDatumShift(QStringLiteral("533947"), 0);
  EXPECT_NEAR(a.dLon, b.dLon, 0.2);
  EXPECT_NEAR(a.dLat, b.dLat, 0.2);
}

// Flag 1 gives no shift, and so do names that are not six digits or that fall outside the area the
// shift covers.
TEST(SheetDatum, ZeroForJgdSheetsAndNamesOutsideJapan) {
  struct Case {
    const char* mesh;
    int datumFlag;
  } cases[] = {{"533946", 1}, {"999999", 0}, {"abcdef", 0}, {"53394", 0}, {"000000", 0}};
  for (const Case& c : cases) {
    const DatumShift s = sheetDatumShift(QString::fromLatin1(c.mesh), c.datumFlag);
    EXPECT_EQ(s.dLon, 0.0) << c.mesh;
    EXPECT_EQ(s.dLat, 0.0) << c.mesh;
  }
}

// The second call is made at longitude 139 45 0 and latitude 35 40 0. Its result equals
// sheetDatumShift("533946"), which fixes the point at which that sheet's shift is taken.
TEST(SheetDatum, HenkanLeavesTheOutputsOnRefusal) {
  double dLon = 7, dLat = 8;
  SOKUCHIKEI_HENKAN(100, 0, 0, 35, 40, 0, dLon, dLat);  // longitude degrees outside 120..154
  EXPECT_EQ(dLon, 7);
  EXPECT_EQ(dLat, 8);
  SOKUCHIKEI_HENKAN(139, 45, 0, 35, 40, 0, dLon, dLat);
  EXPECT_EQ(sheetDatumShift(QStringLiteral("533946"), 0).dLon, dLon);
  EXPECT_EQ(sheetDatumShift(QStringLiteral("533946"), 0).dLat, dLat);
}

// Each value is written with three decimals, longitude first, each line ending in CRLF. For
// example, -11.65625 becomes -11.656 and -0.0078125 becomes -0.008.
TEST(SheetDatum, FileLinesRoundedToThreeDecimals) {
  TempHome home;
  struct Case {
    double dLon, dLat;
    const char* bytes;
  } cases[] = {{-11.65625, 11.6484375, "-11.656\r\n11.648\r\n"}, {0, 0, "0.000\r\n0.000\r\n"},
               {12.5, -0.0078125, "12.500\r\n-0.008\r\n"}};
  for (const Case& c : cases) {
    // Each case overwrites the same CD_sw.dat in the home folder.
    ASSERT_TRUE(writeCdSw(home.path(), DatumShift{c.dLon, c.dLat}));
    EXPECT_EQ(test::fileBytes(home.file(QStringLiteral("CD_sw.dat"))), QByteArray(c.bytes));
  }
}
