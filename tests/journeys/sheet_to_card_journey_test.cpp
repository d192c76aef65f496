// Journey: an arbitrary sheet from registration to the field terminal's card and back. Two
// scans registered by their corners; one opened from the sheet chooser; its corners edited
// and its name changed (refused: another sheet's name in other letters, a name code page 932
// cannot hold, an existing name; taken: its own name in other letters); the program started
// again on it. Then the card side: the card the terminal brings back with broken files,
// folders in other letter cases and a stored Windows path, imported into the point file.
#include "day.h"

#include "core/cp932.h"
#include "maps/frm_chikeizu_sentaku.h"
#include "maps/frm_hensyu.h"
#include "pda/chikeizu_sel.h"
#include "pda/frm_gazou_bunkatu.h"
#include "pda/pda_import_window.h"
#include "platform/twips.h"

#include <QDir>
#include <QTest>
#include "support/wait_until.h"

using namespace vantrel;
using namespace vantrel::journey;

namespace {

// coast: 139°45'00"E 35°40'00"N to 139°46'00"E 35°39'20"N; Bay one chooser cell east of it.
const std::array<Corner, 4> kCoast{{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"},
                                    {"N", "35", "39", "20"}}};
const std::array<Corner, 4> kBay{{{"E", "139", "55", "0"}, {"N", "35", "40", "0"}, {"E", "139", "56", "0"},
                                  {"N", "35", "39", "20"}}};

class SheetToCardJourney : public Day {
 protected:
  // The sheet chooser from the main window's button "地図".
  frm_chikeizu_sentaku* chooser() {
    click(main->Command39);
    auto* c = taskWindow<frm_chikeizu_sentaku>("frm_chikeizu_sentaku");
    if (!c || !c->isVisible()) stepFailed(QStringLiteral("the sheet chooser did not open"));
    return c;
  }
  // A click in the middle of the chooser's cell that shows `name`.
  void pickCell(frm_chikeizu_sentaku* c, const QString& name) {
    click(c->Picture1, Qt::LeftButton, c->Picture1->rect().topLeft());  // the window to the front
    for (int i = 1; i <= c->chooser_count; ++i) {
      if (c->chooser_cells[static_cast<size_t>(i)].display_name != name) continue;
      const QRectF r = c->cellRect(i);
      click(c->Picture1, Qt::LeftButton, QPoint(twipsToPx(r.center().x()), twipsToPx(r.center().y())));
      return;
    }
    stepFailed(QStringLiteral("the chooser shows no cell %1").arg(name));
  }
  // The colour in the middle of the chooser's cell that shows `name`; invalid when none does.
  static QColor cellColour(frm_chikeizu_sentaku* c, const QString& name) {
    for (int i = 1; i <= c->chooser_count; ++i) {
      if (c->chooser_cells[static_cast<size_t>(i)].display_name != name) continue;
      const QRectF r = c->cellRect(i);
      return c->Picture1->image().pixelColor(twipsToPx(r.right()) - 3, twipsToPx(r.bottom()) - 3);
    }
    return {};
  }
  // The corner editing window from its tool button, for the sheet chosen in the main window.
  frm_hensyu* cornerWindow() {
    click(main->Main_act[8]);
    auto* h = taskWindow<frm_hensyu>("frm_hensyu");
    if (!h || !h->isVisible()) stepFailed(QStringLiteral("the corner window did not open"));
    return h;
  }
  QStringList sheetFiles() const {
    QStringList out = QDir(data()).entryList({"*.bmp", "*.BMP", "*.set", "*.SET"}, QDir::Files, QDir::Name);
    return out;
  }
  // The image data set window from the Tools menu: `image` of the map folder cut into `card`.
  QStringList imageDataSet(const QString& image, const QString& card) {
    chooseMenu({main->menu_tool}, main->menu_bunkatu);
    auto* w = taskWindow<frm_gazou_bunkatu>("frm_gazou_bunkatu");
    if (!w || !w->isVisible()) stepFailed(QStringLiteral("the image data set window did not open"));
    chooseRow(w->File1, image);
    answerFolder(card);
    click(w->Drive2);
    click(w->Command1);
    if (!test::waitUntil([&] { return !w->running(); }, test::Work::LongRun)) stepFailed(QStringLiteral("the image data set never finished"));
    const QStringList said = newMessages();
    closeByTitleBar(w);
    return said;
  }
  // The export window from the button "ＰＤＡ", the card chosen, the points sent.
  QStringList transfer(const QString& card) {
    click(main->Command38);
    auto* e = taskWindow<chikeizu_sel>("chikeizu_sel");
    if (!e || !e->isVisible()) stepFailed(QStringLiteral("the export window did not open"));
    answerFolder(card);
    click(e->Drive1);
    click(e->Command10);  // 観測データを転送
    const QStringList said = newMessages();
    closeByTitleBar(e);
    return said;
  }
  // The import window from the Tools menu; the card chosen when `card` is given.
  PDA_DATA* importWindow(const QString& card = QString()) {
    chooseMenu({main->menu_tool}, main->menu_PDA);
    PDA_DATA* w = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<PDA_DATA*>(t); p && p->isVisible()) w = p;
    if (!w) stepFailed(QStringLiteral("the import window did not open"));
    if (!card.isEmpty()) {
      answerFolder(card);
      click(w->Drive1);
    }
    return w;
  }
  static QStringList rows(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
  QString list2Text() const {
    QListWidgetItem* it = main->List2->currentItem();
    return it && it->isSelected() ? it->text() : QString();
  }
  QStringList list2() const {
    QStringList out;
    for (int i = 0; i < main->List2->count(); ++i) out << main->List2->item(i)->text();
    return out;
  }
};

TEST_F(SheetToCardJourney, RegisterChooseEditRenameReopen) {
  frm_main& m = firstStart(japaneseWords());
  basicSettings(japaneseWords(), data(), "points");
  registerSheet(japaneseWords(), "coast", kCoast);
  registerSheet(japaneseWords(), "Bay", kBay);
  m.Picture1->window()->resize(1200, 900);
  EXPECT_EQ(sheetFiles(), (QStringList{"Bay.BMP", "Bay.set", "coast.BMP", "coast.set"}));

  // The chooser lists both; a click on coast's cell opens it in the main window.
  frm_chikeizu_sentaku* c = chooser();
  pickCell(c, "coast");
  EXPECT_EQ(programState().current_sheet, "coast");
  const QImage coastShown = canvas();

  // The corner window shows coast's corners; the lower-right seconds are corrected.
  frm_hensyu* h = cornerWindow();
  EXPECT_EQ(h->Text1->text(), "coast");
  EXPECT_EQ(h->DO_IN[0]->text(), "139");
  EXPECT_EQ(h->BYO_IN[3]->text(), "20");
  typeInto(h->BYO_IN[3], "30");
  newMessages();

  // Refused names: nothing on disk changes.
  const Tree before = everything();
  for (const QString& refused :
       {QStringLiteral("bay"), QStringLiteral("Bay"), QString::fromUtf8("coast\u00e9"), QStringLiteral("coast.v2")}) {
    typeInto(h->Text1, refused);
    click(h->Command2);
    const QStringList said = newMessages();
    EXPECT_EQ(said.size(), 1) << refused.toStdString() << ": " << said.join('|').toStdString();
    EXPECT_EQ(changes(before, everything()), QStringList{}) << refused.toStdString();
  }
  EXPECT_EQ(list2(), (QStringList{"Bay", "coast"}));

  // Its own name in capitals: the sheet moves, with the corrected corners.
  typeInto(h->Text1, "COAST");
  click(h->Command2);
  const QStringList renamed = newMessages();
  EXPECT_EQ(renamed.size(), 1) << renamed.join('|').toStdString();
  EXPECT_EQ(sheetFiles(), (QStringList{"Bay.BMP", "Bay.set", "COAST.BMP", "COAST.set"}));
  EXPECT_EQ(test::fileBytes(data("COAST.set")), "E,139,45,0,N,35,40,0,E,139,46,0,N,35,39,30\r\n");
  EXPECT_EQ(list2(), (QStringList{"Bay", "COAST"}));
  EXPECT_EQ(programState().current_sheet, "COAST") << "the open sheet follows its new name";
  closeByTitleBar(h);
  // The chooser, open all along, shows the new name in the open sheet's yellow cell.
  EXPECT_EQ(cellColour(c, "COAST"), QColor(255, 255, 0)) << "the renamed sheet's cell";
  EXPECT_EQ(cellColour(c, "coast"), QColor()) << "no cell keeps the old name";
  closeByTitleBar(c);

  // Started again, the chooser opens the sheet under its new name.
  endProgram();
  startProgram();
  EXPECT_EQ(newMessages(), QStringList{});
  main->Picture1->window()->resize(1200, 900);
  c = chooser();
  pickCell(c, "COAST");
  EXPECT_EQ(programState().current_sheet, "COAST");
  closeByTitleBar(c);
  EXPECT_EQ(newMessages(), QStringList{});
  const QImage again = canvas();
  EXPECT_NE(again, coastShown) << "the corrected corners draw the sheet taller";

  // The chooser shown once more (its button lists the sheets again) and closed: the corner
  // window still works on the open sheet.
  closeByTitleBar(chooser());
  EXPECT_EQ(list2Text(), "COAST") << "the open sheet stays chosen in the list";
  h = cornerWindow();
  EXPECT_EQ(h->Text1->text(), "COAST");
  EXPECT_EQ(h->BYO_IN[3]->text(), "30");
  closeByTitleBar(h);
}

// The card side. Two points on the sheet; the sheet's image cut into a card folder; the
// points sent to it. In the field the terminal measures one point again and adds an area;
// the card comes back with a broken file, its folders written in capitals and a stored
// Windows path. Meanwhile a point waits half-edited in the panel. The import adds the new
// points, keeps every line of the point file, tells what it left out, and the panel's Save
// keeps the imported points.
TEST_F(SheetToCardJourney, CardRoundTripWithBrokenFilesAndOtherCases) {
  frm_main& m = startOnSheet("coast", kCoast);
  newPoint(canvasPixel(13975200, 3566400), m.mnu_sinki,
           {"100", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), "N20E", "30W", "1"});
  newPoint(canvasPixel(13975800, 3565800), m.mnu_sinki,
           {"110", QString::fromUtf8("泥岩"), QString::fromUtf8("地層面"), "N40E", "20W", "2"});
  const QStringList pointsBefore = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(pointsBefore.size(), 2);
  newMessages();

