// The digital-map CD import: frame corners, the warp against ImageMagick's perspective
// distortion, and the map import window driven as a user drives it.
#include "pda/cd_import.h"
#include "pda/map_make.h"

#include "core/cp932.h"
#include "core/textfile.h"
#include "pda/tile_pyramid.h"
#include "platform/image_io.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>

using namespace vantrel;
using namespace vantrel::pda;
using vantrel::test::TempHome;

namespace {

using Values = std::array<qint32, 8>;

// The frame of a test image: upper-left, upper-right, lower-right, lower-left.
const Values kFrame = {20, 15, 280, 30, 270, 225, 10, 210};

// A white picture with coloured squares (5 x 5) whose centres are known.
struct Dot {
  QPoint centre;
  QColor colour;
};
const std::vector<Dot> kDots = {{{40, 40}, Qt::black},   {{250, 50}, Qt::red},  {{240, 200}, Qt::blue},
                                {{35, 190}, Qt::darkGreen}, {{150, 120}, Qt::magenta}, {{100, 80}, Qt::darkCyan}};

QImage dotsImage() {
  QImage img(300, 240, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  for (const Dot& d : kDots) p.fillRect(QRect(d.centre - QPoint(2, 2), QSize(5, 5)), d.colour);
  return img;
}

// Where a source point lands in an output of `size` under the frame warp (pixel centres).
QPointF mapped(const QPointF& source, const std::array<QPointF, 4>& quad, const QSize& size) {
  const double W = size.width() - 1, H = size.height() - 1;
  QTransform t;
  EXPECT_TRUE(QTransform::quadToQuad(QPolygonF({quad[0], quad[1], quad[2], quad[3]}),
                                     QPolygonF({QPointF(0, 0), QPointF(W, 0), QPointF(W, H), QPointF(0, H)}), t));
  return t.map(source);
}

// The darkness-weighted centre of what lies within `radius` of `near`.
QPointF blobCentre(const QImage& image, const QPointF& near, int radius = 12) {
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  double sx = 0, sy = 0, sw = 0;
  for (int y = int(near.y()) - radius; y <= int(near.y()) + radius; ++y)
    for (int x = int(near.x()) - radius; x <= int(near.x()) + radius; ++x) {
      if (!img.valid(x, y)) continue;
      const QRgb c = img.pixel(x, y);
      const double w = 765 - (qRed(c) + qGreen(c) + qBlue(c));
      if (w < 30) continue;
      sx += w * x;
      sy += w * y;
      sw += w;
    }
  return sw > 0 ? QPointF(sx / sw, sy / sw) : QPointF(-1000, -1000);
}

QString imageMagick() {
  for (const char* p : {"/usr/bin/convert-im6.q16", "/usr/bin/convert"})
    if (QFileInfo(QString::fromLatin1(p)).isExecutable()) return QString::fromLatin1(p);
  return {};
}

}  // namespace

TEST(CdFrameCorners, AnyListedOrderGivesTheFrameRoundFromTheUpperLeft) {
  const std::array<QPointF, 4> want = {QPointF(20, 15), QPointF(280, 30), QPointF(270, 225), QPointF(10, 210)};
  const std::vector<Values> orders = {
      {20, 15, 280, 30, 270, 225, 10, 210},  // round the frame
      {20, 15, 10, 210, 280, 30, 270, 225},  // upper-left, lower-left, upper-right, lower-right
      {20, 15, 270, 225, 10, 210, 280, 30},
      {20, 15, 10, 210, 270, 225, 280, 30},  // the other way round
  };
  for (const Values& v : orders) {
    const auto got = cdFrameCorners(v);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, want);
  }
  // No frame: corners alike, three in a line, all zero (empty fields).
  for (const Values& v : std::vector<Values>{{20, 15, 20, 15, 270, 225, 10, 210},
                                             {0, 0, 100, 0, 200, 0, 0, 100},
                                             {0, 0, 0, 0, 0, 0, 0, 0}})
    EXPECT_FALSE(cdFrameCorners(v).has_value());
}

