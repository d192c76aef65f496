// Tokyo datum to JGD2000: standard grid squares, the grid interpolation, the three-parameter
// shift (checked against PROJ's cs2cs) and the packed degree-minute-second numbers.
#include "core/tky2jgd.h"
#include "external_tool.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

using namespace vantrel;
using namespace vantrel::modTky2jgd;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

struct GridGuard {
  // Clears the global grid when the test ends so later tests start without nodes.
  ~GridGuard() { clear_par_grid(); }
};

// Writes the rows under two title lines and loads them, expecting Loaded so that a malformed row
// shows up here.
void loadGrid(const TempHome& home, const QList<QByteArray>& rows) {
  QByteArray b = "JGD2000-TokyoDatum test grid\r\nMeshCode dB(sec) dL(sec)\r\n";
  for (const auto& r : rows) b += r + "\r\n";
  const QString p = home.file("TKY2JGD.par");
  writeFileBytes(p, b);
  ParLoadReport rep;
  LoadParFile(p, &rep);
  ASSERT_EQ(rep.status, ParLoadStatus::Loaded);
}

// A point a quarter of the way up and half way across square 53394611.
constexpr double kLat = 35.675 + 0.25 / 120;
// Square 53394611 is 1/120 degree (30") tall and 1/80 degree (45") wide. So kLat lies 0.25 of the
// way up and kLon 0.5 of the way across.
constexpr double kLon = 139.7625 + 0.5 / 80;

}  // namespace

TEST(MeshCodeRec, StandardSquaresOfPositions) {
  struct Case {
    double lat, lon;
    int first, second, third, code;
    double latFrac, lonFrac;
  };
  // The code is first * 10000 + second * 100 + third. For 35.675, 139.7625 the expected digits are
  // 5339, 46 and 11, giving 53394611 with both fractions 0.
  const Case cases[] = {
      {35.675, 139.7625, 5339, 46, 11, 53394611, 0, 0},
      {35.0, 139.0, 5239, 40, 0, 52394000, 0, 0},
      {kLat, kLon, 5339, 46, 11, 53394611, 0.25, 0.5},
      {35.0 + 29.999 / 3600, 139.0, 5239, 40, 0, 52394000, 29.999 / 30, 0},
      // On square boundaries whose stored values fall just below them: the square above.
      {35.0 + 30.0 / 3600, 139.0 + 45.0 / 3600, 5239, 40, 11, 52394011, 0, 0},
      {36.0, 140.0, 5440, 0, 0, 54400000, 0, 0},
  };
  for (const Case& c : cases) {
    // A fresh TempHome for each case lets the check below prove that no message was shown.
    TempHome home;
    const MeshCodeRec m = LatLon2MeshCode(c.lat, c.lon);
    EXPECT_EQ(m.first, c.first) << c.lat << " " << c.lon;
    EXPECT_EQ(m.second, c.second) << c.lat << " " << c.lon;
    EXPECT_EQ(m.third, c.third) << c.lat << " " << c.lon;
    EXPECT_EQ(m.code, c.code) << c.lat << " " << c.lon;
    EXPECT_NEAR(m.lat_fraction, c.latFrac, 1e-6) << c.lat << " " << c.lon;
    EXPECT_NEAR(m.lon_fraction, c.lonFrac, 1e-6) << c.lat << " " << c.lon;
    EXPECT_TRUE(home.prompter.asked.empty());
  }
}