  const QString card = data("card");
  QDir().mkpath(card);
  const QStringList cut = imageDataSet("coast.BMP", card);
  ASSERT_FALSE(cut.isEmpty());
  EXPECT_EQ(cut.last(), QString::fromUtf8("画像分割が完了しました。")) << cut.join('|').toStdString();
  for (const char* zoom : {"chizu", "chizu2", "chizu3", "CHIZU4"})
    EXPECT_TRUE(fileExists(card + "/" + zoom + "/SET.INI")) << zoom;

  const QStringList sent = transfer(card);
  EXPECT_EQ(sent.size(), 1) << sent.join('|').toStdString();
  const QStringList cardFiles = QDir(card + "/chisou").entryList(QDir::Files, QDir::Name);
  ASSERT_EQ(cardFiles.size(), 2) << cardFiles.join(' ').toStdString();

  // The terminal: one point measured again, an area added, a file it could not finish; its
  // FAT card shows the folders in capitals.
  ASSERT_TRUE(QDir(card).rename("chisou", "CHISOU"));
  ASSERT_TRUE(QDir(card).rename("settei", "SETTEI"));
  ASSERT_TRUE(QDir(card + "/SETTEI").rename("Chiso.txt", "CHISO.TXT"));
  test::writeFileBytes(card + "/SETTEI/CHISO.TXT", toCp932(QString::fromUtf8("砂岩,泥岩\r\n0 0 255,0 128 0\r\n")));
  test::writeFileBytes(card + "/CHISOU/20261213_010.CSV",
                       toCp932(QString::fromUtf8("1,503118,128390,105,,,N25E,35W,P10,P10,泥岩,地層面,,0,261213-010,,0\r\n")));
  test::writeFileBytes(card + "/CHISOU/20261213_011.csv",
                       toCp932(QString::fromUtf8("1,503130,128380,,,,,,A11,A11,砂岩,範囲,,0,261213-011,,3,"
                                                 "503125,128385,503135,128385,503130,128375\r\n")));
  test::writeFileBytes(card + "/CHISOU/20261213_012.csv", QByteArray("1,abc,128380,,,,,,B12,B12,,,,0,x,,0\r\n"));
  test::writeFileBytes(card + "/CHISOU/20261213_013.csv", QByteArray("1,503120,\x81"));
  writeLines(program("pda_pass.dat"), {QStringLiteral("E:\\PDA\\card")});

