// Journey: the surfaces of a geological model. Surfaces made and registered in the stratum
// settings window (kinds, a colour, a fault with its displacements), the main window's
// stratum list following the saved registration, the settings of another model copied in,
// a section line drawn on the map for the windows that read danmen.dat, the fault planes
// of the sheet drawn over the map and the grid file of the sheet listed in the stratum window.
#include "day.h"

#include "core/textfile.h"
#include "strata/frm_SouzyoSet.h"

#include <QFile>
#include <QMenuBar>
#include <QTest>

using namespace vantrel;
using namespace vantrel::journey;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

class ModelSurfacesJourney : public Day {
 protected:
  frm_SouzyoSet* openStrata() {
    chooseMenu({main->menu_3D}, main->menu_souzyo);
    auto* s = taskWindow<frm_SouzyoSet>("frm_SouzyoSet");
    if (!s || !s->isVisible()) stepFailed("the stratum settings did not open");
    return s;
  }
  // An item of the stratum window's own File menu.
  void chooseWindowMenu(frm_SouzyoSet* s, QAction* item) {
    QMenuBar* bar = s->menuBar();
    click(bar, Qt::LeftButton, bar->actionGeometry(s->menu_file->menuAction()).center());
    if (!s->menu_file->isVisible()) stepFailed("the File menu did not open");
    click(s->menu_file, Qt::LeftButton, s->menu_file->actionGeometry(item).center());
  }
  // A new surface of a kind through the attribute panel.
  void newSurface(frm_SouzyoSet* s, const QString& name, const QString& kind) {
    click(s->Command27);
    typeInto(s->Text15, name);
    typeInto(s->Combo2, kind);
    click(s->Command12);
    if (s->List1->findItems(name, Qt::MatchExactly).size() != 1) stepFailed(name + " is not among the unregistered");
  }
  static int rowOf(frm_SouzyoSet* s, const QString& name) {
    for (int i = 0; i < kSurfaceRows; ++i)
      if (s->Label2[size_t(i)]->text() == name) return i;
    stepFailed(name + " has no row");
  }
};

