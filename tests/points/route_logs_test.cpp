/*
 * Tests the parsers of route_logs: nmeaCoordinate turns an NMEA degrees-and-minutes field into
 * degrees times 100000, parseGpgga reads one $GPGGA sentence with hemisphere signs and an optional
 * checksum, parseNmeaLog makes one track of a whole log, and parseMobrixRoute makes a point of
 * every line. mobrixRouteFiles and nmeaLogFiles read the two list files and keep only entries that
 * name readable, non-empty regular files, and loadRouteLogs reuses a track kept in RouteLogCache
 * while its file is unchanged. DataFolder builds the temporary data tree the list readers look in.
 */
#include "points/route_logs.h"

#include "core/textfile.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

using namespace vantrel;

namespace {

// The checksum an NMEA sentence should carry.
QString withChecksum(const QString& body) {
  // The sum is the XOR of every character after the '$', written after '*' as two upper-case hex
  // digits.
  unsigned sum = 0;
  for (QChar c : body.mid(1)) sum ^= c.unicode();
  return body + QStringLiteral("*%1").arg(sum, 2, 16, QLatin1Char('0')).toUpper();
}

QString gga(const QString& lat, const QString& ns, const QString& lon, const QString& ew) {
  return withChecksum(QStringLiteral("$GPGGA,123519,%1,%2,%3,%4,1,08,0.9,545.4,M,46.9,M,,").arg(lat, ns, lon, ew));
}

struct DataFolder {
  test::TempHome home;
  QString data = home.file("data");
  DataFolder() { QDir().mkpath(data + "/chisou_men/gps"); }
  QString chisou(const QString& name) const { return data + "/chisou_men/" + name; }
  void write(const QString& path, const QStringList& lines) const { ASSERT_TRUE(writeLines(path, lines)); }
};

}  // namespace

// The two digits before the point and the decimals are minutes and any digits before them are
// degrees: "3541.5678" is 35 degrees 41.5678 minutes, "41.5" is 0 degrees 41.5 minutes, and an
// empty field is 0.
TEST(NmeaCoordinate, PartRule) {
  struct Case {
    QString field;
    double degrees;  // degrees x 100000
  };
  const std::vector<Case> cases = {
      {"3541.5678", (35 + 41.5678 / 60) * 100000},  {"13945.1234", (139 + 45.1234 / 60) * 100000},
      {"0541.5", (5 + 41.5 / 60) * 100000},          {"41.5", (41.5 / 60) * 100000},
      {"3541", (35 + 41.0 / 60) * 100000},           {"", 0},
  };
  for (const auto& c : cases) EXPECT_NEAR(nmeaCoordinate(c.field), c.degrees, 1e-6) << c.field.toStdString();
}

TEST(NmeaSentence, HemispheresAndChecksums) {
  const double lat = (35 + 41.5678 / 60) * 100000, lon = (139 + 45.1234 / 60) * 100000;
  struct Case {
    QString line;
    bool accepted;
    double x, y;
  };
  const QString good = gga("3541.5678", "N", "13945.1234", "E");
  QString badSum = good;
  // Changing the last hex digit to a different one leaves the checksum wrong but well formed.
  badSum[badSum.size() - 1] = badSum.endsWith('0') ? QLatin1Char('1') : QLatin1Char('0');
  // S and W negate latitude and longitude; an empty latitude, a blank longitude, an RMC sentence,
  // a GNGGA talker and a longer sentence name are all refused.
  const std::vector<Case> cases = {
      {good, true, lon, lat},
      {gga("3541.5678", "S", "13945.1234", "E"), true, lon, -lat},
      {gga("3541.5678", "N", "13945.1234", "W"), true, -lon, lat},
      {gga("3541.5678", "S", "13945.1234", "W"), true, -lon, -lat},
      // No checksum at all is accepted; a wrong or malformed one is not.
      {"$GPGGA,123519,3541.5678,N,13945.1234,E,1,08,0.9,545.4,M,46.9,M,,", true, lon, lat},
      {badSum, false, 0, 0},
      {good.left(good.size() - 1), false, 0, 0},
      {good + "Z", false, 0, 0},
      // A checksum in lower-case hex or followed by blanks is fine.
      {good.left(good.size() - 2) + good.right(2).toLower(), true, lon, lat},
      {good + "  ", true, lon, lat},
      {gga("", "N", "13945.1234", "E"), false, 0, 0},
      {gga("3541.5678", "N", "  ", "E"), false, 0, 0},
      {withChecksum("$GPRMC,123519,A,3541.5678,N,13945.1234,E,022.4,084.4,230394,003.1,W"), false, 0, 0},
      {withChecksum("$GNGGA,123519,3541.5678,N,13945.1234,E,1,08,0.9,545.4,M,46.9,M,,"), false, 0, 0},
      {"$GPGGAX,1,3541.5678,N,13945.1234,E", false, 0, 0},
  };
  for (const auto& c : cases) {
    // p starts at 7 in every member, so an accepted case shows both coordinates were set.
    RoutePoint p{7, 7, 7};
    EXPECT_EQ(parseGpgga(c.line, p), c.accepted) << c.line.toStdString();
    if (c.accepted) {
      EXPECT_NEAR(p.x, c.x, 1e-6) << c.line.toStdString();
      EXPECT_NEAR(p.y, c.y, 1e-6) << c.line.toStdString();
    }
  }
}