  // A point of the map opened for a change in the panel and left unsaved.
  click(m.Picture1, Qt::RightButton, canvasPixel(13975200, 3566400));
  choosePopupItem(m.mnuPopup1, m.mnu_henkou);
  PointPanel& panel = *m.Frame22;
  if (!panel.isVisible()) stepFailed("the point panel did not open");
  typeInto(panel.Text14[6], "35W");
  const QImage mapBefore = canvas();

  PDA_DATA* w = importWindow(card);
  const QStringList listed = rows(w->List1);
  EXPECT_EQ(listed.size(), 5) << listed.join('|').toStdString();
  const QStringList listSaid = newMessages();
  EXPECT_EQ(listSaid.size(), 1) << "the broken files are named: " << listSaid.join('|').toStdString();
  for (int i = 0; i < w->List1->count(); ++i) {
    const QString row = w->List1->item(i)->text();
    if (row.startsWith("P10 ") || row.startsWith("A11 ") || row.startsWith("B12 ")) chooseRow(w->List1, row);
  }
  answerMessage(MsgAnswer::Yes);
  click(w->Command1);
  const QStringList said = newMessages();
  ASSERT_FALSE(said.isEmpty());
  EXPECT_TRUE(said.last().startsWith(QString::fromUtf8("登録が終了しました。"))) << said.join('|').toStdString();
  EXPECT_TRUE(said.last().contains("B12")) << "the point without a number is named: " << said.join('|').toStdString();
  closeByTitleBar(w);

