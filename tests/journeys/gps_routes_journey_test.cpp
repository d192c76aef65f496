// Journey 3: the clinometer's records after the download. The records saved as a record file,
// shown again from the chooser, given positions from two NMEA logs by their times, and
// registered as survey points on the map, whatever zone the machine is in (the device's
// clock is Japan's standard time; its records straddle the daylight-saving changes of
// central Europe and of New York). Then the routes: NMEA logs and the field terminal's
// route logs chosen in their windows and drawn on the map, the latter imported from a card.
#include "day.h"

#include "core/textfile.h"
#include "devices/route_choice.h"
#include "devices/tiltrak_read2.h"
#include "pda/pda_import_window.h"
#include "core/textfile.h"
#include "points/route_logs.h"

#include <QApplication>
#include <QDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::journey;

namespace {

// The sheet: 139°45'E to 139°46'E, 35°39'20"N to 35°40'N.
const std::array<Corner, 4> kCoast{{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"}, {"N", "35", "39", "20"}}};

// Three measurements without a position of their own, at 02:30 on the nights when New York
// (9 March 2008) and central Europe (30 March 2008) skip an hour and central Europe repeats
// one (26 October 2008); the device keeps Japan's time, which has no such nights.
const std::vector<std::string> kMemory{
    "1,P,N30E,45E,3,0,,2008/03/09 02:30:00,1,0,0,,,,,",
    "2,P,N60W,20S,3,0,,2008/03/30 02:30:00,1,0,0,,,,,",
    "3,P,N10E,60E,3,0,,2008/10/26 02:30:00,1,0,0,,,,,"};

QString rmc(const char* time, const char* date, const char* lat, const char* lon) {
  return withNmeaChecksum(QStringLiteral("$GPRMC,%1,A,%2,N,%3,E,0.00,0,%4,,").arg(time, lat, lon, date));
}
QString gga(const char* time, const char* lat, const char* lon) {
  return withNmeaChecksum(QStringLiteral("$GPGGA,%1,%2,N,%3,E,1,08,,,M,,M,,").arg(time, lat, lon));
}

class GpsRoutesJourney : public Day, public ::testing::WithParamInterface<const char*> {
 protected:
  // The record list's rows saved as a record file; its name as the chooser lists it.
  QString saveAll(Tiltrak_Read2* w) {
    chooseTab(w->TabStrip1, 1);
    click(w->Command19);
    click(w->Command10);
    const QStringList said = newMessages();
    if (said.size() != 1 || !said[0].endsWith(QString::fromUtf8("として保存しました。")))
      stepFailed("saving said: " + said.join('|'));
    return said[0].section('/', -1).section(QString::fromUtf8("として"), 0, 0);
  }
  // A record file shown from the chooser frame, which is closed after.
  void showRecordFile(Tiltrak_Read2* w, const QString& name) {
    click(w->Command11);
    if (!w->Frame5->isVisible()) stepFailed("the record file chooser did not open");
    chooseRow(w->FileImage, name);
    click(w->Command12);
  }
  // Every log of `logs` chosen in the NMEA frame, and the positions written into the shown
  // record file.
  void matchPositions(Tiltrak_Read2* w, const QString& logs, const QString& firstLog) {
    click(w->Command14);
    if (!w->Frame1->isVisible()) stepFailed("the NMEA frame did not open");
    answerFolder(logs);
    click(w->DriveGPS2);
    chooseRow(w->FileGPS2, firstLog);
    pressKey(w->FileGPS2, Qt::Key_A, Qt::ControlModifier);
    click(w->Command4);
    click(w->Command15);  // the frame closed: it covers the buttons under it
  }
};

TEST_P(GpsRoutesJourney, RecordsMatchedToNmeaLogsBecomePointsOnTheMap) {
  test::MachineZone zone(GetParam());
  frm_main& m = startOnSheet("coast", kCoast);
  newMessages();
  const QImage before = canvas();

  // Two logs of the walk, in UTC; a name in capitals beside one in small letters.
  const QString logs = data("logs");
  QDir().mkpath(logs);
  ASSERT_TRUE(writeLines(logs + "/a.nmea", {gga("173010", "3539.7000", "13945.3000"),
                                            rmc("173010", "080308", "3539.7000", "13945.3000")}));
  ASSERT_TRUE(writeLines(logs + "/B.NMEA", {rmc("172950", "290308", "3539.5000", "13945.7000"),
                                            rmc("173000", "251008", "3539.6000", "13945.5000")}));

  Tiltrak_Read2* w = download(kMemory);
  const QString name = saveAll(w);
  showRecordFile(w, name);
  EXPECT_EQ(w->Label14->text(), name);
  matchPositions(w, logs, "a.nmea");
  EXPECT_EQ(newMessages(), QStringList{QString::fromUtf8("3個のデータに緯度経度を書き込みました。")});
  const QStringList lines = cp932Lines(data("Tiltrak/" + name));
  ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[1].endsWith(",3539.7000,N,13945.3000,E")) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].endsWith(",3539.5000,N,13945.7000,E")) << lines[2].toStdString();
  EXPECT_TRUE(lines[3].endsWith(",3539.6000,N,13945.5000,E")) << lines[3].toStdString();
  EXPECT_EQ(w->List1->count(), 3) << "the record file is shown again";

