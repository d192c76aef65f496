/*
 * Draws route logs with drawRouteLogs onto a white 160 by 160 image and probes pixel colours:
 * Mobrix routes named in chisou_men/keiro_out.dat (files in chisou_men/gps, lines
 * "longitude,latitude,flag" in seconds of arc) come out magenta, and NMEA logs named by full path
 * in keiro_out2.dat come out red. RouteFolder builds the temporary folders, and at() turns a
 * position into its canvas pixel, so a test can look at the midpoint of a segment for ink or for
 * white. The last test checks drawRouteTracks against drawing every segment one by one with ld.
 */
#include "points/route_logs.h"

#include "core/textfile.h"
#include "drawing_support.h"
#include "support/reference_image.h"
#include "maps/primitives.h"
#include "support/test_env.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {
const QRgb kMagenta = qRgb(255, 0, 255), kRedRgb = qRgb(255, 0, 0);

// Route positions in seconds of arc; the view's origin is 36 seconds west and south of the
// first one, one metre per second, so a position lands at canvas
// (100 + east, 300 - north) with east and north counted from that origin.
constexpr double kLon0 = 502164, kLat0 = 125964;
// For example at(502200, 126000) is 36 seconds east and north of the origin, giving pixelOf(136,
// 264).
QPoint at(double lonSec, double latSec) { return pixelOf(100 + (lonSec - kLon0), 300 - (latSec - kLat0)); }
QPoint mid(QPoint a, QPoint b) { return (a + b) / 2; }

// Mobrix route files go under data/chisou_men/gps; NMEA logs go under logs and are listed by full
// path.
struct RouteFolder {
  TempHome home;
  QString data = home.file("data");
  RouteFolder() {
    QDir().mkpath(data + "/chisou_men/gps");
    QDir().mkpath(home.file("logs"));
  }
  QString chisou(const QString& n) const { return data + "/chisou_men/" + n; }
  void write(const QString& path, const QStringList& lines) const { ASSERT_TRUE(writeLines(path, lines)); }
  QImage draw() const {
    QImage img = whiteImage(160, 160);
    DeviceContext dc(&img);
    // Seconds of arc are converted to degrees times 100000, the unit the coordinate parsers
    // produce.
    MapView view = degreeView(kLon0 * 100000 / 3600, kLat0 * 100000 / 3600, 200);
    // A fresh cache on each draw, so every draw reads the files anew.
    RouteLogCache cache;
    drawRouteLogs(dc, view, data, cache);
    dc.end();
    return img;
  }
};

// Writes degrees padded to degreeDigits, then minutes with four decimals padded to seven
// characters: 126000 seconds is 35 degrees and 0 minutes, giving "3500.0000"; 502200 seconds gives
// "13930.0000".
QString nmeaMinutes(double sec, int degreeDigits) {
  const int deg = static_cast<int>(sec / 3600);
  const double min = (sec - deg * 3600) / 60;
  return QString::number(deg).rightJustified(degreeDigits, '0') +
         QString::number(min, 'f', 4).rightJustified(7, '0');
}
// The sentence carries no checksum, which the GGA parser accepts.
QString gga(double lonSec, double latSec, const QString& ns = "N", const QString& ew = "E") {
  return QStringLiteral("$GPGGA,010203,%1,%2,%3,%4,1,05,1.0,10.0,M,40.0,M,,")
      .arg(nmeaMinutes(latSec, 2), ns, nmeaMinutes(lonSec, 3), ew);
}
}  // namespace

// A flag of 1 joins a point to the one before; no keiro_out2.dat exists, so nothing may be red.
TEST(RouteDrawing, RouteFileTracksJoinByTheirFlags) {
  RouteFolder f;
  f.write(f.chisou("gps/a.txt"), {"502200,126000,0", "502236,126018,1", "502272,126036,1", "502300,126100,0"});
  f.write(f.chisou("keiro_out.dat"), {"a.txt"});
  const QImage img = f.draw();
  const QPoint p1 = at(502200, 126000), p2 = at(502236, 126018), p3 = at(502272, 126036), p4 = at(502300, 126100);
  EXPECT_TRUE(inkNear(img, mid(p1, p2), kMagenta));
  EXPECT_TRUE(inkNear(img, mid(p2, p3), kMagenta));
  EXPECT_TRUE(whiteAround(img, mid(p3, p4))) << "a flag of 0 starts a new track";
  EXPECT_EQ(countColour(img, img.rect(), kRedRgb), 0) << "no NMEA list: nothing red";
}

// b.txt's first point has flag 1 and joins a.txt's last point even across the missing file in the
// list; c.txt's first point has flag 0 and starts apart.
TEST(RouteDrawing, AFilesFirstPointJoinsThePreviousFileUnlessItsFlagIs0) {
  RouteFolder f;
  f.write(f.chisou("gps/a.txt"), {"502200,126000,0", "502236,126018,1"});
  f.write(f.chisou("gps/b.txt"), {"502272,126036,1", "502300,126036,1"});
  f.write(f.chisou("gps/c.txt"), {"502300,126100,0", "502236,126100,1"});
  f.write(f.chisou("keiro_out.dat"), {"a.txt", "missing.txt", "b.txt", "c.txt"});
  const QImage img = f.draw();
  EXPECT_TRUE(inkNear(img, mid(at(502236, 126018), at(502272, 126036)), kMagenta));
  EXPECT_TRUE(whiteAround(img, mid(at(502300, 126036), at(502300, 126100))));
  EXPECT_TRUE(inkNear(img, mid(at(502300, 126100), at(502236, 126100)), kMagenta));
}