  const QStringList after = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(after.size(), 4) << after.join('\n').toStdString();
  EXPECT_EQ(after.mid(0, 2), pointsBefore) << "every old line kept";
  EXPECT_TRUE(after[2].startsWith("1,13975500.00,3566388.89,105,")) << after[2].toStdString();
  EXPECT_TRUE(after[3].contains(QString::fromUtf8(",範囲, 1, 0 , 0 , 255 ,"))) << after[3].toStdString();
  EXPECT_GT(changedNear(mapBefore, canvas(), canvasPixel(13975500, 3566388.89), 6), 4) << "the imported point is drawn";

  // The panel's Save keeps the imported points and changes only its own.
  click(panel.Command9);
  EXPECT_EQ(newMessages(), QStringList{});
  const QStringList saved = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(saved.size(), 4) << saved.join('\n').toStdString();
  EXPECT_TRUE(saved[0].contains(",N20E,35W,")) << saved[0].toStdString();
  // A save writes every line again from the table (print forms, a size 0 read as 2): what a
  // point is stays.
  EXPECT_EQ(saved[1].section(',', 0, 10), pointsBefore[1].section(',', 0, 10));
  for (int k : {2, 3}) EXPECT_EQ(saved[k].section(',', 1, 10), after[k].section(',', 1, 10)) << k;
  const QStringList vertices = after[3].section(',', 24).split(',', Qt::SkipEmptyParts);
  const QStringList savedVertices = saved[3].section(',', 24).split(',', Qt::SkipEmptyParts);
  ASSERT_EQ(savedVertices.size(), 6) << saved[3].toStdString();
  for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(savedVertices[k].trimmed().toDouble(), vertices[k].toDouble()) << k;

  // The card folder is remembered for the next opening.
  w = importWindow();
  EXPECT_EQ(QDir(w->Dir1->path()), QDir(card));
  EXPECT_EQ(rows(w->List1), listed);
  newMessages();

  // The re-measured point into a point file of its own, which the basic settings then offer.
  for (int i = 0; i < w->List1->count(); ++i)
    if (w->List1->item(i)->text().startsWith("P10 ")) chooseRow(w->List1, w->List1->item(i)->text());
  typeInto(w->Text1, "field");
  click(w->Command1);
  const QStringList fieldSaid = newMessages();
  ASSERT_EQ(fieldSaid.size(), 1) << fieldSaid.join('|').toStdString();
  EXPECT_TRUE(fieldSaid[0].startsWith(QString::fromUtf8("登録が終了しました。"))) << fieldSaid[0].toStdString();
  EXPECT_EQ(cp932Lines(pointFile("field.csv")).size(), 1);

  // The same point as a stratum surface for the modeller. The file list beside the surface
  // name also lists the point files: picking the one in use is refused, nothing lost.
  answerFolder(data("chisou_men"));
  click(w->Drive3);
  chooseRow(w->File3, "points.csv");
  EXPECT_EQ(w->Text2->text(), "points");
  const QByteArray pointBytes = test::fileBytes(pointFile("points.csv"));
  answerMessage(MsgAnswer::Yes);
  click(w->Command2);
  const QStringList refusedSurface = newMessages();
  EXPECT_EQ(test::fileBytes(pointFile("points.csv")), pointBytes) << "the point file in use is kept";
  ASSERT_FALSE(refusedSurface.isEmpty());
  EXPECT_TRUE(refusedSurface.last().contains("points")) << refusedSurface.join('|').toStdString();
  EXPECT_FALSE(refusedSurface.last().startsWith(QString::fromUtf8("登録が終了しました。")));
  typeInto(w->Text2, "F1");
  click(w->Command2);
  const QStringList surfaceSaid = newMessages();
  ASSERT_EQ(surfaceSaid.size(), 1) << surfaceSaid.join('|').toStdString();
  EXPECT_TRUE(surfaceSaid[0].startsWith(QString::fromUtf8("登録が終了しました。"))) << surfaceSaid[0].toStdString();
  EXPECT_EQ(cp932Lines(pointFile("F1.csv")).size(), 1);
  EXPECT_EQ(cp932Lines(pointFile("F1.par")), QStringList{QString::fromUtf8("1,1,F1,192,192,192,堆積, 0 , 0 ,1.5,1.5")});
  closeByTitleBar(w);
  chooseMenu({m.menu_file}, m.menu_settei);
  EXPECT_TRUE(m.Frame2->isVisible());
  EXPECT_TRUE(m.File11->names().contains("field.csv")) << "the new point file is listed";
  EXPECT_EQ(m.File11->selectedNames(), QStringList{"points.csv"}) << "the file in use stays chosen";
}

}  // namespace
