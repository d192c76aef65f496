// A clinometer download registered as a survey point and drawn on the map: the simulator
// on a pseudo-terminal, the logger window opened from the menu, the record carried into
// the point file of the settings, and the main window's redraw.
#include "core/cp932.h"
#include "core/textfile.h"
#include "clinometer_download.h"
#include "devices/tiltrak_read2.h"
#include "points/point_table.h"
#include "shell_fixture.h"
#include "tiltrak_simulator.h"

#include <QImage>
#include <QTest>

using namespace vantrel;

namespace {

class ClinometerToMap : public test::ShellTest {};

TEST_F(ClinometerToMap, DownloadedRecordBecomesAPointOnTheMap) {
  // Settings: a map folder with sheet 533946 and the point file points.csv, which already
  // holds a point of another measurement.
  const QString maps = makeMapFolder("maps", {"points.csv"});
  const QString pointFile = maps + "/chisou_men/points.csv";
  const QByteArray existing =
      toCp932(QString::fromUtf8(" 1 ,13976000.00,3571000.00,,,,N1E,1E,080228-001*5,,●, 2 , 0 , 0 , 0 , 0 , 0 , 0 ,,,,,, 0 ,"));
  test::writeFileBytes(pointFile, existing + "\r\n");
  frm_main& m = startWithSheet533946(maps, QString::fromUtf8("東京東北部"));
  openSheetOnCanvas(m, QString::fromUtf8("東京東北部"));
  ASSERT_EQ(pointTable().count(), 1) << pointTable().path.toStdString() << " " << test::fileBytes(pointFile).toStdString()
                                     << messages().join('|').toStdString();

  // The clinometer holds one measurement with its GPS position: 35.72 N, 139.80 E.
  tiltrak_sim::Options o;
  o.memory = {"1,P,N30E,45E,3,0,,2008/02/28 10:15:30,1,0,0,A,3543.2000,N,13948.0000,E"};
  tiltrak_sim::Simulator sim(o);
  ASSERT_TRUE(sim.start());
  m.menu_dc_read_Click();
  auto* w = m.findChild<Tiltrak_Read2*>();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->isVisible());
  w->serialDeviceList = [&] { return QStringList{QString::fromStdString(sim.devicePath())}; };
  home.prompter.asked.clear();
  test::runClinometerDownload(w, sim);
  ASSERT_EQ(w->List1->count(), 1) << messages().join('|').toStdString();

  // Select the record and register it.
  QTest::mouseClick(w->TabStrip1, Qt::LeftButton, {}, w->TabStrip1->tabRect(1).center());
  QTest::mouseClick(w->Command19, Qt::LeftButton);
  const QImage before = m.Picture1->snapshot();
  QTest::mouseClick(w->Command24, Qt::LeftButton);
  EXPECT_EQ(messages().last(), QString::fromUtf8("1個のデータを書き込みました。"));
  const QByteArray added = " 1 ,13980000.00,3572000.00,,,,N30E,45E,,,, 0 , 0 , 0 , 0 , 0 , 0 , 0 ,,,2008/02/28 10:15:30,,, 0 ,";
  EXPECT_EQ(test::fileBytes(pointFile), existing + "\r\n" + added + "\r\n");
  ASSERT_EQ(pointTable().count(), 2);
  EXPECT_DOUBLE_EQ(pointTable().at(2).x, 13980000);

  // Drawn where the record was measured.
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
  EXPECT_EQ(test::fileBytes(file("RSPORT.dat")).count("\r\n"), 11) << "the registration keeps lines 1 to 11";
  w->close();
}

// With no sheet open the points are written all the same, and the message says the map
// cannot show them.
TEST_F(ClinometerToMap, RecordsRegisteredWithNoSheetOpenAreSaidNotToShow) {
  const QString maps = makeMapFolder("maps", {"points.csv"});
  frm_main& m = startWithSheet533946(maps, QString::fromUtf8("東京東北部"));
  ASSERT_TRUE(programState().current_sheet.isEmpty());
  tiltrak_sim::Options o;
  o.memory = {"1,P,N30E,45E,3,0,,2008/02/28 10:15:30,1,0,0,A,3543.2000,N,13948.0000,E"};
  tiltrak_sim::Simulator sim(o);
  ASSERT_TRUE(sim.start());
  m.menu_dc_read_Click();
  auto* w = m.findChild<Tiltrak_Read2*>();
  ASSERT_NE(w, nullptr);
  w->serialDeviceList = [&] { return QStringList{QString::fromStdString(sim.devicePath())}; };
  test::runClinometerDownload(w, sim);
  ASSERT_EQ(w->List1->count(), 1) << messages().join('|').toStdString();
  QTest::mouseClick(w->TabStrip1, Qt::LeftButton, {}, w->TabStrip1->tabRect(1).center());
  QTest::mouseClick(w->Command19, Qt::LeftButton);
  QTest::mouseClick(w->Command24, Qt::LeftButton);
  EXPECT_EQ(messages().last(), QString::fromUtf8("1個のデータを書き込みました。\n"
                                                 "地形図が開かれていないため、新しい地点は地図に表示されません。"));
  EXPECT_EQ(test::crlfLines(maps + "/chisou_men/points.csv").size(), 1);
  w->close();
}

}  // namespace
