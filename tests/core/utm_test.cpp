// UTM over Japan on the Bessel ellipsoid, checked against PROJ's proj.
#include "core/utm.h"
#include "external_tool.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantrel;

namespace {
// Bessel ellipsoid arguments appended to every proj run, so proj projects on the same ellipsoid as
// the code under test.
const QStringList kBessel = {QStringLiteral("+a=6377397.155"), QStringLiteral("+rf=299.152813"),
                             QStringLiteral("+no_defs")};
// Pi to ten significant digits, used for every degree-to-radian conversion of a central meridian
// in these tests.
constexpr double kPi = 3.141592654;
}  // namespace

TEST(Utm, ExamplesRoundedToSinglePrecision) {
  struct Case {
    float lat, lon;
    float easting, northing;
  };
  // Expectations are compared with exact float equality, so any change in the order of the
  // arithmetic can move the last bit and fail a case.
  const Case cases[] = {
      {35, 139, 317505.69f, 3874485.75f},
      {35, 141, 500000.0f, 3872658.25f},  // on the central meridian every series term vanishes
      {0, 141, 500000.0f, 0.0f},
  };
  for (const Case& c : cases) {
    // Outputs start at -1 so a call that leaves them untouched fails the comparisons.
    float e = -1, n = -1;
    utm_zone_convert(c.lat, c.lon, e, n);
    EXPECT_EQ(e, c.easting) << c.lat << " " << c.lon;
    EXPECT_EQ(n, c.northing) << c.lat << " " << c.lon;
  }
}

TEST(Utm, ZonesByWholeDegrees) {
  struct Case {
    double lon;
    int zone;
  };
  // Zone 51 starts at 120 degrees and each zone spans 6, so 138.0 gives 51 + 3 = 54 while 137.999
  // stays in 53; 156.0, 119.5 and negative longitudes give 0.
  const Case cases[] = {{139.99, 54}, {138.0, 54}, {137.999, 53}, {120.0, 51}, {125.999, 51}, {126.0, 52},
                        {143.5, 54},  {144.0, 55}, {155.999, 56}, {156.0, 0},  {119.5, 0},   {-139, 0}};
  for (const Case& c : cases) EXPECT_EQ(utm_zone_of(c.lon), c.zone) << c.lon;
  // The central meridian follows the zone: 139.99 and 138.0 project about 141 degrees.
  for (float lon : {139.99f, 138.0f}) {
    float e = 0, n = 0, e141 = 0, n141 = 0;
    utm_zone_convert(35, lon, e, n);
    // Zone 54's central meridian, 141 degrees, in radians.
    utm_forward(35, lon, 141 * kPi / 180, e141, n141);
    EXPECT_EQ(e, e141) << lon;
    EXPECT_EQ(n, n141) << lon;
  }
  float e = 0, n = 0, e135 = 0, n135 = 0;
  utm_zone_convert(35, 137.999f, e, n);
  // 137.999 lies in zone 53 about 135 degrees; being east of it, the easting exceeds the 500000
  // false easting.
  utm_forward(35, 137.999f, 135 * kPi / 180, e135, n135);
  EXPECT_EQ(e, e135);
  EXPECT_GT(e, 500000);
}

// Longitudes outside 120 to 156 degrees leave e and n as passed in, checked through the values 12
// and 34.
TEST(Utm, OutsideTheZonesTheOutputsStay) {
  for (float lon : {119.5f, 156.0f, 170.0f, -10.0f}) {
    float e = 12, n = 34;
    utm_zone_convert(35, lon, e, n);
    EXPECT_EQ(e, 12) << lon;
    EXPECT_EQ(n, 34) << lon;
  }
}

