// A first map from the user interface alone: an image registered with its corners through
// the registration window, found in the sheet chooser, opened on the canvas at its place,
// then renamed in the corner editing window.
#include "core/textfile.h"
#include "maps/frm_chikeizu_sentaku.h"
#include "maps/frm_gazou_get.h"
#include "maps/frm_hensyu.h"
#include "shell_fixture.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include <cmath>

using namespace vantrel;

namespace {

class FirstMap : public test::ShellTest {
 protected:
  QString maps, scans;

  frm_main& setUp() {
    maps = makeMapFolder("maps", {"points.csv"});
    scans = file("scans");
    QDir().mkpath(scans);
    writeLines(file("Language.set"), {"English"});
    frm_main& m = start();
    m.Form_Activate();
    m.Dir10->setPath(maps);
    EXPECT_TRUE(m.File11->selectName("points.csv"));
    m.Option5[0]->setChecked(true);
    m.Option7->setChecked(true);
    m.Command10_Click();
    m.Form_Activate();
    home.prompter.asked.clear();
    return m;
  }
  template <typename W>
  W* window(frm_main& m, const char* name) {
    return qobject_cast<W*>(m.windows().window(QString::fromLatin1(name), false));
  }
  static void click(QListWidget* list, const QString& text) {
    const auto items = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << text.toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items[0]).center());
  }
  static void type(QLineEdit* box, const QString& text) {
    box->clear();
    QTest::keyClicks(box, text);
  }
};

}  // namespace

TEST_F(FirstMap, RegisterChooseOpenAndRename) {
  frm_main& m = setUp();
  // A scanned map of 200 x 100 pixels with one marked pixel.
  QImage scan(200, 100, QImage::Format_RGB32);
  scan.fill(Qt::white);
  scan.setPixelColor(150, 25, Qt::red);
  ASSERT_TRUE(scan.save(scans + "/coast.bmp", "BMP"));

  // The tool button opens the registration window; a second press only raises it.
  QTest::mouseClick(m.Main_act[7], Qt::LeftButton);
  auto* g = window<frmGazouGet>(m, "frmGazouGet");
  ASSERT_NE(g, nullptr);
  m.menu_ninni_tuika->trigger();
  EXPECT_EQ(window<frmGazouGet>(m, "frmGazouGet"), g);
  EXPECT_TRUE(home.prompter.asked.empty());

  ASSERT_TRUE(g->Dir1->setPath(scans));
  ASSERT_TRUE(g->Dir2->setPath(maps));
  click(g->File1, "coast.bmp");
  const char* rows[4][4] = {{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "52", "30"}, {"N", "35", "35", "0"}};
  for (size_t i = 0; i < 4; ++i) {
    g->KIGO[i]->setEditText(rows[i][0]);
    type(g->DO_IN[i], rows[i][1]);
    type(g->FUN_IN[i], rows[i][2]);
    type(g->BYO_IN[i], rows[i][3]);
  }
  QTest::mouseClick(g->Command2, Qt::LeftButton);
  EXPECT_EQ(messages(), QStringList{"It completed it."});
  EXPECT_EQ(test::fileBytes(maps + "/coast.set"), "E,139,45,0,N,35,40,0,E,139,52,30,N,35,35,0\r\n");

  // The chooser button refreshes the lists and shows the chooser with the new sheet.
  m.Picture1->resize(1300, 1100);
  QTest::mouseClick(m.Command39, Qt::LeftButton);
  EXPECT_EQ(m.List2->count(), 1);
  auto* chooser = window<frm_chikeizu_sentaku>(m, "frm_chikeizu_sentaku");
  ASSERT_NE(chooser, nullptr);
  chooser->Form_Activate();
  ASSERT_EQ(chooser->chooser_count, 1);
  const QRectF cell = chooser->cellRect(1);
  QTest::mouseClick(chooser->Picture1, Qt::LeftButton, {},
                    QPoint(qRound(cell.center().x() / 15), qRound(cell.center().y() / 15)));
  EXPECT_EQ(programState().current_sheet, "coast");
  EXPECT_EQ(chooser->Picture1->image().pixelColor(qRound((cell.right() - 60) / 15), qRound((cell.top() + 30) / 15)),
            QColor(255, 255, 0))
      << "the open sheet's cell is yellow";
  EXPECT_TRUE(messages() == QStringList{"It completed it."}) << messages().join('\n').toStdString();

  // The marked pixel lands where its corners put it: the sheet spans 500 pixels from y = 50
  // and its width by the ratio of its sides from x = 50.
  const QImage canvas = m.Picture1->snapshot();
  double sx = 0, sy = 0;
  int n = 0;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      if (canvas.pixelColor(x, y) == QColor(Qt::red)) {
        sx += x + 0.5;
        sy += y + 0.5;
        ++n;
      }
  ASSERT_GT(n, 0) << "the marked pixel is on the canvas";
  const double width = 500.0 * m.map_view.view_width / m.map_view.view_height;
  EXPECT_NEAR(sx / n, 50 + 150.5 / 200 * width, 1.0);
  EXPECT_NEAR(sy / n, 50 + 25.5 / 100 * 500, 1.0);

  // The corner editing window works on the open sheet: a rename moves image and file.
  QTest::mouseClick(m.Main_act[8], Qt::LeftButton);
  auto* h = window<frm_hensyu>(m, "frm_hensyu");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Text1->text(), "coast");
  EXPECT_EQ(h->FUN_IN[2]->text(), "52");
  type(h->Text1, "coast_1998");
  QTest::mouseClick(h->Command2, Qt::LeftButton);
  EXPECT_EQ(QDir(maps).entryList(QDir::Files), (QStringList{"coast_1998.BMP", "coast_1998.set"}));
  QTest::mouseClick(m.Command39, Qt::LeftButton);
  ASSERT_EQ(m.List2->count(), 1);
  EXPECT_EQ(m.List2->item(0)->text(), "coast_1998");
}

