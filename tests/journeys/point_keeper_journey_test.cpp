// Journey: several windows change one point file. A point open in the panel while the
// clinometer updates it; a delete right after such an update; "-9999" typed as "no value";
// a card import with such a row, its window left open while the basic settings move to
// another data folder and point file. The point file keeps each point once, with the values
// the user chose, and every line another window wrote.
#include "day.h"

#include "core/cp932.h"
#include "core/textfile.h"
#include "pda/pda_import_window.h"

using namespace vantrel;
using namespace vantrel::journey;

namespace {

const std::array<Corner, 4> kCoast{{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"},
                                    {"N", "35", "39", "20"}}};
// The clinometer measures point 1 again: N7E 23E.
const std::vector<std::string> kAgain{"1,P,N7E,23E,3,0,,2008/02/28 10:15:30,1,0,0,A,3539.7000,N,13945.3000,E"};

class PointKeeperJourney : public Day {
 protected:
  QByteArray fileBytesOf(const QString& name) const { return test::fileBytes(pointFile(name)); }
  // Where the point is on the map as it is drawn now (a redraw may move the view).
  QPoint at() const { return canvasPixel(13975200, 3566400); }
  // A point saved through the panel, measurement number 1, at a known place.
  void firstPoint(frm_main& m) {
    newPoint(at(), m.mnu_sinki, {"100", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), "N10E", "10E", "1"});
    EXPECT_EQ(cp932Lines(pointFile("points.csv")).size(), 1);
    newMessages();
  }
  // The point opened in the panel and its elevation typed, not saved.
  PointPanel& openAndChange(frm_main& m, const QString& elevation) {
    click(m.Picture1, Qt::RightButton, at());
    choosePopupItem(m.mnuPopup1, m.mnu_henkou);
    PointPanel& panel = *m.Frame22;
    if (!panel.isVisible()) stepFailed("the point panel did not open");
    typeInto(panel.Text14[2], elevation);
    return panel;
  }
  // The clinometer's record registered, its window closed.
  void clinometerAgain() {
    Tiltrak_Read2* w = download(kAgain);
    registerRecords(w);
    EXPECT_EQ(newMessages(), QStringList{QString::fromUtf8("1個のデータを書き込みました。")});
    closeByTitleBar(w);
  }
  PDA_DATA* importWindow(const QString& card) {
    chooseMenu({main->menu_tool}, main->menu_PDA);
    PDA_DATA* w = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<PDA_DATA*>(t); p && p->isVisible()) w = p;
    if (!w) stepFailed(QStringLiteral("the import window did not open"));
    answerFolder(card);
    click(w->Drive1);
    return w;
  }
};

// The panel's Save after the clinometer changed its point: a question, never a second line.
TEST_F(PointKeeperJourney, SaveAfterTheClinometerChangedThePointAsksAndNeverWritesItTwice) {
  frm_main& m = startOnSheet("coast", kCoast);
  firstPoint(m);

  PointPanel& panel = openAndChange(m, "555");
  clinometerAgain();
  const QStringList updated = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(updated.size(), 1);
  EXPECT_TRUE(updated[0].contains(",N7E,23E,")) << updated[0].toStdString();

  // Cancel: nothing written, the panel stays open with the user's values.
  answerMessage(MsgAnswer::Cancel);
  click(panel.Command9);
  QStringList said = newMessages();
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said[0].contains(QString::fromUtf8("他のウィンドウかプログラムで変更されています"))) << said[0].toStdString();
  EXPECT_EQ(cp932Lines(pointFile("points.csv")), updated);
  EXPECT_TRUE(panel.isVisible());

  // Written over: one line, all of it the panel's (its strike and dip, its elevation).
  answerMessage(MsgAnswer::Yes);
  click(panel.Command9);
  said = newMessages();
  ASSERT_EQ(said.size(), 1) << said.join('|').toStdString();
  QStringList lines = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].contains(",555,")) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains(",N10E,10E,")) << lines[0].toStdString();
  EXPECT_FALSE(lines[0].contains("2008/02/28")) << "no mix of the two: " << lines[0].toStdString();
  EXPECT_FALSE(panel.isVisible());

  // Again, and the other change kept: the clinometer's values stay, the panel's go.
  PointPanel& again = openAndChange(m, "777");
  clinometerAgain();
  answerMessage(MsgAnswer::No);
  click(again.Command9);
  EXPECT_EQ(newMessages().size(), 1);
  lines = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].contains(",N7E,23E,")) << lines[0].toStdString();
  EXPECT_FALSE(lines[0].contains(",777,")) << lines[0].toStdString();

  // Opened after the clinometer's change, the point saves without a question.
  PointPanel& later = openAndChange(m, "888");
  click(later.Command9);
  EXPECT_EQ(newMessages(), QStringList{});
  lines = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].contains(",888,")) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains(",N7E,23E,")) << lines[0].toStdString();
  EXPECT_EQ(fileBytesOf("points.csv"), test::fileBytes(pointFile("csv/points.csv"))) << "the copy follows the file";
}

