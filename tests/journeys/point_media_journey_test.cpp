// Journeys of survey points with their files: point files made in the settings panel under
// Japanese names, names the code page cannot hold and names differing only in case; points
// registered from the map's popup over two point files; a point's link to a document with
// an awkward name opened from the map; the map saved as an image.
#include "day.h"

#include "core/cp932.h"
#include "maps/image_save_panel.h"
#include "platform/twips.h"
#include "platform/opener.h"
#include "core/program_folder.h"
#include "points/field_sheet.h"
#include "platform/text_note_window.h"
#include "points/photo_window.h"
#include "points/registration_number.h"
#include "points/shape_export.h"

#include <QDate>
#include <QProcess>
#include <QRegularExpression>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

using namespace vantrel;
using namespace vantrel::journey;

namespace {

const std::array<Corner, 4> kCorners{{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"},
                                      {"N", "35", "39", "20"}}};

class PointMediaJourney : public Day {
 protected:
  // Numbers by date made on a day no run falls on, so a run across midnight numbers the same.
  const test::FixedToday fixedDay{QDate(2024, 2, 29)};
  void TearDown() override {
    setDocumentOpenHook(nullptr);
    Day::TearDown();
  }
  // The settings panel from the File menu, a new point file made there.
  void makePointFile(const QString& name) {
    if (!main->Frame2->isVisible()) chooseMenu({main->menu_file}, main->menu_settei);
    typeInto(main->Text4, name);
    click(main->Command44);
  }
  // The pointer moved over the map to `at` (a line's rubber segment follows it).
  void pointTo(QPoint at) {
    QWidget* top = main->Picture1->window();
    QTest::mouseMove(top->windowHandle(), main->Picture1->mapTo(top, at));
    QCoreApplication::processEvents();
  }
  // A point opened for editing from the map's popup.
  PointPanel& editPoint(QPoint at) {
    click(main->Picture1, Qt::RightButton, at);
    choosePopupItem(main->mnuPopup1, main->mnu_henkou);
    if (!main->Frame22->isVisible()) stepFailed(QStringLiteral("no point to edit there"));
    return *main->Frame22;
  }
  // The point file chosen in the settings panel and the settings saved.
  void usePointFile(const QString& file) {
    if (!main->Frame2->isVisible()) chooseMenu({main->menu_file}, main->menu_settei);
    chooseRow(main->File11, file);
    click(main->Command10);
  }  // The photo window of the point the panel shows, opened from its second tab.
  frm_sel_picture* photoWindow(PointPanel& panel) {
    chooseTab(panel.TabStrip1, 1);
    click(panel.Command15);
    auto* w = taskWindow<frm_sel_picture>("frm_sel_picture");
    if (!w || !w->isVisible()) stepFailed(QStringLiteral("the photo window did not open"));
    return w;
  }
  // The first photo of `folder` chosen in the photo window.
  void chooseFirstPhoto(frm_sel_picture* w, const QString& folder) {
    answerFolder(folder);
    click(w->Drive1);
    if (w->List1->count() == 0) stepFailed(QStringLiteral("no photo listed in ") + folder);
    click(w->List1->viewport(), Qt::LeftButton, w->List1->visualItemRect(w->List1->item(0)).center());
    click(w->Command2);
  }
};

TEST_F(PointMediaJourney, PointFileNamesInTheSettingsPanel) {
  firstStart(japaneseWords());
  answerFolder(data());
  click(main->Drive6);

  makePointFile(QString::fromUtf8("調査点"));
  EXPECT_EQ(newMessages(), QStringList{japaneseWords().pointFileWhere});
  EXPECT_TRUE(QFile::exists(pointFile(QString::fromUtf8("調査点.csv"))));
  EXPECT_EQ(main->File11->findItems(QString::fromUtf8("調査点.csv"), Qt::MatchExactly).size(), 1);

  // A name the settings file cannot store is refused at once, naming the character, and
  // no file is made that could never be chosen.
  const Tree before = everything();
  makePointFile(QString::fromUtf8("踏査한"));
  const QStringList told = newMessages();
  ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
  EXPECT_TRUE(told[0].contains(QString::fromUtf8("한"))) << told[0].toStdString();
  EXPECT_EQ(changes(before, everything()), QStringList{});

  // "Points" after "points": the same file on the system the data came from. Declining the
  // replacement keeps its records.
  makePointFile("points");
  newMessages();
  writeLines(pointFile("points.csv"), {" 1 ,13975600.00,3566200.00,120,a,b,N15W,30E,261213-001*1,,"});
  const QByteArray kept = test::fileBytes(pointFile("points.csv"));
  answerMessage(MsgAnswer::Ok);
  answerMessage(MsgAnswer::No);
  makePointFile("Points");
  EXPECT_EQ(newMessages().size(), 2) << "the notice and the question";
  EXPECT_EQ(test::fileBytes(pointFile("points.csv")), kept);
  EXPECT_FALSE(QFile::exists(pointFile("Points.csv")));

  usePointFile(QString::fromUtf8("調査点.csv"));
  EXPECT_EQ(newMessages(), QStringList{});
  EXPECT_EQ(programState().point_file, QString::fromUtf8("調査点.csv"));
  endProgram();
  startProgram();
  EXPECT_EQ(programState().point_file, QString::fromUtf8("調査点.csv")) << "the Japanese name survives a restart";
}

TEST_F(PointMediaJourney, NumbersOverFilesAndALinkOpenedFromTheMap) {
  frm_main& m = startOnSheet("coast", kCorners);
  const QString today = datePrefix(fixedDay.date());
  const QPoint a = canvasPixel(13975600, 3566200);
  newPoint(a, m.mnu_sinki, {"120", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), "N15W", "30E", "1"});
  EXPECT_EQ(newMessages(), QStringList{});

  // A second point file: its first point continues the numbers of the first file.
  makePointFile("other");
  newMessages();
  usePointFile("other.csv");
  EXPECT_EQ(newMessages(), QStringList{});
  const QPoint b = canvasPixel(13975300, 3566400);
  newPoint(b, m.mnu_sinki, {"130", QString::fromUtf8("泥岩"), QString::fromUtf8("地層面"), "N20E", "40W", "2"});
  EXPECT_EQ(newMessages(), QStringList{});
  const QStringList other = cp932Lines(pointFile("other.csv"));
  ASSERT_EQ(other.size(), 1);
  EXPECT_EQ(other[0].section(',', 8, 8), today + "-002*2");

