// Journey: the model export for the outside modeller, with the range typed into the 3D
// panel's corner boxes. A slow modeller whose model name box is changed while it runs (the
// next model's name typed in) is still announced as made; a model folder chosen under a
// folder whose name the point file cannot hold is refused before anything is written; a
// model with a Japanese name is linked from the point file and read back by the chooser; a
// clinometer record or a stratum registered by another window while the panel is open
// reaches the model.
#include "day.h"

#include "core/textfile.h"
#include "strata/frm_SouzyoSet.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include "support/wait_until.h"

using namespace vantrel;
using namespace vantrel::journey;

namespace {

const QString kMade = QString::fromUtf8("３Ｄモデルが作成されました。");

class ModelExportJourney : public Day {
 protected:
  void SetUp() override { writeLines(program("make3D.set"), {MAKE3D_STAND_IN}); }
  void TearDown() override {
    qunsetenv("VANTREL_MAKE3D_MODE");
    Day::TearDown();
  }

  frm_main& start() {
    return startOnSheet("coast",
                        {{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"}, {"N", "35", "39", "20"}}});
  }

  // The panel from its menu (it lies over the west of the sheet), the corners of a range east
  // of it typed (rows N, W, S, E: degrees, minutes, seconds), the folder chosen, the name
  // typed, the points of the range copied.
  void fillPanel(const QString& models, const QString& name) {
    chooseMenu({main->menu_3D}, main->menu_3D_make);
    if (!main->Solidum3D->isVisible()) stepFailed("the 3D panel did not open");
    const char* rows[4][3] = {{"35", "39", "50"}, {"139", "45", "40"}, {"35", "39", "30"}, {"139", "45", "58"}};
    for (int r = 0; r < 4; ++r) {
      typeInto(main->G_do[r], QString::fromLatin1(rows[r][0]));
      typeInto(main->G_fun[r], QString::fromLatin1(rows[r][1]));
      typeInto(main->G_byo[r], QString::fromLatin1(rows[r][2]));
    }
    answerFolder(models);
    click(main->Drive9);
    typeInto(main->Text11, name);
    if (!main->Check4->isChecked()) click(main->Check4);
  }

  // Until the 3D wait's timer has looked for the result once more.
  void waitForPoll() {
    const int before = main->model_wait.ticks();
    if (!test::waitUntil([&] { return main->model_wait.ticks() > before; }, test::Work::Window))
      stepFailed("the wait for the model never looked for its result");
  }

  void waitForModeller() {
    if (!test::waitUntil([&] { return !main->model_wait.running(); }, test::Work::Process)) stepFailed("the modeller never finished");
  }
};

// A slow modeller; while it runs the geologist types the name of the next model. The model
// being made is the one announced, its record is in the point file and it is drawn.
TEST_F(ModelExportJourney, NameTypedDuringTheWaitDoesNotLoseTheModel) {
  frm_main& m = start();
  const QString models = data("models");
  QDir().mkpath(models);
  newMessages();
  qputenv("VANTREL_MAKE3D_MODE", "slow");
  fillPanel(models, "first");
  const QImage before = canvas();
  click(m.Command47);
  ASSERT_TRUE(m.model_wait.running()) << newMessages().join('|').toStdString();
  waitForPoll();
  typeInto(m.Text11, "second");
  waitForPoll();  // the wait has looked for its result since the name changed
  ASSERT_TRUE(m.model_wait.running());
  writeLines(models + "/first/make3d.go", {"go"});
  waitForModeller();
  EXPECT_EQ(newMessages(), QStringList{kMade});
  EXPECT_TRUE(QFile::exists(models + "/first/chisou_men/polygon/Polygon_top_max.dat"));
  EXPECT_FALSE(m.Solidum3D->isVisible()) << "the panel closes when the model is made";
  const QPoint inside = canvasPixel(13976400, 3566000);
  EXPECT_NE(canvas().pixel(inside), before.pixel(inside)) << "the model's map is drawn in the range";
  const QStringList points = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(points.size(), 1);
  EXPECT_TRUE(points[0].contains(",first," + models + "/first,")) << points[0].toStdString();
}

// A folder whose name the point file (code page 932) cannot hold: the model record would link
// a folder that does not exist. Refused with the characters named; nothing written.
TEST_F(ModelExportJourney, FolderNameOutsideCodePage932IsRefused) {
  frm_main& m = start();
  const QString models = data(QString::fromUtf8("modèles"));
  QDir().mkpath(models);
  newMessages();
  fillPanel(models, "M1");
  const Tree before = everything();
  click(m.Command47);
  const QStringList said = newMessages();
  ASSERT_EQ(said.size(), 1) << said.join('|').toStdString() << changes(before, everything()).join(' ').toStdString()
                           << cp932Lines(pointFile("points.csv")).join('|').toStdString();
  EXPECT_TRUE(said[0].contains(QString::fromUtf8("è"))) << said[0].toStdString();
  EXPECT_FALSE(m.model_wait.running());
  EXPECT_EQ(changes(before, everything()), QStringList{});
}

// A Japanese model name: the model is made and linked, and the chooser reads its corners back.
TEST_F(ModelExportJourney, JapaneseNameMadeAndReadBackByTheChooser) {
  frm_main& m = start();
  const QString models = data(QString::fromUtf8("モデル"));
  QDir().mkpath(models);
  newMessages();
  const QString name = QString::fromUtf8("砂岩層");
  fillPanel(models, name);
  click(m.Command47);
  waitForModeller();
  EXPECT_EQ(newMessages(), QStringList{kMade});
  const QStringList points = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(points.size(), 1);
  EXPECT_TRUE(points[0].contains("," + name + "," + models + "/" + name + ",")) << points[0].toStdString();

  // The panel again: its last folder and name come back; the boxes cleared, then the
  // chooser opened on the model folder.
  m.Text11->clear();
  chooseMenu({m.menu_3D}, m.menu_3D_make);
  EXPECT_EQ(m.Text11->text(), name);
  EXPECT_EQ(QDir::cleanPath(m.Dir9->path()), QDir::cleanPath(models));
  for (int r = 0; r < 4; ++r) typeInto(m.G_byo[r], "0");
  typeInto(m.Text11, "x");
  click(m.Command3);
  ASSERT_TRUE(m.Frame1->isVisible());
  doubleClickRow(m.Dir1, name);
  EXPECT_EQ(m.Text11->text(), name);
  EXPECT_EQ(QDir::cleanPath(m.Dir9->path()), QDir::cleanPath(models));
  EXPECT_EQ(m.G_byo[0]->text(), "50.000");
  EXPECT_EQ(m.G_byo[1]->text(), "40.000");
  EXPECT_EQ(m.G_byo[2]->text(), "30.000");
  EXPECT_EQ(m.G_byo[3]->text(), "58.000");
  EXPECT_EQ(newMessages(), QStringList{});
}

// A clinometer record registered by the clinometer window while the 3D panel is open: the
// model's boring lists hold it as well as the point export does.
TEST_F(ModelExportJourney, RecordRegisteredWhileThePanelIsOpenIsInTheBoringLists) {
  frm_main& m = start();
  const QString models = data("models");
  QDir().mkpath(models);
  newMessages();
  fillPanel(models, "M1");
  Tiltrak_Read2* w = download({"1,P,N30E,45E,3,0,,2008/02/28 10:15:30,1,0,0,A,3539.6000,N,13945.8000,E"});
  registerRecords(w);
  closeByTitleBar(w);
  const QStringList points = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(points.size(), 1) << newMessages().join('|').toStdString();
  newMessages();
  click(m.Command47);
  waitForModeller();
  EXPECT_EQ(newMessages(), QStringList{kMade});
  const QStringList boring = cp932Lines(models + "/M1/BORING.TMP");
  const QStringList borings = cp932Lines(models + "/M1/BORINGS.TMP");
  EXPECT_EQ(boring.size(), 1) << boring.join('|').toStdString();
  EXPECT_EQ(borings.size(), 1) << borings.join('|').toStdString();
  const QString x = points[0].section(',', 1, 1).trimmed();
  EXPECT_TRUE(boring.value(0).contains(x.left(8))) << boring.join('|').toStdString() << " " << x.toStdString();
}

// A stratum registered in the stratum settings window while the 3D panel is open, and a point
// of it in the range: the model's surfaces list it and its rows are exported.
TEST_F(ModelExportJourney, StratumRegisteredWhileThePanelIsOpenIsInTheModel) {
  frm_main& m = start();
  const QString models = data("models");
  QDir().mkpath(models);
  fillPanel(models, "M1");
  const QString stratum = QString::fromUtf8("泥岩");
  chooseMenu({m.menu_3D}, m.menu_souzyo);
  auto* s = taskWindow<frm_SouzyoSet>("frm_SouzyoSet");
  ASSERT_TRUE(s && s->isVisible());
  click(s->Command27);
  typeInto(s->Text15, stratum);
  click(s->Command12);
  chooseRow(s->List1, stratum);
  click(s->Command1);
  ASSERT_EQ(s->List2->findItems(stratum, Qt::MatchExactly).size(), 1);
  closeByTitleBar(s);
  newPoint(canvasPixel(13976400, 3566000), m.mnu_sinki,
           {"120", stratum, QString::fromUtf8("地層境界面"), "N30E", "40E", "7"});
  ASSERT_EQ(cp932Lines(pointFile("points.csv")).size(), 1);
  newMessages();
  ASSERT_TRUE(m.Solidum3D->isVisible());
  click(m.Command47);
  waitForModeller();
  EXPECT_EQ(newMessages(), QStringList{kMade});
  const QString men = models + "/M1/chisou_men/";
  const QStringList souzyo = cp932Lines(men + "souzyo.dat");
  ASSERT_EQ(souzyo.size(), 3) << souzyo.join('|').toStdString();
  EXPECT_EQ(souzyo[1].section(',', 2, 2), stratum) << souzyo.join('|').toStdString();
  EXPECT_EQ(cp932Lines(men + stratum + ".csv").size(), 1);
  EXPECT_EQ(cp932Lines(men + "Topography.csv").size(), 1);
}

// A folder with a comma in its path: the point file's fields are separated by commas, so the
// model record would link a cut path. Refused before anything is written.
TEST_F(ModelExportJourney, FolderWithACommaIsRefused) {
  frm_main& m = start();
  const QString models = data("survey,2026");
  QDir().mkpath(models);
  newMessages();
  fillPanel(models, "M1");
  const Tree before = everything();
  click(m.Command47);
  const QStringList said = newMessages();
  ASSERT_EQ(said.size(), 1) << said.join('|').toStdString() << changes(before, everything()).join(' ').toStdString()
                            << cp932Lines(pointFile("points.csv")).join('|').toStdString();
  EXPECT_TRUE(said[0].contains(models)) << said[0].toStdString();
  EXPECT_FALSE(m.model_wait.running());
  EXPECT_EQ(changes(before, everything()), QStringList{});
}

// A model folder copied from a machine whose files ignore letter case, its folder and range file
// spelt "Chisou_men" and "ZAHYO.DAT": the map draws such a model, and the chooser reads it too.
TEST_F(ModelExportJourney, ChooserReadsAModelFolderInOtherLetterCase) {
  frm_main& m = start();
  const QString models = data("models");
  QDir().mkpath(models);
  fillPanel(models, "M1");
  click(m.Command47);
  waitForModeller();
  ASSERT_EQ(newMessages(), QStringList{kMade});
  const QString copy = models + "/Copied";
  ASSERT_TRUE(QDir().mkpath(copy + "/Chisou_men"));
  ASSERT_TRUE(QFile::copy(models + "/M1/chisou_men/zahyo.dat", copy + "/Chisou_men/ZAHYO.DAT"));

  chooseMenu({m.menu_3D}, m.menu_3D_make);
  for (int r = 0; r < 4; ++r) typeInto(m.G_byo[r], "0");
  click(m.Command3);
  ASSERT_TRUE(m.Frame1->isVisible());
  doubleClickRow(m.Dir1, "Copied");
  EXPECT_EQ(m.Text11->text(), "Copied");
  EXPECT_EQ(m.G_byo[0]->text(), "50.000");
  EXPECT_EQ(m.G_byo[3]->text(), "58.000");
  click(m.Command51);
  EXPECT_EQ(m.G_byo[1]->text(), "40.000");
  EXPECT_EQ(newMessages(), QStringList{});
}

// A slow modeller still at work on M1 when the geologist makes M1 again:
// the earlier run, working from the input it read before, is stopped, so the result announced and
// drawn is the one made from the new input.
TEST_F(ModelExportJourney, RemakeWhileTheModellerRunsStopsTheEarlierRun) {
  frm_main& m = start();
  const QString models = data("models");
  QDir().mkpath(models);
  newMessages();
  qputenv("VANTREL_MAKE3D_MODE", "slow");
  fillPanel(models, "M1");
  click(m.Command47);
  ASSERT_TRUE(m.model_wait.running()) << newMessages().join('|').toStdString();
  QProcess* first = m.model_wait.process();
  ASSERT_NE(first, nullptr);
  waitForPoll();
  typeInto(m.Text15, "12");
  answerMessage(MsgAnswer::Ok);  // made again under the same name
  answerMessage(MsgAnswer::Ok);  // its map image replaced
  click(m.Command47);
  ASSERT_TRUE(m.model_wait.running());
  EXPECT_EQ(newMessages().size(), 2);
  EXPECT_EQ(m.model_wait.leftRunning(), QList<QProcess*>{}) << "the run from the old input still works on M1";
  writeLines(models + "/M1/make3d.go", {"go"});
  waitForModeller();
  EXPECT_EQ(newMessages(), QStringList{kMade});
}

}  // namespace
