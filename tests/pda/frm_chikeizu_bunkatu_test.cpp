#include "pda/frm_chikeizu_bunkatu.h"

#include "core/textfile.h"
#include "pda/sheet_datum.h"
#include "platform/image_io.h"
#include "state/program_state.h"
#include "support/test_env.h"
#include "tile_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::pda;
using vantrel::test::TempHome;

namespace {

const QString kDone = QStringLiteral("分割地図作成完了しました。");

// A quarter sheet (2400 x 1920, 8-bit) as BMP bytes, made once.
const QByteArray& quarterBytes() {
  static const QByteArray bytes = imaging::bmpBytes(test::mapLikeSheet(2400, 1920, true));
  return bytes;
}

struct Fixture {
  TempHome home;
  QString source = home.file(QStringLiteral("maps"));
  QString tiles = home.file(QStringLiteral("tiles"));
  Fixture() {
    QDir().mkpath(source);
    QDir().mkpath(tiles);
    writeTileFolderSetting(tiles);
  }
  void addSheet(const QString& fileName) { test::writeFileBytes(source + '/' + fileName, quarterBytes()); }
  void addFile(const QString& fileName, const QByteArray& bytes) { test::writeFileBytes(source + '/' + fileName, bytes); }
  // settei.ini of 27 lines with the WGS-84 choice (line 17) and the map folder (line 25).
  void writeSettings(bool wgs) {
    QStringList lines;
    for (int i = 1; i <= 27; ++i) lines << QStringLiteral("0");
    lines[16] = wgs ? QStringLiteral("True") : QStringLiteral("False");
    lines[24] = source;
    writeLines(home.file(QStringLiteral("settei.ini")), lines);
  }
};

// Clicks "作成実行" and ticks the window's timer until the run is over; the progress seen.
std::vector<int> runToEnd(frm_chikeizu_bunkatu& w, int stopAfterTicks = -1) {
  std::vector<int> seen;
  QTest::mouseClick(w.Command9, Qt::LeftButton);
  EXPECT_TRUE(w.running());
  EXPECT_TRUE(w.ProgressBar1->isVisibleTo(&w));
  EXPECT_TRUE(w.CommandCancel->isVisibleTo(&w));
  for (int tick = 0; w.running() && tick < 100000; ++tick) {
    if (tick == stopAfterTicks) QTest::mouseClick(w.CommandCancel, Qt::LeftButton);
    w.Timer1_Timer();
    seen.push_back(w.ProgressBar1->value());
  }
  EXPECT_FALSE(w.running());
  EXPECT_FALSE(w.ProgressBar1->isVisibleTo(&w));
  return seen;
}

int countTiles(const QString& folder) {
  return static_cast<int>(QDir(folder).entryList({QStringLiteral("*.bmp")}, QDir::Files).size());
}

}  // namespace

