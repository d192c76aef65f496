// The field-terminal data set from one georeferenced image: the zoom plans and SET.INI
// bytes of the worked examples, the tiles, and the window driven as a user drives it.
#include "pda/frm_gazou_bunkatu.h"
#include "pda/image_dataset.h"

#include "core/cp932.h"
#include "core/igrf.h"
#include "core/textfile.h"
#include "pda/tile_pyramid.h"
#include "platform/imaging.h"
#include "state/program_state.h"
#include "support/test_env.h"
#include "tile_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::pda;
using vantrel::test::TempHome;

namespace {
// 138° 30′ E, 35° 40′ N to 138° 36′ E, 35° 32′ N.
const QString kGeoref = QStringLiteral("E,138,30,0,N,35,40,0,E,138,36,0,N,35,32,0");
// Corners in arc-seconds: 138 × 3600 + 30 × 60 = 498600 and 35 × 3600 + 40 × 60 = 128400, the two
// numbers that open every SET.INI line below.
constexpr double kWest = 138 * 3600 + 30 * 60, kNorth = 35 * 3600 + 40 * 60;
}  // namespace

// The spans are in arc-seconds: 138°36′ less 138°30′ is 6′ = 360, and 35°40′ less 35°32′ is 8′ =
// 480.
TEST(ImageDataSet, GeorefFields) {
  const ImageGeoref g = parseImageGeoref(kGeoref);
  EXPECT_EQ(g.lonLetter, "E");
  EXPECT_EQ(g.latLetter, "N");
  EXPECT_DOUBLE_EQ(g.west, kWest);
  EXPECT_DOUBLE_EQ(g.north, kNorth);
  EXPECT_DOUBLE_EQ(g.lonSpan(), 360);
  EXPECT_DOUBLE_EQ(g.latSpan(), 480);
  // Short lines: missing fields are 0.
  const ImageGeoref s = parseImageGeoref("E,138,30");
  // Only degrees and minutes of the west longitude are given, so east, north and south all stay 0.
  EXPECT_DOUBLE_EQ(s.west, 138 * 3600 + 30 * 60);
  // The span comes out as 498600 and not −498600, so it is the size of the difference between the
  // two longitudes and never goes negative.
  EXPECT_DOUBLE_EQ(s.lonSpan(), s.west);
  EXPECT_DOUBLE_EQ(s.latSpan(), 0);
  // The older form of a sheet's georeference (no letters, both longitudes east and both
  // latitudes north), which the sheet opening and the chooser read too, gives the same corners.
  const ImageGeoref o = parseImageGeoref(QStringLiteral("138,30,0,35,40,0,138,36,0,35,32,0"));
  // With no letters the parser falls back to E and N.
  EXPECT_EQ(o.lonLetter, "E");
  EXPECT_EQ(o.latLetter, "N");
  EXPECT_DOUBLE_EQ(o.west, g.west);
  EXPECT_DOUBLE_EQ(o.north, g.north);
  EXPECT_DOUBLE_EQ(o.east, g.east);
  EXPECT_DOUBLE_EQ(o.south, g.south);
  // A lower-case letter in field 1 is the current form; the letters are kept as written.
  EXPECT_EQ(parseImageGeoref(QStringLiteral("e,138,30,0,n,35,40,0,E,138,36,0,N,35,32,0")).west, kWest);
}