TEST(MeshCodeRec, OutOfRangeDigitsAreReportedInJapaneseAndTheRecordIsStillBuilt) {
  TempHome home;
  home.prompter.asked.clear();
  // Here every second and third digit comes out negative. The expected messages come latitude
  // first, then longitude, for the second digits and then the third. Each ends with the digit (-4,
  // -4, -1, -1), and the record is still built from those digits.
  const MeshCodeRec m = LatLon2MeshCode(-1.01, -0.52);
  const QStringList texts = home.prompter.messages();
  ASSERT_EQ(texts.size(), 4);
  EXPECT_EQ(texts[0], QString::fromUtf8("緯度の2次メッシュコードが0-7の範囲にありません。 -4"));
  EXPECT_EQ(texts[1], QString::fromUtf8("経度の2次メッシュコードが0-7の範囲にありません。 -4"));
  EXPECT_EQ(texts[2], QString::fromUtf8("緯度の3次メッシュコードが0-9の範囲にありません。 -1"));
  EXPECT_EQ(texts[3], QString::fromUtf8("経度の3次メッシュコードが0-9の範囲にありません。 -1"));
  for (const auto& a : home.prompter.asked) EXPECT_EQ(a.title, "LatLon2MeshCode");
  EXPECT_EQ(m.first, -1 * 100 + -100);
  EXPECT_EQ(m.second, -4 * 10 + -4);
}

TEST(NextMeshCodes, CarriesAcrossStandardAndSecondSquares) {
  struct Case {
    qint16 first, second, third;
    qint32 east, north, northEast;
  };
  // A third digit of 9 carries into the second digit, and a second digit of 7 carries into the
  // first. For 5339 47 99, east gives third 90, second 40 and first 5340, which is 53404090. North
  // gives third 09 and second 57, which is 53395709.
  const Case cases[] = {
      {5339, 46, 19, 53394710, 53394629, 53394720},
      {5339, 47, 99, 53404090, 53395709, 53405000},
      {5339, 77, 99, 53407090, 54390709, 54400000},
      {5339, 46, 11, 53394612, 53394621, 53394622},
  };
  for (const Case& c : cases) {
    MeshCodeRec m;
    m.first = c.first;
    m.second = c.second;
    m.third = c.third;
    m.lat_fraction = 0.3;
    m.lon_fraction = 0.7;
    MeshCodeRec e, n, ne;
    NextMeshCodes(m, e, n, ne);
    EXPECT_EQ(e.code, c.east) << c.third;
    EXPECT_EQ(n.code, c.north) << c.third;
    EXPECT_EQ(ne.code, c.northEast) << c.third;
    EXPECT_EQ(e.code, e.first * 10000 + e.second * 100 + e.third);
    // The neighbour squares are taken at their corner, so their fractions are zero.
    EXPECT_EQ(ne.lat_fraction, 0);
    EXPECT_EQ(ne.lon_fraction, 0);
  }
}

TEST(Bilinear, CornersAndCentre) {
  struct Case {
    double u, v, expected;
  };
  // The expected values fit a + (b - a)u + (c - a)v + (d - c - b + a)uv. At u 0.5, v 0.25 this
  // gives 1 + 1 + 1 + 4 * 0.125 = 3.5.
  const Case cases[] = {{0, 0, 1}, {1, 0, 3}, {0, 1, 5}, {1, 1, 11}, {0.5, 0.5, 5}, {0.5, 0.25, 3.5}};
  for (const Case& c : cases) {
    double value = -1;
    Bilinear(1, 3, 5, 11, c.u, c.v, value);
    EXPECT_DOUBLE_EQ(value, c.expected) << c.u << " " << c.v;
  }
}

TEST(InterpolateShift, InterpolatesBetweenTheFourCornersOfTheSquare) {
  TempHome home;
  GridGuard guard;
  loadGrid(home, {"53394611 10 -10", "53394612 12 -10", "53394621 14 -12", "53394622 20 -12"});
  // Nodes 10, 12, 14, 20 at u 0.5, v 0.25 give 10 + 1 + 1 + 4 * 0.125 = 12.5. The dL nodes -10,
  // -10, -12, -12 give -10 - 2 * 0.25 = -10.5.
  const auto [dB, dL] = InterpolateShift(kLat, kLon);
  EXPECT_NEAR(dB, 12.5, 1e-9);
  EXPECT_NEAR(dL, -10.5, 1e-9);
  const auto [b0, l0] = InterpolateShift(35.675, 139.7625);
  EXPECT_NEAR(b0, 10, 1e-9);
  EXPECT_NEAR(l0, -10, 1e-9);
}

