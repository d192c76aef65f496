// Journey 4: a 3D model. A stratum registered in the stratum settings, a point of it on the
// map, the range picked on the map for the 3D panel, the model made by the stand-in
// modeller and its geologic map drawn over the sheet; a clinometer record registered before
// a second model is still in the point file after it; a click on the model's point starts
// the 3D viewer (the stand-in) with the model folder.
#include "day.h"

#include "core/textfile.h"
#include "devices/tiltrak_read2.h"
#include "strata/frm_SouzyoSet.h"
#include "tiltrak_simulator.h"

#include <QFile>
#include <QTest>
#include "support/wait_until.h"

using namespace vantrel;
using namespace vantrel::journey;

namespace {

class Model3dJourney : public Day {
 protected:
  QString viewerLog;

  void SetUp() override {
    // Installed beside the program: the modeller and the 3D viewer (both stand-ins).
    writeLines(program("make3D.set"), {MAKE3D_STAND_IN});
    const QString viewer = program("viewer3d");
    ASSERT_TRUE(QFile::copy(STAND_IN_VIEWER, viewer));
    writeLines(program("ViewerPrograms.set"), {"", viewer, ""});
    viewerLog = viewer + ".log";
  }

  // A stratum surface made and registered in the stratum settings window.
  void registerStratum(const QString& name) {
    chooseMenu({main->menu_3D}, main->menu_souzyo);
    auto* s = taskWindow<frm_SouzyoSet>("frm_SouzyoSet");
    if (!s || !s->isVisible()) stepFailed("the stratum settings did not open");
    click(s->Command27);
    typeInto(s->Text15, name);
    click(s->Command12);
    chooseRow(s->List1, name);
    click(s->Command1);
    if (s->List2->findItems(name, Qt::MatchExactly).size() != 1) stepFailed(name + " was not registered");
    closeByTitleBar(s);
  }

};

TEST_F(Model3dJourney, StratumRangeModelOverlayViewer) {
  frm_main& m = startOnSheet("coast",
                             {{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"}, {"N", "35", "39", "20"}}});
  registerStratum(QString::fromUtf8("砂岩"));
  newPoint(canvasPixel(13976450, 3566100), m.mnu_sinki,
           {"120", QString::fromUtf8("砂岩"), QString::fromUtf8("地層境界面"), "N30E", "40E", "7"});
  newMessages();

  const QString models = data("models");
  QDir().mkpath(models);
    // The range east of where the 3D panel opens over the map.
  const QPoint ul = canvasPixel(13976300, 3566550), lr = canvasPixel(13976600, 3565700);
  const QImage before = canvas();
  makeModel(ul, lr, models, "M1");
  EXPECT_EQ(newMessages(), QStringList{QString::fromUtf8("３Ｄモデルが作成されました。")});
  const QString folder = models + "/M1";
  EXPECT_TRUE(QFile::exists(folder + "/chisou_men/polygon/Polygon_top_max.dat"));
  // The geologic map over the sheet: the stand-in's yellow inside the range, the sheet outside.
  const QPoint inside = canvasPixel(13976550, 3565800), outside = canvasPixel(13975200, 3566500);
  const QImage after = canvas();
  EXPECT_NE(after.pixel(inside), before.pixel(inside)) << "the model's map is drawn in the range";
  EXPECT_EQ(qBlue(after.pixel(inside)), 0) << "yellow over the sheet";
  EXPECT_EQ(after.pixel(outside), before.pixel(outside)) << "nothing outside the range";
  const QStringList afterFirst = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(afterFirst.size(), 2);
  EXPECT_TRUE(afterFirst[1].contains(",M1," + folder + ",")) << afterFirst[1].toStdString();

  // A clinometer registration between two creations stays in the point file.
  Tiltrak_Read2* w = download({"1,P,N30E,45E,3,0,,2008/02/28 10:15:30,1,0,0,A,3539.6000,N,13945.8000,E"});
  registerRecords(w);
  closeByTitleBar(w);
  const QStringList withRecord = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(withRecord.size(), 3) << newMessages().join('|').toStdString() << withRecord.join('\n').toStdString();
  newMessages();
  makeModel(ul, lr, models, "M2");
  EXPECT_EQ(newMessages(), QStringList{QString::fromUtf8("３Ｄモデルが作成されました。")});
  const QStringList afterSecond = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(afterSecond.size(), 4) << afterSecond.join('\n').toStdString();
  EXPECT_EQ(afterSecond.mid(0, 3), withRecord) << "every earlier line kept";
  EXPECT_TRUE(afterSecond[3].contains(",M2," + models + "/M2,")) << afterSecond[3].toStdString();

  // A click on the model's point (the range's upper-left corner, where its record is placed).
  QFile::remove(viewerLog);
  click(m.Picture1, Qt::LeftButton, ul);
  test::waitUntil([&] { return QFile::exists(viewerLog); }, test::Work::Process);
  EXPECT_EQ(newMessages(), QStringList{});
  EXPECT_EQ(test::fileBytes(viewerLog), "folder=" + home.path().toUtf8() + "\n");
  // The viewer finds the model through readpass.dat: M2's, whose range was picked at these
  // pixels of the view as it is now (the view moved between the two models, so M1's record
  // lies some 200 units away from the click).
  const QStringList readpass = cp932Lines(program("readpass.dat"));
  EXPECT_EQ(readpass.value(3), models + "/M2") << readpass.join('|').toStdString();
  EXPECT_EQ(readpass.value(0), readpass.value(3) + "/chisou_men") << readpass.join('|').toStdString();
}

}  // namespace