// The plans bear out the rule, with blocks of 60 × 80 pixels in chizu, 120 × 160 in chizu2, 240 ×
// 320 in chizu3 and 480 × 640 in chizu4. The count is the size divided by the block, rounded down:
// 2000 / 120 = 16.7 gives 16. It is never below 1, as 50 / 60 shows. In chizu it is held to 100,
// as 10000 / 60 = 166 shows, while chizu2's 10000 / 120 = 83 stands.
TEST(ImageDataSet, ZoomPlansOfTheWorkedExamples) {
  const ImageGeoref g = parseImageGeoref(kGeoref);
  struct Case {
    int w, h;
    std::array<int, 4> nx, ny;
  };
  const std::vector<Case> cases = {
      {2880, 3840, {48, 24, 12, 6}, {48, 24, 12, 6}},
      {2000, 3000, {33, 16, 8, 4}, {37, 18, 9, 4}},
      {50, 50, {1, 1, 1, 1}, {1, 1, 1, 1}},
      {10000, 640, {100, 83, 41, 20}, {8, 4, 2, 1}},
  };
  for (const Case& c : cases) {
    for (int k = 0; k < 4; ++k) {
      const auto p = planZoom(zoomFolders()[k], c.w, c.h, g);
      ASSERT_TRUE(p.has_value());
      EXPECT_EQ(p->nx, c.nx[k]) << c.w << " " << zoomFolders()[k].folder;
      EXPECT_EQ(p->ny, c.ny[k]) << c.h << " " << zoomFolders()[k].folder;
      // Each scale is the tile count times 3600 over the longitude span, or 4800 over the latitude
      // span. That makes 48 tiles a scale of 480, the third field of the first SET.INI line.
      EXPECT_DOUBLE_EQ(p->eastScale, c.nx[k] * 3600.0 / 360.0);
      EXPECT_DOUBLE_EQ(p->northScale, c.ny[k] * 4800.0 / 480.0);
    }
  }
  // 2000 x 3000 in chizu: blocks of about 60.6 x 81.1, column 1 starting at x = 61.
  const auto p = *planZoom(zoomFolders()[0], 2000, 3000, g);
  // 2000 / 33 = 60.6, so column 1 begins at 61, not at the 60 that cutting off the fraction would
  // give.
  EXPECT_EQ(blockRect(p, 1, 0).left(), 61);
  // 2880 x 3840 in chizu: "0100.bmp" is x 0..59, y 80..159.
  const auto e = *planZoom(zoomFolders()[0], 2880, 3840, g);
  // blockRect takes the column before the row, since column 1 gave x = 61 above. Column 0, row 1
  // is the tile "0100.bmp", so imageTileName writes its first argument, the row, as the first two
  // digits.
  EXPECT_EQ(blockRect(e, 0, 1), QRect(QPoint(0, 80), QPoint(59, 159)));
  EXPECT_EQ(imageTileName(1, 0), "0100.bmp");
  EXPECT_EQ(imageTileName(0, 1), "0001.bmp");
  // A zero span has no scale.
  EXPECT_FALSE(planZoom(zoomFolders()[0], 2880, 3840, parseImageGeoref("E,138,30,0,N,35,40,0,E,138,30,0,N,35,32,0")));
  EXPECT_FALSE(planZoom(zoomFolders()[0], 2880, 3840, parseImageGeoref("E,138,30,0,N,35,40,0,E,138,36,0,N,35,40,0")));
}

// Each line holds west and north in seconds, the two scales, four fixed fields, the two tile
// counts, the latitude letter before the longitude letter, and the declination. Numbers stand
// between spaces and the fixed fields do not.
TEST(ImageDataSet, SetIniBytesOfTheExample) {
  const ImageGeoref g = parseImageGeoref(kGeoref);
  const char* expected[4] = {
      " 498600 , 128400 , 480 , 480 ,1000,1000,2000,2000, 48 , 48 ,N,E,-7.25 ",
      " 498600 , 128400 , 240 , 240 ,1000,1000,2000,2000, 24 , 24 ,N,E,-7.25 ",
      " 498600 , 128400 , 120 , 120 ,1000,1000,2000,2000, 12 , 12 ,N,E,-7.25 ",
      " 498600 , 128400 , 60 , 60 ,1000,1000,2000,2000, 6 , 6 ,N,E,-7.25 ",
  };
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(imageSetIniLine(g, *planZoom(zoomFolders()[k], 2880, 3840, g), -7.25), QString::fromLatin1(expected[k]));
  // W and S are copied as they stand; the corner values stay positive.
  const ImageGeoref ws = parseImageGeoref("W,138,30,0,S,35,40,0,W,138,36,0,S,35,32,0");
  // A positive declination takes a leading space where the minus sign would go and drops the zero
  // before the point, so 0.5 is written " .5 ".
  EXPECT_EQ(imageSetIniLine(ws, *planZoom(zoomFolders()[3], 2880, 3840, ws), 0.5),
            QString::fromLatin1(" 498600 , 128400 , 60 , 60 ,1000,1000,2000,2000, 6 , 6 ,S,W, .5 "));
}