TEST(InterpolateShift, FindsTheRowsTheScanFromThePreviousRowFinds) {
  struct Case {
    const char* why;
    QList<QByteArray> rows;
    double dB;
  };
  // Every case that finds the same four nodes as the ascending grid must give its 12.5. Only the
  // last case, where the east node is the 100 in row 1, differs.
  const Case cases[] = {
      {"ascending order", {"53394611 10 0", "53394612 12 0", "53394621 14 0", "53394622 20 0"}, 12.5},
      // The east node is found by wrapping round to row 1, the north-east one by wrapping too.
      {"wrapping scans", {"53394612 12 0", "53394611 10 0", "53394622 20 0", "53394621 14 0"}, 12.5},
      // Duplicates: the own node is the first in the file, the east node the first at or
      // after it (row 4, not row 1), the north node wraps to row 3.
      {"duplicate codes",
       {"53394612 100 0", "53394611 10 0", "53394621 14 0", "53394612 12 0", "53394622 20 0", "53394611 999 0"},
       12.5},
      // With the east node only before the own node, the wrap finds row 1.
      {"duplicate before", {"53394612 100 0", "53394611 10 0", "53394621 14 0", "53394622 20 0"},
       10 + 90 * 0.5 + 4 * 0.25 + (20 - 100 - 14 + 10) * 0.125},
  };
  for (const Case& c : cases) {
    TempHome home;
    GridGuard guard;
    loadGrid(home, c.rows);
    EXPECT_NEAR(InterpolateShift(kLat, kLon).first, c.dB, 1e-9) << c.why;
  }
}

TEST(InterpolateShift, NoValueOutsideTheRangeOrWithoutAllFourCorners) {
  TempHome home;
  GridGuard guard;
  // Without 53394622 the north-east corner is missing. Points outside 20-46 degrees latitude or
  // 120-154 longitude, a NaN latitude and an empty grid also give -9999 for both values, and none
  // of them shows a message.
  loadGrid(home, {"53394611 10 -10", "53394612 12 -10", "53394621 14 -12"});
  const std::pair<double, double> none{-9999, -9999};
  EXPECT_EQ(InterpolateShift(kLat, kLon), none) << "north-east corner missing";
  EXPECT_EQ(InterpolateShift(19.999, 139), none);
  EXPECT_EQ(InterpolateShift(46.001, 139), none);
  EXPECT_EQ(InterpolateShift(35, 119.999), none);
  EXPECT_EQ(InterpolateShift(35, 154.001), none);
  EXPECT_EQ(InterpolateShift(std::nan(""), 139), none);
  clear_par_grid();
  EXPECT_EQ(InterpolateShift(35.675, 139.7625), none) << "empty grid";
  EXPECT_TRUE(home.prompter.asked.empty());
}

TEST(Tky2JgdPoint, ThreeParameterShiftWithAnEmptyGrid) {
  clear_par_grid();
  fill_ellipsoid_table();
  bool ok = false;
  // The arguments are packed degree-minute-second numbers: 1390000 is 139 00' 00". They are
  // rewritten in place as decimal degrees. With no grid, the three-parameter route gives about
  // +11.86" of latitude and -11.31" of longitude.
  double lon = 1390000, lat = 350000, outLon = 0, outLat = 0;
  Tky2JgdPoint(ok, lon, lat, outLon, outLat);
  EXPECT_TRUE(ok);
  EXPECT_NEAR(lat, 35.0, 1e-12) << "the arguments become decimal degrees";
  EXPECT_NEAR(lon, 139.0, 1e-12);
  EXPECT_NEAR(outLat, 35.0032950, 5e-8);
  EXPECT_NEAR(outLon, 138.9968578, 5e-8);
  EXPECT_NEAR((outLat - 35) * 3600, 11.86, 0.01);
  EXPECT_NEAR((outLon - 139) * 3600, -11.31, 0.01);
}