TEST(TileWindow, RunCutsEverySheetShowsProgressAndTellsOnce) {
  Fixture f;
  f.writeSettings(false);
  f.addSheet(QStringLiteral("53394605.Bmp"));
  f.addSheet(QStringLiteral("53394650.bmp"));
  frm_chikeizu_bunkatu w;
  w.show();
  EXPECT_EQ(w.Dir2->path(), f.source);
  EXPECT_EQ(w.Dir3->path(), f.tiles);
  const std::vector<int> progress = runToEnd(w);
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_GT(progress.size(), 4u);  // the bar moves within a sheet, not only between sheets
  EXPECT_EQ(progress.back(), 100);

  EXPECT_EQ(f.home.prompter.messages(), QStringList{kDone});
  EXPECT_EQ(countTiles(f.tiles + "/533946SS"), 2 * 240);
  EXPECT_EQ(countTiles(f.tiles + "/533946"), 2 * 60);
  EXPECT_EQ(countTiles(f.tiles + "/533946M"), 2 * 15);
  EXPECT_EQ(countTiles(f.tiles + "/533946L"), 2 * 2);
  // Tile (05, 10) of the south-east quarter is the quarter image's top-left block.
  const QImage tile = loadImage(f.tiles + "/533946/5339460510.bmp");
  ASSERT_EQ(tile.size(), QSize(240, 320));
  EXPECT_EQ(tile.convertToFormat(QImage::Format_RGB32),
            loadImage(f.source + "/53394605.Bmp").copy(0, 0, 240, 320).convertToFormat(QImage::Format_RGB32));
  EXPECT_FALSE(w.IkDisp1->pixmap().isNull());
  EXPECT_FALSE(w.IkDisp2->pixmap().isNull());
  EXPECT_TRUE(test::unfinishedFiles(f.tiles).isEmpty());

  // A quarter writes its whole sheet's shift into all four level folders.
  const QByteArray expected = test::fileBytes(f.tiles + "/533946/CD_sw.dat");
  ASSERT_FALSE(expected.isEmpty());
  EXPECT_EQ(expected, cdSwLines(sheetDatumShift(QStringLiteral("533946"), 0)).join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
  EXPECT_NE(expected, QByteArray("0.000\r\n0.000\r\n"));
  for (const char* level : {"533946SS", "533946M", "533946L"})
    EXPECT_EQ(test::fileBytes(f.tiles + '/' + level + "/CD_sw.dat"), expected) << level;
  EXPECT_EQ(test::fileBytes(f.home.file(QStringLiteral("pdasettei.ini"))), (f.tiles + "\r\n").toUtf8());

  // A second run skips both finished quarters and still ends with the message.
  f.home.prompter.asked.clear();
  runToEnd(w);
  EXPECT_EQ(f.home.prompter.messages(), QStringList{kDone});
}

TEST(TileWindow, SheetsOnJgd2000GetNoShift) {
  Fixture f;
  f.writeSettings(true);
  f.addSheet(QStringLiteral("53394600.bmp"));
  frm_chikeizu_bunkatu w;
  EXPECT_EQ(programState().datum_flag, 1);
  runToEnd(w);
  for (const char* level : {"533946SS", "533946", "533946M", "533946L"})
    EXPECT_EQ(test::fileBytes(f.tiles + '/' + level + "/CD_sw.dat"), QByteArray("0.000\r\n0.000\r\n")) << level;
}

TEST(TileWindow, FailuresAndStrangeNamesAreReportedInsteadOfTheCompletion) {
  Fixture f;
  f.writeSettings(false);
  f.addSheet(QStringLiteral("53394605.bmp"));
  f.addSheet(QStringLiteral("map1.bmp"));        // no mesh code
  f.addSheet(QStringLiteral("53394651.bmp"));    // no quarter code
  f.addFile(QStringLiteral("53394600.bmp"), "BM broken");  // not a picture
  // A folder where one S tile of quarter 50 belongs: that tile cannot be written.
  QDir().mkpath(f.tiles + "/533946/5339461100.bmp");
  f.addSheet(QStringLiteral("53394650.bmp"));
  frm_chikeizu_bunkatu w;
  runToEnd(w);

  const QStringList messages = f.home.prompter.messages();
  ASSERT_EQ(messages.size(), 1);
  const QString m = messages.first();
  EXPECT_FALSE(m.contains(kDone));
  for (const char* name : {"map1.bmp", "53394651.bmp", "53394600.bmp", "53394650.bmp"})
    EXPECT_TRUE(m.contains(QString::fromLatin1(name))) << name << "\n" << m.toStdString();
  EXPECT_FALSE(m.contains(QStringLiteral("53394605.bmp")));
  // Names that are no sheet got no folder; the good quarter was cut whole.
  EXPECT_EQ(QDir(f.tiles).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
            (QStringList{"533946", "533946L", "533946M", "533946SS"}));
  EXPECT_EQ(countTiles(f.tiles + "/533946L"), 4);  // quarter 50's other levels still ran
  EXPECT_TRUE(test::unfinishedFiles(f.tiles).isEmpty()) << test::unfinishedFiles(f.tiles).join(' ').toStdString();
}

TEST(TileWindow, SkipTestLooksForTheLTilesThemselves) {
  Fixture f;
  // Junk named as whole sheets: a sheet that is skipped is never opened, one that is not
  // fails to load and is named in the report.
  f.addFile(QStringLiteral("533946.bmp"), "junk");
  f.addFile(QStringLiteral("533947.bmp"), "junk");
  const SheetName done{QStringLiteral("533946"), QString()};
  const SheetName partial{QStringLiteral("533947"), QString()};
  for (const TileJob& j : planLevel(f.tiles, done, TileLevel::L)) test::writeFileBytes(j.path, "tile");
  test::writeFileBytes(levelFolder(f.tiles, done.mesh6, TileLevel::L) + "/CD_sw.dat", "0\r\n0\r\n");
  const std::vector<TileJob> seven = planLevel(f.tiles, partial, TileLevel::L);
  for (size_t k = 0; k < 7; ++k) test::writeFileBytes(seven[k].path, "tile");
  test::writeFileBytes(levelFolder(f.tiles, partial.mesh6, TileLevel::L) + "/CD_sw.dat", "0\r\n0\r\n");

  frm_chikeizu_bunkatu w;
  w.Dir2->setPath(f.source);
  runToEnd(w);
  ASSERT_EQ(f.home.prompter.messages().size(), 1);
  const QString m = f.home.prompter.messages().first();
  EXPECT_TRUE(m.contains(QStringLiteral("533947.bmp")));
  EXPECT_FALSE(m.contains(QStringLiteral("533946.bmp")));
}

TEST(TileWindow, CancelStopsBetweenTilesAndLeavesOnlyWholeFiles) {
  Fixture f;
  f.addSheet(QStringLiteral("53394605.bmp"));
  f.addSheet(QStringLiteral("53394655.bmp"));
  frm_chikeizu_bunkatu w;
  w.Dir2->setPath(f.source);
  runToEnd(w, 3);
  ASSERT_EQ(f.home.prompter.messages().size(), 1);
  EXPECT_TRUE(f.home.prompter.messages().first().contains(QStringLiteral("中止")));
  EXPECT_TRUE(test::unfinishedFiles(f.tiles).isEmpty());
  int tiles = 0;
  QDirIterator it(f.tiles, {QStringLiteral("*.bmp")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    EXPECT_EQ(loadImage(it.next()).size(), QSize(240, 320));
    ++tiles;
  }
  EXPECT_GT(tiles, 0);
  EXPECT_LT(tiles, 2 * 317);
  EXPECT_EQ(countTiles(f.tiles + "/533946L"), 0);  // neither quarter is taken as finished
}

// Closing the window during a run stops it quietly between two pieces of work, and the
// window opened again starts a new run.
TEST(TileWindow, ClosingStopsTheRunAndAnotherCanStart) {
  Fixture f;
  f.addSheet(QStringLiteral("53394605.bmp"));
  frm_chikeizu_bunkatu w;
  w.show();
  w.Dir2->setPath(f.source);
  QTest::mouseClick(w.Command9, Qt::LeftButton);
  ASSERT_TRUE(w.running());
  w.Timer1_Timer();
  w.close();
  EXPECT_FALSE(w.running());
  EXPECT_FALSE(w.Timer1->isActive());
  EXPECT_FALSE(w.ProgressBar1->isVisibleTo(&w));
  EXPECT_TRUE(f.home.prompter.messages().isEmpty()) << f.home.prompter.messages().join('|').toStdString();
  EXPECT_TRUE(test::unfinishedFiles(f.tiles).isEmpty());

  w.show();
  runToEnd(w);
  EXPECT_EQ(f.home.prompter.messages(), QStringList{kDone});
}

TEST(TileWindow, FoldersAtLoadAndNewFolderNames) {
  TempHome home;
  {
    frm_chikeizu_bunkatu w;  // no pdasettei.ini: pda_chizu in the program folder
    EXPECT_EQ(w.Dir3->path(), home.file(QStringLiteral("pda_chizu")));
    EXPECT_TRUE(QDir(home.file(QStringLiteral("pda_chizu"))).exists());
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("pdasettei.ini"))));

    for (const char* bad : {"../up", "a/b", "", ".."}) {
      w.Text2->setText(QString::fromLatin1(bad));
      QTest::mouseClick(w.Command10, Qt::LeftButton);
    }
    EXPECT_EQ(home.prompter.messages().size(), 4);
    EXPECT_FALSE(QDir(home.file(QStringLiteral("up"))).exists());
    EXPECT_EQ(w.Dir3->path(), home.file(QStringLiteral("pda_chizu")));

    w.Text2->setText(QStringLiteral("card1"));
    QTest::mouseClick(w.Command10, Qt::LeftButton);
    EXPECT_EQ(w.Dir3->path(), home.file(QStringLiteral("pda_chizu/card1")));

    w.show();
    QTest::mouseClick(w.Command8, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(test::fileBytes(home.file(QStringLiteral("pdasettei.ini"))),
              (home.file(QStringLiteral("pda_chizu/card1")) + "\r\n").toUtf8());
  }
  frm_chikeizu_bunkatu again;
  EXPECT_EQ(again.Dir3->path(), home.file(QStringLiteral("pda_chizu/card1")));
}

