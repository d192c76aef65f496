/*
 * Tests the cut-out of a map region onto a card. planCardTiles turns the region's corner texts
 * into a walk of tile codes for each level. RegionCutOut copies the matching pyramid tiles, a
 * filler where one is missing, a set.ini in each zoom folder and the field guide of points in the
 * region. CutOutFixture builds a temporary card and pyramid, and a run is driven by runAll, or by
 * step until it returns false. Test writers record writes, limit bytes or refuse kernel copies and
 * unnamed files, to check each zoom folder ends whole, old or empty.
 */
#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/program_folder.h"
#include "pda/limited_writer.h"
#include "pda/region_cutout.h"
#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <iterator>
#include <set>

using namespace vantrel;
using namespace vantrel::pda;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

// Sheet 533946: south edge 35°40' (128400"), west edge 139°45' (503100").
constexpr double kSouth = 128400, kWest = 503100;

// Splits arc-seconds into degrees, minutes or seconds for part 0, 1 or 2. For 503158.25: 139 ×
// 3600 = 500400, and the 2758.25 left gives 45 minutes and 58.25 seconds. Seconds keep up to 10
// significant digits.
QString dmsPart(double sec, int part) {
  const double d = std::floor(sec / 3600), m = std::floor((sec - d * 3600) / 60);
  if (part == 0) return QString::number(d);
  if (part == 1) return QString::number(m);
  return QString::number(sec - d * 3600 - m * 60, 'g', 10);
}

// The region labels for corners given in arc-seconds.
RegionTexts region(double ulLon, double ulLat, double lrLon, double lrLat) {
  // Index 0 and 1 hold the upper-left longitude and latitude, 2 and 3 the lower-right ones, each
  // as three texts.
  RegionTexts r;
  const double v[4] = {ulLon, ulLat, lrLon, lrLat};
  for (size_t i = 0; i < 4; ++i) {
    r.degrees[i] = dmsPart(v[i], 0);
    r.minutes[i] = dmsPart(v[i], 1);
    r.seconds[i] = dmsPart(v[i], 2);
  }
  return r;
}

// The Part's first case: a region inside one SS tile (row 10, column 5 of the sheet).
RegionTexts oneSsTile() { return region(kWest + 58.25, kSouth + 128, kWest + 59, kSouth + 126); }

// Reads a set.ini as one CP932 line, checks its CRLF ending and returns its comma-separated
// fields.
QStringList setIniFields(const QString& path) {
  const QString line = fromCp932(fileBytes(path));
  EXPECT_TRUE(line.endsWith(QLatin1String("\r\n"))) << path.toStdString();
  return line.trimmed().split(QLatin1Char(','));
}

// Hidden files count too, so a leftover temporary file shows; paths are relative to `folder` and
// sorted so comparisons are stable.
QStringList cardFiles(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
  out.sort();
  return out;
}

// Files whose names no part of the cut-out gives: what an unfinished write leaves.
QStringList leftovers(const QString& folder) {
  // The match ignores case, so names such as OLD.BMP count as known.
  static const QRegularExpression known(QStringLiteral("\\.(bmp|ini|txt|csv|dat)$"),
                                        QRegularExpression::CaseInsensitiveOption);
  QStringList out;
  for (const QString& f : cardFiles(folder))
    if (!known.match(f).hasMatch()) out << f;
  return out;
}

// Each tile's bytes carry its level and code, so a tile copied to the wrong place or level fails
// the byte comparison.
QByteArray tileBytes(int level, const QString& code) { return "tile " + QByteArray::number(level) + " " + code.toLatin1(); }

// `root` is declared before `card` and `tiles` because their initialisers call root.filePath. The
// card folder exists from construction, the pyramid only after fillPyramid.
struct CutOutFixture {
  TempHome home;
  QTemporaryDir root;
  QString card = root.filePath(QStringLiteral("card"));
  QString tiles = root.filePath(QStringLiteral("pda_chizu"));
  CutOutFixture() { QDir().mkpath(card); }