TEST(Tky2JgdPoint, GridCorrectionsWhereTheGridHasTheSquare) {
  TempHome home;
  GridGuard guard;
  loadGrid(home, {"53394611 10 -10", "53394612 12 -10", "53394621 14 -12", "53394622 20 -12"});
  bool ok = false;
  // 35 40 37.5 N, 139 46 07.5 E is kLat, kLon.
  double lon = 1394607.5, lat = 354037.5, outLon = 0, outLat = 0;
  Tky2JgdPoint(ok, lon, lat, outLon, outLat);
  EXPECT_TRUE(ok);
  EXPECT_NEAR(lat, kLat, 1e-12);
  EXPECT_NEAR(lon, kLon, 1e-12);
  // The grid shift of 12.5" and -10.5" from the interpolation test is added after division by
  // 3600.
  EXPECT_NEAR(outLat, kLat + 12.5 / 3600, 1e-11);
  EXPECT_NEAR(outLon, kLon - 10.5 / 3600, 1e-11);
}

TEST(Tky2JgdPoint, BeyondTheGridRangeTheThreeParameterRouteIsTakenEvenWithNodes) {
  TempHome home;
  GridGuard guard;
  // 46.5 lies above the grid's 46 degree limit. So nodes at 50" for all four corners are ignored,
  // and the result equals Tky2Jgd3Param, between 5" and 20" away.
  const MeshCodeRec m = LatLon2MeshCode(46.5, 139.0);
  MeshCodeRec e, n, ne;
  NextMeshCodes(m, e, n, ne);
  QList<QByteArray> rows;
  for (const MeshCodeRec r : {m, e, n, ne}) rows << QByteArray::number(r.code) + " 50 50";
  loadGrid(home, rows);
  bool ok = false;
  double lon = 1390000, lat = 463000, outLon = 0, outLat = 0;
  Tky2JgdPoint(ok, lon, lat, outLon, outLat);
  EXPECT_TRUE(ok);
  double expLat = 0, expLon = 0;
  ASSERT_TRUE(Tky2Jgd3Param(46.5, 139.0, expLat, expLon));
  EXPECT_NEAR(outLat, expLat, 1e-12);
  EXPECT_NEAR(outLon, expLon, 1e-12);
  EXPECT_GT(std::fabs(outLat - 46.5) * 3600, 5);
  EXPECT_LT(std::fabs(outLat - 46.5) * 3600, 20) << "not the grid's 50 arc-seconds";
}

TEST(Tky2JgdPoint, RefusesPointsOutsideTheDatumArea) {
  struct Case {
    double lon, lat;
    double latAfter, lonAfter;  // the arguments after the call
  };
  // The latitude is converted and checked first. When it is out of range, the longitude keeps its
  // packed value; otherwise the longitude is converted as well and checked. The outputs keep their
  // old values whenever the point is refused.
  const Case cases[] = {
      {1553000, 350000, 35.0, 155.5},      // longitude 155 30': latitude already decimal
      {1390000, 195959, 19.9997222, 1390000},  // latitude 19 59 59
      {1390000, 470000, 47.0, 1390000},
      {1390000, -350000, -35.0, 1390000},  // negative latitude
      {-1390000, 350000, 35.0, -139.0},
      {1195959, 350000, 35.0, 119.9997222},
      {std::nan(""), 350000, 35.0, 0},
  };
  for (const Case& c : cases) {
    bool ok = true;
    double lon = c.lon, lat = c.lat, outLon = -1, outLat = -2;
    Tky2JgdPoint(ok, lon, lat, outLon, outLat);
    EXPECT_FALSE(ok) << c.lon << " " << c.lat;
    EXPECT_EQ(outLon, -1);
    EXPECT_EQ(outLat, -2);
    EXPECT_NEAR(lat, c.latAfter, 1e-7) << c.lon << " " << c.lat;
    if (!std::isnan(c.lon)) {
      EXPECT_NEAR(lon, c.lonAfter, 1e-7) << c.lon << " " << c.lat;
    }
  }
}