TEST(Utm, AgreesWithProjWithinOneMillimetreOverJapanAndAtZoneEdges) {
  struct Point {
    double lat, lon;
  };
  std::vector<Point> points;
  // A 12 by 12 grid of 144 points across Japan's latitudes and longitudes.
  for (double lat : {20.0, 24.05, 26.2, 30.0, 33.6, 35.0, 36.4, 39.7, 42.0, 43.06, 45.5, 46.0})
    for (double lon : {122.93, 127.68, 130.4, 133.0, 135.5, 139.0, 139.77, 141.35, 144.8, 149.1, 152.0, 154.0})
      points.push_back({lat, lon});
  // Zone edges: the first and last whole degree of each zone, at its west and east limits.
  for (double lat : {24.0, 35.0, 45.9})
    for (int zone = 51; zone <= 56; ++zone) {
      const double west = 120 + (zone - 51) * 6;
      points.push_back({lat, west});
      // west + 6 already belongs to the next zone, so 5.9999 is the last point inside this one.
      points.push_back({lat, west + 5.9999});
    }
  for (int zone = 51; zone <= 56; ++zone) {
    QStringList args = {QStringLiteral("+proj=utm"), QStringLiteral("+zone=%1").arg(zone)};
    args << kBessel << QStringLiteral("-f") << QStringLiteral("%.6f");
    QStringList input;
    std::vector<Point> mine;
    for (const Point& p : points)
      if (utm_zone_of(p.lon) == zone) {
        mine.push_back(p);
        // proj reads longitude first, then latitude, here with ten decimals.
        input << QStringLiteral("%1 %2").arg(p.lon, 0, 'f', 10).arg(p.lat, 0, 'f', 10);
      }
    ASSERT_FALSE(mine.empty());
    const auto rows = test::runNumberTool(QStringLiteral("proj"), args, input);
    // proj writes one row per input line in input order, so rows[i] pairs with mine[i].
    ASSERT_EQ(rows.size(), mine.size()) << "zone " << zone;
    for (size_t i = 0; i < mine.size(); ++i) {
      double e = 0, n = 0;
      // Central meridian is the zone's west limit plus 3 degrees: zone 51 gives 123.
      const double cm = (123 + (zone - 51) * 6) * kPi / 180;
      utm_forward_exact(mine[i].lat, mine[i].lon, cm, e, n);
      ASSERT_EQ(rows[i].size(), 2u);
      EXPECT_NEAR(e, rows[i][0], 0.001) << "zone " << zone << " at " << mine[i].lat << " " << mine[i].lon;
      EXPECT_NEAR(n, rows[i][1], 0.001) << "zone " << zone << " at " << mine[i].lat << " " << mine[i].lon;
      // The single-precision outputs are the exact values rounded to single precision.
      float ef = 0, nf = 0;
      utm_zone_convert(static_cast<float>(mine[i].lat), static_cast<float>(mine[i].lon), ef, nf);
      double ed = 0, nd = 0;
      // The exact routine gets the same float-rounded inputs, so the comparison checks only the
      // rounding of the outputs.
      utm_forward_exact(static_cast<float>(mine[i].lat), static_cast<float>(mine[i].lon), cm, ed, nd);
      EXPECT_EQ(ef, static_cast<float>(ed));
      EXPECT_EQ(nf, static_cast<float>(nd));
    }
  }
}

// Transverse Mercator with UTM's scale 0.9996 and false easting 500000 but central meridians off
// the zone grid, such as 139.8333333333.
TEST(TransverseMercator, AgreesWithProjForOtherCentralMeridians) {
  struct Case {
    double lat, lon, centralDeg;
  };
  const Case cases[] = {{35, 139, 138.5}, {36.1, 140.2, 139.8333333333}, {43, 141.9, 142.25}, {24.3, 123.9, 124}};
  for (const Case& c : cases) {
    QStringList args = {QStringLiteral("+proj=tmerc"), QStringLiteral("+lat_0=0"),
                        QStringLiteral("+lon_0=%1").arg(c.centralDeg, 0, 'f', 10), QStringLiteral("+k=0.9996"),
                        QStringLiteral("+x_0=500000"), QStringLiteral("+y_0=0")};
    args << kBessel << QStringLiteral("-f") << QStringLiteral("%.6f");
    const auto rows =
        test::runNumberTool(QStringLiteral("proj"), args, {QStringLiteral("%1 %2").arg(c.lon, 0, 'f', 10).arg(c.lat, 0, 'f', 10)});
    ASSERT_EQ(rows.size(), 1u);
    double e = 0, n = 0;
    utm_forward_exact(c.lat, c.lon, c.centralDeg * kPi / 180, e, n);
    EXPECT_NEAR(e, rows[0][0], 0.001) << c.lat << " " << c.lon;
    EXPECT_NEAR(n, rows[0][1], 0.001) << c.lat << " " << c.lon;
  }
}