TEST(ImageDataSet, GeorefBesideTheImageWhateverTheCaseAndFolderDots) {
  TempHome home;
  const QString folder = home.file("maps.old");
  test::writeFileBytes(folder + "/area1.set", kGeoref.toLatin1() + "\r\n");
  test::writeFileBytes(folder + "/area2.SET", QByteArray());  // empty counts as missing
  EXPECT_EQ(imageGeorefPath(folder + "/area1.bmp"), folder + "/area1.set");
  EXPECT_EQ(imageGeorefPath(folder + "/area1.x.bmp"), folder + "/area1.set");
  // area2.SET exists but is empty, so no path comes back.
  EXPECT_EQ(imageGeorefPath(folder + "/area2.bmp"), QString());
  EXPECT_EQ(imageGeorefPath(folder + "/noext"), QString());
}

namespace {

// Gives each test a fresh home with a source folder of images ("maps") and a destination card
// folder ("card").
struct Card {
  TempHome home;
  QString maps = home.file("maps");
  QString card = home.file("card");
  Card() {
    QDir().mkpath(maps);
    QDir().mkpath(card);
    // The declination's coefficients, as the program folder holds them.
    QFile::copy(QCoreApplication::applicationDirPath() + "/igrf10.coef", home.file("igrf10.coef"));
  }
  // Saves the image as BMP. Unless the georeference is null, it writes the georeference beside the
  // image as the name up to its first dot plus ".set", with a CRLF ending. A null georeference
  // gives the "no georeference" case.
  void image(const QString& name, const QImage& img, const QString& georef = kGeoref) {
    ASSERT_TRUE(imaging::saveBmp(img, maps + "/" + name));
    if (!georef.isNull())
      test::writeFileBytes(maps + "/" + name.left(name.indexOf('.')) + ".set", georef.toLatin1() + "\r\n");
  }
};

// Exactly one exact match must exist. The click lands on the item's centre, so the selection goes
// through the list's own mouse handling.
void pick(FileList* list, const QString& name) {
  const auto items = list->findItems(name, Qt::MatchExactly);
  ASSERT_EQ(items.size(), 1) << name.toStdString();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(items[0]).center());
}

// Clicks "画像分割実行" and ticks the timer until the run ends; the folder labels seen.
QStringList runToEnd(frm_gazou_bunkatu& w, int cancelAfter = -1) {
  QStringList labels;
  QTest::mouseClick(w.Command1, Qt::LeftButton);
  // Timer1_Timer is called directly rather than waiting on a real timer. The 100000-tick bound
  // turns a run that never ends into a failure instead of a hang. A cancelAfter of −1 never equals
  // a tick, so no cancel is clicked.
  for (int tick = 0; w.running() && tick < 100000; ++tick) {
    if (tick == cancelAfter) QTest::mouseClick(w.CommandCancel, Qt::LeftButton);
    w.Timer1_Timer();
    // Only a change of Label4's text is recorded, so each folder appears once in the order it was
    // worked on.
    if (labels.isEmpty() || labels.last() != w.Label4->text()) labels << w.Label4->text();
  }
  // The run must have ended on its own, not at the tick bound, and the progress bar must be hidden
  // again.
  EXPECT_FALSE(w.running());
  EXPECT_FALSE(w.ProgressBar1->isVisibleTo(&w));
  return labels;
}

int tiles(const QString& folder) {
  // Counts only .bmp files, so SET.INI is not counted among the tiles.
  return static_cast<int>(QDir(folder).entryList({"*.bmp"}, QDir::Files).size());
}

}  // namespace