TEST_F(ModelSurfacesJourney, RegisterColourFaultCopySectionOverlay) {
  frm_main& m = startOnSheet("coast",
                             {{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"}, {"N", "35", "39", "20"}}});
  newMessages();

  // ---- the surfaces of the model
  frm_SouzyoSet* s = openStrata();
  newSurface(s, "Tg", u("堆積"));
  chooseRow(s->List1, "Tg");
  click(s->Command1);  // the first surface: no question
  newSurface(s, "F1", u("断層"));
  chooseRow(s->List1, "F1");
  answerMessage(MsgAnswer::Ok);
  click(s->Command1);  // above Tg
  newSurface(s, "Bs", u("基底"));
  chooseRow(s->List1, "Bs");
  answerMessage(MsgAnswer::Ok);
  click(s->Command17);  // at the bottom
  EXPECT_EQ(newMessages(), (QStringList{u("[Tg]の上に[F1]を追加します。よろしいですか。"),
                                        u("最下層に[Bs]を追加します。よろしいですか。")}));
  ASSERT_EQ(s->List2->count(), 3);
  EXPECT_EQ(s->List2->item(0)->text(), "F1");
  EXPECT_EQ(s->List2->item(2)->text(), "Bs");

  // Tg's colour, F1's displacements.
  home.prompter.colorAnswers.push_back(QColor(255, 128, 0));
  click(s->Command8[size_t(rowOf(s, "Tg"))]);
  EXPECT_EQ(s->Text2[size_t(rowOf(s, "Tg"))]->text(), "255");
  click(s->Command11[size_t(rowOf(s, "F1"))]);
  ASSERT_TRUE(s->Frame2->isVisible()) << "the fault panel opens for a fault";
  const char* cells[] = {"10", "0", "-5", "0", "0", "5"};
  for (int c = 0; c < 6; ++c) typeInto(s->Text6[size_t(c)], cells[c]);
  typeInto(s->Text9, "up");
  typeInto(s->Text18, "down");
  click(s->Command9);
  click(s->Command29);  // save
  EXPECT_EQ(newMessages(), QStringList{});

  const QStringList souzyo = cp932Lines(data("chisou_men/souzyo.dat"));
  ASSERT_EQ(souzyo.size(), 3) << souzyo.join('\n').toStdString();
  EXPECT_TRUE(souzyo[0].startsWith("1,1,Bs,")) << souzyo[0].toStdString();
  EXPECT_TRUE(souzyo[1].startsWith(u("1,2,Tg,255,128,0,堆積,"))) << souzyo[1].toStdString();
  EXPECT_TRUE(souzyo[2].startsWith(u("1,3,F1,"))) << souzyo[2].toStdString();
  EXPECT_TRUE(souzyo[2].contains(",10,0,-5,0,0,5,up,down,")) << souzyo[2].toStdString();
  const QStringList f1 = cp932Lines(data("chisou_men/F1.par"));
  ASSERT_EQ(f1.size(), 1);
  EXPECT_TRUE(f1[0].contains(",10,0,-5,0,0,5,up,down,")) << f1[0].toStdString();

  // Tg turned into an active fault: its displacement for F1 kept in Tg.dac.
  typeInto(s->Combo1[size_t(rowOf(s, "Tg"))], u("活断層"));
  click(s->Command11[size_t(rowOf(s, "Tg"))]);
  ASSERT_TRUE(s->Frame7->isVisible()) << "the active-fault panel opens";
  typeInto(s->Text10[0], "3");
  typeInto(s->Text16[0], "-2");
  click(s->Command25);
  EXPECT_FALSE(s->Frame7->isVisible());
  const QStringList dac = cp932Lines(data("chisou_men/Tg.dac"));
  ASSERT_EQ(dac.size(), 3) << dac.join('|').toStdString();
  EXPECT_EQ(dac[2], "F1,3,,,,,,-2,");
  click(s->Command29);
  EXPECT_TRUE(cp932Lines(data("chisou_men/souzyo.dat")).value(1).contains(u(",活断層,")));
  EXPECT_EQ(newMessages(), QStringList{});

  // Bs dragged to the top and back: each drop saves the order.
  QListWidget* l2 = s->List2;
  drag(l2->viewport(), l2->visualItemRect(l2->item(2)).center(), l2->visualItemRect(l2->item(0)).center());
  EXPECT_EQ(cp932Lines(data("chisou_men/souzyo.dat")).value(2).section(',', 2, 2), "Bs");
  drag(l2->viewport(), l2->visualItemRect(l2->item(0)).center(), l2->visualItemRect(l2->item(2)).center());
  EXPECT_EQ(cp932Lines(data("chisou_men/souzyo.dat")).value(0).section(',', 2, 2), "Bs");
  EXPECT_EQ(cp932Lines(data("chisou_men/Tg.par")).value(0).section(',', 6, 6), u("活断層")) << "the kinds stay";

  // The main window's stratum list follows the saved registration, top first.
  closeByTitleBar(s);
  click(m.Picture1, Qt::LeftButton, canvasPixel(13975100, 3566600));
  QStringList strata;
  for (int i = 0; i < m.Combo6->count(); ++i) strata << m.Combo6->itemText(i);
  EXPECT_EQ(strata, (QStringList{"F1", "Tg", "Bs"}));

  // ---- the settings of another model copied in
  const QString other = data("other");
  QDir().mkpath(other + "/chisou_men");
  writeLines(other + "/chisou_men/souzyo.dat",
             {u("1,1,Sa,0,0,255,堆積, 0 , 1 , 1 ,1.5,1.5, 0 , 0 ,, 0 ,, 0 ,, 0 ,, 0 ,, 0 ,, 0 ,,,,,,,,, 0 ,,"),
              u("1,2,Md,0,255,0,浸食, 0 , 1 , 1 ,1.5,1.5, 0 , 0 ,, 0 ,, 0 ,, 0 ,, 0 ,, 0 ,, 0 ,,,,,,,,, 0 ,,")});
  writeLines(other + "/chisou_men/chisou_no.Dat", {"1,Sa", "2,Md"});
  s = openStrata();
  chooseWindowMenu(s, s->menu_copy);
  ASSERT_TRUE(s->Frame5->isVisible());
  answerFolder(other);
  click(s->Drive1);
  answerMessage(MsgAnswer::Ok);  // the current settings are overwritten
  click(s->Command21);
  newMessages();
  ASSERT_EQ(s->List2->count(), 2);
  EXPECT_EQ(s->List2->item(0)->text(), "Md");
  EXPECT_EQ(s->Combo1[size_t(rowOf(s, "Md"))]->currentText(), u("浸食"));
  // The surfaces of the old registration are unregistered, none lost.
  QStringList unregistered;
  for (int i = 0; i < s->List1->count(); ++i) unregistered << s->List1->item(i)->text();
  unregistered.sort();
  EXPECT_EQ(unregistered, (QStringList{"Bs", "F1", "Tg"}));
  click(s->Command29);  // the copied model saved: its surfaces get their own .par files
  EXPECT_TRUE(fileExists(data("chisou_men/Md.par")));
  closeByTitleBar(s);
  click(m.Picture1, Qt::LeftButton, canvasPixel(13975100, 3566600));
  strata.clear();
  for (int i = 0; i < m.Combo6->count(); ++i) strata << m.Combo6->itemText(i);
  EXPECT_EQ(strata, (QStringList{"Md", "Sa"}));
  newMessages();

  // ---- a section line for the windows that read danmen.dat
  click(m.Command25);
  const QPoint a = canvasPixel(13975200, 3566500), b = canvasPixel(13975800, 3565500);
  click(m.Picture1, Qt::LeftButton, a);
  click(m.Picture1, Qt::LeftButton, b);
  const QPointF sectionA(m.SectionStartX, m.SectionStartY), sectionB(m.SectionEndX, m.SectionEndY);
  const QStringList danmen = cp932Lines(program("danmen.dat"));
  ASSERT_EQ(danmen.size(), 3) << danmen.join('|').toStdString();
  EXPECT_EQ(danmen[0], "A-A',2");
  EXPECT_EQ(newMessages(), QStringList{});

  // ---- the fault planes of the sheet over the map: a red triangle on three points of the
  // point file. The overlay file comes from another program; the map reads it when the
  // sheet is opened at the next start.
  newPoint(canvasPixel(13975300, 3566400), m.mnu_sinki, {"10", "Sa", u("断層"), "N10E", "20E", "1"});
  newPoint(canvasPixel(13975700, 3566400), m.mnu_sinki, {"10", "Sa", u("断層"), "N10E", "20E", "2"});
  newPoint(canvasPixel(13975500, 3565800), m.mnu_sinki, {"10", "Sa", u("断層"), "N10E", "20E", "3"});
  EXPECT_EQ(cp932Lines(pointFile("points.csv")).size(), 3);
  writeLines(data("chisou_men/coast.flt"), {"1,255,0,0,3,1,2,3,"});
  endProgram();
  frm_main& m2 = startProgram();
  m2.Picture1->window()->resize(1200, 900);
  // The section line drawn before is read back from danmen.dat.
  EXPECT_NE(m2.SectionStartX, m2.SectionEndX);
  EXPECT_EQ(QString::number(m2.SectionStartX, 'f', 0) + "," + QString::number(m2.SectionEndY, 'f', 0),
            QString::number(sectionA.x(), 'f', 0) + "," + QString::number(sectionB.y(), 'f', 0));
  openSheet("coast");
  const QPoint inside = canvasPixel(13975500, 3566200);
  EXPECT_EQ(canvas().pixel(inside), qRgb(255, 0, 0)) << "the plane is filled red over the sheet";
  EXPECT_EQ(newMessages(), QStringList{});
  // A pan keeps the plane over the sheet.
  click(m2.HScroll1, Qt::LeftButton, QPoint(m2.HScroll1->width() - 5, m2.HScroll1->height() / 2));
  click(m2.HScroll1, Qt::LeftButton, QPoint(5, m2.HScroll1->height() / 2));
  EXPECT_EQ(canvas().pixel(canvasPixel(13975500, 3566200)), qRgb(255, 0, 0)) << "the plane after a pan";
  // And a zoom step in and out.
  click(m2.Command16);
  EXPECT_EQ(canvas().pixel(canvasPixel(13975500, 3566200)), qRgb(255, 0, 0)) << "the plane after a zoom step";
  click(m2.Command17);
  EXPECT_EQ(canvas().pixel(canvasPixel(13975500, 3566200)), qRgb(255, 0, 0)) << "the plane after zooming out";
  // So does a point saved elsewhere (its Save redraws the whole map).
  newPoint(canvasPixel(13975850, 3565600), m2.mnu_sinki, {"10", "Sa", u("断層"), "N10E", "20E", "4"});
  EXPECT_EQ(cp932Lines(pointFile("points.csv")).size(), 4);
  EXPECT_EQ(canvas().pixel(canvasPixel(13975500, 3566200)), qRgb(255, 0, 0)) << "the plane after a point's Save";

  // ---- the grid file of the sheet, listed for the active-fault panel
  EXPECT_TRUE(QFile::exists(data("chisou_men/grid/coast.GXY")));
  s = openStrata();
  EXPECT_GE(s->Combo4[0]->findText("coast"), 1) << "the sheet's grid is offered";
  closeByTitleBar(s);
}

}  // namespace

namespace {

TEST_F(ModelSurfacesJourney, AnotherDataFolderChosenWhileTheStrataAreOpenKeepsItsModel) {
  startOnSheet("coast", {{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"}, {"N", "35", "39", "20"}}});
  frm_SouzyoSet* s = openStrata();
  newSurface(s, "Tg", u("堆積"));
  chooseRow(s->List1, "Tg");
  click(s->Command1);
  newMessages();
  // Model B: its own registration, made before.
  const QString b = data("modelB");
  QDir().mkpath(b + "/chisou_men");
  const QStringList bLines{u("1,1,Md,0,255,0,浸食, 0 , 1 , 1 ,1.5,1.5, 0 , 0 ,, 0 ,, 0 ,, 0 ,, 0 ,, 0 ,, 0 ,,,,,,,,, 0 ,,")};
  writeLines(b + "/chisou_men/souzyo.dat", bLines);
  writeLines(b + "/chisou_men/pb.csv", {"0,1,1, 10 ,Md,,N10E,20E,x,,,,,,,,,,,0,"});
  // The basic settings switched to model B while the stratum window stays open.
  chooseMenu({main->menu_file}, main->menu_settei);
  answerFolder(b);
  click(main->Drive6);
  chooseRow(main->File11, "pb.csv");
  click(main->Command10);
  newMessages();
  ASSERT_EQ(programState().data_folder, b);
  // Back in the stratum window, a Save.
  ASSERT_TRUE(s->isVisible());
  click(s->Command29);
  const QStringList told = newMessages();
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].startsWith(u("基本設定でデータフォルダが変わりました。"))) << told[0].toStdString();
  EXPECT_EQ(cp932Lines(b + "/chisou_men/souzyo.dat"), bLines) << "model B's registration is its own";
  EXPECT_FALSE(QFile::exists(b + "/chisou_men/Tg.par")) << "no surface of model A lands in B";
  // The window now shows model B, and its Save keeps B's surface.
  ASSERT_EQ(s->List2->count(), 1);
  EXPECT_EQ(s->List2->item(0)->text(), "Md");
  EXPECT_EQ(s->Label2[0]->text(), "Md");
  click(s->Command29);
  EXPECT_EQ(newMessages(), QStringList{});
  EXPECT_EQ(cp932Lines(b + "/chisou_men/souzyo.dat").value(0).section(',', 2, 6), u("Md,0,255,0,浸食"));
  EXPECT_TRUE(cp932Lines(data("chisou_men/souzyo.dat")).value(0).startsWith("1,1,Tg,")) << "model A as it was saved";
}

}  // namespace