  registerRecords(w);
  EXPECT_EQ(newMessages(), QStringList{QString::fromUtf8("3個のデータを書き込みました。")});
  const QStringList points = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(points.size(), 3);
  EXPECT_TRUE(points[0].startsWith(" 1 ,13975500.00,3566166.67,,,,N30E,45E,")) << points[0].toStdString();
  EXPECT_TRUE(points[1].contains(",2008/03/30 02:30:00,")) << points[1].toStdString();
  // The positioned records as an NMEA file: Japan's time less nine hours, whatever the zone.
  const QString nme = data("walk.NME");
  answerFile(nme);
  click(w->Command16);
  EXPECT_EQ(newMessages(), QStringList{});
  const QStringList sentences = cp932Lines(nme);
  ASSERT_EQ(sentences.size(), 9) << sentences.join('\n').toStdString();
  EXPECT_TRUE(sentences[4].startsWith("$GPRMC,173000.00,A,3539.7000,N,13945.3000,E,0.00,0,080308,,*")) << sentences[4].toStdString();
  EXPECT_TRUE(sentences[6].startsWith("$GPRMC,173000.00,A,3539.5000,N,13945.7000,E,0.00,0,290308,,*")) << sentences[6].toStdString();
  EXPECT_TRUE(sentences[8].startsWith("$GPRMC,173000.00,A,3539.6000,N,13945.5000,E,0.00,0,251008,,*")) << sentences[8].toStdString();

  // The same records for a spreadsheet, in magnetic north.
  const QString sheet = data("walk-sheet.csv");
  answerMessage(MsgAnswer::Ok);
  answerFile(sheet);
  click(w->Command9);
  EXPECT_EQ(newMessages(), (QStringList{QString::fromUtf8("偏角補正を行わず磁北表示でファイルが作成されます。"),
                                        QString::fromUtf8("3個のデータが書き込まれました。")}));
  const QStringList rows = cp932Lines(sheet);
  ASSERT_EQ(rows.size(), 4);
  EXPECT_TRUE(rows[2].startsWith("2,P,120,20,,,N,60,W,20,W,")) << rows[2].toStdString();
  EXPECT_TRUE(rows[2].endsWith(", 0 ,002 2008/03/30 02:30:00 1")) << rows[2].toStdString();
  closeByTitleBar(w);
  EXPECT_GT(changedNear(before, canvas(), canvasPixel(13975500, 3566166.67), 6), 0) << "the point is drawn";
  EXPECT_GT(changedNear(before, canvas(), canvasPixel(13976166.67, 3565833.33), 6), 0) << "the point is drawn";
  (void)m;
}