TEST(CdWarp, KnownPointsLandWithinOnePixelOfImageMagicksPerspective) {
  const QString convert = imageMagick();
  if (convert.isEmpty()) GTEST_SKIP() << "ImageMagick is not installed (scripts/install-deps.sh installs imagemagick)";
  TempHome home;
  const QSize size(480, 384);
  const QImage src = dotsImage();
  ASSERT_TRUE(src.save(home.file("src.png")));
  // Listed upper-left, lower-left, upper-right, lower-right: the import sorts them.
  const Values listed = {20, 15, 10, 210, 280, 30, 270, 225};
  const std::optional<QImage> ours = warpCdSheet(src, listed, size);
  ASSERT_TRUE(ours.has_value());
  ASSERT_EQ(ours->size(), size);

  // ImageMagick's coordinates run over pixel edges: a pixel centre is at +0.5.
  const auto quad = *cdFrameCorners(kFrame);
  const QPointF target[4] = {{0, 0}, {size.width() - 1.0, 0}, {size.width() - 1.0, size.height() - 1.0},
                             {0, size.height() - 1.0}};
  QStringList pairs;
  for (int k = 0; k < 4; ++k)
    pairs << QStringLiteral("%1,%2 %3,%4")
                 .arg(quad[k].x() + 0.5)
                 .arg(quad[k].y() + 0.5)
                 .arg(target[k].x() + 0.5)
                 .arg(target[k].y() + 0.5);
  QProcess p;
  p.start(convert, {home.file("src.png"), "-virtual-pixel", "white", "-define",
                    QStringLiteral("distort:viewport=%1x%2+0+0").arg(size.width()).arg(size.height()), "-distort",
                    "Perspective", pairs.join(' '), home.file("im.png")});
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  const QImage theirs(home.file("im.png"));
  ASSERT_EQ(theirs.size(), size);

  for (const Dot& d : kDots) {
    const QPointF expect = mapped(d.centre, quad, size);
    const QPointF a = blobCentre(*ours, expect), b = blobCentre(theirs, expect);
    SCOPED_TRACE(d.colour.name().toStdString());
    EXPECT_LT(std::hypot(a.x() - b.x(), a.y() - b.y()), 1.0) << "ours " << a.x() << "," << a.y() << " ImageMagick "
                                                             << b.x() << "," << b.y();
    EXPECT_LT(std::hypot(a.x() - expect.x(), a.y() - expect.y()), 1.0);
  }
  // Outside the frame nothing of the picture is taken: the corners of the output are the
  // frame's corners, inside the picture, so they are not the white fill of the outside.
  EXPECT_EQ(ours->pixel(0, 0), qRgb(255, 255, 255));  // the picture is white there
}

namespace {

const QString kMeshTitle = QString::fromUtf8("2次ﾒｯｼｭｺｰﾄﾞ");
const QString kCornerTitle = QString::fromUtf8("図郭四隅ﾌｧｲﾙ座標左上P");
const QString kDone = QStringLiteral("変換完了しました。");

// A CD: <home>/cd/5030 holds the images, <home>/cd the index; <home>/maps receives sheets.
struct Cd {
  TempHome home;
  QString root = home.file("cd");
  QString mesh = home.file("cd/5030");
  QString maps = home.file("maps");
  QString ext = QImageWriter::supportedImageFormats().contains("tiff") ? "tif" : "png";
  Cd() {
    QDir().mkpath(mesh);
    QDir().mkpath(maps);
  }
  void index(const QStringList& records) {
    QByteArray bytes = toCp932(QString::fromUtf8("番号,") + kMeshTitle + QString::fromUtf8(",図名,") + kCornerTitle +
                               ",x2,y2,x3,y3,x4,y4\r\n");
    for (const QString& r : records) bytes += toCp932(r) + "\r\n";
    test::writeFileBytes(root + "/kanri.csv", bytes);
  }
  void image(const QString& name) {
    const QString path = mesh + "/" + name;
    ASSERT_TRUE(dotsImage().save(path, ext == "tif" ? "TIFF" : "PNG"));
  }
  // settei.ini of 27 lines: the WGS-84 choice (line 17) and the map folder (line 25).
  void settings(bool wgs, const QString& mapFolder) {
    QStringList lines;
    for (int i = 1; i <= 27; ++i) lines << QStringLiteral("0");
    lines[16] = wgs ? QStringLiteral("True") : QStringLiteral("False");
    lines[24] = mapFolder;
    writeLines(home.file("settei.ini"), lines);
  }
};

void selectWithCtrl(FileList* list, const QString& name) {
  const auto items = list->findItems(name, Qt::MatchExactly);
  ASSERT_EQ(items.size(), 1) << name.toStdString();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, list->visualItemRect(items[0]).center());
}