  QString tilePath(int level, const QString& code) const {
    // A pyramid tile sits in its level's sheet folder under its code with .bmp.
    return QDir(pyramidSheetFolder(tiles, level, code)).filePath(code + QStringLiteral(".bmp"));
  }
  // Every pyramid tile the region needs, at every level, with `pad` bytes of padding.
  void fillPyramid(const RegionTexts& r, int pad = 0) {
    // Levels 0 to 3, as the tests index cardLevels(). The dereference assumes planCardTiles
    // accepts the region at every level.
    for (int level = 0; level < 4; ++level) {
      const CardTilePlan plan = *planCardTiles(level, r);
      for (const QString& code : plan.codes)
        writeFileBytes(tilePath(level, code), tileBytes(level, code) + QByteArray(pad, 'x'));
    }
  }
  CutOutRequest request(const RegionTexts& r) const {
    // Zero corrections and no point file or map folder, so a test must set these for a field guide
    // or a correction.
    CutOutRequest q;
    q.card = card;
    q.tileFolder = tiles;
    q.lonCorrection = QStringLiteral("0");
    q.latCorrection = QStringLiteral("0");
    q.region = r;
    return q;
  }
  // Each zoom folder holds the full rectangle its set.ini describes, each tile a copy of
  // its pyramid tile or of the filler.
  void expectLevelComplete(int level, const RegionTexts& r, const QByteArray& filler) const {
    SCOPED_TRACE(level);
    const CardTilePlan p = *planCardTiles(level, r);
    const QDir zoom(QDir(card).filePath(QString::fromLatin1(cardLevels()[static_cast<size_t>(level)].folder)));
    int bmps = 0;
    for (const QString& n : zoom.entryList(QDir::Files))
      if (n.endsWith(QLatin1String(".bmp"))) ++bmps;
    // Only .bmp files count, so set.ini is not taken for a tile.
    EXPECT_EQ(bmps, p.cols * p.rows);
    for (int row = 0; row < p.rows; ++row)
      for (int col = 0; col < p.cols; ++col) {
        const QByteArray source = fileBytes(tilePath(level, p.code(row, col)));
        // A pyramid tile that reads back empty, whether removed or of zero bytes, must appear on
        // the card as the filler.
        EXPECT_EQ(fileBytes(zoom.filePath(CardTilePlan::cardName(row, col))), source.isEmpty() ? filler : source)
            << row << "," << col;
      }
    const QStringList f = setIniFields(zoom.filePath(QStringLiteral("set.ini")));
    // set.ini has 13 fields; fields 8 and 9 hold the last column and row index, one less than the
    // counts.
    ASSERT_EQ(f.size(), 13);
    EXPECT_EQ(val(f[8]), p.cols - 1);
    EXPECT_EQ(val(f[9]), p.rows - 1);
  }
};

}  // namespace