TEST_F(FirstMap, AnImageWithoutCornersOpensWithAMessageNamingItsFile) {
  frm_main& m = setUp();
  QImage scan(40, 20, QImage::Format_RGB32);
  scan.fill(Qt::blue);
  ASSERT_TRUE(scan.save(maps + "/loose.bmp", "BMP"));
  QTest::mouseClick(m.Command39, Qt::LeftButton);
  m.setList2Text("loose");
  ASSERT_EQ(messages().size(), 1);
  EXPECT_TRUE(messages()[0].contains(maps + "/loose.set")) << messages()[0].toStdString();
}

TEST_F(FirstMap, ARenameShowsTheNewNameInTheSheetListAtOnce) {
  for (const char* language : {"English", "Japanese"}) {
    SCOPED_TRACE(language);
    frm_main& m = setUp();
    if (QString(language) == "Japanese") m.menu_Japanese_Click();
    for (const QString& f : QDir(maps).entryList(QDir::Files)) QFile::remove(maps + "/" + f);
    QImage scan(40, 20, QImage::Format_RGB32);
    scan.fill(Qt::blue);
    ASSERT_TRUE(scan.save(maps + "/coast.bmp", "BMP"));
    writeLines(maps + "/coast.set", {"E,139,45,0,N,35,40,0,E,139,52,30,N,35,35,0"});
    QTest::mouseClick(m.Command39, Qt::LeftButton);
    m.setList2Text("coast");
    ASSERT_EQ(programState().current_sheet, "coast");
    home.prompter.asked.clear();

    QTest::mouseClick(m.Main_act[8], Qt::LeftButton);
    auto* h = window<frm_hensyu>(m, "frm_hensyu");
    ASSERT_NE(h, nullptr);
    type(h->Text1, "coast_1998");
    QTest::mouseClick(h->Command2, Qt::LeftButton);
    ASSERT_TRUE(QFileInfo::exists(maps + "/coast_1998.set"));
    // No trip through the basic settings: the list, the open sheet and its label follow.
    ASSERT_EQ(m.List2->count(), 1);
    EXPECT_EQ(m.List2->item(0)->text(), "coast_1998");
    EXPECT_EQ(m.List2Text(), "coast_1998");
    EXPECT_EQ(programState().current_sheet, "coast_1998");
    EXPECT_EQ(m.data_path->text(), "coast_1998");
    const QString done = QString(language) == "English" ? "The map sheet coast was renamed to coast_1998."
                                                        : QString::fromUtf8("地形図 coast の名前を coast_1998 に変えました。");
    EXPECT_EQ(messages(), QStringList{done});
    h->close();
  }
}