// A delete right after the clinometer updated the point finds it.
TEST_F(PointKeeperJourney, DeleteRightAfterTheClinometerUpdateFindsThePoint) {
  frm_main& m = startOnSheet("coast", kCoast);
  firstPoint(m);
  clinometerAgain();
  answerMessage(MsgAnswer::Ok);
  click(m.Picture1, Qt::RightButton, at());
  choosePopupItem(m.mnuPopup1, m.mnu_del);
  const QStringList said = newMessages();
  ASSERT_EQ(said.size(), 1) << said.join('|').toStdString();
  EXPECT_TRUE(said[0].contains(QString::fromUtf8("を削除してよろしいですか"))) << said[0].toStdString();
  EXPECT_EQ(cp932Lines(pointFile("points.csv")), QStringList{});
  EXPECT_EQ(test::fileBytes(pointFile("csv/points.csv")), QByteArray()) << "the copy is the file after the delete";
}

// The panel opened right after the clinometer updated the point, with no redraw between:
// the point is the line the clinometer wrote, so the save asks nothing and keeps both.
TEST_F(PointKeeperJourney, PanelOpenedRightAfterTheClinometerUpdateSavesWithoutAQuestion) {
  frm_main& m = startOnSheet("coast", kCoast);
  firstPoint(m);
  clinometerAgain();
  PointPanel& panel = openAndChange(m, "321");
  click(panel.Command9);
  EXPECT_EQ(newMessages(), QStringList{});
  const QStringList lines = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].contains(",321,")) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains(",N7E,23E,")) << lines[0].toStdString();
  EXPECT_FALSE(panel.isVisible());
}

// A survey copied from another system with its point-file folder spelt in capitals: the
// settings, the panel and the clinometer all work in that folder, and no second one is made.
TEST_F(PointKeeperJourney, AFolderSpeltInCapitalsIsTheOneEveryWindowUses) {
  QDir().mkpath(data("CHISOU_MEN"));
  frm_main& m = startOnSheet("coast", kCoast);
  newPoint(at(), m.mnu_sinki, {"100", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), "N10E", "10E", "1"});
  const QString file = data("CHISOU_MEN/points.csv");
  EXPECT_EQ(cp932Lines(file).size(), 1);
  newMessages();
  clinometerAgain();
  const QStringList lines = cp932Lines(file);
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].contains(",N7E,23E,")) << lines[0].toStdString();
  EXPECT_EQ(test::fileBytes(file), test::fileBytes(data("CHISOU_MEN/csv/points.csv"))) << "the copy beside it";
  EXPECT_FALSE(QFileInfo::exists(data("chisou_men"))) << "no second folder";
}