TEST(Tky2Jgd3Param, AgreesWithCs2csUsingTheSameHelmertShift) {
  fill_ellipsoid_table();
  QStringList input;
  std::vector<std::pair<double, double>> points;  // lat, lon
  for (double lat : {20.0, 24.3, 30.0, 33.5, 35.0, 37.25, 40.0, 43.0, 46.0})
    for (double lon : {120.0, 123.7, 128.0, 131.5, 135.0, 139.0, 141.3, 145.5, 150.0, 154.0}) {
      points.emplace_back(lat, lon);
      // cs2cs reads and writes longitude before latitude, so lon goes first here and rows[i][0] is
      // compared with lon.
      input << QStringLiteral("%1 %2").arg(lon, 0, 'f', 10).arg(lat, 0, 'f', 10);
    }
  // The source side uses the Bessel figures from the ellipsoid table and the same translation
  // ShiftXYZ applies. The target side is GRS80 with no shift, and twelve decimals are printed.
  const auto rows = test::runNumberTool(
      QStringLiteral("cs2cs"),
      {"+proj=longlat", "+a=6377397.155", "+rf=299.152813", "+towgs84=-146.414,507.337,680.507", "+no_defs",
       "+to", "+proj=longlat", "+ellps=GRS80", "+towgs84=0,0,0", "+no_defs", "-f", "%.12f"},
      input);
  ASSERT_EQ(rows.size(), points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    double lat = 0, lon = 0;
    ASSERT_TRUE(Tky2Jgd3Param(points[i].first, points[i].second, lat, lon));
    ASSERT_GE(rows[i].size(), 2u);
    // 1e-8 degree is about 1 mm.
    EXPECT_NEAR(lon, rows[i][0], 1e-8) << points[i].first << " " << points[i].second;
    EXPECT_NEAR(lat, rows[i][1], 1e-8) << points[i].first << " " << points[i].second;
  }
}

TEST(Tky2Jgd3Param, WorksBeforeTheStartUpFilledTheTable) {
  // With the table emptied, Tky2Jgd3Param still gives the same result as with the filled table, so
  // it does not need fill_ellipsoid_table to have run.
  ellipsoid_table = {};
  double lat = 0, lon = 0;
  ASSERT_TRUE(Tky2Jgd3Param(35, 139, lat, lon));
  EXPECT_NEAR(lat, 35.0032950, 5e-8);
  EXPECT_NEAR(lon, 138.9968578, 5e-8);
}

TEST(GeocentricRoundTrip, BesselAndGrs80) {
  fill_ellipsoid_table();
  for (int row : {1, 2})
    for (double latDeg : {-60.0, 0.0, 35.0, 89.0})
      for (double lonDeg : {-179.0, -90.0, 0.0, 90.0, 139.0, 180.0}) {
        const EllipsoidRecord& e = ellipsoid_table[static_cast<size_t>(row)];
        const double phi = latDeg * M_PI / 180, lam = lonDeg * M_PI / 180;
        double X, Y, Z, phi2 = 0, lam2 = 0, h2 = 0;
        BLH2XYZ(phi, lam, 100, X, Y, Z, e);
        ASSERT_TRUE(XYZ2BLH(X, Y, Z, phi2, lam2, h2, e));
        EXPECT_NEAR(phi2, phi, 1e-10) << latDeg << " " << lonDeg;
        // Longitudes are compared modulo 2 pi, since -180 and 180 may come back as each other.
        EXPECT_NEAR(std::remainder(lam2 - lam, 2 * M_PI), 0, 1e-10) << latDeg << " " << lonDeg;
        EXPECT_NEAR(h2, 100, 1e-3) << latDeg << " " << lonDeg;
      }
  double phi = 7, lam = 7, h = 7;
  // A point on the polar axis gives false and leaves the three outputs with their previous values.
  EXPECT_FALSE(XYZ2BLH(0, 0, 6356752, phi, lam, h, ellipsoid_table[2])) << "on the polar axis";
  EXPECT_EQ(phi, 7);
  EXPECT_EQ(lam, 7);
  EXPECT_EQ(h, 7);
}

TEST(ShiftXYZ, TranslatesByTheTokyoParameters) {
  double X, Y, Z;
  ShiftXYZ(1000, 2000, 3000, X, Y, Z);
  // The three offsets here are the same translation passed to cs2cs above.
  EXPECT_DOUBLE_EQ(X, 1000 - 146.414);
  EXPECT_DOUBLE_EQ(Y, 2000 + 507.337);
  EXPECT_DOUBLE_EQ(Z, 3000 + 680.507);
}