// Clicks "変換実行" and ticks the timer until the run ends; the progress values seen.
std::vector<int> runToEnd(Map_make& w) {
  std::vector<int> seen;
  QTest::mouseClick(w.Command5, Qt::LeftButton);
  for (int tick = 0; w.running() && tick < 1000; ++tick) {
    EXPECT_TRUE(w.ProgressBar1->isVisibleTo(&w));
    w.Timer1_Timer();
    seen.push_back(w.ProgressBar1->value());
  }
  EXPECT_FALSE(w.running());
  EXPECT_FALSE(w.ProgressBar1->isVisibleTo(&w));
  return seen;
}

}  // namespace

TEST(MapMakeWindow, ConvertsTheSelectedSheetsAndSaysWhatWasNotConverted) {
  Cd cd;
  cd.settings(false, cd.maps);
  cd.index({"1,503000,A,20,15,280,30,270,225,10,210", "2,503001,B,20,15,280,30,270,225,10,210"});
  cd.image("503000." + cd.ext);
  cd.image("503001." + cd.ext);
  cd.image("503099." + cd.ext);  // not in the index
  Map_make w;
  w.show();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("地形図正規化及び登録システム"));
  EXPECT_EQ(w.Dir2->path(), QDir::cleanPath(cd.maps));
  ASSERT_TRUE(w.Dir1->setPath(cd.mesh));
  ASSERT_EQ(w.File1->names().size(), 3);
  selectWithCtrl(w.File1, "503000." + cd.ext);
  selectWithCtrl(w.File1, "503099." + cd.ext);

  const std::vector<int> progress = runToEnd(w);
  EXPECT_EQ(progress, (std::vector<int>{33, 66, 100}));  // unselected entries advance it too
  const QImage sheet(cd.maps + "/503000.bmp");
  EXPECT_EQ(sheet.size(), QSize(4800, 3840));
  EXPECT_FALSE(QFileInfo::exists(cd.maps + "/503001.bmp"));
  EXPECT_FALSE(QFileInfo::exists(cd.maps + "/503099.bmp"));
  EXPECT_EQ(w.lastSheet().size(), QSize(4800, 3840));
  const QStringList msgs = cd.home.prompter.messages();
  ASSERT_EQ(msgs.size(), 1);
  EXPECT_TRUE(msgs[0].contains(QStringLiteral("1 件を変換しました"))) << msgs[0].toStdString();
  EXPECT_TRUE(msgs[0].contains("503099." + cd.ext)) << msgs[0].toStdString();
  EXPECT_NE(msgs[0], kDone);

  // The covered buttons do nothing, also after a conversion: no file at a fixed path, no
  // tile of sheet 503000 over the tile folder.
  EXPECT_FALSE(w.Command3->isEnabled());
  EXPECT_FALSE(w.Command6->isEnabled());
  w.Command3_Click();
  w.Command6_Click();
  EXPECT_TRUE(QDir(w.tileFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST(MapMakeWindow, EndMessages) {
  struct Case {
    const char* what;
    bool index;
    QStringList records;
    QStringList select;
    QString expect;  // a part of the one message
  };
  const QString notFormat = QStringLiteral("数値地図とフォルダ形式が異なっています。");
  const std::vector<Case> cases = {
      {"nothing selected", true, {"1,503000,A,20,15,280,30,270,225,10,210"}, {}, QStringLiteral("選択されていません")},
      {"no index", false, {}, {"503000"}, notFormat},
      {"title line only", true, {}, {"503000"}, notFormat},
      {"name in no table", true, {"1,503001,A,20,15,280,30,270,225,10,210"}, {"503000"},
       QStringLiteral("変換できた画像はありません")},
      {"corners make no frame", true, {"1,503000,A,0,0,0,0,0,0,0,0"}, {"503000"},
       QStringLiteral("変換できなかった画像")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cd cd;
    if (c.index) cd.index(c.records);
    cd.image("503000." + cd.ext);
    Map_make w;
    w.show();
    ASSERT_TRUE(w.Dir1->setPath(cd.mesh));
    w.Dir2->setPath(cd.maps);
    for (const QString& s : c.select) selectWithCtrl(w.File1, s + "." + cd.ext);
    runToEnd(w);
    const QStringList msgs = cd.home.prompter.messages();
    ASSERT_EQ(msgs.size(), 1);
    EXPECT_TRUE(msgs[0].contains(c.expect)) << msgs[0].toStdString();
    EXPECT_NE(msgs[0], kDone);
    EXPECT_TRUE(QDir(cd.maps).entryList(QDir::Files).isEmpty());
  }
}

TEST(MapMakeWindow, OpeningLeavesTheProgramDatumAndKeepsTheTileFolderSetting) {
  Cd cd;
  cd.settings(true, cd.maps);
  programState().datum_flag = 0;
  {
    Map_make w;
    EXPECT_EQ(w.datumFlag(), 1);                // read for the window
    EXPECT_EQ(programState().datum_flag, 0);    // the program's datum is left alone
    // No pdasettei.ini: pda_chizu is made; the title bar writes nothing.
    EXPECT_TRUE(QFileInfo(cd.home.file("pda_chizu")).isDir());
    w.show();
    w.close();
    EXPECT_FALSE(QFileInfo::exists(cd.home.file("pdasettei.ini")));
  }
  {
    Map_make w;
    w.show();
    QTest::mouseClick(w.Command8, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(readTileFolderSetting(), QDir::cleanPath(cd.home.file("pda_chizu")));
  }
  {
    // A tile folder on a card that is not plugged in stays the setting.
    writeTileFolderSetting("/no/such/card/pda_chizu");
    Map_make w;
    w.show();
    QTest::mouseClick(w.Command8, Qt::LeftButton);
    EXPECT_EQ(readTileFolderSetting(), "/no/such/card/pda_chizu");
  }
  {
    // Enter on a fresh window writes nothing anywhere.
    const QStringList before = QDir(cd.home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    Map_make w;
    w.show();
    QTest::keyClick(&w, Qt::Key_Return);
    EXPECT_EQ(QDir(cd.home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
  }
}

TEST(MapMakeWindow, NewDestinationFolder) {
  Cd cd;
  Map_make w;
  w.show();
  w.Dir2->setPath(cd.maps);
  struct Case {
    QString text;
    QString dir2;  // where Dir2 is afterwards
    int messages;
  };
  QDir().mkpath(cd.maps + "/old");
  const std::vector<Case> cases = {
      {"   ", cd.maps, 0},
      {"new", cd.maps + "/new", 0},
      {"../escape", cd.maps + "/new", 1},
  };
  for (const Case& c : cases) {
    w.Text1->clear();
    QTest::keyClicks(w.Text1, c.text);
    QTest::mouseClick(w.Command7, Qt::LeftButton);
    EXPECT_EQ(w.Dir2->path(), QDir::cleanPath(c.dir2)) << c.text.toStdString();
  }
  EXPECT_EQ(cd.home.prompter.messages().size(), 1);
  EXPECT_FALSE(QFileInfo::exists(cd.home.file("escape")));
  // An existing folder is simply entered.
  w.Dir2->setPath(cd.maps);
  w.Text1->setText("old");
  QTest::mouseClick(w.Command7, Qt::LeftButton);
  EXPECT_EQ(w.Dir2->path(), QDir::cleanPath(cd.maps + "/old"));
}