// "-9999" typed as "no value" is refused; X -9999 removes the point and says so; lines of
// the file holding the mark are left out by a save that says how many.
TEST_F(PointKeeperJourney, TheSkipMarkEntersTheFileOnlyWhenMeant) {
  frm_main& m = startOnSheet("coast", kCoast);
  firstPoint(m);
  const QByteArray before = fileBytesOf("points.csv");

  PointPanel& panel = openAndChange(m, "-9999");
  click(panel.Command9);
  EXPECT_EQ(newMessages(), QStringList{QString::fromUtf8(
                               "[H(m)]に「-9999」は使えません。「-9999」を含む行は地点として読まれず、失われます。"
                               "点を削除するにはXに-9999を入力して保存して下さい。")});
  EXPECT_EQ(fileBytesOf("points.csv"), before);
  EXPECT_TRUE(panel.isVisible()) << "the panel stays open to mend the field";

  // Another program left a line holding the mark; the next save leaves it out and says so.
  test::writeFileBytes(pointFile("points.csv"), before + "1,-9999,old,\r\n");
  typeInto(panel.Text14[2], "120");
  click(panel.Command9);
  EXPECT_EQ(newMessages(), QStringList{QString::fromUtf8(
                               "地点登録ファイルの「-9999」を含む1行は地点ではないため、保存で除きました。")});
  QStringList lines = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].contains(",120,")) << lines[0].toStdString();

  // X -9999: the design's way to remove a point by saving it.
  PointPanel& removing = openAndChange(m, "120");
  typeInto(removing.Text14[0], "-9999");
  click(removing.Command9);
  const QStringList said = newMessages();
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said[0].contains(QString::fromUtf8("Xが-9999のため"))) << said[0].toStdString();
  EXPECT_EQ(cp932Lines(pointFile("points.csv")), QStringList{});
}

// The import window left open while the basic settings choose another data folder and
// point file: activated again, it imports into the new file. A row whose elevation is
// "-9999" is refused and named.
TEST_F(PointKeeperJourney, CardImportFollowsTheSettingsAndRefusesSkipMarkRows) {
  frm_main& m = startOnSheet("coast", kCoast);
  firstPoint(m);
  const QByteArray oldFile = fileBytesOf("points.csv");

  const QString card = data("card");
  QDir().mkpath(card + "/chisou");
  QDir().mkpath(card + "/settei");
  test::writeFileBytes(card + "/settei/Chiso.txt", toCp932(QString::fromUtf8("砂岩,泥岩\r\n0 0 255,0 128 0\r\n")));
  test::writeFileBytes(card + "/chisou/20261213_010.csv",
                       toCp932(QString::fromUtf8("1,503118,128390,105,,,N25E,35W,P10,P10,泥岩,地層面,,0,261213-010,,0\r\n")));
  test::writeFileBytes(card + "/chisou/20261213_011.csv",
                       toCp932(QString::fromUtf8("1,503119,128391,-9999,,,N25E,35W,P11,P11,泥岩,地層面,,0,261213-011,,0\r\n")));
  PDA_DATA* w = importWindow(card);
  newMessages();

  // The settings move to another folder and a new point file while the window stays open.
  const QString second = data("second");
  QDir().mkpath(second);
  chooseMenu({m.menu_file}, m.menu_settei);
  if (!m.Frame2->isVisible()) stepFailed("the settings panel did not open");
  basicSettings(japaneseWords(), second, "fresh");
  newMessages();

  click(w->Label1);  // back to the import window
  EXPECT_EQ(w->Text1->text(), "fresh");
  for (int i = 0; i < w->List1->count(); ++i) chooseRow(w->List1, w->List1->item(i)->text());
  answerMessage(MsgAnswer::Yes);
  click(w->Command1);
  const QStringList said = newMessages();
  ASSERT_FALSE(said.isEmpty());
  EXPECT_TRUE(said.last().contains(QString::fromUtf8("1点を追加しました。"))) << said.join('|').toStdString();
  EXPECT_TRUE(said.last().contains("P11")) << "the refused row is named: " << said.join('|').toStdString();
  EXPECT_TRUE(said.last().contains("-9999")) << said.join('|').toStdString();
  closeByTitleBar(w);

  const QStringList fresh = cp932Lines(second + "/chisou_men/fresh.csv");
  ASSERT_EQ(fresh.size(), 1) << fresh.join('\n').toStdString();
  EXPECT_TRUE(fresh[0].startsWith("1,13975500.00,")) << fresh[0].toStdString();
  EXPECT_EQ(fileBytesOf("points.csv"), oldFile) << "the old folder's file is left alone";
}

}  // namespace