  // The link: a document whose name holds blanks, quotes, shell characters and a leading "-".
  const QString docs = program("docs");
  QDir().mkpath(docs);
  const QString docName = QString::fromUtf8("-露頭 'a' \"b\" $(touch x);&.txt");
  ASSERT_TRUE(writeBytes(docs + "/" + docName, "outcrop\r\n"));
  click(m.Picture1, Qt::RightButton, b);
  choosePopupItem(m.mnuPopup1, m.mnu_henkou);
  PointPanel& panel = *m.Frame22;
  ASSERT_TRUE(panel.isVisible());
  chooseTab(panel.TabStrip1, 1);
  click(panel.Command41);
  ASSERT_TRUE(m.Frame16->isVisible());
  answerFolder(docs);
  click(m.Frame16->Drive8);
  chooseRow(m.Frame16->File10, docName);
  click(m.Frame16->Command42);
  EXPECT_EQ(newMessages(), QStringList{});
  EXPECT_EQ(panel.Label3->path(), docName);
  click(panel.Command9);
  EXPECT_EQ(newMessages(), QStringList{});
  EXPECT_EQ(cp932Lines(pointFile("other.csv")).value(0).section(',', 9, 9), docName);

  // Another document of the same name, linked to the first point: the copy in the data
  // folder that the second point links to is replaced only when the user agrees.
  const QString docs2 = program("docs2");
  QDir().mkpath(docs2);
  ASSERT_TRUE(writeBytes(docs2 + "/" + docName, "another outcrop\r\n"));
  const QPoint c = canvasPixel(13975200, 3566100);
  newPoint(c, m.mnu_sinki, {"140", QString::fromUtf8("泥岩"), QString::fromUtf8("地層面"), "N30E", "20W", "3"});
  EXPECT_EQ(newMessages(), QStringList{});
  PointPanel& pa = editPoint(c);
  chooseTab(pa.TabStrip1, 1);
  const QString linkOfA = pa.Label3->path();
  click(pa.Command41);
  answerFolder(docs2);
  click(m.Frame16->Drive8);
  chooseRow(m.Frame16->File10, docName);
  answerMessage(MsgAnswer::No);
  click(m.Frame16->Command42);
  EXPECT_EQ(newMessages().size(), 1) << "the question";
  EXPECT_EQ(test::fileBytes(data(docName)), "outcrop\r\n");
  EXPECT_EQ(pa.Label3->path(), linkOfA) << "the link is unchanged";
  click(m.Frame16->Command43);
  click(pa.Command22);
  newMessages();

  QList<QUrl> opened;
  setDocumentOpenHook([&](const QUrl& u) {
    opened << u;
    return true;
  });
  click(m.Picture1, Qt::LeftButton, b);
  EXPECT_EQ(newMessages(), QStringList{});
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].toLocalFile(), QDir(data()).absoluteFilePath(docName));
  EXPECT_EQ(test::fileBytes(opened[0].toLocalFile()), "outcrop\r\n");
  EXPECT_FALSE(QFile::exists(QDir::current().absoluteFilePath("x")));

  // Another day: the link still opens the same document.
  endProgram();
  startProgram();
  main->Picture1->window()->resize(1200, 900);
  openSheet("coast");
  EXPECT_EQ(newMessages(), QStringList{});
  click(main->Picture1, Qt::LeftButton, b);
  EXPECT_EQ(newMessages(), QStringList{});
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[1], opened[0]);

  // The document is gone: the panel shows why the link did not open, and a Save of the point
  // keeps its link, not that message.
  ASSERT_TRUE(QFile::remove(data(docName)));
  PointPanel& again = editPoint(b);
  chooseTab(again.TabStrip1, 1);
  ASSERT_EQ(again.Label3->path(), docName);
  click(main->Picture1, Qt::LeftButton, b);
  EXPECT_EQ(newMessages().size(), 1) << "the link could not be opened";
  EXPECT_EQ(again.Label3->text(), QString::fromUtf8("ファイルが見つかりません。"));
  click(again.Command9);
  newMessages();
  EXPECT_EQ(cp932Lines(pointFile("other.csv")).value(0).section(',', 9, 9), docName);
  EXPECT_EQ(again.Label3->path(), docName);
  EXPECT_EQ(opened.size(), 2);
}