// A record file kept by hand and a GPS log with damaged lines, both with Japanese names: each fix or record left
// without a position is counted in the message, and every record stays in the file (one
// whose mark holds the word of the header line too).
TEST_P(GpsRoutesJourney, DamagedLogsAndRecordsAreToldNotDroppedSilently) {
  test::MachineZone zone(GetParam());
  startOnSheet("coast", kCoast);
  const QString logs = data("logs");
  QDir().mkpath(logs);
  QString broken = rmc("011000", "280208", "3539.5000", "13945.5000");
  broken.replace("3539.5000", "3539.9000");  // its checksum no longer fits
  ASSERT_TRUE(writeLines(logs + QString::fromUtf8("/歩行.nmea"), {rmc("011530", "280208", "3539.7000", "13945.3000"), broken,
                                               rmc("012000", "310208", "3539.6000", "13945.6000"),
                                               rmc("256000", "280208", "3539.6000", "13945.6000")}));
  const QString folder = data("Tiltrak");
  QDir().mkpath(folder);
  const QString header = QString::fromUtf8(
      "IDNO,計測モード,走向,傾斜,ﾛｰﾙ角,線構造方位,ﾌﾟﾗﾝｼﾞ角,年月日時分秒,記号,偏角表示(0が有),Tiltrak偏角,真北走向,傾斜,"
      "ﾛｰﾙ角,真北線構造方位,ﾌﾟﾗﾝｼﾞ角,計算偏角,経度,経度記号,緯度,緯度記号");
  const QStringList records{"1,P,N30E,45E,3,,,2008/02/28 10:15:30,1,0,0,N30E,45E,3,,,0,,,,",
                            "2,P,N60W,20S,3,,,2008/02/28 10:10:00,1,0,0,N60W,20S,3,,,0,,,,",
                            "3,P,N10E,60E,3,,,2008/02/30 10:20:00,1,0,0,N10E,60E,3,,,0,,,,",
                            QString::fromUtf8("4,P,N20E,30E,3,,,2008/02/28 10:25:00,計測点,0,0,N20E,30E,3,,,0,,,,")};
  ASSERT_TRUE(writeLines(folder + QString::fromUtf8("/露頭.csv"), QStringList{header} + records));
  newMessages();

  chooseMenu({main->menu_tool}, main->menu_dc_read);
  auto* w = main->findChild<Tiltrak_Read2*>();
  if (!w || !w->isVisible()) stepFailed("the clinometer window did not open");
  chooseTab(w->TabStrip1, 1);
  showRecordFile(w, QString::fromUtf8("露頭.csv"));
  EXPECT_EQ(w->List1->count(), 4) << "a mark that names the measurement is no header";
  matchPositions(w, logs, QString::fromUtf8("歩行.nmea"));
  EXPECT_EQ(newMessages(), QStringList{QString::fromUtf8("1個のデータに緯度経度を書き込みました。\n"
                                                         "GPSファイルの1行はチェックサムが合わないため使いませんでした。\n"
                                                         "GPSファイルの2行は日付・時刻が正しくないため使いませんでした。\n"
                                                         "1個のデータは日時が読めないため緯度経度を書き込めませんでした。")});
  const QStringList lines = cp932Lines(folder + QString::fromUtf8("/露頭.csv"));
  ASSERT_EQ(lines.size(), 5) << lines.join('\n').toStdString();
  EXPECT_EQ(lines[4], records[3]);
  EXPECT_EQ(lines[1], records[0].chopped(3) + "3539.7000,N,13945.3000,E");
  EXPECT_EQ(lines[2], records[1]);
  EXPECT_EQ(lines[3], records[2]);

  // Registered: the record with a position becomes a point; the others are told.
  registerRecords(w);
  EXPECT_EQ(newMessages(), QStringList{QString::fromUtf8("1個のデータを書き込みました。\n"
                                                         "3個のデータは同じ計測番号の地点も北緯・東経の緯度経度もないため登録されていません。")});
  EXPECT_EQ(cp932Lines(pointFile("points.csv")).size(), 1);

  // Exported as NMEA: the one record with a position is written, the others are told.
  const QString nme = data("walk.NME");
  answerFile(nme);
  click(w->Command16);
  EXPECT_EQ(newMessages(), QStringList{QString::fromUtf8("3個のデータは緯度経度がないため書き込まれませんでした。")});
  EXPECT_EQ(cp932Lines(nme).size(), 5);
  closeByTitleBar(w);
}

// The shown record file gains a record from elsewhere while the list is open; writing the
// positions reads the file as it now is, so the new record is kept and shown too.
TEST_P(GpsRoutesJourney, RecordFileChangedWhileShownKeepsEveryRecord) {
  test::MachineZone zone(GetParam());
  startOnSheet("coast", kCoast);
  const QString logs = data("logs");
  QDir().mkpath(logs);
  ASSERT_TRUE(writeLines(logs + "/walk.nmea", {rmc("011530", "280208", "3539.7000", "13945.3000")}));
  const QString folder = data("Tiltrak");
  QDir().mkpath(folder);
  const QString header = QString::fromUtf8("IDNO,計測モード,走向");
  const QString first = "1,P,N30E,45E,3,,,2008/02/28 10:15:30,1,0,0,N30E,45E,3,,,0,,,,";
  const QString second = "2,P,N60W,20S,3,,,2008/02/28 10:40:00,1,0,0,N60W,20S,3,,,0,,,,";
  ASSERT_TRUE(writeLines(folder + "/day.csv", {header, first}));
  newMessages();
  chooseMenu({main->menu_tool}, main->menu_dc_read);
  auto* w = main->findChild<Tiltrak_Read2*>();
  if (!w || !w->isVisible()) stepFailed("the clinometer window did not open");
  chooseTab(w->TabStrip1, 1);
  showRecordFile(w, "day.csv");
  ASSERT_EQ(w->List1->count(), 1);
  ASSERT_TRUE(writeLines(folder + "/day.csv", {header, first, second}));
  matchPositions(w, logs, "walk.nmea");
  EXPECT_EQ(newMessages(), QStringList{QString::fromUtf8("1個のデータに緯度経度を書き込みました。")});
  const QStringList lines = cp932Lines(folder + "/day.csv");
  ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
  EXPECT_EQ(lines[1], first.chopped(3) + "3539.7000,N,13945.3000,E");
  EXPECT_EQ(lines[2], second);
  EXPECT_EQ(w->List1->count(), 2);
  closeByTitleBar(w);
}

