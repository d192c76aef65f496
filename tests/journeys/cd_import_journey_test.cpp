// Journey: sheets of the digital-map CD brought into the map folder and opened, and a data
// set for the field terminal made from an arbitrary image. The CD is copied as a Windows
// CD gives it (index and image names in capitals), with a broken image among the sheets
// and a mesh folder whose name code page 932 cannot hold.
#include "day.h"

#include "core/cp932.h"
#include "pda/frm_chikeizu_bunkatu.h"
#include "pda/frm_gazou_bunkatu.h"
#include "pda/map_make.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include "support/wait_until.h"

using namespace vantrel;
using namespace vantrel::journey;

namespace {

// A CD image: a light grey frame inside a white margin of 20 pixels.
QImage cdImage() {
  QImage img(240, 200, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (int y = 20; y < 180; ++y)
    for (int x = 20; x < 220; ++x) img.setPixel(x, y, qRgb(200, 180 + y % 40, 120));
  return img;
}

void writeRaw(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// The CD: <root>/KANRI.CSV and the mesh folder <root>/<mesh>/ with 503000.TIF (good),
// 503001.TIF (broken bytes) and 503002.TIF (not in the index).
QString makeCd(const QString& root, const QString& mesh) {
  const QString folder = root + QLatin1Char('/') + mesh;
  QDir().mkpath(folder);
  QByteArray index = toCp932(QString::fromUtf8("ｺｰﾄﾞ,2次ﾒｯｼｭｺｰﾄﾞ,図郭四隅ﾌｧｲﾙ座標左上P,右上P,右下P,左下P,x,y,z,w\r\n"));
  index += "1,503000,20,20,219,20,219,179,20,179\r\n";
  index += "2,503001,20,20,219,20,219,179,20,179\r\n";
  writeRaw(root + QStringLiteral("/KANRI.CSV"), index);
  EXPECT_TRUE(cdImage().save(folder + QStringLiteral("/503000.TIF"), "TIFF"));
  writeRaw(folder + QStringLiteral("/503001.TIF"), QByteArray("II*\0garbage", 11));
  EXPECT_TRUE(cdImage().save(folder + QStringLiteral("/503002.TIF"), "TIFF"));
  return folder;
}

class CdImportJourney : public Day {
 protected:
  Map_make* importWindow() {
    chooseMenu({main->menu_file}, main->menu_chikeizu_tuika);
    auto* w = taskWindow<Map_make>("Map_make");
    if (!w || !w->isVisible()) stepFailed(QStringLiteral("the map import window did not open"));
    return w;
  }
  // The mesh folder chosen, every image selected, the conversion run to its end.
  QStringList convert(Map_make* w, const QString& mesh) {
    answerFolder(mesh);
    click(w->Drive1);
    if (w->File1->count() == 0) stepFailed(QStringLiteral("the file list shows nothing"));
    chooseRow(w->File1, w->File1->item(0)->text());
    pressKey(w->File1, Qt::Key_A, Qt::ControlModifier);
    click(w->Command5);
    if (!test::waitUntil([&] { return !w->running(); }, test::Work::LongRun)) stepFailed(QStringLiteral("the conversion never finished"));
    return newMessages();
  }
  QStringList list2() const {
    QStringList out;
    for (int i = 0; i < main->List2->count(); ++i) out << main->List2->item(i)->text();
    return out;
  }
};

TEST_F(CdImportJourney, CdSheetsIntoTheMapFolderAndOpened) {
  // The 1:25,000 catalogue knows the sheet 503000 (33°20'-33°25'N, 130°00'-130°07'30"E).
  writeRaw(program("ZUMEI.CSV"), toCp932(QString::fromUtf8("503000,\u8a66\u9a13,,,,,,332000.0,1300730.0,332000.0,"
                                                             "1300730.0,,332500.0,1300000.0,332500.0,1300000.0\r\n")));
  frm_main& m = firstStart(japaneseWords());
  basicSettings(japaneseWords(), data(), "points");
  m.Picture1->window()->resize(1200, 900);
  // An older scan of the same sheet, registered by its corners, is in the map folder as
  // 503000.BMP: the CD's sheet replaces it, as one file on Windows.
  registerSheet(japaneseWords(), "503000",
                {{{"E", "130", "0", "0"}, {"N", "33", "25", "0"}, {"E", "130", "7", "30"}, {"N", "33", "20", "0"}}});
  const QString mesh = makeCd(program(QStringLiteral("cd")), QStringLiteral("5030"));

  Map_make* w = importWindow();
  EXPECT_EQ(QDir::cleanPath(w->Dir2->path()), QDir::cleanPath(data())) << "the map folder is the destination";
  const QStringList said = convert(w, mesh);
  ASSERT_EQ(said.size(), 1) << said.join('|').toStdString();
  EXPECT_TRUE(said[0].contains("503001.TIF")) << "the broken image is named: " << said[0].toStdString();
  EXPECT_TRUE(said[0].contains("503002.TIF")) << "the image not in the index is named: " << said[0].toStdString();
  const QStringList images = QDir(data()).entryList({"*.bmp"}, QDir::Files, QDir::Name);
  ASSERT_EQ(images.size(), 1) << images.join('|').toStdString();
  EXPECT_EQ(images[0].toLower(), "503000.bmp");
  EXPECT_EQ(QImage(data(images[0])).size(), QSize(4800, 3840));
  click(w->Command8);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(cp932Lines(program("pdasettei.ini")), QStringList{program("pda_chizu")});

  // Back in the main window the new sheet is listed and opens.
  click(m.List2);
  EXPECT_EQ(list2(), QStringList{QString::fromUtf8("\u8a66\u9a13")}) << "listed by its catalogue name";
  const QImage empty = canvas();
  openSheet(QString::fromUtf8("\u8a66\u9a13"));
  const QStringList opened = newMessages();
  EXPECT_EQ(opened, QStringList{}) << opened.join('|').toStdString();
  // The frame of the CD image fills the sheet: its colour, not the white margin, at the middle.
  const QImage shown = canvas();
  EXPECT_NE(shown, empty);
  const QPoint middle = canvasPixel(13006250, 3337500);
  EXPECT_EQ(QColor(shown.pixel(middle)).red(), 200) << "at " << middle.x() << "," << middle.y();

  // The tile window cuts the imported sheet into the tile folder the import window kept;
  // each level folder holds the same corner shift.
  chooseMenu({main->menu_tool}, main->menu_PDAbunkatu);
  auto* t = taskWindow<frm_chikeizu_bunkatu>("frm_chikeizu_bunkatu");
  if (!t || !t->isVisible()) stepFailed(QStringLiteral("the tile window did not open"));
  EXPECT_EQ(QDir::cleanPath(t->Dir3->path()), QDir::cleanPath(program("pda_chizu")));
  click(t->Command9);
  if (!test::waitUntil([&] { return !t->running(); }, test::Work::LongRun)) stepFailed(QStringLiteral("the tiles were never finished"));
  const QStringList cut = newMessages();
  EXPECT_EQ(cut.size(), 1) << cut.join('|').toStdString();
  const QString tilesAt = program("pda_chizu");
  EXPECT_EQ(QDir(tilesAt + "/503000").entryList({"*.bmp"}, QDir::Files).size(), 240);
  EXPECT_EQ(QDir(tilesAt + "/503000M").entryList({"*.bmp"}, QDir::Files).size(), 60);
  const QByteArray shift = test::fileBytes(tilesAt + "/503000/CD_sw.dat");
  EXPECT_TRUE(shift.endsWith("\r\n")) << shift.toStdString();
  EXPECT_EQ(shift.count("\r\n"), 2) << shift.toStdString();
  for (const char* level : {"503000M", "503000L", "503000SS"})
    EXPECT_EQ(test::fileBytes(tilesAt + "/" + level + "/CD_sw.dat"), shift) << level;
  closeByTitleBar(t);
}

TEST_F(CdImportJourney, MeshFolderNameOutsideCodePage932) {
  frm_main& m = firstStart(japaneseWords());
  basicSettings(japaneseWords(), data(), "points");
  m.Picture1->window()->resize(1200, 900);
  const QString mesh = makeCd(program(QString::fromUtf8("cd\u00e9")), QStringLiteral("5030"));
  Map_make* w = importWindow();
  // A new destination folder whose name code page 932 cannot hold is refused, naming it.
  const Tree before = everything();
  typeInto(w->Text1, QString::fromUtf8("maps\u00e9"));
  click(w->Command7);
  const QStringList refused = newMessages();
  ASSERT_EQ(refused.size(), 1);
  EXPECT_TRUE(refused[0].contains(QString::fromUtf8("\u00e9"))) << refused[0].toStdString();
  EXPECT_EQ(changes(before, everything()), QStringList{});
  EXPECT_EQ(QDir::cleanPath(w->Dir2->path()), QDir::cleanPath(data()));

  // The CD's own folder name is only read: its sheets come in.
  const QStringList said = convert(w, mesh);
  ASSERT_EQ(said.size(), 1) << said.join('|').toStdString();
  EXPECT_TRUE(QImage(data("503000.bmp")).size() == QSize(4800, 3840));
  closeByTitleBar(w);
}

class ImageCardJourney : public CdImportJourney {
 protected:
  frm_gazou_bunkatu* dataSetWindow() {
    chooseMenu({main->menu_tool}, main->menu_bunkatu);
    auto* w = taskWindow<frm_gazou_bunkatu>("frm_gazou_bunkatu");
    if (!w || !w->isVisible()) stepFailed(QStringLiteral("the image data set window did not open"));
    return w;
  }
  // `image` of the map folder divided into `card`; what the window said.
  QStringList divide(frm_gazou_bunkatu* w, const QString& image, const QString& card) {
    answerFolder(card);
    click(w->Drive2);
    chooseRow(w->File1, image);
    click(w->Command1);
    if (!test::waitUntil([&] { return !w->running(); }, test::Work::LongRun)) stepFailed(QStringLiteral("the division never finished"));
    return newMessages();
  }
  QStringList tiles(const QString& folder) const {
    return QDir(folder).entryList({"*.bmp"}, QDir::Files, QDir::Name);
  }
};

TEST_F(ImageCardJourney, ImageWithOlderCornerFileIntoCard) {
  firstStart(japaneseWords());
  basicSettings(japaneseWords(), data(), "points");
  // A 480 x 640 scan, its corners in the older 12-field form under a name in capitals.
  QImage scan(480, 640, QImage::Format_RGB32);
  scan.fill(qRgb(10, 120, 30));
  ASSERT_TRUE(scan.save(data("area.bmp"), "BMP"));
  writeRaw(data("AREA.SET"), "139,45,0,35,40,0,139,46,0,35,39,20\r\n");
  const QString card = program("card");
  QDir().mkpath(card);

  frm_gazou_bunkatu* w = dataSetWindow();
  EXPECT_EQ(divide(w, "area.bmp", card), QStringList{QString::fromUtf8("\u753b\u50cf\u5206\u5272\u304c\u5b8c\u4e86\u3057\u307e\u3057\u305f\u3002")});
  EXPECT_EQ(w->Text2->text(), "480");
  EXPECT_EQ(w->Text3->text(), "640");
  const struct {
    const char* folder;
    int n;
    const char* scale;
  } zooms[] = {{"chizu", 8, " 480 "}, {"chizu2", 4, " 240 "}, {"chizu3", 2, " 120 "}, {"CHIZU4", 1, " 60 "}};
  for (const auto& z : zooms) {
    const QString folder = card + QLatin1Char('/') + QString::fromLatin1(z.folder);
    EXPECT_EQ(tiles(folder).size(), z.n * z.n) << z.folder;
    const QStringList set = cp932Lines(folder + QStringLiteral("/SET.INI"));
    ASSERT_EQ(set.size(), 1) << z.folder;
    const QStringList v = set[0].split(',');
    ASSERT_EQ(v.size(), 13) << set[0].toStdString();
    EXPECT_EQ(v[0], " 503100 ");
    EXPECT_EQ(v[1], " 128400 ");
    EXPECT_EQ(v[2], QString::fromLatin1(z.scale)) << z.folder;
    EXPECT_EQ(v[10], "N");
    EXPECT_EQ(v[11], "E");
  }
  EXPECT_EQ(QImage(card + "/chizu3/0100.bmp").size(), QSize(240, 320));
  EXPECT_EQ(cp932Lines(card + "/settei/Chiso.txt"), QStringList{"a,b,c,d,,,,,,,,,,,,,,"});
  for (const char* f : {"chisou", "file", "files", "save_files"}) EXPECT_TRUE(QDir(card + "/" + f).exists()) << f;
  EXPECT_EQ(cp932Lines(program("bunkatu.tmp")), (QStringList{QDir::cleanPath(data()), QDir::cleanPath(card)}));

  // A second card whose folder name code page 932 cannot hold: the data set is made there,
  // and the window's memory keeps the folder it can name instead of one written with "?".
  const QString accented = program(QString::fromUtf8("card\u00e9"));
  QDir().mkpath(accented);
  EXPECT_EQ(divide(w, "area.bmp", accented).size(), 1);
  EXPECT_EQ(tiles(accented + "/chizu3").size(), 4);
  EXPECT_EQ(cp932Lines(program("bunkatu.tmp")), (QStringList{QDir::cleanPath(data()), QDir::cleanPath(card)}));

  // A broken image and one whose header claims 100000 x 100000 pixels: a message each,
  // no tile.
  writeRaw(data("broken.bmp"), "BM not an image");
  writeRaw(data("BROKEN.SET"), "139,45,0,35,40,0,139,46,0,35,39,20\r\n");
  QByteArray huge = "BM";
  huge += QByteArray(12, '\0');
  QByteArray dib(40, '\0');
  dib[0] = 40;
  const qint32 side = 100000;
  memcpy(dib.data() + 4, &side, 4);
  memcpy(dib.data() + 8, &side, 4);
  dib[12] = 1;
  dib[14] = 24;
  huge += dib;
  huge[10] = 54;
  writeRaw(data("huge.bmp"), huge);
  writeRaw(data("huge.set"), "139,45,0,35,40,0,139,46,0,35,39,20\r\n");
  const QString other = program("other");
  QDir().mkpath(other);
  w->File1->setPath(w->Dir1->path());
  for (const char* bad : {"broken.bmp", "huge.bmp"}) {
    const QStringList said = divide(w, QString::fromLatin1(bad), other);
    ASSERT_EQ(said.size(), 1) << bad;
    EXPECT_TRUE(said[0].contains(QString::fromLatin1(bad))) << said[0].toStdString();
    EXPECT_TRUE(QDir(other + "/chizu").isEmpty()) << bad;
  }
  closeByTitleBar(w);
}

TEST_F(ImageCardJourney, CardThatCannotBeWrittenAndDistrictNames) {
  firstStart(japaneseWords());
  basicSettings(japaneseWords(), data(), "points");
  QImage scan(480, 640, QImage::Format_RGB32);
  scan.fill(qRgb(10, 120, 30));
  ASSERT_TRUE(scan.save(data("area.bmp"), "BMP"));
  writeRaw(data("area.set"), "E,139,45,0,N,35,40,0,E,139,46,0,N,35,39,20\r\n");
  // The card's zoom folder cannot be made: a file holds its name.
  const QString card = program("card");
  writeRaw(card + "/chizu", "x");
  frm_gazou_bunkatu* w = dataSetWindow();
  const QStringList said = divide(w, "area.bmp", card);
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said[0].contains("SET.INI")) << said[0].toStdString();

  // A card whose settings folder cannot be made (a file holds its name): the tiles are made,
  // but the end of the run says the setting files are missing instead of plain success.
  const QString card2 = program("card2");
  writeRaw(card2 + "/settei", "x");
  const QStringList said2 = divide(w, "area.bmp", card2);
  ASSERT_EQ(said2.size(), 1);
  EXPECT_TRUE(said2[0].contains("settei")) << said2[0].toStdString();
  EXPECT_EQ(tiles(card2 + "/chizu3").size(), 4);

  // A district folder whose name code page 932 cannot hold is refused, naming the character.
  const Tree before = everything();
  typeInto(w->Text1, QString::fromUtf8("north\u00e9"));
  click(w->Command2);
  const QStringList refused = newMessages();
  ASSERT_EQ(refused.size(), 1);
  EXPECT_TRUE(refused[0].contains(QString::fromUtf8("\u00e9"))) << refused[0].toStdString();
  EXPECT_FALSE(QDir(card + QString::fromUtf8("/north\u00e9")).exists());
  EXPECT_EQ(changes(before, everything()), QStringList{});
  closeByTitleBar(w);
}

}  // namespace