TEST_F(PointMediaJourney, LinePhotoSoundMemoAndRestart) {
  frm_main& m = startOnSheet("coast", kCorners);
  const QString number = datePrefix(fixedDay.date()) + "-001";
  const QPoint a = canvasPixel(13975600, 3566200);
  const QImage before = canvas();

  // A line point: the symbol, then three vertices clicked on the map.
  click(m.Picture1, Qt::RightButton, a);
  choosePopupItem(m.mnuPopup1, m.mnu_sinki);
  PointPanel& panel = *m.Frame22;
  ASSERT_TRUE(panel.isVisible());
  typeInto(panel.Text14[2], "120");
  typeInto(panel.Text14[5], "N15W");
  typeInto(panel.Text14[6], "30E");
  chooseTab(panel.TabStrip1, 2);
  typeInto(panel.Combo1, QString::fromUtf8("線"));
  click(panel.Command6);
  const QPoint v[3] = {a + QPoint(-150, 0), a + QPoint(-110, 40), a + QPoint(-60, 20)};
  for (const QPoint& p : v) {
    pointTo(p);
    click(m.Picture1, Qt::LeftButton, p);
  }
  pointTo(v[2] + QPoint(5, 5));
  click(panel.Command31);
  click(panel.Command9);
  EXPECT_EQ(newMessages(), QStringList{});
  const QStringList lines = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(lines.size(), 1);
  const QStringList f = lines[0].split(',');
  EXPECT_EQ(f.value(10), QString::fromUtf8("線"));
  EXPECT_EQ(f.value(23).trimmed(), "3") << lines[0].toStdString();
  const QImage drawn = canvas();
  EXPECT_GT(changedNear(before, drawn, v[1], 20), 4) << "the line is drawn";

  // Photos, a sound and a memo from the point panel's File page.
  const QString photos = program("photos");
  QDir().mkpath(photos);
  QImage photo(64, 48, QImage::Format_RGB32);
  photo.fill(qRgb(200, 120, 40));
  ASSERT_TRUE(photo.save(photos + "/outcrop.jpg", "JPG"));
  ASSERT_TRUE(writeBytes(photos + "/wind.wav", "RIFF....WAVE"));
  PointPanel& p2 = editPoint(v[0]);
  EXPECT_EQ(p2.Text14[7]->text(), number);
  auto* w = photoWindow(p2);
  chooseFirstPhoto(w, photos);
  ASSERT_EQ(w->List1->count(), 1);
  click(w->Command5);
  EXPECT_EQ(newMessages(), QStringList{QString::fromUtf8("登録が完了しました。")});
  const QString image = data("image/");
  EXPECT_TRUE(QImage(image + number + "_1.bmp").size() == QSize(64, 48));
  EXPECT_EQ(cp932Lines(image + number + ".dat").value(1), " 0 ," + number + "_1.bmp");
  EXPECT_EQ(cp932Lines(image + number + ".txt"), QStringList{number});
  click(w->Command8);

  QList<QUrl> opened;
  setDocumentOpenHook([&](const QUrl& u) {
    opened << u;
    return true;
  });
  click(p2.Command15);
  ASSERT_TRUE(w->isVisible());
  ASSERT_TRUE(w->Image1[0]->isVisible()) << "the stored photo is shown again";
  click(w->Image1[0]);
  click(w->Command9);
  ASSERT_TRUE(w->Frame2->isVisible());
  answerFolder(photos);
  click(w->Drive2);
  chooseRow(w->File2, "wind.wav");
  click(w->Command11);
  EXPECT_EQ(test::fileBytes(image + number + "_1.wav"), "RIFF....WAVE");
  click(w->Command13);
  click(w->Command10);
  click(w->Command7);
  EXPECT_EQ(newMessages(), QStringList{});
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[0].toLocalFile(), QDir(image).absoluteFilePath(number + "_1.wav"));
  EXPECT_EQ(opened[1].toLocalFile(), QDir(image).absoluteFilePath(number + ".txt"));
  click(w->Command8);
  click(p2.Command22);
  newMessages();

  // Another day: everything is found again.
  endProgram();
  startProgram();
  main->Picture1->window()->resize(1200, 900);
  openSheet("coast");
  EXPECT_EQ(newMessages(), QStringList{});
  EXPECT_EQ(changedNear(drawn, canvas(), v[1], 20), 0) << "the line is drawn as before";
  PointPanel& p3 = editPoint(v[0]);
  EXPECT_EQ(p3.Text14[7]->text(), number);
  EXPECT_EQ(p3.Combo1->currentText(), QString::fromUtf8("線"));
  auto* w2 = photoWindow(p3);
  EXPECT_TRUE(w2->Image1[0]->isVisible());
  EXPECT_TRUE(w2->Image3[0]->isVisible()) << "the sound is marked";
  EXPECT_EQ(newMessages(), QStringList{});
}

// What ogrinfo of the peer tools reads from a shapefile.
QString ogrinfo(const QString& shp) {
  QProcess p;
  p.start(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), shp});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