TEST(NmeaLog, OneTrackPerLogAndSkippedSentencesDoNotBreakIt) {
  // The header line, the RMC sentence, the GGA without a fix and the empty line give no points,
  // and only the first point kept has flag 0, so the log stays one track.
  const RouteTrack t = parseNmeaLog({
      "@Sonygps/ver1.0/wgs-84",
      withChecksum("$GPRMC,123519,A,3541.0,N,13945.0,E,022.4,084.4,230394,003.1,W"),
      gga("3541.0", "N", "13945.0", "E"),
      gga("", "N", "", "E"),
      gga("3542.0", "N", "13946.0", "E"),
      "",
      gga("3543.0", "N", "13947.0", "E"),
  });
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].flag, 0);
  EXPECT_EQ(t[1].flag, 1);
  EXPECT_EQ(t[2].flag, 1);
  EXPECT_NEAR(t[2].y, (35 + 43.0 / 60) * 100000, 1e-6);
}

TEST(MobrixRoute, EveryLineIsAPoint) {
  // 502200 seconds is 139.5 degrees and 126000 is 35; an empty line gives 0, 0, 0, text gives 0
  // coordinates but keeps its flag 1, and a fourth field is ignored.
  const RouteTrack t = parseMobrixRoute({"502200,126000,0", "502236,126018,1", "", "abc,def,1", "502300,126100,0,extra"});
  ASSERT_EQ(t.size(), 5u);
  EXPECT_NEAR(t[0].x, 139.5 * 100000, 1e-6);
  EXPECT_NEAR(t[0].y, 35.0 * 100000, 1e-6);
  EXPECT_EQ(t[1].flag, 1);
  EXPECT_EQ(t[2].x, 0);
  EXPECT_EQ(t[2].y, 0);
  EXPECT_EQ(t[2].flag, 0);
  EXPECT_EQ(t[3].x, 0);
  EXPECT_EQ(t[3].flag, 1);
  EXPECT_EQ(t[4].flag, 0);
}

// The route list keeps its order and drops a missing, empty, directory or FIFO entry, an empty
// name and a name climbing out with either slash; the NMEA list uses full paths and drops the same
// kinds of entries.
TEST(RouteLists, SkipMissingEmptyNonRegularAndOutsideNames) {
  DataFolder d;
  d.write(d.chisou("gps/a.txt"), {"502200,126000,0"});
  d.write(d.chisou("gps/empty.txt"), {});
  QDir().mkpath(d.chisou("gps/folder.txt"));
  d.write(d.chisou("outside.txt"), {"502200,126000,0"});
  const QString fifo = d.chisou("gps/pipe.txt");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  d.write(d.chisou("gps/b.txt"), {"502300,126100,1"});
  d.write(d.chisou("keiro_out.dat"),
          {"a.txt", "missing.txt", "empty.txt", "folder.txt", "pipe.txt", "../outside.txt", "..\\outside.txt", "", "b.txt"});
  EXPECT_EQ(mobrixRouteFiles(d.data), QStringList({d.chisou("gps/a.txt"), d.chisou("gps/b.txt")}));

  QDir().mkpath(d.home.file("logs"));
  const QString log = d.home.file("logs/day.nmea");
  d.write(log, {gga("3541.0", "N", "13945.0", "E")});
  QDir().mkpath(d.home.file("logs/dir.nmea"));
  d.write(d.chisou("keiro_out2.dat"), {log, d.home.file("logs/dir.nmea"), d.home.file("logs/none.nmea"), fifo, ""});
  EXPECT_EQ(nmeaLogFiles(d.data), QStringList({log}));
}

// A missing list and an empty list both give no files.
TEST(RouteLists, AbsentListsGiveNothing) {
  DataFolder d;
  EXPECT_TRUE(mobrixRouteFiles(d.data).isEmpty());
  EXPECT_TRUE(nmeaLogFiles(d.data).isEmpty());
  d.write(d.chisou("keiro_out.dat"), {});
  EXPECT_TRUE(mobrixRouteFiles(d.data).isEmpty());
}

TEST(RouteLogCache, ParsedLogIsKeptWhileFileIsUnchanged) {
  DataFolder d;
  const QString route = d.chisou("gps/r.txt");
  d.write(route, {"502200,126000,0", "502236,126018,1"});
  d.write(d.chisou("keiro_out.dat"), {"r.txt"});
  RouteLogCache cache;
  RouteLogs logs = loadRouteLogs(d.data, cache);
  ASSERT_EQ(logs.mobrix.size(), 1u);
  EXPECT_EQ(logs.mobrix[0]->size(), 2u);
  const auto first = logs.mobrix[0];
  logs = loadRouteLogs(d.data, cache);
  EXPECT_EQ(cache.parseCount(), 1u);
  EXPECT_EQ(logs.mobrix[0], first);

  // Rewritten with the same size: the file's identity and times change, so it is read again.
  d.write(route, {"502200,126000,0", "502236,126018,0"});
  logs = loadRouteLogs(d.data, cache);
  EXPECT_EQ(cache.parseCount(), 2u);
  EXPECT_EQ((*logs.mobrix[0])[1].flag, 0);

  // Taken out of the list: its entry goes.
  d.write(d.chisou("keiro_out.dat"), {"other.txt"});
  logs = loadRouteLogs(d.data, cache);
  EXPECT_TRUE(logs.mobrix.empty());
  EXPECT_EQ(cache.size(), 0u);
}
