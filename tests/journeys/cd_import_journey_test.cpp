// Journey: sheets of the digital-map CD brought into the map folder and opened, and a data
// set for the field terminal made from an arbitrary image. The CD is copied as a Windows
// CD gives it (index and image names in capitals), with a broken image among the sheets
// and a mesh folder whose name code page 932 cannot hold.
#include "day.h"

#include "core/cp932.h"
#include "pda/frm_gazou_bunkatu.h"
#include "pda/map_make.h"

#include <QDir>
#include <QFile>
#include <QTest>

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
    for (int i = 0; i < 3000 && w->running(); ++i) QTest::qWait(10);
    if (w->running()) stepFailed(QStringLiteral("the conversion never finished"));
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
}

TEST_F(CdImportJourney, MeshFolderNameOutsideCodePage932) {
  frm_main& m = firstStart(japaneseWords());
  basicSettings(japaneseWords(), data(), "points");
  m.Picture1->window()->resize(1200, 900);
  const QString mesh = makeCd(program(QString::fromUtf8("cd\u00e9")), QStringLiteral("5030"));
  Map_make* w = importWindow();
  const QStringList said = convert(w, mesh);
  ASSERT_EQ(said.size(), 1) << said.join('|').toStdString();
  EXPECT_TRUE(QImage(data("503000.bmp")).size() == QSize(4800, 3840));
  closeByTitleBar(w);
}

}  // namespace