// Each case gives a level, a region, the expected walk size and some codes at walk positions. The
// walk runs row by row from the north: in the 3 × 3 case, index 2 ends the first row and index 3
// starts the next one lower. The row below the region is included, so a region inside one SS tile
// gives 2 rows.
TEST(RegionCutOut, TileWalksTakeTheRegionsRowsAndTheRowBelow) {
  struct Case {
    const char* what;
    int level;
    RegionTexts r;
    int cols, rows;
    std::vector<std::pair<int, const char*>> codes;  // index in the walk, tile code
  } cases[] = {
      {"inside one SS tile: the tile and the one below it", 0, oneSsTile(), 1, 2,
       {{0, "5339461005"}, {1, "5339460905"}}},
      {"S, 3 wide and 2 high inside one sheet: 3 x 3", 1,
       region(kWest + 46, kSouth + 203, kWest + 91, kSouth + 178), 3, 3,
       {{0, "5339460802"}, {2, "5339460804"}, {3, "5339460702"}, {8, "5339460604"}}},
      {"S, across the east and the south sheet edges", 1,
       region(kWest + 22.5 * 19 + 1, kSouth + 26, kWest + 451, kSouth - 24), 2, 4,
       {{0, "5339460119"}, {1, "5339470100"}, {2, "5339460019"}, {3, "5339470000"}, {4, "5339361119"},
        {5, "5339371100"}, {7, "5339371000"}}},
      {"SS, 1200 seconds wide and 1400 high: 100 columns and 100 rows at most", 0,
       region(kWest + 1, kSouth + 299, kWest + 1200, kSouth - 1100), 100, 100,
       {{0, "5339462300"}, {99, "5340402319"}}},
      {"L, across the first-level mesh northward", 3,
       region(kWest + 1, 53 * 2400 + 8 * 300 + 10, kWest + 2, 53 * 2400 + 7 * 300 + 200), 1, 3,
       {{0, "5439060000"}, {1, "5339760100"}, {2, "5339760000"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<CardTilePlan> p = planCardTiles(c.level, c.r);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->cols, c.cols);
    EXPECT_EQ(p->rows, c.rows);
    // Only the listed walk positions are checked.
    for (const auto& [i, code] : c.codes) EXPECT_EQ(p->codes[static_cast<size_t>(i)], QString::fromLatin1(code)) << i;
  }
}

// Reversed corners and a region outside the mesh codes give no plan. RegionCutOut then reports
// BadRegion and writes nothing to the card.
TEST(RegionCutOut, RegionsThatGiveNoTilesAreRefused) {
  const struct {
    const char* what;
    RegionTexts r;
  } cases[] = {
      {"lower-right north of the upper-left", region(kWest + 10, kSouth + 10, kWest + 100, kSouth + 200)},
      {"lower-right west of the upper-left", region(kWest + 100, kSouth + 200, kWest + 10, kSouth + 10)},
      {"outside the mesh codes", region(10, 10, 20, 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(planCardTiles(0, c.r));
    CutOutFixture fx;
    RegionCutOut run(fx.request(c.r));
    EXPECT_EQ(run.runAll(), RegionCutOut::Outcome::BadRegion);
    EXPECT_TRUE(cardFiles(fx.card).isEmpty());
  }
  CutOutFixture fx;
  // A default RegionTexts, as when no region was picked, is also BadRegion, with a message asking
  // for the region to be picked with the mouse.
  RegionCutOut unpicked(fx.request(RegionTexts{}));
  EXPECT_EQ(unpicked.runAll(), RegionCutOut::Outcome::BadRegion);
  EXPECT_EQ(unpicked.message(), QString::fromUtf8("マウスで切り取り範囲を指定して下さい。"));
}

TEST(RegionCutOut, FillsTheCardKeepingTheTerminalsFiles) {
  CutOutFixture fx;
  // A region 40 seconds wide and 40 high inside sheet 533946.
  const RegionTexts r = region(kWest + 30, kSouth + 140, kWest + 70, kSouth + 100);
  fx.fillPyramid(r);
  // One M tile is missing and one is empty: the filler stands in for both.
  const CardTilePlan m = *planCardTiles(2, r);
  QFile::remove(fx.tilePath(2, m.codes[0]));
  writeFileBytes(fx.tilePath(2, m.codes[1]), QByteArray());
  writeFileBytes(fx.home.file(QStringLiteral("XXXXXX.bmp")), "FILLER");
  // The datum shift of the SS sheet and the corrections typed.
  writeFileBytes(pyramidSheetFolder(fx.tiles, 0, QStringLiteral("533946")) + QStringLiteral("/CD_sw.dat"),
                 "1.5\r\n-2.25\r\n");
  // A card that already holds a data set.
  const QString chizu = fx.card + QStringLiteral("/chizu");
  // Old tiles in the SS zoom folder must go, whatever the case of their names. The notes, the
  // point file and the own Chiso.txt must stay, and the empty Taisho.txt gets the default line.
  writeFileBytes(chizu + QStringLiteral("/0909.bmp"), "old tile");
  writeFileBytes(chizu + QStringLiteral("/OLD.BMP"), "old tile");
  writeFileBytes(chizu + QStringLiteral("/notes.txt"), "mine");
  writeFileBytes(fx.card + QStringLiteral("/chisou/20806_01.csv"), "point");
  writeFileBytes(fx.card + QStringLiteral("/settei/Chiso.txt"), "own list\r\n");
  writeFileBytes(fx.card + QStringLiteral("/settei/Taisho.txt"), QByteArray());
  // A point inside the region with its field guide, one outside.
  const QString map = fx.root.filePath(QStringLiteral("map"));
  // P1.dat, the field guide of point P1, is CP932 text expected byte for byte in files/pdata.txt.
  writeFileBytes(map + QStringLiteral("/image/P1.dat"), toCp932(QString::fromUtf8("地点1,砂岩\r\n")));
  writeFileBytes(map + QStringLiteral("/image/P2.dat"), "far,away\r\n");
  // Turns arc-seconds into degrees × 100000 with six decimals for the point file: kWest + 50 =
  // 503150 seconds gives 13976388.888889.
  const auto x = [](double sec) { return QByteArray::number(sec / 3600 * 100000, 'f', 6); };
  const QString points = fx.root.filePath(QStringLiteral("points.csv"));
  // P1 lies 50 seconds east and 120 north of the corner, inside the region; P2 lies 900 seconds
  // east, outside it. Only P1's guide is expected on the card.
  writeFileBytes(points, "0," + x(kWest + 50) + "," + x(kSouth + 120) + ",,,,,,P1*1,,\r\n" + "0," +
                             x(kWest + 900) + "," + x(kSouth + 120) + ",,,,,,P2*1,,\r\n");

  CutOutRequest q = fx.request(r);
  // The corrections are texts, and each is added to the west and north values of every level's
  // set.ini.
  q.lonCorrection = QStringLiteral("0.5");
  q.latCorrection = QStringLiteral("-1");
  q.pointFile = points;
  q.mapFolder = map;
  RegionCutOut run(q);
  ASSERT_EQ(run.runAll(), RegionCutOut::Outcome::Finished) << run.message().toStdString();
  EXPECT_EQ(run.message(), QString::fromUtf8("地図の切り出しが終了しました。"));

  // Every level must be complete, with the filler in place of the removed and the emptied M tile.
  for (int level = 0; level < 4; ++level) fx.expectLevelComplete(level, r, "FILLER");
  EXPECT_FALSE(QFileInfo::exists(chizu + QStringLiteral("/0909.bmp")));
  EXPECT_FALSE(QFileInfo::exists(chizu + QStringLiteral("/OLD.BMP")));
  EXPECT_EQ(fileBytes(chizu + QStringLiteral("/notes.txt")), "mine");
  EXPECT_EQ(fileBytes(fx.card + QStringLiteral("/chisou/20806_01.csv")), "point");
  EXPECT_EQ(fileBytes(fx.card + QStringLiteral("/settei/Chiso.txt")), "own list\r\n");
  EXPECT_EQ(fromCp932(fileBytes(fx.card + QStringLiteral("/settei/Taisho.txt"))), defaultTaishoLine() + "\r\n");
  // The empty folders file and save_files are made as well.
  for (const char* empty : {"file", "save_files"}) EXPECT_TRUE(QFileInfo(fx.card + "/" + empty).isDir()) << empty;
  EXPECT_EQ(fileBytes(fx.card + QStringLiteral("/files/pdata.txt")), toCp932(QString::fromUtf8("地点1,砂岩\r\n")));

  // set.ini: corrections on every level, the datum shift where the sheet has one.
  const struct {
    int level;
    double shiftLon, shiftLat;
  } shifts[] = {{0, 1.5, -2.25}, {1, 0, 0}, {3, 0, 0}};
  // Each level's west and north start from the region corner snapped by gridWest and gridNorth,
  // then add the correction and any shift.
  for (const auto& s : shifts) {
    const CardLevel& cl = cardLevels()[static_cast<size_t>(s.level)];
    const QStringList f = setIniFields(fx.card + "/" + cl.folder + "/set.ini");
    EXPECT_DOUBLE_EQ(val(f[0]), gridWest(kWest + 30, cl) + 0.5 + s.shiftLon) << s.level;
    EXPECT_DOUBLE_EQ(val(f[1]), gridNorth(kSouth + 140, cl) - 1 + s.shiftLat) << s.level;
  }

  // The PC keeps the card folder, the region and the corrections.
  EXPECT_EQ(fileBytes(programFile(QStringLiteral("PDA_chizu.tmp"))), fx.card.toUtf8() + "\r\n");
  // _CUT.tmp holds the 12 region texts as CRLF lines, corner by corner as degrees, minutes and
  // seconds.
  QByteArray cut;
  for (size_t i = 0; i < 4; ++i) cut += (r.degrees[i] + "\r\n" + r.minutes[i] + "\r\n" + r.seconds[i] + "\r\n").toLatin1();
  EXPECT_EQ(fileBytes(programFile(QStringLiteral("_CUT.tmp"))), cut);
  // hosei.dat in the tile folder keeps the correction texts as typed; pdasettei.ini on the card
  // keeps the tile folder's path.
  EXPECT_EQ(fileBytes(fx.tiles + QStringLiteral("/hosei.dat")), "0.5\r\n-1\r\n");
  EXPECT_EQ(fileBytes(fx.card + QStringLiteral("/pdasettei.ini")), fx.tiles.toUtf8() + "\r\n");
  // No temporary file from any write stays anywhere on the card.
  EXPECT_EQ(leftovers(fx.card), QStringList());
}

// Without the level-0 sheet folder there is no SS tile. The run stops with NoTiles before writing
// to the card, the program folder or the tile folder.
TEST(RegionCutOut, WithoutAnySsTileNothingIsWritten) {
  CutOutFixture fx;
  const RegionTexts r = oneSsTile();
  fx.fillPyramid(r);
  QDir(pyramidSheetFolder(fx.tiles, 0, QStringLiteral("533946"))).removeRecursively();
  RegionCutOut run(fx.request(r));
  EXPECT_EQ(run.runAll(), RegionCutOut::Outcome::NoTiles);
  EXPECT_EQ(run.message(), QString::fromUtf8("PDA用の分割地形図が作成されていません。"
                                             "「ツール」－「PDA用分割地形図作成」を行ってください。"));
  EXPECT_TRUE(cardFiles(fx.card).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(programFile(QStringLiteral("PDA_chizu.tmp"))));
  EXPECT_FALSE(QFileInfo::exists(fx.tiles + QStringLiteral("/hosei.dat")));
}

// fillerTileBytes sets fromFile to tell where its bytes came from. Without XXXXXX.bmp in home it
// gives a blank white 240 × 320 BMP; once that file exists it gives the file's bytes.
TEST(RegionCutOut, WithoutAFillerFileABlankTileStandsIn) {
  CutOutFixture fx;
  bool fromFile = true;
  const QImage blank = QImage::fromData(fillerTileBytes(&fromFile), "BMP");
  EXPECT_FALSE(fromFile);
  EXPECT_EQ(blank.size(), QSize(240, 320));
  EXPECT_EQ(blank.pixel(10, 10), qRgb(255, 255, 255));
  writeFileBytes(fx.home.file(QStringLiteral("XXXXXX.bmp")), "FILLER");
  EXPECT_EQ(fillerTileBytes(&fromFile), "FILLER");
  EXPECT_TRUE(fromFile);
}

namespace {
// Records where each byte went, so a full card can be made to fill at a chosen file.
class RecordingWriter : public CardWriter {
 public:
  std::vector<std::pair<QString, qint64>> writes;  // path, bytes written before it
  // Bytes passed to write so far, over all calls.
  qint64 total = 0;
  // Runs after the write is recorded and before the base class writes.
  std::function<void(const QString&)> onWrite;
  // Only writes made through this method are recorded; the base class then does the real write, so
  // a callback sees each write before it lands.
  bool write(const QString& path, const QByteArray& bytes, QString* error) override {
    writes.emplace_back(path, total);
    total += bytes.size();
    if (onWrite) onWrite(path);
    return CardWriter::write(path, bytes, error);
  }
};

// An old data set in every zoom folder: one tile and its set.ini.
void oldDataSet(const QString& card) {
  for (const CardLevel& l : cardLevels()) {
    writeFileBytes(card + "/" + l.folder + "/0000.bmp", "OLD");
    writeFileBytes(card + "/" + l.folder + "/set.ini", "old\r\n");
  }
}
}  // namespace

// A first run on a roomy card finds the byte offset where the second chizu3 write begins. A second
// run with room for 100 bytes past that point must fail inside that tile.
TEST(RegionCutOut, AFullCardStopsWithAMessageAndKeepsEachLevelWhole) {
  const RegionTexts r = region(kWest + 30, kSouth + 140, kWest + 70, kSouth + 100);
  // Where the second tile of chizu3 begins, on a first card with room to spare.
  qint64 room = 0;
  {
    CutOutFixture fx;
    // 500 bytes of padding make each tile larger than the 100 bytes left past its start, so the
    // limit falls inside the tile.
    fx.fillPyramid(r, 500);
    RecordingWriter rec;
    RegionCutOut run(fx.request(r), rec);
    ASSERT_EQ(run.runAll(), RegionCutOut::Outcome::Finished);
    int seen = 0;
    // `seen` counts chizu3 writes only, since && skips the increment for other paths.
    for (const auto& [path, before] : rec.writes)
      if (path.contains(QLatin1String("/chizu3/")) && ++seen == 2) room = before + 100;
    ASSERT_GT(room, 0);
  }
  CutOutFixture fx;
  fx.fillPyramid(r, 500);
  // Old sets in every zoom folder show which levels the failed run left alone.
  oldDataSet(fx.card);
  test::LimitedWriter full(room);
  RegionCutOut run(fx.request(r), full);
  EXPECT_EQ(run.runAll(), RegionCutOut::Outcome::Failed);
  const QString m = run.message();
  // The message names the failing tile, the system error and the folders left unchanged.
  EXPECT_TRUE(m.contains(QDir::toNativeSeparators(fx.card + QStringLiteral("/chizu3/0001.bmp")))) << m.toStdString();
  EXPECT_TRUE(m.contains(QStringLiteral("No space left on device"))) << m.toStdString();
  EXPECT_TRUE(m.contains(QString::fromUtf8("以前のままのフォルダ: CHIZU4"))) << m.toStdString();
  EXPECT_FALSE(m.contains(QString::fromUtf8("終了しました"))) << "no success after a failure";

  fx.expectLevelComplete(0, r, {});
  fx.expectLevelComplete(1, r, {});
  // chizu3's old tile and set.ini are gone, and none of its new tiles stays.
  EXPECT_EQ(cardFiles(fx.card + QStringLiteral("/chizu3")), QStringList()) << "no half level, no set.ini";
  EXPECT_EQ(cardFiles(fx.card + QStringLiteral("/CHIZU4")), QStringList({"0000.bmp", "set.ini"}));
  EXPECT_EQ(fileBytes(fx.card + QStringLiteral("/CHIZU4/0000.bmp")), "OLD");
  // pdata.txt, which a finished run writes even without a point file, is absent after the failure.
  EXPECT_FALSE(QFileInfo::exists(fx.card + QStringLiteral("/files/pdata.txt")));
  EXPECT_EQ(leftovers(fx.card), QStringList()) << "no temporary file is left";
}

// Cancelling at the first chizu2 write ends the run within that level. Level 0 stays whole, chizu2
// holds nothing and chizu3 keeps its old set.
TEST(RegionCutOut, CancelledLevelKeepsNoPartialTiles) {
  CutOutFixture fx;
  const RegionTexts r = oneSsTile();
  fx.fillPyramid(r);
  oldDataSet(fx.card);
  RecordingWriter rec;
  RegionCutOut run(fx.request(r), rec);
  // The callback runs before that first chizu2 write reaches the base writer.
  rec.onWrite = [&](const QString& path) {
    if (path.contains(QLatin1String("/chizu2/"))) run.cancel();
  };
  // step returns false once the run has ended, whatever the outcome.
  while (run.step()) {
  }
  EXPECT_EQ(run.outcome(), RegionCutOut::Outcome::Cancelled);
  EXPECT_TRUE(run.message().startsWith(QString::fromUtf8("地図の切り出しを中止しました。")));
  fx.expectLevelComplete(0, r, {});
  EXPECT_EQ(cardFiles(fx.card + QStringLiteral("/chizu2")), QStringList());
  EXPECT_EQ(fileBytes(fx.card + QStringLiteral("/chizu3/0000.bmp")), "OLD");
  EXPECT_EQ(fileBytes(fx.card + QStringLiteral("/chizu3/set.ini")), "old\r\n");
}

// A region of more SS tiles than a step copies, on the writer the export uses (tiles copied
// off the window's thread): every tile lands once in its place, filler tiles included, over
// many steps.
TEST(RegionCutOut, ManyStepsCopyEveryTileOnceInItsPlace) {
  CutOutFixture fx;
  // A region 559 seconds wide and 559 high across the sheet's south edge, more SS tiles than one
  // step copies.
  const RegionTexts r = region(kWest + 1, kSouth + 299, kWest + 560, kSouth - 260);
  fx.fillPyramid(r);
  const CardTilePlan ss = *planCardTiles(0, r);
  // Every 97th SS tile from index 0 is removed, so the filler must take its place.
  for (size_t i = 0; i < ss.codes.size(); i += 97) QFile::remove(fx.tilePath(0, ss.codes[i]));
  writeFileBytes(fx.home.file(QStringLiteral("XXXXXX.bmp")), "FILLER");
  int total = 0;
  // `total` counts every card tile on every level, filler tiles included.
  for (int level = 0; level < 4; ++level) total += planCardTiles(level, r)->cols * planCardTiles(level, r)->rows;

  RegionCutOut run(fx.request(r));
  const int ssTiles = ss.cols * ss.rows;
  bool midLevel = false;
  // A step that ends with some but not all SS tiles written shows the SS level spans more than one
  // step.
  while (run.step())
    if (run.tilesWritten() > 0 && run.tilesWritten() < ssTiles) midLevel = true;
  ASSERT_EQ(run.outcome(), RegionCutOut::Outcome::Finished) << run.message().toStdString();
  EXPECT_TRUE(midLevel) << "the SS level took more than one step";
  EXPECT_EQ(run.tilesWritten(), total);
  // Filler tiles are written but not copied. With n SS codes, (n + 96) / 97 are missing; for n =
  // 300 that is 4 (indices 0, 97, 194, 291).
  EXPECT_EQ(run.tilesCopied(), total - static_cast<int>((ss.codes.size() + 96) / 97));
  for (int level = 0; level < 4; ++level) fx.expectLevelComplete(level, r, "FILLER");
  EXPECT_EQ(leftovers(fx.card), QStringList());
}

// Two tiles fail in one step on the writer that copies off the window's thread: the one
// named is the first in the walk, as a walk tile by tile would stop there.
TEST(RegionCutOut, OfTwoFailingTilesTheFirstInTheWalkIsNamed) {
  CutOutFixture fx;
  const RegionTexts r = region(kWest + 30, kSouth + 140, kWest + 70, kSouth + 100);
  fx.fillPyramid(r);
  oldDataSet(fx.card);
  const CardTilePlan ss = *planCardTiles(0, r);
  ASSERT_GE(ss.cols, 3);
  // A folder in the way of the second card tile; a folder under the third pyramid tile's name.
  QDir().mkpath(fx.card + QStringLiteral("/chizu/") + CardTilePlan::cardName(0, 1));
  QFile::remove(fx.tilePath(0, ss.codes[2]));
  QDir().mkpath(fx.tilePath(0, ss.codes[2]));

  RegionCutOut run(fx.request(r));
  EXPECT_EQ(run.runAll(), RegionCutOut::Outcome::Failed);
  const QString m = run.message();
  // Only the card tile 0001.bmp is named, not the failed read of the third pyramid tile.
  EXPECT_TRUE(m.contains(QDir::toNativeSeparators(fx.card + QStringLiteral("/chizu/0001.bmp: ")))) << m.toStdString();
  EXPECT_FALSE(m.contains(QString::fromUtf8("読み込めません"))) << m.toStdString();
  EXPECT_TRUE(m.contains(QString::fromUtf8("以前のままのフォルダ: chizu2, chizu3, CHIZU4"))) << m.toStdString();
  // Only the first tile of the walk counts as written.
  EXPECT_EQ(run.tilesWritten(), 1);
  // The failed SS folder is left empty: old tile, new tiles and set.ini all gone.
  EXPECT_EQ(cardFiles(fx.card + QStringLiteral("/chizu")), QStringList()) << "no half level, no set.ini";
  EXPECT_EQ(fileBytes(fx.card + QStringLiteral("/chizu2/0000.bmp")), "OLD");
  EXPECT_EQ(leftovers(fx.card), QStringList());
}

// A real file system that fills up: a small tmpfs, where the machine lets us mount one.
TEST(RegionCutOut, OnASmallFileSystemTheCardStaysConsistent) {
  // A 256 KiB tmpfs; where none can be mounted, the test is skipped with the reason.
  const test::SmallDisk disk(QStringLiteral("256k"));
  if (disk.path().isEmpty()) GTEST_SKIP() << disk.why();

  CutOutFixture fx;
  // The card now lies on the small disk instead of the temporary folder.
  fx.card = disk.path();
  const RegionTexts r = region(kWest + 30, kSouth + 140, kWest + 70, kSouth + 100);
  fx.fillPyramid(r, 6000);  // two pages a tile: the SS tiles fit, the S tiles do not
  RegionCutOut run(fx.request(r));
  EXPECT_EQ(run.runAll(), RegionCutOut::Outcome::Failed);
  // The failure message says the run was stopped.
  EXPECT_TRUE(run.message().contains(QString::fromUtf8("中止しました"))) << run.message().toStdString();
  EXPECT_TRUE(QFileInfo::exists(fx.card + QStringLiteral("/chizu/set.ini"))) << "the SS level fits, S does not";
  EXPECT_FALSE(QFileInfo::exists(fx.card + QStringLiteral("/chizu2/set.ini")));
  // Every zoom folder with a set.ini holds its whole rectangle; the others hold no tile.
  for (int level = 0; level < 4; ++level) {
    const QString zoom = fx.card + "/" + cardLevels()[static_cast<size_t>(level)].folder;
    if (QFileInfo::exists(zoom + QStringLiteral("/set.ini"))) fx.expectLevelComplete(level, r, {});
    else EXPECT_TRUE(QDir(zoom).entryList(QDir::Files).isEmpty()) << level;
  }
  EXPECT_EQ(leftovers(fx.card), QStringList());
}

// Without a point file or a map folder the run still finishes, but its message adds that field
// data was not copied and why, and files/pdata.txt is empty. With both, pdata.txt holds P1's
// guide.
TEST(RegionCutOut, FinishedMessageSaysWhatTheFieldGuideLeftOut) {
  const RegionTexts r = oneSsTile();
  const struct {
    const char* what;
    bool pointFile, mapFolder;
    const char* said;  // nullptr: the plain finished message
  } cases[] = {
      {"no point file", false, true, "地点ファイルがありません"},
      {"no map folder", true, false, "地図フォルダが設定されていません"},
      {"both", true, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CutOutFixture fx;
    fx.fillPyramid(r);
    const QString map = fx.root.filePath(QStringLiteral("map"));
    writeFileBytes(map + QStringLiteral("/image/P1.dat"), "P1,sandstone\r\n");
    const QString points = fx.root.filePath(QStringLiteral("points.csv"));
    const auto x = [](double sec) { return QByteArray::number(sec / 3600 * 100000, 'f', 6); };
    // One point at 58.5 and 127 seconds from the sheet corner, inside the one-tile region.
    writeFileBytes(points, "0," + x(kWest + 58.5) + "," + x(kSouth + 127) + ",,,,,,P1*1,,\r\n");
    CutOutRequest q = fx.request(r);
    q.pointFile = c.pointFile ? points : QString();
    q.mapFolder = c.mapFolder ? map : QString();
    RegionCutOut run(q);
    ASSERT_EQ(run.runAll(), RegionCutOut::Outcome::Finished) << run.message().toStdString();
    const QString m = run.message();
    EXPECT_TRUE(m.startsWith(QString::fromUtf8("地図の切り出しが終了しました。")));
    if (c.said) {
      EXPECT_TRUE(m.contains(QString::fromUtf8("現地データ（写真・メモ）は写していません"))) << m.toStdString();
      EXPECT_TRUE(m.contains(QString::fromUtf8(c.said))) << m.toStdString();
      EXPECT_EQ(fileBytes(fx.card + QStringLiteral("/files/pdata.txt")), "");
    } else {
      EXPECT_EQ(m, QString::fromUtf8("地図の切り出しが終了しました。"));
      EXPECT_EQ(fileBytes(fx.card + QStringLiteral("/files/pdata.txt")), "P1,sandstone\r\n");
    }
  }
}

namespace {
// The threads of this process.
std::set<QString> threadIds() {
  const QStringList ids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  return {ids.begin(), ids.end()};
}
std::set<QString> without(const std::set<QString>& a, const std::set<QString>& b) {
  std::set<QString> out;
  // Both sets are sorted, as set_difference requires; the result holds the threads in `a` that are
  // not in `b`.
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
  return out;
}
}  // namespace

// The tiles are copied by one set of threads for the whole run, the same ones from step to
// step and level to level, and a stop or the end of the run ends them.
TEST(RegionCutOut, OneSetOfThreadsCopiesForTheRunAndEndsWithIt) {
  for (const bool cancelled : {true, false}) {
    SCOPED_TRACE(cancelled ? "cancelled in the second level" : "run to its end");
    CutOutFixture fx;
    const RegionTexts r = region(kWest + 1, kSouth + 299, kWest + 560, kSouth - 260);
    fx.fillPyramid(r);
    const CardTilePlan ss = *planCardTiles(0, r);
    int total = 0;
    for (int level = 0; level < 4; ++level) total += planCardTiles(level, r)->cols * planCardTiles(level, r)->rows;
    // Threads that exist before the run are left out, so only threads the run starts are compared.
    const std::set<QString> before = threadIds();
    RegionCutOut run(fx.request(r));
    std::set<QString> workers;
    int sampled = 0;
    bool more = true;
    while (more) {
      more = run.step();
      // Sampled while tiles are left: the threads end with the last level's tiles.
      if (!more || run.tilesWritten() == 0 || run.tilesWritten() == total) continue;
      // Reached only between steps, with some tiles written and some still left.
      const std::set<QString> now = without(threadIds(), before);
      // The first sample fixes the worker set, and each later one must equal it.
      if (workers.empty()) workers = now;
      EXPECT_EQ(now, workers) << "after " << run.tilesWritten() << " tiles";
      ++sampled;
      // The run is cancelled once past the SS level's tile count, inside the second level.
      if (cancelled && run.tilesWritten() > ss.cols * ss.rows) run.cancel();
    }
    EXPECT_EQ(run.outcome(), cancelled ? RegionCutOut::Outcome::Cancelled : RegionCutOut::Outcome::Finished)
        << run.message().toStdString();
    EXPECT_GT(sampled, 2);
    EXPECT_FALSE(workers.empty()) << "no thread copies tiles while the run goes";
    // After the run, no thread it started remains.
    EXPECT_EQ(without(threadIds(), before), std::set<QString>()) << "a copying thread outlived the run";
    if (cancelled) {
      fx.expectLevelComplete(0, r, {});
      EXPECT_EQ(cardFiles(fx.card + QStringLiteral("/chizu2")), QStringList()) << "no tile of the stopped level";
    }
    EXPECT_EQ(leftovers(fx.card), QStringList());
  }
}

// Where the card refuses the quick ways, every tile still reaches it whole: where the kernel
// refuses to copy (a card on another file system), through a buffer, once per tile; where
// the file system makes no unnamed files (FAT, exFAT), by a temporary name and a rename,
// and the card is not asked again for every tile.
TEST(RegionCutOut, WhereTheCardRefusesTheQuickWaysEveryTileStillArrivesWhole) {
  enum class Refused { KernelCopy, UnnamedFile };
  class Refusing : public CardWriter {
   public:
    // `asked` counts refusals and is atomic because tiles are copied off the window's thread.
    explicit Refusing(Refused what) : CardWriter(true, true), what_(what) {}
    std::atomic<int> asked{0};

   protected:
    // Fails with EXDEV, as a copy across file systems does, so the writer must copy through a
    // buffer.
    long copyRange(int from, int to, unsigned long n) override {
      if (what_ != Refused::KernelCopy) return CardWriter::copyRange(from, to, n);
      ++asked;
      errno = EXDEV;
      return -1;
    }
    // Fails with EOPNOTSUPP, as a file system without unnamed files does, so the writer must use a
    // temporary name and a rename.
    int openUnnamed(int folder) override {
      if (what_ != Refused::UnnamedFile) return CardWriter::openUnnamed(folder);
      ++asked;
      errno = EOPNOTSUPP;
      return -1;
    }

   private:
    Refused what_;
  };
  for (const Refused what : {Refused::KernelCopy, Refused::UnnamedFile}) {
    SCOPED_TRACE(what == Refused::KernelCopy ? "kernel copy refused" : "no unnamed files");
    CutOutFixture fx;
    const RegionTexts r = region(kWest + 30, kSouth + 140, kWest + 70, kSouth + 100);
    fx.fillPyramid(r, 70000);
    Refusing refusing(what);
    RegionCutOut run(fx.request(r), refusing);
    ASSERT_EQ(run.runAll(), RegionCutOut::Outcome::Finished) << run.message().toStdString();
    if (what == Refused::KernelCopy) {
      // Each copied tile meets one kernel refusal and is then copied by buffer, so refusals equal
      // copies.
      EXPECT_EQ(refusing.asked.load(), run.tilesCopied());
    } else {
      EXPECT_GT(refusing.asked.load(), 0);
      // At most 8 refusals while more than 8 tiles are copied: the card is not asked again for
      // every tile.
      EXPECT_LE(refusing.asked.load(), 4 * 2) << "asked again after the card refused";
      EXPECT_GT(run.tilesCopied(), 4 * 2);
    }
    for (int level = 0; level < 4; ++level) fx.expectLevelComplete(level, r, {});
    EXPECT_EQ(leftovers(fx.card), QStringList());
  }
}