TEST_F(PointMediaJourney, CopyDeleteShapefileAndMapImage) {
  frm_main& m = startOnSheet("coast", kCorners);
  const QString today = datePrefix(fixedDay.date());
  const QPoint a = canvasPixel(13975600, 3566200), b = canvasPixel(13975300, 3566400);
  newPoint(a, m.mnu_sinki, {"120", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), "N15W", "30E", "1"});
  newPoint(b, m.mnu_sinki, {"130", QString::fromUtf8("泥岩"), QString::fromUtf8("地層面"), "N20E", "40W", "2"});
  EXPECT_EQ(newMessages(), QStringList{});
  ASSERT_EQ(cp932Lines(pointFile("points.csv")).size(), 2);

  // The first point copied to another surface's file.
  PointPanel& panel = editPoint(a);
  typeInto(panel.Combo2[0], QString::fromUtf8("砂岩面"));
  click(panel.Command40);
  EXPECT_EQ(newMessages(), QStringList{QString::fromUtf8("砂岩面面に書き込みました。")});
  const QStringList copied = cp932Lines(pointFile(QString::fromUtf8("砂岩面.csv")));
  ASSERT_EQ(copied.size(), 1);
  EXPECT_TRUE(copied[0].endsWith(QString::fromUtf8(",砂岩,地層面,N15W,30E,") + today + "-001")) << copied[0].toStdString();

  // A surface file made earlier under another case is the same file: the copy goes there.
  ASSERT_TRUE(writeLines(pointFile("suna.csv"), {"1,1,2,3,a,b,c,d,e"}));
  typeInto(panel.Combo2[0], "SUNA");
  click(panel.Command40);
  EXPECT_EQ(newMessages(), QStringList{QString::fromUtf8("SUNA面に書き込みました。")});
  EXPECT_EQ(cp932Lines(pointFile("suna.csv")).size(), 2);
  EXPECT_FALSE(QFile::exists(pointFile("SUNA.csv")));
  // A name the code page cannot hold is refused naming the character; nothing is written.
  const Tree beforeUnfit = everything();
  typeInto(panel.Combo2[0], QString::fromUtf8("砂岩한"));
  click(panel.Command40);
  const QStringList unfit = newMessages();
  ASSERT_EQ(unfit.size(), 1);
  EXPECT_TRUE(unfit[0].contains(QString::fromUtf8("한")) && !unfit[0].contains(QString::fromUtf8("書き込みました")))
      << unfit[0].toStdString();
  EXPECT_EQ(changes(beforeUnfit, everything()), QStringList{});

  // Its shapefile, read back by the peer tool.
  const QString shapes = program("shapes");
  QDir().mkpath(shapes);
  // An earlier export of that point copied from a card, its names in capitals: the same
  // files, replaced.
  for (const char* ext : {".SHP", ".SHX", ".DBF"}) ASSERT_TRUE(writeBytes(shapes + "/" + today + "-001" + ext, "old"));
  click(panel.Command7);
  auto* shape = taskWindow<frm_Shape>("frm_Shape");
  ASSERT_TRUE(shape && shape->isVisible());
  EXPECT_EQ(shape->Text1->text(), today + "-001");
  answerFolder(shapes);
  click(shape->Drive1);
  click(shape->Command2);
  const QString base = shapes + "/" + today + "-001";
  EXPECT_EQ(newMessages(), QStringList{base + QString::fromUtf8("を作成しました。")});
  const QStringList exported = QDir(shapes).entryList(QDir::Files);
  // The three files replaced, with the coordinate system and the encoding beside them.
  EXPECT_EQ(exported.size(), 5) << exported.join(' ').toStdString();
  EXPECT_EQ(exported.filter(QRegularExpression("\\.(prj|cpg)$")).size(), 2) << exported.join(' ').toStdString();
  const QString info = ogrinfo(QDir(shapes).absoluteFilePath(exported.filter(QRegularExpression("\\.shp$", QRegularExpression::CaseInsensitiveOption)).value(0)));
  const QStringList rec = cp932Lines(pointFile("points.csv")).value(0).split(',');
  const QRegularExpressionMatch pt = QRegularExpression(R"(POINT \(([-0-9.]+) ([-0-9.]+)\))").match(info);
  ASSERT_TRUE(pt.hasMatch()) << info.toStdString();
  EXPECT_NEAR(pt.captured(1).toDouble(), rec.value(1).toDouble() / 100000, 1e-6);
  EXPECT_NEAR(pt.captured(2).toDouble(), rec.value(2).toDouble() / 100000, 1e-6);
  click(shape->Command3);
  click(panel.Command22);
  newMessages();

  // The second point deleted from the map's popup.
  click(m.Picture1, Qt::RightButton, b);
  choosePopupItem(m.mnuPopup1, m.mnu_del);
  EXPECT_EQ(newMessages(), QStringList{"[2]" + QString::fromUtf8("を削除してよろしいですか。")});
  const QStringList left = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(left.size(), 1);
  EXPECT_TRUE(left[0].contains(today + "-001*1"));

  // The remaining point moved by a right click while its position page is shown, and saved.
  const QPoint a2 = a + QPoint(-80, 30);
  PointPanel& moved = editPoint(a);
  click(m.Picture1, Qt::RightButton, a2);
  EXPECT_FALSE(m.mnuPopup1->isVisible()) << "the click moves the point, no popup";
  click(moved.Command9);
  EXPECT_EQ(newMessages(), QStringList{});
  const QStringList after = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(after.size(), 1);
  double mx = 0, my = 0, xm = 0, ym = 0;
  m.map_view.henkan_M(pxToTwips(a2.x()), pxToTwips(a2.y()), mx, my, xm, ym);
  EXPECT_NEAR(after[0].section(',', 1, 1).toDouble(), mx, 0.01);
  EXPECT_NEAR(after[0].section(',', 2, 2).toDouble(), my, 0.01);
  EXPECT_TRUE(after[0].contains(today + "-001*1"));

  // The map saved as an image: PNG under a Japanese name, BMP over an existing file,
  // a folder that cannot be written.
  const QString pictures = program("pictures");
  QDir().mkpath(pictures);
  chooseMenu({m.menu_file}, m.menu_gazou_save);
  ImageSavePanel& save = *m.imageSavePanel;
  ASSERT_TRUE(save.isVisible());
  typeInto(save.Text16, QString::fromUtf8("調査 地図"));
  answerFolder(pictures);
  click(save.Drive2);
  click(save.Option3);
  click(save.Command29);
  const QString png = pictures + QString::fromUtf8("/調査 地図.png");
  EXPECT_EQ(newMessages(), QStringList{png + QString::fromUtf8("として保存されました。")});
  EXPECT_EQ(QImage(png).size(), m.Picture1->size());
  EXPECT_FALSE(save.isVisible());

  // An existing file of that name (in any case) is replaced only when the user agrees.
  const QByteArray scan = test::fileBytes(data("coast.BMP"));
  ASSERT_FALSE(scan.isEmpty()) << "the sheet's scan lies in the data folder";
  chooseMenu({m.menu_file}, m.menu_gazou_save);
  typeInto(save.Text16, "coast");
  answerFolder(data());
  click(save.Drive2);
  click(save.Option1);
  answerMessage(MsgAnswer::No);
  click(save.Command29);
  ASSERT_EQ(newMessages().size(), 1) << "the question";
  EXPECT_EQ(test::fileBytes(data("coast.BMP")), scan);
  EXPECT_FALSE(QFile::exists(data("coast.bmp")));
  EXPECT_TRUE(save.isVisible());

  // A folder that cannot be written (a card taken out after the folder was chosen): a
  // clear message, the panel stays open.
  const QString locked = program("card");
  QDir().mkpath(locked);
  typeInto(save.Text16, "map");
  answerFolder(locked);
  click(save.Drive2);
  click(save.Option2);
  ASSERT_TRUE(QDir(locked).removeRecursively());
  click(save.Command29);
  const QStringList failed = newMessages();
  ASSERT_EQ(failed.size(), 1);
  EXPECT_TRUE(failed[0].contains(locked + "/map.jpg")) << failed[0].toStdString();
  EXPECT_FALSE(failed[0].contains(QString::fromUtf8("として保存されました"))) << failed[0].toStdString();
  EXPECT_TRUE(save.isVisible());
  click(save.Command30);

  // The surface file the point was copied to, taken as the point file: its short record is
  // drawn, opens in the panel and is saved back as a whole record.
  usePointFile(QString::fromUtf8("砂岩面.csv"));
  EXPECT_EQ(newMessages(), QStringList{});
  PointPanel& short1 = editPoint(a);
  EXPECT_EQ(short1.Text14[7]->text(), today + "-001");
  EXPECT_EQ(short1.Text14[5]->text(), "N15W");
  click(short1.Command9);
  EXPECT_EQ(newMessages(), QStringList{});
  const QStringList whole = cp932Lines(pointFile(QString::fromUtf8("砂岩面.csv")));
  ASSERT_EQ(whole.size(), 1);
  EXPECT_EQ(whole[0].split(',').size(), 25) << whole[0].toStdString();
}