TEST(ImageDataSetWindow, RunMakesTheDataSetAndLeavesThePcTileFolderAlone) {
  Card c;
  const QImage src = test::mapLikeSheet(480, 640);
  c.image("area1.bmp", src);
  // Sets the PC's tile folder setting first, so its value can be checked unchanged at the end.
  writeTileFolderSetting(c.home.file("pda_chizu"));
  frm_gazou_bunkatu w;
  w.show();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("PDA用地形図作成（画像分割）"));
  ASSERT_TRUE(w.Dir1->setPath(c.maps));
  ASSERT_TRUE(w.Dir2->setPath(c.card));
  pick(w.File1, "area1.bmp");
  const QStringList labels = runToEnd(w);
  EXPECT_EQ(labels, (QStringList{"chizu", "chizu2", "chizu3", "chizu4"}));

  const QStringList msgs = c.home.prompter.messages();
  ASSERT_EQ(msgs.size(), 1);
  EXPECT_EQ(msgs[0], QStringLiteral("画像分割が完了しました。"));
  EXPECT_EQ(w.Text2->text(), "480");
  EXPECT_EQ(w.Text3->text(), "640");
  for (const char* f : {"chisou", "file", "files", "save_files", "settei"}) EXPECT_TRUE(QFileInfo(c.card + "/" + f).isDir()) << f;
  // The strata settings file is written with four names and trailing empty fields, CP932 with a
  // CRLF ending.
  EXPECT_EQ(test::fileBytes(c.card + "/settei/Chiso.txt"), QByteArray("a,b,c,d,,,,,,,,,,,,,,\r\n"));
  // 480 × 640 in blocks of 60 × 80 gives 8 × 8 = 64 tiles. Then 4 × 4, 2 × 2 and a single tile
  // follow for the other three folders.
  EXPECT_EQ(tiles(c.card + "/chizu"), 64);
  EXPECT_EQ(tiles(c.card + "/chizu2"), 16);
  EXPECT_EQ(tiles(c.card + "/chizu3"), 4);
  // The fourth folder is looked up as CHIZU4, unlike the other three.
  EXPECT_EQ(tiles(c.card + "/CHIZU4"), 1);
  // SET.INI of chizu: the example's corners and scales for 8 x 8 tiles, the declination
  // at the upper-left corner.
  const auto decl = modFunction::GetDeclination(kNorth / 3600.0, kWest / 3600.0);
  ASSERT_TRUE(decl.has_value());
  const QByteArray setIni = test::fileBytes(c.card + "/chizu/SET.INI");
  // Eight tiles over 360 seconds give 8 × 3600 / 360 = 80 for both scales.
  EXPECT_TRUE(setIni.startsWith(" 498600 , 128400 , 80 , 80 ,1000,1000,2000,2000, 8 , 8 ,N,E,")) << setIni.constData();
  // The whole file is exactly one line, the same text imageSetIniLine builds, in CP932 with a CRLF
  // ending.
  EXPECT_EQ(setIni, toCp932(imageSetIniLine(parseImageGeoref(kGeoref), *planZoom(zoomFolders()[0], 480, 640,
                                                                                parseImageGeoref(kGeoref)),
                                            *decl)) +
                        "\r\n");
  // chizu3 copies 1:1: tile 0001 is the block x 240..479, y 0..319.
  const QImage t = QImage(c.card + "/chizu3/0001.bmp").convertToFormat(QImage::Format_RGB32);
  // Row 0, column 1 of the 2 × 2 plan is the block x 240..479, y 0..319. It equals the tile pixel
  // for pixel, since chizu3's block and tile are the same size.
  EXPECT_EQ(t, src.copy(240, 0, 240, 320).convertToFormat(QImage::Format_RGB32));
  // chizu4's single block is the whole 480 × 640 image, yet its tile is 240 × 320.
  EXPECT_EQ(QImage(c.card + "/CHIZU4/0000.bmp").size(), QSize(240, 320));
  // The window remembers its folders; the PC's tile folder still names pda_chizu.
  EXPECT_EQ(readBunkatu()[0], QDir::cleanPath(c.maps));
  EXPECT_EQ(readBunkatu()[1], QDir::cleanPath(c.card));
  EXPECT_EQ(readTileFolderSetting(), c.home.file("pda_chizu"));
}