TEST(DmsNum2Deg, PackedNumbersToDegreesAndParts) {
  struct Case {
    double packed;
    qint16 sign, deg, min;
    double sec, decimal;
  };
  // A packed number is the sign times DDDMMSS.s. For example, 1394530.5 is 139 45' 30.5". The sign
  // is 0 for zero.
  const Case cases[] = {
      {1394530.5, 1, 139, 45, 30.5, 139.0 + 45.0 / 60 + 30.5 / 3600},
      {354000, 1, 35, 40, 0, 35.0 + 40.0 / 60},
      {-354000, -1, 35, 40, 0, -(35.0 + 40.0 / 60)},
      {0, 0, 0, 0, 0, 0},
      {1394500, 1, 139, 45, 0, 139.75},
      {357560, 1, 35, 75, 60, 35.0 + 75.0 / 60 + 1.0 / 60},  // 60 or more just adds up
  };
  for (const Case& c : cases) {
    double dec = -1, sec = -1;
    qint16 sign = 9, deg = 9, min = 9;
    DmsNum2Deg(c.packed, dec, sign, deg, min, sec);
    EXPECT_EQ(sign, c.sign) << c.packed;
    EXPECT_EQ(deg, c.deg) << c.packed;
    EXPECT_EQ(min, c.min) << c.packed;
    EXPECT_NEAR(sec, c.sec, 1e-8) << c.packed;
    EXPECT_NEAR(dec, c.decimal, 1e-12) << c.packed;
  }
  double same = 1394530.5;
  qint16 s, d, m;
  double sec;
  // Passing the same variable as input and output must still give the decimal degrees of 139 45'
  // 30.5".
  DmsNum2Deg(same, same, s, d, m, sec);
  EXPECT_NEAR(same, 139.7584722222, 1e-9) << "input and output may be one variable";
  DmsNum2Deg(1e30, same, s, d, m, sec);
  // 1e30 would not fit in qint16, so the whole degrees stop at 32767.
  EXPECT_EQ(d, 32767) << "whole degrees saturate instead of overflowing";
}

TEST(Deg2DmsText, PartsSignAndTheCarryAtSixtySeconds) {
  struct Case {
    double deg;
    qint16 d, m;
    double s;
    const char* sign;
  };
  const Case cases[] = {
      {139.7584722222, 139, 45, 30.5, " "},
      {35.999999999, 36, 0, 0, " "},
      {-0.5, 0, 30, 0, "-"},
      {35.5, 35, 30, 0, " "},
      {0, 0, 0, 0, " "},
      {59.0 / 60 + 59.999996 / 3600, 1, 0, 0, " "},  // 59' 59.999996" rounds to 60.00000
  };
  for (const Case& c : cases) {
    qint16 d = -1, m = -1;
    double s = -1;
    QString sign;
    Deg2DmsText(c.deg, d, m, s, sign);
    EXPECT_EQ(d, c.d) << c.deg;
    EXPECT_EQ(m, c.m) << c.deg;
    EXPECT_NEAR(s, c.s, 1e-6) << c.deg;
    EXPECT_EQ(sign, c.sign) << c.deg;
  }
}

TEST(Deg2DmsNum, DecimalDegreesToPackedNumbers) {
  struct Case {
    double deg, packed;
  };
  // No carry: 35 40' is held as 35.666...64, which packs as 39' 59.99999...".
  const Case cases[] = {{139.75847222222, 1394530.5}, {35.5, 353000}, {0, 0}, {35.0 + 40.0 / 60, 353960},
                        {139.0 + 5.0 / 60 + 7.25 / 3600, 1390507.25}};
  for (const Case& c : cases) {
    double packed = -1;
    change1::Deg2DmsNum(c.deg, packed);
    // Each packed result must also unpack back to the decimal degrees within 1e-9.
    EXPECT_NEAR(packed, c.packed, 1e-6) << c.deg;
    double back = 0, sec;
    qint16 s, d, m;
    DmsNum2Deg(packed, back, s, d, m, sec);
    EXPECT_NEAR(back, c.deg, 1e-9) << "round trip of " << c.deg;
  }
}