TEST_F(PointMediaJourney, AreaPointCutOutAndPolygonShapefile) {
  frm_main& m = startOnSheet("coast", kCorners);
  const QPoint a = canvasPixel(13975600, 3566200);
  click(m.Picture1, Qt::RightButton, a);
  choosePopupItem(m.mnuPopup1, m.mnu_sinki);
  PointPanel& panel = *m.Frame22;
  typeInto(panel.Text14[2], "80");
  typeInto(panel.Text14[5], "NS");
  typeInto(panel.Text14[6], "90E");
  chooseTab(panel.TabStrip1, 2);
  typeInto(panel.Combo1, QString::fromUtf8("範囲"));
  click(panel.Command6);
  const QPoint v[4] = {a + QPoint(-160, -60), a + QPoint(-60, -60), a + QPoint(-60, 40), a + QPoint(-160, 40)};
  for (const QPoint& p : v) {
    pointTo(p);
    click(m.Picture1, Qt::LeftButton, p);
  }
  pointTo(v[3] + QPoint(0, -5));
  click(panel.Command31);
  click(panel.Command9);
  EXPECT_EQ(newMessages(), QStringList{});
  const QStringList f = cp932Lines(pointFile("points.csv")).value(0).split(',');
  ASSERT_EQ(f.value(23).trimmed(), "4");

  // The cut-out around the point: image and corner file in the program folder.
  PointPanel& p2 = editPoint(a);
  chooseTab(p2.TabStrip1, 1);
  typeInto(p2.Text17, QString::fromUtf8("露頭 A"));
  click(p2.Command46);
  EXPECT_EQ(newMessages(), QStringList{});
  const QString cut = program(QString::fromUtf8("Quorvex/露頭 A"));
  EXPECT_EQ(QImage(cut + ".bmp").size(), QSize(400, 400));
  const QStringList corners = cp932Lines(cut + ".map").value(0).split(',');
  ASSERT_EQ(corners.size(), 4);
  const double x = f.value(1).toDouble() / 100000, y = f.value(2).toDouble() / 100000;
  EXPECT_LT(corners[0].toDouble(), x);
  EXPECT_GT(corners[1].toDouble(), y);
  EXPECT_GT(corners[2].toDouble(), x);
  EXPECT_LT(corners[3].toDouble(), y);

  // The area as a polygon shapefile with its four vertices.
  chooseTab(p2.TabStrip1, 0);
  click(p2.Command7);
  auto* shape = taskWindow<frm_Shape>("frm_Shape");
  ASSERT_TRUE(shape && shape->isVisible());
  const QString shapes = program("shapes");
  QDir().mkpath(shapes);
  answerFolder(shapes);
  click(shape->Drive1);
  typeInto(shape->Text1, QString::fromUtf8("範囲1"));
  click(shape->Command2);
  EXPECT_EQ(newMessages(), QStringList{shapes + QString::fromUtf8("/範囲1を作成しました。")});
  const QString info = ogrinfo(shapes + QString::fromUtf8("/範囲1.shp"));
  const QRegularExpressionMatch poly = QRegularExpression(R"(POLYGON \(\(([^)]*)\)\))").match(info);
  ASSERT_TRUE(poly.hasMatch()) << info.toStdString();
  const QStringList pts = poly.captured(1).split(',');
  EXPECT_GE(pts.size(), 4) << info.toStdString();
  EXPECT_NEAR(pts[0].trimmed().section(' ', 0, 0).toDouble(), f.value(24).toDouble() / 100000, 1e-6);
  EXPECT_NEAR(pts[0].trimmed().section(' ', 1, 1).toDouble(), f.value(25).toDouble() / 100000, 1e-6);
}

TEST_F(PointMediaJourney, FieldSheetBecomesThePointsLink) {
  frm_main& m = startOnSheet("coast", kCorners);
  const QString number = datePrefix(fixedDay.date()) + "-001";
  const QString templates = program(QString::fromUtf8("様式"));
  QDir().mkpath(templates);
  ASSERT_TRUE(writeBytes(templates + QString::fromUtf8("/野帳.txt"), "date:\r\n"));
  chooseMenu({m.menu_file}, m.menu_settei);
  click(m.Command24);
  ASSERT_TRUE(m.kihon_waku->isVisible());
  answerFolder(templates);
  click(m.Drive3);
  chooseRow(m.File4, QString::fromUtf8("野帳.txt"));
  click(m.Command20);
  click(m.Command10);
  EXPECT_EQ(newMessages(), QStringList{});

  const QPoint a = canvasPixel(13975600, 3566200);
  newPoint(a, m.mnu_sinki, {"120", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), "N15W", "30E", "1"});
  QList<QUrl> opened;
  setDocumentOpenHook([&](const QUrl& u) {
    opened << u;
    return true;
  });
  PointPanel& panel = editPoint(a);
  chooseTab(panel.TabStrip1, 1);
  click(panel.Command1);
  EXPECT_EQ(newMessages(), QStringList{});
  EXPECT_EQ(panel.Label3->path(), number + ".txt");
  EXPECT_EQ(test::fileBytes(data(number + ".txt")), "date:\r\n");
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].toLocalFile(), QDir(data()).absoluteFilePath(number + ".txt"));
  click(panel.Command9);
  EXPECT_EQ(newMessages(), QStringList{});
  EXPECT_EQ(cp932Lines(pointFile("points.csv")).value(0).section(',', 9, 9), number + ".txt");
  click(m.Picture1, Qt::LeftButton, a);
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[1], opened[0]);
}

// The spreadsheet program as the field sheet meets it: what it was asked to fill.
struct RecordedCalc : SpreadsheetAutomation {
  QString workbook;
  SheetFill filled;
  QString unavailable() const override { return {}; }
  bool fill(const QString& book, const SheetFill& f, QString*) override {
    workbook = book;
    filled = f;
    return true;
  }
};