class RouteJourney : public Day {
 protected:
  // The route log `name` of the card folder `card` imported in the field data import window,
  // which is closed again.
  void importCardRoute(const QString& card, const QString& name) {
    newMessages();
    chooseMenu({main->menu_tool}, main->menu_PDA);
    PDA_DATA* pda = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<PDA_DATA*>(t); p && p->isVisible()) pda = p;
    if (!pda) stepFailed("the import window did not open");
    answerFolder(card);
    click(pda->Drive1);
    chooseRow(pda->File4, name);
    click(pda->Command4);
    EXPECT_EQ(newMessages(), QStringList{QString::fromUtf8("1個のファイルを登録しました。")});
    closeByTitleBar(pda);
  }
  // Pixels of the map in exactly this colour.
  int pixelsOf(QRgb colour) const {
    const QImage img = canvas().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
  }
  template <typename W>
  W* openRouteWindow(QAction* item, const char* name) {
    chooseMenu({main->menu_keiro}, item);
    W* w = taskWindow<W>(name);
    if (!w || !w->isVisible()) stepFailed(QStringLiteral("%1 did not open").arg(name));
    return w;
  }
  void showRoutes() {
    if (!main->Check8->isChecked()) click(main->Check8);
  }
};

// The field terminal's route logs imported from the card, chosen and drawn in magenta; NMEA
// logs chosen anywhere and drawn in red.
TEST_F(RouteJourney, CardRoutesAndNmeaLogsChosenAndDrawn) {
  startOnSheet("coast", kCoast);
  showRoutes();
  EXPECT_EQ(pixelsOf(qRgb(255, 0, 255)), 0);

  // A card of the terminal with one route log.
  const QString card = data("PDA1");
  QDir().mkpath(card + "/settei");
  ASSERT_TRUE(writeLines(card + "/settei/20080301.txt", {"503110,128370,0", "503130,128380,1", "503150,128390,1"}));
  importCardRoute(card, "20080301.txt");
  EXPECT_TRUE(fileExists(data("chisou_men/gps/PDA1_20080301.txt")));

  auto* mobrix = openRouteWindow<frm_keiro>(main->mnu_Mobrix, "frm_keiro");
  chooseRow(mobrix->File1, "PDA1_20080301.txt");
  click(mobrix->Command1);
  EXPECT_EQ(cp932Lines(data("chisou_men/keiro_out.dat")), QStringList{"PDA1_20080301.txt"});
  closeByTitleBar(mobrix);
  click(main->Command18);  // the whole sheet drawn again
  EXPECT_GT(pixelsOf(qRgb(255, 0, 255)), 20) << "the route is drawn in magenta";

  const QString logs = data("logs");
  QDir().mkpath(logs);
  ASSERT_TRUE(writeLines(logs + "/walk.nmea", {gga("011000", "3539.4000", "13945.1000"), gga("011100", "3539.6000", "13945.4000"),
                                               gga("011200", "3539.7000", "13945.8000")}));
  auto* nmea = openRouteWindow<frm_keiroNMEA>(main->GPS_MNEA, "frm_keiroNMEA");
  answerFolder(logs);
  click(nmea->Drive1);
  chooseRow(nmea->File1, "walk.nmea");
  click(nmea->Command1);
  EXPECT_EQ(newMessages(), QStringList{});
  EXPECT_EQ(cp932Lines(data("chisou_men/keiro_out2.dat")), QStringList{logs + "/walk.nmea"});
  closeByTitleBar(nmea);
  click(main->Command18);
  EXPECT_GT(pixelsOf(qRgb(255, 0, 0)), 20) << "the log is drawn in red";
}