// Each case gets a fresh home and window, so the message list holds only that run's message.
TEST(ImageDataSetWindow, RunsThatStopSaySo) {
  struct Case {
    const char* what;
    const char* name;  // "" selects nothing
    QString georef;    // null: no georeference file
    QString expect;
    bool folders;      // the data-set folders are made
  };
  const std::vector<Case> cases = {
      {"nothing selected", "", kGeoref, QStringLiteral("地形図ファイルを選択して下さい。"), false},
      {"no georeference", "area1.bmp", QString(), QStringLiteral("座標ファイル (area1.SET) がありません"), true},
      {"zero longitude span", "area1.bmp", "E,138,30,0,N,35,40,0,E,138,30,0,N,35,32,0",
       QStringLiteral("範囲が 0 です"), true},
      {"zero latitude span", "area1.bmp", "E,138,30,0,N,35,40,0,E,138,36,0,N,35,40,0", QStringLiteral("範囲が 0 です"),
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Card c;
    c.image("area1.bmp", test::mapLikeSheet(100, 120), k.georef);
    frm_gazou_bunkatu w;
    w.show();
    ASSERT_TRUE(w.Dir1->setPath(c.maps));
    ASSERT_TRUE(w.Dir2->setPath(c.card));
    if (*k.name) pick(w.File1, k.name);
    runToEnd(w);
    const QStringList msgs = c.home.prompter.messages();
    ASSERT_EQ(msgs.size(), 1);
    EXPECT_TRUE(msgs[0].contains(k.expect)) << msgs[0].toStdString();
    // With nothing selected the run stops before the data-set folders are made. A missing or
    // zero-span georeference is found only after they are made.
    EXPECT_EQ(QFileInfo(c.card + "/settei").isDir(), k.folders);
    EXPECT_FALSE(QFileInfo::exists(c.card + "/chizu/SET.INI"));
    // The cursor must be back to the arrow on every way out of a failed run.
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
    if (k.folders) {
      // The width is read and shown before the georeference is checked.
      EXPECT_EQ(w.Text2->text(), "100");
    }
  }
}

TEST(ImageDataSetWindow, CancelKeepsWholeTilesAndSaysHowMany) {
  Card c;
  c.image("area1.bmp", test::mapLikeSheet(480, 640));
  frm_gazou_bunkatu w;
  w.show();
  ASSERT_TRUE(w.Dir1->setPath(c.maps));
  ASSERT_TRUE(w.Dir2->setPath(c.card));
  pick(w.File1, "area1.bmp");
  // With cancelAfter at 2, ticks 0 and 1 run before the cancel is clicked ahead of the third tick.
  runToEnd(w, 2);  // SET.INI of chizu, one batch, then "中止"
  const QStringList msgs = c.home.prompter.messages();
  ASSERT_EQ(msgs.size(), 1);
  EXPECT_TRUE(msgs[0].startsWith(QStringLiteral("画像分割を中止しました。"))) << msgs[0].toStdString();
  // All 64 chizu tiles are on the card after the cancel, and chizu2 was never begun.
  EXPECT_EQ(tiles(c.card + "/chizu"), 64);
  EXPECT_FALSE(QFileInfo::exists(c.card + "/chizu2"));
}

TEST(ImageDataSetWindow, OpensOnTheLastFoldersOrTheMapFolder) {
  Card c;
  const QString other = c.home.file("other");
  QDir().mkpath(other);
  // Stores the remembered source and destination before any window opens.
  writeBunkatu(c.maps, c.card);
  {
    frm_gazou_bunkatu w;
    EXPECT_EQ(w.Dir1->path(), QDir::cleanPath(c.maps));
    EXPECT_EQ(w.Dir2->path(), QDir::cleanPath(c.card));
    EXPECT_EQ(w.File1->path(), QDir::cleanPath(c.maps));
  }
  // Once the program has a map folder, the source list opens there instead of at the remembered
  // source, while the destination is still the remembered one.
  programState().map_folder = other;
  frm_gazou_bunkatu w;
  EXPECT_EQ(w.Dir1->path(), QDir::cleanPath(other));
  EXPECT_EQ(w.Dir2->path(), QDir::cleanPath(c.card));
  // A district folder inside the destination.
  QTest::keyClicks(w.Text1, "site1");
  // Command2 moves the destination into a subfolder of the name typed in Text1.
  QTest::mouseClick(w.Command2, Qt::LeftButton);
  EXPECT_EQ(w.Dir2->path(), QDir::cleanPath(c.card + "/site1"));
}