// No template chosen in the settings: the one shipped with the program is offered, and
// "入力シート登録" makes the point's sheet from it with the point's values in its cells.
TEST_F(PointMediaJourney, TheShippedFieldSheetWorksFromTheFirstDay) {
  RecordedCalc calc;
  setSpreadsheetAutomation(&calc);
  struct Restore {
    ~Restore() { setSpreadsheetAutomation(nullptr); }
  } restore;
  frm_main& m = startOnSheet("coast", kCorners);
  chooseMenu({m.menu_file}, m.menu_settei);
  click(m.Command24);
  ASSERT_TRUE(m.kihon_waku->isVisible());
  EXPECT_EQ(m.File4->fileName(), "field_sheet.xls");
  EXPECT_EQ(m.Text3[0]->text(), "sheet1");
  EXPECT_EQ(m.Text3[4]->text(), "B6");
  click(m.Command20);
  click(m.Command10);
  EXPECT_EQ(newMessages(), QStringList{});

  const QString number = datePrefix(fixedDay.date()) + "-001";
  const QPoint a = canvasPixel(13975600, 3566200);
  newPoint(a, m.mnu_sinki, {"120", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), "N15W", "30E", "1"});
  PointPanel& panel = editPoint(a);
  chooseTab(panel.TabStrip1, 1);
  click(panel.Command1);
  EXPECT_EQ(newMessages(), QStringList{});
  EXPECT_EQ(panel.Label3->path(), number + ".xls");
  const QByteArray shipped = test::fileBytes(shippedFile("field_sheet/field_sheet.xls"));
  ASSERT_FALSE(shipped.isEmpty());
  // A workbook of the Excel 97 kind (an OLE2 compound file) holding the sheet "sheet1".
  EXPECT_TRUE(shipped.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1")));
  EXPECT_TRUE(shipped.contains("sheet1"));
  EXPECT_EQ(test::fileBytes(data(number + ".xls")), shipped);
  EXPECT_EQ(QFileInfo(calc.workbook).fileName(), number + ".xls");
  EXPECT_EQ(calc.filled.sheet, "sheet1");
  ASSERT_EQ(calc.filled.cells.size(), 4u);
  EXPECT_EQ(calc.filled.cells[0], (std::pair<QString, QString>{"B3", "coast"}));
  EXPECT_TRUE(calc.filled.cells[1].second.startsWith(QString::fromUtf8("北緯 35度"))) << calc.filled.cells[1].second.toStdString();
  EXPECT_TRUE(calc.filled.cells[2].second.startsWith(QString::fromUtf8("東経 139度"))) << calc.filled.cells[2].second.toStdString();
  EXPECT_EQ(calc.filled.cells[3], (std::pair<QString, QString>{"B6", number}));
}

TEST_F(PointMediaJourney, ShapefileOfAPointOnceSaved) {
  frm_main& m = startOnSheet("coast", kCorners);
  const QPoint a = canvasPixel(13975600, 3566200);
  click(m.Picture1, Qt::RightButton, a);
  choosePopupItem(m.mnuPopup1, m.mnu_sinki);
  PointPanel& panel = *m.Frame22;
  typeInto(panel.Text14[5], "N15W");
  typeInto(panel.Text14[6], "30E");
  // Not saved yet: the point has no position of its own to export.
  EXPECT_FALSE(panel.Command7->isEnabled());
  // Saved, it is exported where it lies.
  click(panel.Command9);
  EXPECT_EQ(newMessages(), QStringList{});
  editPoint(a);
  click(panel.Command7);
  auto* shape = taskWindow<frm_Shape>("frm_Shape");
  ASSERT_TRUE(shape && shape->isVisible());
  EXPECT_EQ(newMessages(), QStringList{});
}

TEST_F(PointMediaJourney, PhotoNamesTheMediaRecordCannotHoldAreRefused) {
  frm_main& m = startOnSheet("coast", kCorners);
  const QPoint a = canvasPixel(13975600, 3566200);
  newPoint(a, m.mnu_sinki, {"120", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), "N15W", "30E", "1"});
  const QString photos = program("photos");
  QDir().mkpath(photos);
  QImage photo(32, 24, QImage::Format_RGB32);
  photo.fill(qRgb(20, 120, 200));
  ASSERT_TRUE(photo.save(photos + "/a.jpg", "JPG"));
  PointPanel& panel = editPoint(a);
  auto* w = photoWindow(panel);
  // The point's name typed with a character the media record cannot hold: the photo would
  // be stored under a name the record could never give back.
  typeInto(w->Text1, QString::fromUtf8("露頭한"));
  chooseFirstPhoto(w, photos);
  newMessages();
  const Tree before = everything();
  click(w->Command5);
  const QStringList told = newMessages();
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].contains(QString::fromUtf8("한"))) << told[0].toStdString();
  QStringList changed = changes(before, everything());
  changed.removeAll("~home/psettei.dat");
  changed.removeAll("+home/psettei.dat");
  EXPECT_EQ(changed, QStringList{});
}

TEST_F(PointMediaJourney, LinkOfASurveyCopiedFromAnotherSystem) {
  startOnSheet("coast", kCorners);
  endProgram();
  // A point file and its document brought from a system that ignores letter case: the
  // record names "REPORT.TXT", the file is report.txt.
  ASSERT_TRUE(writeBytes(data("report.txt"), "report\r\n"));
  ASSERT_TRUE(writeLines(pointFile("points.csv"),
                         {QString::fromUtf8(" 1 ,13975600.00,3566200.00,120,砂岩,地層面,N15W,30E,261101-001*1,REPORT.TXT,○, 2 ,"
                                            " 255 , 0 , 0 , 0 , 0 , 255 ,0,,,,, 0 ,")}));
  startProgram();
  main->Picture1->window()->resize(1200, 900);
  openSheet("coast");
  QList<QUrl> opened;
  setDocumentOpenHook([&](const QUrl& u) {
    opened << u;
    return true;
  });
  ASSERT_EQ(pointTable().count(), 1);
  click(main->Picture1, Qt::LeftButton, canvasPixel(13975600, 3566200));
  EXPECT_EQ(newMessages(), QStringList{});
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].toLocalFile(), QDir(data()).absoluteFilePath("report.txt"));
}

