// Field data from the card drawn on the map: the import window opened from the menu, a card
// folder written here, the picked point added to the point file in use and the map redrawn.
#include "core/cp932.h"
#include "core/textfile.h"
#include "pda/pda_import_window.h"
#include "points/point_table.h"
#include "shell_fixture.h"

#include <QImage>
#include <QTest>

using namespace vantrel;

namespace {

class PdaImportToMap : public test::ShellTest {};

TEST_F(PdaImportToMap, PickedCardPointBecomesAPointOnTheMap) {
  const QString maps = makeMapFolder("maps", {"points.csv"});
  const QString pointFile = maps + "/chisou_men/points.csv";
  const QByteArray existing =
      toCp932(QString::fromUtf8(" 1 ,13976000.00,3571000.00,,,,N1E,1E,080228-001*5,,●, 2 , 0 , 0 , 0 , 0 , 0 , 0 ,,,,,, 0 ,"));
  test::writeFileBytes(pointFile, existing + "\r\n");
  frm_main& m = startWithSheet533946(maps, QString::fromUtf8("東京東北部"));
  openSheetOnCanvas(m, QString::fromUtf8("東京東北部"));
  ASSERT_EQ(pointTable().count(), 1) << messages().join('|').toStdString();

  // The card: a file of two listed points (139.80 E 35.72 N and one elsewhere) and a
  // hostile one whose name would leave the data folder.
  const QString card = file("PDA1");
  test::writeFileBytes(card + "/chisou/20080228_001.csv",
                       toCp932(QString::fromUtf8("1,503280,128592,12,,,N30E,45W,P1,P1,砂岩,地層面,,0,080228-002,,0\r\n"
                                                 "1,503300,128600,12,,,N30E,45W,P2,P2,砂岩,地層面,,0,080228-003,,0\r\n")));
  test::writeFileBytes(card + "/chisou/evil.csv", "1,503280,128592,,,,,,../../x,,,,,0,,,0\r\n");
  test::writeFileBytes(card + "/settei/Chiso.txt", toCp932(QString::fromUtf8("砂岩,泥岩\r\n0 0 255,0 255 0\r\n")));

  m.menu_PDA_Click();
  auto* w = m.findChild<PDA_DATA*>();
  if (!w)
    for (QWidget* t : QApplication::topLevelWidgets())
      if ((w = qobject_cast<PDA_DATA*>(t))) break;
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->isVisible());
  EXPECT_EQ(w->Text1->text(), "points");
  home.prompter.fileAnswers = {card};
  QTest::mouseClick(w->Drive1, Qt::LeftButton);
  ASSERT_EQ(w->List1->count(), 3);
  // Rows are listed file by file: the second row is P2, the first P1; pick P1 and the
  // hostile row.
  int p1 = -1, evil = -1;
  for (int i = 0; i < w->List1->count(); ++i) {
    if (w->List1->item(i)->text().startsWith("P1 ")) p1 = i;
    if (w->List1->item(i)->text().startsWith("../../x")) evil = i;
  }
  ASSERT_GE(p1, 0);
  ASSERT_GE(evil, 0);
  for (int row : {p1, evil}) {
    QListWidgetItem* it = w->List1->item(row);
    QTest::mouseClick(w->List1->viewport(), Qt::LeftButton, {}, w->List1->visualItemRect(it).center());
  }
  const QImage before = m.Picture1->snapshot();
  home.prompter.asked.clear();
  home.prompter.messageAnswers = {MsgAnswer::Yes};
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  ASSERT_EQ(messages().size(), 2) << messages().join('|').toStdString();
  EXPECT_TRUE(messages().last().startsWith(QString::fromUtf8("登録が終了しました。")));
  EXPECT_TRUE(messages().last().contains("../../x")) << "the refused row is told";

  const QByteArray added = toCp932(QString::fromUtf8(
      "1,13980000.00,3572000.00,12,砂岩,地層面,N30E,45W,080228-002,P1,○, 1, 0 , 0 , 255 , ,  ,   , ,  ,PDA1_P1, ,  ,0"));
  EXPECT_EQ(test::fileBytes(pointFile), existing + "\r\n" + added + "\r\n");
  ASSERT_EQ(pointTable().count(), 2);
  EXPECT_DOUBLE_EQ(pointTable().at(2).x, 13980000);
  EXPECT_EQ(pointTable().at(2).link, "P1");

  float px = 0, py = 0;
  m.map_view.henkan_px4(13980000, 3572000, px, py);
  const double f = m.Picture1->hDC().displayFactor();
  const QImage after = m.Picture1->snapshot();
  int changed = 0;
  for (int dy = -6; dy <= 6; ++dy)
    for (int dx = -6; dx <= 6; ++dx) {
      const QPoint at(static_cast<int>(px * f) + dx, static_cast<int>(py * f) + dy);
      if (after.rect().contains(at) && after.pixel(at) != before.pixel(at)) ++changed;
    }
  EXPECT_GT(changed, 4) << "the new point's mark";
  w->close();
}

}  // namespace