// The RMC sentence and the GGA without a fix are passed over, yet the points either side still
// join; each log starts its own track.
TEST(RouteDrawing, NmeaLogsAreSeparateRedTracks) {
  RouteFolder f;
  const QString log1 = f.home.file("logs/one.nmea"), log2 = f.home.file("logs/two.nmea");
  f.write(log1, {"$GPRMC,010203,A,3459.4000,N,13929.4000,E,0.0,0.0,010108,,", gga(502200, 126000),
                 "$GPGGA,010204,,N,,E,0,00,,,M,,M,,", gga(502236, 126018)});
  f.write(log2, {gga(502272, 126036), gga(502300, 126100)});
  f.write(f.chisou("keiro_out2.dat"), {log1, log2});
  const QImage img = f.draw();
  EXPECT_TRUE(inkNear(img, mid(at(502200, 126000), at(502236, 126018)), kRedRgb))
      << "joined across the sentence without a fix";
  EXPECT_TRUE(whiteAround(img, mid(at(502236, 126018), at(502272, 126036)))) << "two files, two tracks";
  EXPECT_TRUE(inkNear(img, mid(at(502272, 126036), at(502300, 126100)), kRedRgb));
  EXPECT_EQ(countColour(img, img.rect(), kMagenta), 0);
}

// An S hemisphere makes the latitude negative, so nothing lands on this sheet.
TEST(RouteDrawing, SouthernAndWesternPositionsAreNotFoldedOntoTheNorthEast) {
  RouteFolder f;
  const QString log = f.home.file("logs/south.nmea");
  f.write(log, {gga(502200, 126000, "S"), gga(502236, 126018, "S")});
  f.write(f.chisou("keiro_out2.dat"), {log});
  const QImage img = f.draw();
  EXPECT_EQ(countColour(img, img.rect(), kRedRgb), 0) << "a southern track lies far off this northern sheet";
}

// The Part's example route (magenta) with a second track, and two NMEA logs (red).
TEST(RouteDrawing, ReferencePicture) {
  RouteFolder f;
  f.write(f.chisou("gps/a.txt"), {"502200,126000,0", "502236,126018,1", "502272,126036,1", "502300,126100,0",
                                  "502320,126150,1", "502250,126180,1"});
  const QString log1 = f.home.file("logs/one.nmea"), log2 = f.home.file("logs/two.nmea");
  f.write(log1, {gga(502180, 126100), gga(502200, 126140), gga(502190, 126190)});
  f.write(log2, {gga(502300, 125990), gga(502330, 126020), gga(502400, 126030)});
  f.write(f.chisou("keiro_out.dat"), {"a.txt"});
  f.write(f.chisou("keiro_out2.dat"), {log1, log2});
  // The drawing is enlarged three times before it is compared with the stored picture.
  EXPECT_TRUE(matchesReference(enlarged(f.draw(), 3), VANTREL_TEST_DATA "/routes.png"));
}

// A walk at 1 Hz moves less than a pixel per fix; the track must look exactly as if every
// segment had been drawn.
TEST(RouteDrawing, DenseTrackLooksAsEverySegmentDrawn) {
  // 2000 points 0.01 radian apart plus a small jitter, so neighbours lie under a pixel apart;
  // every 500th point has flag 0 and breaks the track.
  std::vector<std::shared_ptr<const RouteTrack>> tracks;
  auto track = std::make_shared<RouteTrack>();
  for (int i = 0; i < 2000; ++i) {
    const double t = i * 0.01;
    track->push_back({100 + 40 * std::cos(t) + 0.3 * (i % 7), 100 + 40 * std::sin(1.3 * t), i % 500 == 0 ? 0.0 : 1.0});
  }
  tracks.push_back(track);
  // Both display factors must give identical images, and more than 100 red pixels show something
  // was drawn.
  for (double factor : {0.5, 1.0}) {
    MapView view = metreView();
    QImage drawn = whiteImage(200, 200), every = whiteImage(200, 200);
    {
      DeviceContext dc(&drawn);
      dc.setDisplayFactor(factor);
      drawRouteTracks(dc, view, tracks, 3, kNmeaColour);
    }
    {
      DeviceContext dc(&every);
      dc.setDisplayFactor(factor);
      for (size_t k = 1; k < track->size(); ++k) {
        // A flag-0 point starts a new track, so no segment leads into it.
        if ((*track)[k].flag == 0) continue;
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        view.henkan_px((*track)[k - 1].x, (*track)[k - 1].y, x1, y1);
        view.henkan_px((*track)[k].x, (*track)[k].y, x2, y2);
        ld(dc, x1, y1, x2, y2, 0, 3, kNmeaColour);
      }
    }
    EXPECT_EQ(drawn, every) << factor;
    EXPECT_GT(countColour(drawn, drawn.rect(), kRedRgb), 100);
  }
}