TEST_F(PointMediaJourney, SheetCodeNumbersOverTwoFiles) {
  frm_main& m = startOnSheet("coast", kCorners);
  chooseMenu({m.menu_file}, m.menu_settei);
  click(m.Option4[1]);
  click(m.Command10);
  EXPECT_EQ(newMessages(), QStringList{});
  const QPoint a = canvasPixel(13975600, 3566200), b = canvasPixel(13975610, 3566210);
  newPoint(a, m.mnu_sinki, {"120", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), "N15W", "30E", "1"});
  makePointFile("other");
  newMessages();
  usePointFile("other.csv");
  newPoint(b, m.mnu_sinki, {"130", QString::fromUtf8("泥岩"), QString::fromUtf8("地層面"), "N20E", "40W", "2"});
  EXPECT_EQ(newMessages(), QStringList{});
  const QString first = cp932Lines(pointFile("points.csv")).value(0).section(',', 8, 8);
  const QString second = cp932Lines(pointFile("other.csv")).value(0).section(',', 8, 8);
  EXPECT_TRUE(QRegularExpression(R"(^\d{8}-01\*1$)").match(first).hasMatch()) << first.toStdString();
  EXPECT_EQ(second, first.left(8) + "-02*2");
}

TEST_F(PointMediaJourney, EnglishAreaAndDelete) {
  frm_main& m = firstStart(englishWords());
  basicSettings(englishWords(), data(), "points");
  registerSheet(englishWords(), "coast", kCorners);
  m.Picture1->window()->resize(1200, 900);
  openSheet("coast");
  const QPoint a = canvasPixel(13975600, 3566200);
  click(m.Picture1, Qt::RightButton, a);
  choosePopupItem(m.mnuPopup1, m.mnu_sinki);
  PointPanel& panel = *m.Frame22;
  typeInto(panel.Text14[5], "NS");
  typeInto(panel.Text14[6], "90E");
  chooseTab(panel.TabStrip1, 2);
  typeInto(panel.Combo1, "Area");
  click(panel.Command6);
  const QPoint v[3] = {a + QPoint(-160, -60), a + QPoint(-60, -60), a + QPoint(-110, 40)};
  for (const QPoint& p : v) {
    pointTo(p);
    click(m.Picture1, Qt::LeftButton, p);
  }
  click(panel.Command31);
  click(panel.Command9);
  EXPECT_EQ(newMessages(), QStringList{});
  const QString number = cp932Lines(pointFile("points.csv")).value(0).section(',', 8, 8);

  // The English panel offers no shapefile button and no File page.
  PointPanel& p2 = editPoint(a);
  EXPECT_FALSE(p2.Command7->isVisible());
  EXPECT_EQ(cp932Lines(pointFile("points.csv")).value(0).section(',', 10, 10), "Area");
  click(p2.Command22);
  newMessages();

  const QByteArray kept = test::fileBytes(pointFile("points.csv"));
  answerMessage(MsgAnswer::Cancel);
  click(m.Picture1, Qt::RightButton, a);
  choosePopupItem(m.mnuPopup1, m.mnu_del);
  EXPECT_EQ(newMessages(), QStringList{"May I delete the specified point?[" + number.section('*', 0, 0) + "]"});
  EXPECT_EQ(test::fileBytes(pointFile("points.csv")), kept);
  click(m.Picture1, Qt::RightButton, a);
  choosePopupItem(m.mnuPopup1, m.mnu_del);
  newMessages();
  EXPECT_EQ(cp932Lines(pointFile("points.csv")), QStringList{});
}

TEST_F(PointMediaJourney, PhotoWindowFollowsThePointWhileOpen) {
  frm_main& m = startOnSheet("coast", kCorners);
  const QString today = datePrefix(fixedDay.date());
  const QPoint a = canvasPixel(13975600, 3566200), b = canvasPixel(13975300, 3566400);
  newPoint(a, m.mnu_sinki, {"120", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), "N15W", "30E", "1"});
  newPoint(b, m.mnu_sinki, {"130", QString::fromUtf8("泥岩"), QString::fromUtf8("地層面"), "N20E", "40W", "2"});
  const QString photos = program("photos");
  QDir().mkpath(photos);
  QImage photo(32, 24, QImage::Format_RGB32);
  photo.fill(qRgb(20, 120, 200));
  ASSERT_TRUE(photo.save(photos + "/b.jpg", "JPG"));

  // B's photo registered.
  PointPanel& pb = editPoint(b);
  auto* w = photoWindow(pb);
  chooseFirstPhoto(w, photos);
  click(w->Command5);
  click(w->Command8);
  newMessages();
  const QString bDat = data("image/" + today + "-002.dat");
  const QStringList bRecord = cp932Lines(bDat);
  ASSERT_EQ(bRecord.size(), 2);

  // The window opened for A and left open; then B again from the map.
  click(pb.Command22);
  newMessages();
  PointPanel& pa = editPoint(a);
  chooseTab(pa.TabStrip1, 1);
  click(pa.Command15);
  ASSERT_TRUE(w->isVisible());
  EXPECT_EQ(w->Text1->text(), today + "-001");
  click(pa.Command22);
  newMessages();
  PointPanel& pb2 = editPoint(b);
  chooseTab(pb2.TabStrip1, 1);
  click(pb2.Command15);
  // The window now shows B: its name and its photo; registering keeps B's record whole.
  EXPECT_EQ(w->Text1->text(), today + "-002");
  EXPECT_TRUE(w->Image1[0]->isVisible());
  click(w->Command5);
  newMessages();
  EXPECT_EQ(cp932Lines(bDat).value(0).section(',', 0, 0), today + "-002");
  EXPECT_EQ(cp932Lines(bDat).value(1), bRecord.value(1)) << "B's photo stays listed";
}

TEST_F(PointMediaJourney, TurnedPhotoRegisteredAgainStaysTurnedOnce) {
  frm_main& m = startOnSheet("coast", kCorners);
  const QString number = datePrefix(fixedDay.date()) + "-001";
  const QPoint a = canvasPixel(13975600, 3566200);
  newPoint(a, m.mnu_sinki, {"120", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), "N15W", "30E", "1"});
  const QString photos = program("photos");
  QDir().mkpath(photos);
  QImage photo(64, 48, QImage::Format_RGB32);
  photo.fill(qRgb(20, 120, 200));
  ASSERT_TRUE(photo.save(photos + "/a.jpg", "JPG"));
  PointPanel& panel = editPoint(a);
  auto* w = photoWindow(panel);
  chooseFirstPhoto(w, photos);
  click(w->Image1[0]);
  click(w->Command3);
  click(w->Command5);
  const QString stored = data("image/" + number + "_1.bmp");
  EXPECT_EQ(QImage(stored).size(), QSize(48, 64));
  click(w->Command8);
  // Opened again and registered again (say after attaching nothing): the photo is not
  // turned a second time.
  click(panel.Command15);
  ASSERT_TRUE(w->isVisible());
  click(w->Command5);
  EXPECT_EQ(QImage(stored).size(), QSize(48, 64));
  EXPECT_EQ(cp932Lines(data("image/" + number + ".dat")).value(1), "-90 ," + number + "_1.bmp");
  newMessages();
}