// A data folder brought over from the other system: its route lists name the logs in other
// letter case and by that system's paths, which named the same files there; the map still
// draws them.
TEST_F(RouteJourney, RouteListInOtherLetterCaseStillDrawn) {
  startOnSheet("coast", kCoast);
  showRoutes();
  QDir().mkpath(data("chisou_men/gps"));
  ASSERT_TRUE(writeLines(data("chisou_men/gps/PDA1_20080301.txt"), {"503110,128370,0", "503130,128380,1", "503150,128390,1"}));
  ASSERT_TRUE(writeLines(data("chisou_men/keiro_out.dat"), {"PDA1_20080301.TXT"}));
  click(main->Command18);
  EXPECT_GT(pixelsOf(qRgb(255, 0, 255)), 20) << "the route is drawn in magenta";

  // Its NMEA list names the log by the other system's path, drive letter and backslashes.
  QDir().mkpath(data("logs"));
  ASSERT_TRUE(writeLines(data("logs/walk.nmea"), {gga("011000", "3539.4000", "13945.1000"), gga("011100", "3539.6000", "13945.4000")}));
  ASSERT_TRUE(writeLines(data("chisou_men/keiro_out2.dat"), {"D:\\survey\\logs\\walk.nmea"}));
  click(main->Command18);
  EXPECT_GT(pixelsOf(qRgb(255, 0, 0)), 20) << "the log is drawn in red";
}

// The route folder holds a copy of the card's log from the other system, named in capitals;
// a new import of the same log replaces it, as it did there, and the map draws the new one.
TEST_F(RouteJourney, ImportReplacesTheCopyNamedInOtherCase) {
  startOnSheet("coast", kCoast);
  showRoutes();
  QDir().mkpath(data("chisou_men/gps"));
  ASSERT_TRUE(writeLines(data("chisou_men/gps/PDA1_20080301.TXT"), {"503110,128395,0", "503150,128395,1"}));
  ASSERT_TRUE(writeLines(data("chisou_men/keiro_out.dat"), {"PDA1_20080301.TXT"}));
  const QString card = data("PDA1");
  QDir().mkpath(card + "/settei");
  ASSERT_TRUE(writeLines(card + "/settei/20080301.txt", {"503110,128365,0", "503150,128365,1"}));
  importCardRoute(card, "20080301.txt");
  EXPECT_EQ(QDir(data("chisou_men/gps")).entryList(QDir::Files).size(), 1) << "one log, as on the other system";
  click(main->Command18);
  const QImage shown = canvas();
  const auto magentaNear = [&](double lonSec, double latSec) {
    const QPoint at = canvasPixel(lonSec * 100000 / 3600, latSec * 100000 / 3600);
    int n = 0;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        n += shown.valid(at.x() + dx, at.y() + dy) && (shown.pixel(at.x() + dx, at.y() + dy) & 0xFFFFFF) == 0xFF00FF;
    return n;
  };
  EXPECT_GT(magentaNear(503130, 128365), 0) << "the new log is drawn";
  EXPECT_EQ(magentaNear(503130, 128395), 0) << "the old copy is gone";
}

// NMEA logs in a folder whose name the list file's code page cannot hold: the choice is
// refused with the characters named, and the list keeps what it held (never a "?").
TEST_F(RouteJourney, LogPathOutsideTheCodePageIsRefused) {
  startOnSheet("coast", kCoast);
  const QString good = data("logs"), odd = data(QString::fromUtf8("logs-한국"));
  for (const QString& folder : {good, odd}) {
    QDir().mkpath(folder);
    ASSERT_TRUE(writeLines(folder + "/walk.nmea", {gga("011000", "3539.4000", "13945.1000"), gga("011100", "3539.6000", "13945.4000")}));
  }
  newMessages();
  auto* nmea = openRouteWindow<frm_keiroNMEA>(main->GPS_MNEA, "frm_keiroNMEA");
  answerFolder(good);
  click(nmea->Drive1);
  chooseRow(nmea->File1, "walk.nmea");
  click(nmea->Command1);
  const QByteArray kept = test::fileBytes(data("chisou_men/keiro_out2.dat"));
  answerFolder(odd);
  click(nmea->Drive1);
  chooseRow(nmea->File1, "walk.nmea");
  click(nmea->Command1);
  const QStringList said = newMessages();
  ASSERT_EQ(said.size(), 1) << "the refusal";
  EXPECT_TRUE(said[0].contains(QString::fromUtf8("한")) && said[0].contains(QString::fromUtf8("국"))) << said[0].toStdString();
  EXPECT_EQ(test::fileBytes(data("chisou_men/keiro_out2.dat")), kept);
  closeByTitleBar(nmea);
}

INSTANTIATE_TEST_SUITE_P(Zones, GpsRoutesJourney, ::testing::Values("Europe/Berlin", "America/New_York"),
                         [](const auto& info) { return std::string(info.param).substr(0, std::string(info.param).find('/')); });

}  // namespace
