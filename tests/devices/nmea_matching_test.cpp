// GPS fixes matched to records, the rewrite of a record file and the NMEA export, read
// back by gpsbabel.
#include "devices/nmea_matching.h"
#include "devices/record_list.h"
#include "points/route_logs.h"

#include "core/cp932.h"
#include "core/csv.h"
#include "core/textfile.h"
#include "support/test_env.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

using namespace vantrel;
using namespace vantrel::tiltrak;

namespace {

QStringList linesOf(const NmeaExport& e) { return splitLines(fromCp932(e.bytes)); }

QString rmc(const char* time, const char* status, const char* date, const char* lat = "3539.1234",
            const char* lon = "13945.6789") {
  return withNmeaChecksum(QStringLiteral("$GPRMC,%1,%2,%3,N,%4,E,0.0,0.0,%5,,")
                              .arg(QLatin1String(time), QLatin1String(status), QLatin1String(lat), QLatin1String(lon),
                                   QLatin1String(date)));
}

TEST(FixMatch, FirstValidFixWithinFifteenSeconds) {
  struct Case {
    QStringList log;
    const char* record;
    int fix;
  } cases[] = {
      // 16 s away does not match, 10 s does.
      {{rmc("025944", "A", "280208"), rmc("030010", "A", "280208")}, "2008/02/28 12:00:00", 1},
      // The first within 15 s wins, not the nearest.
      {{rmc("025950", "A", "280208"), rmc("030001", "A", "280208")}, "2008/02/28 12:00:00", 0},
      // Exactly 15 s either way.
      {{rmc("025945", "A", "280208")}, "2008/02/28 12:00:00", 0},
      {{rmc("030015", "A", "280208")}, "2008/02/28 12:00:00", 0},
      // A void fix never gives its position.
      {{rmc("030000", "V", "280208"), rmc("030005", "A", "280208")}, "2008/02/28 12:00:00", 1},
      {{rmc("030000", "V", "280208")}, "2008/02/28 12:00:00", -1},
      // 23:30 UTC on 31 December is 08:30 on 1 January at +9 hours.
      {{rmc("233000", "A", "311207")}, "2008/01/01 08:30:10", 0},
      // Only "$GPRMC" itself, with a checksum that fits.
      {{QStringLiteral("$GNRMC,030000,A,3539.1,N,13945.6,E,0,0,280208,,"), QStringLiteral("$gprmc,030000,A,1,N,1,E,0,0,280208,,"),
        QStringLiteral("$GPRMC,030000,A,3539.1,N,13945.6,E,0,0,280208,,*00")},
       "2008/02/28 12:00:00", -1},
  };
  for (const auto& c : cases) {
    GpsFixTable t;
    t.addLines(c.log, 9);
    EXPECT_EQ(t.match(*recordTimeCount(QLatin1String(c.record))), c.fix) << c.record << " " << c.log.join(' ').toStdString();
  }
  EXPECT_EQ(timeCount(2006, 1, 1, 24, 0, 0), timeCount(2006, 1, 2, 0, 0, 0));
  EXPECT_EQ(timeCount(2005, 12, 31, 0, 0, 0).value_or(0), -86400);
}

TEST(FixMatch, TimesTheCountCannotHoldMatchNothing) {
  // The 32-bit count spans 13 Dec 1937 20:45:52 to 19 Jan 2074 03:14:07.
  EXPECT_EQ(timeCount(2074, 1, 19, 3, 14, 7).value_or(0), 2147483647);
  EXPECT_FALSE(timeCount(2074, 1, 19, 3, 14, 8));
  EXPECT_EQ(timeCount(1937, 12, 13, 20, 45, 52).value_or(0), -2147483647 - 1);
  EXPECT_FALSE(timeCount(1937, 12, 13, 20, 45, 51));
  EXPECT_FALSE(timeCount(2008, 2, 28, 0, 0, 1e300));
  EXPECT_FALSE(timeCount(2008, 2, 28, 0, 0, std::nan("")));
  EXPECT_FALSE(timeCount(40000, 1, 1, 0, 0, 0));
  EXPECT_FALSE(recordTimeCount(QStringLiteral("2075/01/01 00:00:00")));
  EXPECT_FALSE(recordTimeCount(QStringLiteral("1900/01/01 00:00:00")));

  // A fix of 1e300 seconds is left out; the good fix after it still matches.
  GpsFixTable t;
  t.addLines({QStringLiteral("$GPRMC,03001e300,A,3539.1,N,13945.6,E,0,0,280208,,"),
              QStringLiteral("$GPRMC,030000,A,3539.1,N,13945.6,E,0,0,280208,,")},
             9);
  ASSERT_EQ(t.fixes().size(), 1u);
  EXPECT_EQ(t.match(*recordTimeCount(QStringLiteral("2008/02/28 12:00:00"))), 0);
  // Records dated outside the count keep their lines as they were.
  const QString late = QStringLiteral("1,P,N30E,45E,3,,,2075/02/28 12:00:00,1");
  EXPECT_EQ(matchRecordLines({late}, t), QStringList{late});
}

TEST(FixMatch, FixesLeftOutAreCountedByReason) {
  struct Case {
    QString line;
    size_t fixes;
    int checksum, badTime;
  } cases[] = {
      {rmc("030000", "A", "280208"), 1, 0, 0},
      {rmc("030000.25", "A", "280208"), 1, 0, 0},
      // A day, hour, minute or second that does not exist is no other moment.
      {rmc("030000", "A", "310208"), 0, 0, 1},
      {rmc("030000", "A", "281308"), 0, 0, 1},
      // Each part at its last value is a moment; one past it is none.
      {rmc("235959.99", "A", "280208"), 1, 0, 0},
      {rmc("240000", "A", "280208"), 0, 0, 1},
      {rmc("250000", "A", "280208"), 0, 0, 1},
      {rmc("036000", "A", "280208"), 0, 0, 1},
      {rmc("036100", "A", "280208"), 0, 0, 1},
      {rmc("030060", "A", "280208"), 0, 0, 1},
      {rmc("030000", "A", "290208"), 1, 0, 0},  // a leap year
      {rmc("030000", "A", "290207"), 0, 0, 1},
      {rmc("030075", "A", "280208"), 0, 0, 1},
      {rmc("0300xx", "A", "280208"), 0, 0, 1},
      {rmc("030000", "A", "2802"), 0, 0, 1},
      {rmc("030000", "A", "010175"), 0, 0, 1},  // beyond the count
      // The forms read: digits only, a fraction after a dot, nothing else.
      {rmc("030059.", "A", "280208"), 1, 0, 0},
      {rmc("030059.99", "A", "290208"), 1, 0, 0},
      {rmc("030059.99999999999999999", "A", "280208"), 0, 0, 1},
      {rmc("030000", "A", "290207"), 0, 0, 1},
      {rmc("03000", "A", "280208"), 0, 0, 1},
      {rmc("0300000", "A", "280208"), 0, 0, 1},
      {rmc("030000.5.5", "A", "280208"), 0, 0, 1},
      {rmc("030000 ", "A", "280208"), 0, 0, 1},
      {rmc("030000", "A", "28020"), 0, 0, 1},
      {rmc("030000", "A", "2802080"), 0, 0, 1},
      {rmc("030000", "A", "-80208"), 0, 0, 1},
      // A checksum that no longer fits the sentence.
      {rmc("030000", "A", "280208").replace(QStringLiteral("3539"), QStringLiteral("3538")), 0, 1, 0},
      // A void fix without a date gives no position and is not a loss; other sentences are
      // not fixes.
      {rmc("", "V", ""), 0, 0, 0},
      {QStringLiteral("$GPGGA,030000,3539.1,N,13945.6,E,1,08,,,M,,M,,"), 0, 0, 0},
  };
  for (const auto& c : cases) {
    GpsFixTable t;
    t.addLines({c.line}, 9);
    EXPECT_EQ(t.fixes().size(), c.fixes) << c.line.toStdString();
    EXPECT_EQ(t.dropped().checksum, c.checksum) << c.line.toStdString();
    EXPECT_EQ(t.dropped().badTime, c.badTime) << c.line.toStdString();
  }
  // A new reading starts its counts again.
  GpsFixTable t;
  t.addLines({rmc("250000", "A", "280208")}, 9);
  t.read({}, 9);
  EXPECT_EQ(t.dropped().total(), 0);
  // Records whose time cannot be read keep their lines and are counted.
  int matched = -1, undated = -1;
  const QString odd = QStringLiteral("1,P,N30E,45E,3,,,2008/02/30 12:00:00,1");
  EXPECT_EQ(matchRecordLines({odd}, t, &matched, &undated), QStringList{odd});
  EXPECT_EQ(matched, 0);
  EXPECT_EQ(undated, 1);
}

TEST(FixMatch, RecordFileLinesGetThePositionTexts) {
  GpsFixTable t;
  t.addLines({rmc("011520", "A", "280208", "3539.5000", "13945.2500")}, 9);
  const QStringList out = matchRecordLines(
      {QStringLiteral("IDNO,..."), QStringLiteral("1,P,N30E,45E,3,,,2008/02/28 10:15:30,1,0,0,N23E,45E,3,,,-7"),
       QStringLiteral("2,P,N30E,45E,3,,,2008/02/28 11:15:30,1,0,0,N23E,45E,3,,,-7,x,y,z,w,u,v"),
       QStringLiteral("END"), QStringLiteral("3,P,after")},
      t);
  ASSERT_EQ(out.size(), 2);
  EXPECT_EQ(out[0], QStringLiteral("1,P,N30E,45E,3,,,2008/02/28 10:15:30,1,0,0,N23E,45E,3,,,-7,3539.5000,N,13945.2500,E"));
  EXPECT_EQ(out[1], QStringLiteral("2,P,N30E,45E,3,,,2008/02/28 11:15:30,1,0,0,N23E,45E,3,,,-7,x,y,z,w,u,v"));
}

TEST(NmeaExport, TimesCarryAndDatesRollOver) {
  const QString rec = QStringLiteral("1,P,N30E,45E,3,,,%1,1,0,0,N23E,45E,3,,,-7,3539.1234,N,13945.6789,E,-7");
  struct Case {
    const char* when;
    double camera;
    const char* gga;
  } cases[] = {
      {"2008/02/28 10:15:30", 0, "$GPGGA,011530.00,3539.1234,N,13945.6789,E,1,08,,,M,,M,,"},
      {"2008/03/01 05:00:00", 0, "$GPGGA,200000.00,3539.1234,N,13945.6789,E,1,08,,,M,,M,,"},
      {"2008/02/28 10:00:10", -45, "$GPGGA,005925.00,3539.1234,N,13945.6789,E,1,08,,,M,,M,,"},
      {"2008/02/28 10:00:10", -3725, "$GPGGA,235805.00,3539.1234,N,13945.6789,E,1,08,,,M,,M,,"},
  };
  for (const auto& c : cases) {
    const NmeaExport e = nmeaExport({rec.arg(QLatin1String(c.when))}, 9, c.camera);
    ASSERT_EQ(linesOf(e).size(), 5) << c.when;
    EXPECT_EQ(linesOf(e)[3], withNmeaChecksum(QLatin1String(c.gga))) << c.when;
  }
  const NmeaExport leap = nmeaExport({rec.arg(QStringLiteral("2008/03/01 05:00:00"))}, 9, 0);
  EXPECT_TRUE(linesOf(leap)[4].contains(QStringLiteral(",290208,,*")));
  EXPECT_EQ(linesOf(leap)[0], QStringLiteral("@Sonygps/ver1.0/wgs-84"));
  EXPECT_TRUE(linesOf(leap)[1].startsWith(QStringLiteral("$GPGGA,200000.00,03539.123401,N,13945.678901,E,")));
  // No position, a void position or a position without its letter: nothing to write.
  const NmeaExport none = nmeaExport({QStringLiteral("1,P,a,b,c,,,2008/02/28 10:00:00,1,0,0,,,,,,,-,-,-,-"),
                                      QStringLiteral("1,P,a,b,c,,,2008/02/28 10:00:00,1,0,0,,,,,,,3539.1,,13945.6,E")},
                                     9, 0);
  EXPECT_EQ(none.exported, 0);
  EXPECT_EQ(none.unpositioned, 2);
  const NmeaExport some = nmeaExport({rec.arg(QStringLiteral("2008/02/28 10:15:30")),
                                      QStringLiteral("2,P,a,b,c,,,2008/02/28 10:00:00,1,0,0,,,,,,,,,,"),
                                      QStringLiteral("3,P,a,b,c,,,2008/02/28 10:00:00,1,0,0,,,,,,,-,-,-,-")},
                                     9, 0);
  EXPECT_EQ(some.exported, 1);
  EXPECT_EQ(some.unpositioned, 2);
  EXPECT_EQ(nmeaExport({rec.arg(QStringLiteral("no date"))}, 9, 0).undated, 1);
  EXPECT_TRUE(none.bytes.isEmpty());
}

// The export written the plain way: the date by a regular expression, each sentence through
// QString::arg and withNmeaChecksum, the lines through writeLines' encoding.
struct ReferenceExport {
  QByteArray bytes;
  int exported = 0, undated = 0, unpositioned = 0;
};
ReferenceExport referenceExport(const QStringList& listLines, double offsetHours, double cameraSeconds) {
  static const QRegularExpression re(
      QStringLiteral("^\\s*(\\d{2,4})[/-](\\d{1,2})[/-](\\d{1,2})(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"));
  const auto dateTime = [](const QString& text) -> std::optional<QDateTime> {
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    int year = m.captured(1).toInt();
    if (m.captured(1).size() == 2) year += year < 50 ? 2000 : 1900;
    const QDate date(year, m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
  };
  const auto padFive = [](const QString& text) {
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? text : text.left(dot);
    return (QStringLiteral("00000") + whole).right(5) + (dot < 0 ? QString() : text.mid(dot));
  };
  ReferenceExport e;
  QStringList lines, body;
  FieldArray f(100);
  QString firstTime, firstLat, firstLon, firstNs, firstEw, firstDate;
  for (const QString& line : listLines) {
    if (csv_split(line, f) <= 4) continue;
    if (f[18].trimmed().isEmpty() || f[19].trimmed().isEmpty() || f[18].trimmed() == QLatin1String("-")) {
      ++e.unpositioned;
      continue;
    }
    const auto dt = dateTime(f[8]);
    if (!dt) {
      ++e.undated;
      continue;
    }
    const QDateTime utc = dt->addSecs(static_cast<qint64>(std::llround(cameraSeconds - offsetHours * 3600.0)));
    const QString time = utc.toString(QStringLiteral("HHmmss")) + QStringLiteral(".00");
    const QString date = utc.toString(QStringLiteral("ddMMyy"));
    if (e.exported == 0) {
      firstTime = utc.toString(QStringLiteral("HHmm")) + QStringLiteral("00.00");
      firstLat = padFive(f[18]) + QStringLiteral("01");
      firstLon = padFive(f[20]) + QStringLiteral("01");
      firstNs = f[19];
      firstEw = f[21];
      firstDate = date;
    }
    ++e.exported;
    body << withNmeaChecksum(QStringLiteral("$GPGGA,%1,%2,%3,%4,%5,1,08,,,M,,M,,").arg(time, f[18], f[19], f[20], f[21]));
    body << withNmeaChecksum(
        QStringLiteral("$GPRMC,%1,A,%2,%3,%4,%5,0.00,0,%6,,").arg(time, f[18], f[19], f[20], f[21], date));
  }
  if (e.exported == 0) return e;
  lines << QStringLiteral("@Sonygps/ver1.0/wgs-84");
  lines << withNmeaChecksum(
      QStringLiteral("$GPGGA,%1,%2,%3,%4,%5,1,08,,,M,,M,,").arg(firstTime, firstLat, firstNs, firstLon, firstEw));
  lines << withNmeaChecksum(QStringLiteral("$GPRMC,%1,A,%2,%3,%4,%5,0.00,0,%6,,")
                                .arg(firstTime, firstLat, firstNs, firstLon, firstEw, firstDate));
  lines += body;
  e.bytes = linesBytes(lines);
  return e;
}

TEST(NmeaExport, WritesTheBytesOfThePlainWay) {
  const QString rec = QStringLiteral("7,P,N30E,45E,3,,,%1,1,0,0,N23E,45E,3,,,-7,%2,%3,%4,%5,-7");
  struct Case {
    const char* when;
    const char* lat = "3539.1234";
    const char* ns = "N";
    const char* lon = "13945.6789";
    const char* ew = "E";
  } cases[] = {
      {"2008/02/28 10:15:30"},
      // Across midnight, month, leap and year ends, both ways.
      {"2008/03/01 05:00:00"}, {"2007/03/01 05:00:00"}, {"2008/01/01 08:30:10"}, {"2008/12/31 23:59:59"},
      {"2008/02/29 08:59:59"}, {"2008/04/30 23:00:00"}, {"2100/03/01 00:00:00"},
      // The forms the device and other writers use, and blanks around.
      {"08/2/8 1:5"}, {"49-12-31 23:59:59"}, {"50/01/01 00:00"}, {"208/06/15 12:00:00"}, {"0008/06/15 12:00"},
      {" \t2008-02-28\t10:15:30 \r\n"}, {"2008/02/28"}, {"2008/02/28 "},
      // Moments outside years 1 to 9999 after the shift.
      {"0001/01/01 00:00:00"}, {"9999/12/31 23:59:59"},
      // Not dates: counted, not written.
      {"2008/02/30 10:00:00"}, {"2008/02/28 24:00:00"}, {"2008/02/28 10:60"}, {"2008/02/28 10:15:"},
      {"2008/02/28 10:15:300"}, {"20081/02/28"}, {"2008/02/028"}, {"2008/02/2810:15"}, {"2008.02.28"}, {""},
      {"0000/01/01 00:00"}, {"\u30002008/02/28"}, {"\uff12\uff10\uff10\uff18/02/28"}, {"2008/02/28 10:15:30x"},
      // Positions: missing, void, blank, negative, short, long, without a dot, not ASCII.
      {"2008/02/28 10:15:30", "-"}, {"2008/02/28 10:15:30", ""}, {"2008/02/28 10:15:30", " "},
      {"2008/02/28 10:15:30", "3539.1", ""}, {"2008/02/28 10:15:30", "3539.1", " "},
      {"2008/02/28 10:15:30", "-3539.1234", "S", "-13945.6789", "W"}, {"2008/02/28 10:15:30", "1", "N", "", ""},
      {"2008/02/28 10:15:30", "123456.78", "N", "1234567", "E"}, {"2008/02/28 10:15:30", ".5", "N", " 139.5 ", " E"},
      {"2008/02/28 10:15:30", "\uff13\uff15.1", "\u5317", "\U0001F600", "\u0454"},
  };
  QStringList all;
  for (const auto& c : cases)
    all << rec.arg(QString::fromUtf8(c.when), QString::fromUtf8(c.lat), QString::fromUtf8(c.ns), QString::fromUtf8(c.lon),
                   QString::fromUtf8(c.ew));
  // Lines of too few fields, of more than the field table holds, and empty.
  all << QStringLiteral("1,2,3,4") << QStringLiteral("1,2,3,4,5") << QString()
      << rec.arg(QStringLiteral("2008/02/28 10:15:30"), QStringLiteral("3539.1"), QStringLiteral("N"),
                 QStringLiteral("13945.6"), QStringLiteral("E") + QString(120, QLatin1Char(',')));
  const struct {
    double offsetHours, cameraSeconds;
  } shifts[] = {{9, 0}, {0, 0}, {9, -45}, {-5, 3725}, {9.5, -0.5}, {0, 0.5}, {-14, 86400 * 400.0}, {1e300, -1e300}};
  for (const auto& s : shifts) {
    SCOPED_TRACE(s.offsetHours);
    // Each record first (it gives the first point), with all after it.
    for (qsizetype i = 0; i < all.size(); ++i) {
      const QStringList lines = all.mid(i);
      const ReferenceExport want = referenceExport(lines, s.offsetHours, s.cameraSeconds);
      const NmeaExport got = nmeaExport(lines, s.offsetHours, s.cameraSeconds);
      EXPECT_EQ(got.bytes, want.bytes) << lines[0].toStdString();
      EXPECT_EQ(got.exported, want.exported) << lines[0].toStdString();
      EXPECT_EQ(got.undated, want.undated) << lines[0].toStdString();
      EXPECT_EQ(got.unpositioned, want.unpositioned) << lines[0].toStdString();
    }
  }
}

TEST(NmeaExport, GpsbabelReadsBackThePositionsAndTimes) {
  const QString babel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
  if (babel.isEmpty()) GTEST_SKIP() << "gpsbabel is not installed (Debian package gpsbabel)";
  test::TempHome home;
  const QString rec = QStringLiteral("%1,P,N30E,45E,3,,,%2,1,0,0,N23E,45E,3,,,-7,%3,N,%4,E,-7");
  const NmeaExport e = nmeaExport({rec.arg(QLatin1String("1"), QLatin1String("2008/02/28 10:15:30"),
                                           QLatin1String("3539.1234"), QLatin1String("13945.6789")),
                                   rec.arg(QLatin1String("2"), QLatin1String("2008/03/01 05:00:00"),
                                           QLatin1String("3540.0000"), QLatin1String("13946.5000"))},
                                  9, 0);
  const QString path = home.file(QStringLiteral("out.NME"));
  ASSERT_TRUE(writeBytes(path, e.bytes));
  QProcess p;
  // NMEA times are UTC: gpsbabel shows them so, whatever zone the machine is in.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
  p.setProcessEnvironment(env);
  // NMEA fixes come in as a track; -t passes the track points on.
  p.start(babel, {QStringLiteral("-t"), QStringLiteral("-i"), QStringLiteral("nmea"), QStringLiteral("-f"), path,
                  QStringLiteral("-o"), QStringLiteral("unicsv"), QStringLiteral("-F"), QStringLiteral("-")});
  ASSERT_TRUE(p.waitForFinished(30000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  const QStringList rows = QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // Header, then the first point and the two records.
  ASSERT_GE(rows.size(), 4) << rows.join('\n').toStdString();
  const QString all = rows.join(QLatin1Char('\n'));
  EXPECT_TRUE(all.contains(QStringLiteral("35.652057,139.761315"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("2008/02/28,01:15:30"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("35.666667,139.775000"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("2008/02/29,20:00:00"))) << all.toStdString();
}

}  // namespace

TEST(NmeaExport, TheMachinesZoneChangesNoByte) {
  // Device times (offset 9 h) inside and beside the clock changes of Berlin and New York.
  const QString rec = QStringLiteral("%1,P,N30E,45E,3,,,%2,1,0,0,N23E,45E,3,,,-7,3539.1234,N,13945.6789,E,-7");
  const struct {
    const char* when;
    const char* time;
    const char* date;
  } cases[] = {
      {"2008/03/30 02:30:00", "173000.00", "290308"},  // in Berlin's spring gap
      {"2008/03/30 03:30:00", "183000.00", "290308"},  // just after it
      {"2008/03/09 02:30:00", "173000.00", "080308"},  // in New York's spring gap
      {"2008/10/26 02:30:00", "173000.00", "251008"},  // Berlin's autumn hour, twice on the clock
  };
  QStringList records;
  for (const auto& c : cases) records << rec.arg(records.size() + 1).arg(QLatin1String(c.when));
  QStringList reference, referenceRows;
  for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Asia/Tokyo"}) {
    SCOPED_TRACE(zone);
    test::MachineZone machine(zone);
    const NmeaExport e = nmeaExport(records, 9, 0);
    ASSERT_EQ(e.exported, 4);
    ASSERT_EQ(linesOf(e).size(), 3 + 2 * 4);
    for (int i = 0; i < 4; ++i) {
      const auto& c = cases[i];
      EXPECT_TRUE(linesOf(e)[3 + 2 * i].startsWith(QStringLiteral("$GPGGA,") + QLatin1String(c.time) + ',')) << c.when;
      EXPECT_TRUE(linesOf(e)[4 + 2 * i].startsWith(QStringLiteral("$GPRMC,") + QLatin1String(c.time) + ',')) << c.when;
      EXPECT_TRUE(linesOf(e)[4 + 2 * i].contains(QStringLiteral(",0.00,0,") + QLatin1String(c.date) + ",,*")) << c.when;
    }
    const RecordList list = tiltrakOutRows(records);
    ASSERT_EQ(list.rows.size(), 4);
    for (int i = 0; i < 4; ++i)
      EXPECT_TRUE(list.rows[i].contains(QString::fromLatin1(cases[i].when).mid(2, 14))) << list.rows[i].toStdString();
    if (reference.isEmpty()) {
      reference = linesOf(e);
      referenceRows = list.rows;
    }
    EXPECT_EQ(linesOf(e), reference);
    EXPECT_EQ(list.rows, referenceRows);
  }
}
