// Journey 3: the field terminal's round trip. The tile pyramid of a sheet, a region picked on
// the map and cut out to a card folder, the points transferred to the card; the terminal
// changes a point in the field; the card's points imported back: every old line of the
// point file is kept byte for byte and the changed point is added once.
#include "day.h"

#include "core/cp932.h"
#include "pda/chikeizu_sel.h"
#include "pda/frm_chikeizu_bunkatu.h"
#include "pda/pda_import_window.h"

#include <QDirIterator>
#include <QTest>
#include "support/wait_until.h"

using namespace vantrel;
using namespace vantrel::journey;

namespace {

class FieldTerminalJourney : public Day {
 protected:
  // The tile pyramid of the sheets of `maps` into `tiles`, from the Tools menu.
  void tilePyramid(const QString& maps, const QString& tiles) {
    chooseMenu({main->menu_tool}, main->menu_PDAbunkatu);
    auto* t = taskWindow<frm_chikeizu_bunkatu>("frm_chikeizu_bunkatu");
    if (!t || !t->isVisible()) stepFailed("the tile window did not open");
    answerFolder(maps);
    click(t->Drive2);
    answerFolder(tiles);
    click(t->Drive1);
    click(t->Command9);
    if (!test::waitUntil([&] { return !t->running(); }, test::Work::LongRun)) stepFailed("the tile pyramid never finished");
    closeByTitleBar(t);
  }
  // The export window from the Tools menu, the region picked on the map, the card chosen.
  chikeizu_sel* exportWindow(QPoint upperLeft, QPoint lowerRight, const QString& card, const QString& tiles) {
    chooseMenu({main->menu_tool}, main->menu_PDAkiridasi);
    auto* e = taskWindow<chikeizu_sel>("chikeizu_sel");
    if (!e || !e->isVisible()) stepFailed("the export window did not open");
    click(main->Picture1, Qt::LeftButton, upperLeft);
    click(main->Picture1, Qt::LeftButton, lowerRight);
    answerFolder(card);
    click(e->Drive1);
    click(e->Command9);
    answerFolder(tiles);
    click(e->Drive2);
    click(e->Command7);
    return e;
  }
  void cutOut(chikeizu_sel* e) {
    answerMessage(MsgAnswer::Ok);
    click(e->Command2[0]);
    if (!test::waitUntil([&] { return !e->running(); }, test::Work::LongRun)) stepFailed("the cut-out never finished");
  }
  // The card's points imported through the import window: the row of `name` picked.
  QStringList importPoint(const QString& card, const QString& name) {
    chooseMenu({main->menu_tool}, main->menu_PDA);
    PDA_DATA* w = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<PDA_DATA*>(t); p && p->isVisible()) w = p;
    if (!w) stepFailed("the import window did not open");
    answerFolder(card);
    click(w->Drive1);
    QListWidgetItem* row = nullptr;
    for (int i = 0; i < w->List1->count(); ++i)
      if (w->List1->item(i)->text().startsWith(name + " ")) row = w->List1->item(i);
    if (!row) stepFailed(name + " is not listed");
    chooseRow(w->List1, row->text());
    answerMessage(MsgAnswer::Yes);
    click(w->Command1);
    const QStringList said = newMessages();
    closeByTitleBar(w);
    return said;
  }
};

TEST_F(FieldTerminalJourney, TilesCardTransferFieldChangeImport) {
  frm_main& m = startOnSheet("533946",
                             {{{"E", "139", "45", "0"}, {"N", "35", "45", "0"}, {"E", "139", "52", "30"}, {"N", "35", "40", "0"}}});
  for (const auto& [lon, lat, n] : {std::tuple{13976000.0, 3571000.0, "1"}, std::tuple{13977000.0, 3572000.0, "2"}})
    newPoint(canvasPixel(lon, lat), m.mnu_sinki, {"100", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), "N20E", "30W", n});
  const QByteArray pointsBefore = test::fileBytes(pointFile("points.csv"));
  ASSERT_EQ(pointsBefore.count("\r\n"), 2);
  newMessages();

  const QString tiles = data("tiles"), card = data("card");
  QDir().mkpath(tiles);
  QDir().mkpath(card);
  tilePyramid(data(), tiles);
  EXPECT_EQ(newMessages().size(), 1);
  EXPECT_TRUE(QFile::exists(tiles + "/533946")) << "the sheet's tile folders";

  chikeizu_sel* e = exportWindow(canvasPixel(13975500, 3572500), canvasPixel(13978000, 3570500), card, tiles);
  EXPECT_EQ(e->Do[0]->text(), "139");
  cutOut(e);
  const QStringList cutSaid = newMessages();
  ASSERT_FALSE(cutSaid.isEmpty());
  EXPECT_TRUE(cutSaid.last().contains(QString::fromUtf8("地図の切り出しが終了しました。"))) << cutSaid.join('|').toStdString();
  EXPECT_TRUE(QFile::exists(card + "/files/pdata.txt"));
  QStringList zoomFolders;
  for (const auto& [name, bytes] : treeOf(card))
    if (name.endsWith("/set.ini") && !bytes.isEmpty()) zoomFolders << name.section('/', 0, -2);
  EXPECT_EQ(zoomFolders.size(), 4) << "each zoom level cut whole: " << zoomFolders.join(' ').toStdString();

  click(e->Command10);  // 観測データを転送
  const QStringList transferSaid = newMessages();
  EXPECT_EQ(transferSaid.size(), 1) << transferSaid.join('|').toStdString();
  EXPECT_EQ(QDir(card + "/chisou").entryList(QDir::Files).size(), 2) << "one card file per point";
  closeByTitleBar(e);

  // In the field the terminal measures the first point again and writes it to its card file.
  test::writeFileBytes(card + "/chisou/20260101_001.csv",
                       toCp932(QString::fromUtf8("1,503136,128556,100,,,N25E,35W,P9,P9,砂岩,地層面,,0,260101-001,,0\r\n")));

  const QStringList said = importPoint(card, "P9");
  ASSERT_FALSE(said.isEmpty());
  EXPECT_TRUE(said.last().startsWith(QString::fromUtf8("登録が終了しました。"))) << said.join('|').toStdString();
  const QByteArray after = test::fileBytes(pointFile("points.csv"));
  EXPECT_TRUE(after.startsWith(pointsBefore)) << "every old line kept byte for byte";
  const QList<QByteArray> added = after.mid(pointsBefore.size()).split('\n');
  ASSERT_EQ(added.size(), 2) << after.toStdString();
  EXPECT_TRUE(added[0].startsWith("1,13976000.00,3571000.00,100,")) << added[0].toStdString();
  EXPECT_TRUE(added[0].contains(",N25E,35W,")) << added[0].toStdString();

  // Imported again: nothing is added twice.
  importPoint(card, "P9");
  EXPECT_EQ(test::fileBytes(pointFile("points.csv")), after);
}

}  // namespace