TEST_F(PointMediaJourney, SoundOfANewlyChosenPhotoStaysWithThePoint) {
  frm_main& m = startOnSheet("coast", kCorners);
  const QString number = datePrefix(fixedDay.date()) + "-001";
  const QPoint a = canvasPixel(13975600, 3566200);
  newPoint(a, m.mnu_sinki, {"120", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), "N15W", "30E", "1"});
  // A camera's card: a photo with its own voice memo of the same name.
  const QString card = program("card");
  QDir().mkpath(card);
  QImage photo(32, 24, QImage::Format_RGB32);
  photo.fill(qRgb(20, 120, 200));
  ASSERT_TRUE(photo.save(card + "/img1.jpg", "JPG"));
  ASSERT_TRUE(writeBytes(card + "/img1.wav", "camera memo"));
  const QString sounds = program("sounds");
  QDir().mkpath(sounds);
  ASSERT_TRUE(writeBytes(sounds + "/wind.wav", "RIFF wind"));

  PointPanel& panel = editPoint(a);
  auto* w = photoWindow(panel);
  click(w->Command5);  // a record first, so the sound buttons are offered on the next opening
  click(w->Command8);
  click(panel.Command15);
  answerFolder(card);
  click(w->Drive1);
  chooseRow(w->List1, w->List1->item(0)->text());
  click(w->Command2);
  click(w->Image1[0]);
  click(w->Command9);
  answerFolder(sounds);
  click(w->Drive2);
  chooseRow(w->File2, "wind.wav");
  click(w->Command11);
  EXPECT_EQ(test::fileBytes(card + "/img1.wav"), "camera memo") << "the card's own file is left alone";
  click(w->Command13);
  click(w->Command5);
  click(w->Command8);
  newMessages();
  // Opened again: the photo has its sound.
  click(panel.Command15);
  EXPECT_TRUE(w->Image1[0]->isVisible());
  EXPECT_TRUE(w->Image3[0]->isVisible()) << "the sound is found with the stored photo";
  EXPECT_EQ(test::fileBytes(data("image/" + number + "_1.wav")), "RIFF wind");
  click(w->Image1[0]);
  click(w->Command9);
  click(w->Command12);
  EXPECT_FALSE(QFile::exists(data("image/" + number + "_1.wav")));
  EXPECT_EQ(test::fileBytes(card + "/img1.wav"), "camera memo");
  newMessages();
}

// A fresh desktop with no program for text files and no $VISUAL or $EDITOR: the point's memo
// opens in the program's own editor window, where the geologist writes and saves it. It used
// to end in "関連付けが指定されていません。".
TEST_F(PointMediaJourney, MemoWithNoTextProgramIsWrittenInOurWindow) {
  frm_main& m = startOnSheet("coast", kCorners);
  const QString number = datePrefix(fixedDay.date()) + "-001";
  const QPoint a = canvasPixel(13975600, 3566200);
  click(m.Picture1, Qt::RightButton, a);
  choosePopupItem(m.mnuPopup1, m.mnu_sinki);
  PointPanel& panel = *m.Frame22;
  ASSERT_TRUE(panel.isVisible());
  typeInto(panel.Text14[2], "120");
  typeInto(panel.Text14[5], "N15W");
  typeInto(panel.Text14[6], "30E");
  click(panel.Command9);
  EXPECT_EQ(newMessages(), QStringList{});

  QList<QUrl> asked;
  setDocumentOpenHook([&](const QUrl& u) {
    asked << u;
    return false;  // nothing on the desktop opens it
  });
  const QByteArray path = qgetenv("PATH"), visual = qgetenv("VISUAL"), editor = qgetenv("EDITOR");
  const bool hadVisual = qEnvironmentVariableIsSet("VISUAL"), hadEditor = qEnvironmentVariableIsSet("EDITOR");
  qputenv("PATH", program("no-programs").toLocal8Bit());
  qunsetenv("VISUAL");
  qunsetenv("EDITOR");
  PointPanel& p2 = editPoint(a);
  auto* w = photoWindow(p2);
  click(w->Command7);
  qputenv("PATH", path);
  if (hadVisual) qputenv("VISUAL", visual);
  if (hadEditor) qputenv("EDITOR", editor);

  const QString memo = data("image/") + number + ".txt";
  EXPECT_EQ(asked, QList<QUrl>{QUrl::fromLocalFile(QDir(data("image")).absoluteFilePath(number + ".txt"))});
  EXPECT_EQ(newMessages(), QStringList{});
  TextNoteWindow* note = nullptr;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (auto* n = qobject_cast<TextNoteWindow*>(t); n && n->isVisible()) note = n;
  ASSERT_NE(note, nullptr) << "the memo opened nowhere";
  EXPECT_TRUE(note->windowTitle().contains(number + ".txt"));
  // Kept above the photo window by the window manager: a transient of it (which X11 marks
  // only on a dialog's window).
  ASSERT_NE(note->windowHandle(), nullptr);
  EXPECT_EQ(note->windowHandle()->transientParent(), w->windowHandle()) << "the editor is not kept above the photo window";
  EXPECT_EQ(note->windowType(), Qt::Dialog);
  typeInto(note->Text1, "N15W 30E bedding");
  click(note->SaveButton);
  EXPECT_EQ(cp932Lines(memo), QStringList{"N15W 30E bedding"});
  click(note->CloseButton);
  EXPECT_EQ(newMessages(), QStringList{});
  for (QWidget* t : QApplication::topLevelWidgets()) {
    if (auto* n = qobject_cast<TextNoteWindow*>(t)) {
      EXPECT_FALSE(n->isVisible()) << "the editor closed";
    }
  }
  click(w->Command8);
}

}  // namespace