// The start-up reads the grid on another thread; a conversion made at once waits for the
// read and takes the grid's value, never the three-parameter route meanwhile.
TEST(InterpolateShift, AConversionWaitsForTheGridReadInTheBackground) {
  struct Case {
    const char* why;
    QByteArray tail;
    ParLoadStatus status;
    int line;
    double dB;
  };
  const Case cases[] = {
      {"whole grid", "", ParLoadStatus::Loaded, 0, 12.5},
      {"bad last line", "53394699 1\r\n", ParLoadStatus::BadLine, 100007, -9999},
  };
  for (const Case& c : cases) {
    TempHome home;
    GridGuard guard;
    // Many nodes in front, so the read is still going when the conversion is asked for.
    QByteArray b = "JGD2000-TokyoDatum Ver.test\r\nMeshCode dB(sec) dL(sec)\r\n";
    for (int i = 0; i < 100000; ++i) b += QByteArray::number(40000000 + i) + " 1.5 -2.5\r\n";
    b += "53394611 10 -10\r\n53394612 12 -10\r\n53394621 14 -12\r\n53394622 20 -12\r\n" + c.tail;
    const QString p = home.file("TKY2JGD.par");
    writeFileBytes(p, b);
    std::atomic<int> done{0};
    LoadParFileInBackground(p, [&done] { ++done; });
    // InterpolateShift must wait for the read to finish, so the callback has already run once when
    // it returns. A rejected file empties the grid and gives -9999.
    EXPECT_NEAR(InterpolateShift(kLat, kLon).first, c.dB, 1e-9) << c.why;
    EXPECT_EQ(done.load(), 1) << c.why;
    const std::optional<ParLoadResult> r = awaitParFile();
    ASSERT_TRUE(r.has_value()) << c.why;
    EXPECT_EQ(r->report.status, c.status) << c.why;
    EXPECT_EQ(r->report.line, c.line) << c.why;
    EXPECT_EQ(r->version, "JGD2000-TokyoDatum Ver.test") << c.why;
    // A successful read holds the 100000 filler nodes plus the 4 corners.
    EXPECT_EQ(par_count, c.status == ParLoadStatus::Loaded ? 100004 : 0) << c.why;
  }
}

// The main window prepares the read and begins it once it has been painted; a conversion
// asked for before that reads the grid on the spot, and the read is made only once.
TEST(InterpolateShift, AReadPreparedAndNotBegunIsMadeByTheFirstConversion) {
  for (const bool begun : {false, true}) {
    TempHome home;
    GridGuard guard;
    const QString p = home.file("TKY2JGD.par");
    writeFileBytes(p,
                   "JGD2000-TokyoDatum Ver.test\r\nMeshCode dB(sec) dL(sec)\r\n"
                   "53394611 10 -10\r\n53394612 12 -10\r\n53394621 14 -12\r\n53394622 20 -12\r\n");
    std::atomic<int> done{0};
    // Preparing does not start the read, so the callback has not run yet. The first
    // InterpolateShift either performs the read itself or waits for the one already begun. A later
    // StartParFileRead does nothing, and the callback stays at one call.
    PrepareParFileRead(p, [&done] { ++done; });
    EXPECT_EQ(done.load(), 0) << begun;
    if (begun) StartParFileRead();
    EXPECT_NEAR(InterpolateShift(kLat, kLon).first, 12.5, 1e-9) << begun;
    EXPECT_EQ(done.load(), 1) << begun;
    StartParFileRead();  // nothing is left to begin
    const std::optional<ParLoadResult> r = awaitParFile();
    ASSERT_TRUE(r.has_value()) << begun;
    EXPECT_EQ(r->report.status, ParLoadStatus::Loaded) << begun;
    EXPECT_EQ(done.load(), 1) << begun;
    EXPECT_EQ(par_count, 4) << begun;
  }
}
