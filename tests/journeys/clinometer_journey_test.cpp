// Journey 2: from the clinometer to a shapefile and a GPS file. The clinometer simulator on a
// pseudo-terminal, the logger window opened from the Tools menu, the memory downloaded and
// the records registered as survey points; one point exported as a shapefile from the
// point panel and read back with ogrinfo; the records exported as NMEA and read back with
// gpsbabel; the same export gives the same bytes whatever zone the machine is in. Records
// registered while a new point waits in the point panel: its Save keeps them.
#include "day.h"

#include "core/textfile.h"
#include "devices/tiltrak_read2.h"
#include "points/shape_export.h"
#include "tiltrak_simulator.h"

#include <QProcess>
#include <QTest>

#include <cstdlib>
#include <ctime>

using namespace vantrel;
using namespace vantrel::journey;

namespace {

// Output of a peer tool, empty (with the failure) when it cannot run.
QString run(const QString& program, const QStringList& args) {
  QProcess p;
  // NMEA times are UTC: the peer shows them so, whatever zone the machine is in.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TZ", "UTC");
  p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

class ClinometerJourney : public Day {};

// Two measurements on the sheet: one on an ordinary morning, one in the hour that does not
// exist in central Europe (clocks went from 02:00 to 03:00 on 30 March 2008).
const std::vector<std::string> kMemory{
    "1,P,N30E,45E,3,0,,2008/02/28 10:15:30,1,0,0,A,3539.7000,N,13945.3000,E",
    "2,P,N60W,20S,3,0,,2008/03/30 02:30:00,1,0,0,A,3539.5000,N,13945.7000,E"};

TEST_F(ClinometerJourney, RecordsToPointsShapefileAndNmea) {
  frm_main& m = startOnSheet("coast",
                             {{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"}, {"N", "35", "39", "20"}}});
  newMessages();

  Tiltrak_Read2* w = download(kMemory);
  registerRecords(w);
  EXPECT_EQ(newMessages(), QStringList{QString::fromUtf8("2個のデータを書き込みました。")});
  const QStringList points = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(points.size(), 2);
  EXPECT_TRUE(points[0].startsWith(" 1 ,13975500.00,3566166.67,,,,N30E,45E,")) << points[0].toStdString();
  EXPECT_TRUE(points[1].startsWith(" 1 ,13976166.67,3565833.33,,,,N60W,20S,")) << points[1].toStdString();

  // NMEA of both records, read back by gpsbabel; the same bytes in two other zones.
  const QString nme = data("day.NME");
  answerFile(nme);
  click(w->Command16);
  EXPECT_EQ(newMessages(), QStringList{});
  const QByteArray nmeBytes = test::fileBytes(nme);
  const QString gpx = run("gpsbabel", {"-t", "-i", "nmea", "-f", nme, "-x", "transform,wpt=trk", "-o", "unicsv", "-F", "-"});
  EXPECT_TRUE(gpx.contains("35.661667,139.755000")) << gpx.toStdString();
  EXPECT_TRUE(gpx.contains("35.658333,139.761667")) << gpx.toStdString();
  EXPECT_TRUE(gpx.contains("2008/02/28,01:15:30")) << gpx.toStdString();
  EXPECT_TRUE(gpx.contains("2008/03/29,17:30:00")) << gpx.toStdString();
  for (const char* zone : {"Europe/Berlin", "Asia/Tokyo"}) {
    test::MachineZone tz(zone);
    const QString again = data(QString("day-%1.NME").arg(QString(zone).replace('/', '-')));
    answerFile(again);
    click(w->Command16);
    EXPECT_EQ(newMessages(), QStringList{}) << zone;
    EXPECT_EQ(test::fileBytes(again), nmeBytes) << zone;
  }
  // A name typed without an extension is saved with the one the dialog's filter names.
  answerFile(data("track"));
  click(w->Command16);
  EXPECT_EQ(newMessages(), QStringList{});
  EXPECT_EQ(test::fileBytes(data("track.NME")), nmeBytes);
  EXPECT_FALSE(QFileInfo::exists(data("track")));
  closeByTitleBar(w);

  // The first record's point to a shapefile, from the point panel on the map.
  const QPoint at = canvasPixel(13975500, 3566166.67);
  click(m.Picture1, Qt::RightButton, at);
  choosePopupItem(m.mnuPopup1, m.mnu_henkou);
  click(m.Frame22->Command7);
  auto* shape = taskWindow<frm_Shape>("frm_Shape");
  if (!shape || !shape->isVisible()) stepFailed("the shapefile window did not open");
  const QString out = data("shape");
  QDir().mkpath(out);
  answerFolder(out);
  click(shape->Drive1);
  typeInto(shape->Text1, "first");
  const Tree before = everything();
  click(shape->Command2);
  EXPECT_EQ(newMessages(), QStringList{out + "/first" + QString::fromUtf8("を作成しました。")});
  const QString info = run("ogrinfo", {"-al", out + "/first.shp"});
  EXPECT_TRUE(info.contains("Geometry: Point")) << info.toStdString();
  EXPECT_TRUE(info.contains("Feature Count: 1")) << info.toStdString();
  EXPECT_EQ(changes(before, everything()),
            QStringList({"+data/shape/first.cpg", "+data/shape/first.dbf", "+data/shape/first.prj", "+data/shape/first.shp",
                         "+data/shape/first.shx", "+home/file_set.key", "+home/shape.set"}));
}

// A new point entered in the panel but not saved yet; meanwhile the logger window writes
// its records into the point file and the map is drawn again. The panel's Save then adds
// the point after the records, and every record stays as it was written.
TEST_F(ClinometerJourney, RecordsRegisteredWhileANewPointWaitsInThePanel) {
  frm_main& m = startOnSheet("coast",
                             {{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"}, {"N", "35", "39", "20"}}});
  newMessages();
  click(m.Picture1, Qt::RightButton, canvasPixel(13975600, 3566200));
  choosePopupItem(m.mnuPopup1, m.mnu_sinki);
  PointPanel& panel = *m.Frame22;
  if (!panel.isVisible()) stepFailed("the point panel did not open");
  typeInto(panel.Text14[5], "N15W");
  typeInto(panel.Text14[6], "30E");

  Tiltrak_Read2* w = download(kMemory);
  registerRecords(w);
  EXPECT_EQ(newMessages(), QStringList{QString::fromUtf8("2個のデータを書き込みました。")});
  const QStringList records = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(records.size(), 2);
  closeByTitleBar(w);

  click(panel.Command9);
  EXPECT_EQ(newMessages(), QStringList{});
  const QStringList saved = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(saved.size(), 3);
  // A save writes every point of the table again (a size of 0 is read, and written, as 2):
  // each record keeps its position, attitude and time.
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(saved[k].section(',', 0, 7), records[k].section(',', 0, 7)) << k;
    EXPECT_EQ(saved[k].section(',', 20, 20), records[k].section(',', 20, 20)) << k;
  }
  EXPECT_TRUE(saved[2].contains(",N15W,30E,")) << saved[2].toStdString();
}

// Records measured off the open sheet become points the map does not show: the count of
// them is told with the count written, in the language of the moment.
TEST_F(ClinometerJourney, RecordsOffTheOpenSheetAreTold) {
  frm_main& m = startOnSheet("coast",
                             {{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"}, {"N", "35", "39", "20"}}});
  newMessages();
  Tiltrak_Read2* w = download({"1,P,N30E,45E,3,0,,2008/02/28 10:15:30,1,0,0,A,3539.7000,N,13945.3000,E",
                               "2,P,N60W,20S,3,0,,2008/02/28 10:20:00,1,0,0,A,3541.0000,N,13945.5000,E",
                               "3,P,N10W,30S,3,0,,2008/02/28 10:25:00,1,0,0,A,3539.5000,N,13947.0000,E"});
  registerRecords(w);
  EXPECT_EQ(newMessages(), QStringList{QString::fromUtf8("3個のデータを書き込みました。\n"
                                                         "2個のデータは開いている地形図の範囲外にあるため、地図には表示されません。")});
  EXPECT_EQ(cp932Lines(pointFile("points.csv")).size(), 3) << "every record is written all the same";
  closeByTitleBar(w);

  chooseMenu({m.menu_file, m.menu_Language}, m.menu_English);
  newMessages();
  w = download({"4,P,N30E,45E,3,0,,2008/02/28 11:15:30,1,0,0,A,3539.6000,N,13945.4000,E",
                "5,P,N30E,45E,3,0,,2008/02/28 11:20:00,1,0,0,A,3542.0000,N,13945.5000,E"});
  registerRecords(w);
  EXPECT_EQ(newMessages(),
            QStringList{"2 Data Saved\n1 records lie outside the open sheet and do not appear on it."});
}

}  // namespace