// pdasettei.ini is code page 932: a tile folder it cannot hold would come back as another
// path (a "?" for each such character), and the export window would find no tiles.
TEST(TileWindow, ATileFolderTheCodePageCannotHoldIsRefused) {
  TempHome home;
  const QString tiles = home.file(QString::fromUtf8("tiles_\u00e9"));
  ASSERT_TRUE(QDir().mkpath(tiles));
  frm_chikeizu_bunkatu w;
  ASSERT_TRUE(w.Dir3->setPath(tiles));
  w.show();
  QTest::mouseClick(w.Command8, Qt::LeftButton);
  ASSERT_EQ(home.prompter.messages().size(), 1);
  EXPECT_TRUE(home.prompter.messages()[0].contains(QString::fromUtf8("\u00e9"))) << home.prompter.messages()[0].toStdString();
  EXPECT_TRUE(w.isVisible()) << "the window stays for another folder";
  EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("pdasettei.ini"))));
  QTest::mouseClick(w.Command9, Qt::LeftButton);
  EXPECT_FALSE(w.running()) << "no run starts";
  EXPECT_EQ(home.prompter.messages().size(), 2);
}

TEST(TileWindow, EmptySourceFolderStillEndsWithTheMessage) {
  Fixture f;
  frm_chikeizu_bunkatu w;
  w.Dir2->setPath(f.source);
  runToEnd(w);
  EXPECT_EQ(f.home.prompter.messages(), QStringList{kDone});
  EXPECT_TRUE(QDir(f.tiles).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}
