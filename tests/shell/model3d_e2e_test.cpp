// A 3D model from the panel to the modeller's result, on the real main window: the range
// typed into the corner boxes, "3Dモデル作成" pressed, the model folder written, the
// stand-in modeller started and waited for with ticks called by the test.
#include "core/textfile.h"
#include "model3d/model_folder.h"
#include "shell_fixture.h"

#include <QImage>
#include <QTest>

using namespace vantrel;
using test::crlfLines;
using test::fileBytes;

namespace {

class Model3dInWindow : public test::ShellTest {
 protected:
  QString maps;
  QString models;

  frm_main& ready(const char* mode = "normal") {
    qputenv("VANTREL_MAKE3D_MODE", mode);
    maps = makeMapFolder("maps", {"points.csv"});
    models = file("models");
    QDir().mkpath(models);
    writeLines(maps + "/chisou_men/points.csv",
               {QString::fromUtf8("1,13975500.00,3567000.00,120,砂岩,地層境界面,N30E,40E,001,,○, 2, 0, 0, 0, 0, 0, 0,1,,,,0,")});
    writeLines(file("make3D.set"), {MAKE3D_STAND_IN});
    frm_main& m = startWithSheet533946(maps, QString::fromUtf8("東京東北部"));
    openSheetOnCanvas(m, QString::fromUtf8("東京東北部"));
    m.menu_3D_make_Click();
    m.Dir9->setPath(models);
    const char* deg[4] = {"35", "139", "35", "139"};
    const char* min[4] = {"40", "45", "40", "46"};
    const char* sec[4] = {"30", "0", "0", "0"};
    for (int i = 0; i < 4; ++i) {
      m.G_do[i]->setText(deg[i]);
      m.G_fun[i]->setText(min[i]);
      m.G_byo[i]->setText(sec[i]);
    }
    m.Text11->setText("M1");
    m.Check4->setChecked(true);
    return m;
  }
  void TearDown() override { qunsetenv("VANTREL_MAKE3D_MODE"); }
  void finishModeller(frm_main& m) {
    ASSERT_TRUE(m.model_wait.process());
    ASSERT_TRUE(m.model_wait.process()->waitForFinished(20000));
  }
};

TEST_F(Model3dInWindow, ModelMadeWaitedForAndAnnounced) {
  frm_main& m = ready();
  EXPECT_EQ(programState().range_select_mode, 1);
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  EXPECT_EQ(programState().range_select_mode, 0);
  const QString folder = models + "/M1";
  ASSERT_TRUE(m.model_wait.running()) << messages().join("|").toStdString();
  EXPECT_TRUE(m.Frame11->isVisible());
  EXPECT_TRUE(fileExists(folder + "/chisou_men/zahyo.dat"));
  EXPECT_TRUE(fileExists(folder + "/chisou_men/Topography.csv"));
  EXPECT_TRUE(fileExists(folder + "/chisou_men/M1.bmp"));
  EXPECT_EQ(crlfLines(file("SolidumPath.dat")).mid(1), QStringList({models, "M1", " 1 ", " 0 ", "30"}));
  // The model is recorded once in the point file.
  const QStringList pts = crlfLines(maps + "/chisou_men/points.csv");
  ASSERT_EQ(pts.size(), 2);
  EXPECT_TRUE(pts[1].startsWith("1,13975000.00,3567500.00,0.00,0,0,,,M1," + folder + ","));

  // Inside the range's southern band clear of the point's marks (35°40'05" N, 139°45'55" E)
  // and outside the range on the same sheet.
  const QPoint inside = pixelOf(m, 13976528, 3566806), outside = pixelOf(m, 13978333, 3570000);
  const QImage before = m.Picture1->snapshot();
  ASSERT_TRUE(before.rect().contains(inside) && before.rect().contains(outside));
  EXPECT_EQ(before.pixel(inside), qRgb(230, 230, 230)) << "no overlay while the modeller runs";

  finishModeller(m);
  m.Timer4_Timer();
  EXPECT_FALSE(m.model_wait.running());
  EXPECT_EQ(messages().last(), QString::fromUtf8("３Ｄモデルが作成されました。"));
  EXPECT_FALSE(m.Solidum3D->isVisible());
  EXPECT_TRUE(fileExists(folder + "/chisou_men/polygon/Polygon_top_max.dat"));
  // The redraw after the wait puts the model's geologic map over the sheet: the grey
  // seen through the stand-in's yellow, only inside the range.
  const QImage after = m.Picture1->snapshot();
  EXPECT_EQ(after.pixel(inside), qRgb(230, 230, 0));
  EXPECT_EQ(after.pixel(outside), qRgb(230, 230, 230));

  // Made again under the same name: asked first, the record is not added twice.
  m.menu_3D_make_Click();
  home.prompter.messageAnswers.push_back(MsgAnswer::Ok);  // same name again
  home.prompter.messageAnswers.push_back(MsgAnswer::Ok);  // overwrite the image
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  EXPECT_TRUE(messages().join("|").contains(QString::fromUtf8("同名のモデル[M1]")));
  EXPECT_EQ(crlfLines(maps + "/chisou_men/points.csv").size(), 2);
  EXPECT_EQ(fileBytes(folder + QString::fromUtf8("/chisou_men/砂岩.csv")).count("\r\n"), 1);
  finishModeller(m);
  m.Timer4_Timer();
  EXPECT_FALSE(m.model_wait.running());
}

TEST_F(Model3dInWindow, NothingStartsWithoutARangeOrAnElevationSetting) {
  frm_main& m = ready();
  m.G_do[2]->setText("36");  // the lower-right corner north of the upper-left
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  EXPECT_FALSE(m.model_wait.running());
  EXPECT_TRUE(messages().last().contains(QString::fromUtf8("モデル作成範囲がありません")));
  EXPECT_FALSE(QDir(models + "/M1").exists());

  m.G_do[2]->setText("35");
  writeText("dempath.dat", "");
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  EXPECT_FALSE(m.model_wait.running());
  EXPECT_EQ(messages().last(), QString::fromUtf8("[ファイル]-[DEM50フォルダの設定]で50mDEMのフォルダを指定して下さい。"));
  EXPECT_FALSE(QDir(models + "/M1").exists());

  m.Text11->setText("../M1");
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  EXPECT_TRUE(messages().last().contains(QString::fromUtf8("モデル名")));
  EXPECT_FALSE(m.model_wait.running());

  // A name the model's files cannot hold is refused with its characters named.
  m.Text11->setText(QString::fromUtf8("𠮷田M"));
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  EXPECT_TRUE(messages().last().contains(QString::fromUtf8("𠮷"))) << messages().last().toStdString();
  EXPECT_FALSE(m.model_wait.running());
  EXPECT_FALSE(QDir(models + QString::fromUtf8("/𠮷田M")).exists());
}

TEST_F(Model3dInWindow, FailingHangingAndCancelledModellersEndWithAMessage) {
  frm_main& m = ready("fail");
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  ASSERT_TRUE(m.model_wait.running());
  finishModeller(m);
  m.Timer4_Timer();
  EXPECT_FALSE(m.model_wait.running());
  EXPECT_TRUE(messages().last().contains(QString::fromUtf8("結果を出さずに終了しました"))) << messages().last().toStdString();
  EXPECT_FALSE(messages().contains(QString::fromUtf8("３Ｄモデルが作成されました。")));

  qputenv("VANTREL_MAKE3D_MODE", "hang");
  home.prompter.messageAnswers.push_back(MsgAnswer::Ok);
  home.prompter.messageAnswers.push_back(MsgAnswer::Ok);
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  ASSERT_TRUE(m.model_wait.running());
  m.model_wait.tickLimit = 3;
  const QString before = m.Label14->text();
  m.Timer4_Timer();
  EXPECT_NE(m.Label14->text(), before);  // the notice blinks
  m.Timer4_Timer();
  m.Timer4_Timer();
  EXPECT_FALSE(m.model_wait.running());
  EXPECT_TRUE(messages().last().contains(QString::fromUtf8("待つのをやめました")));

  home.prompter.messageAnswers.push_back(MsgAnswer::Ok);
  home.prompter.messageAnswers.push_back(MsgAnswer::Ok);
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  ASSERT_TRUE(m.model_wait.running());
  QTest::mouseClick(m.Command49, Qt::LeftButton);
  EXPECT_FALSE(m.model_wait.running());
  EXPECT_EQ(messages().last(), QString::fromUtf8("3Dモデル作成の待ちを中止しました。"));
}

TEST_F(Model3dInWindow, ChooserReadsAModelFolderBack) {
  frm_main& m = ready();
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  finishModeller(m);
  m.Timer4_Timer();
  m.menu_3D_make_Click();
  for (int i = 0; i < 4; ++i) m.G_byo[i]->clear();
  m.Text11->clear();
  m.Dir9->setPath(models + "/M1");
  QTest::mouseClick(m.Command3, Qt::LeftButton);
  EXPECT_TRUE(m.Frame1->isVisible());
  EXPECT_EQ(m.Text11->text(), "M1");
  EXPECT_EQ(m.G_byo[0]->text(), "30.000");
  EXPECT_EQ(m.G_fun[3]->text(), "46");
  EXPECT_EQ(m.Dir9->path(), models);
  EXPECT_TRUE(m.markers.Shape8.visible);
  EXPECT_GT(m.markers.Shape8.width, 0);
  QTest::mouseClick(m.Command52, Qt::LeftButton);
  EXPECT_FALSE(m.Frame1->isVisible());
}

}  // namespace
