// Sheet metres, mesh and tile codes, sheet corners, arc-second splitting, the triangle
// tests and the day count.
#include "core/mesh_code.h"
#include "core/sheet_metres.h"
#include "core/triangle_date.h"

#include <gtest/gtest.h>

using namespace vantrel;

// At latitude 35 one arc-second is 25.355 m of longitude and 30.814 m of latitude. At 36 the
// longitude metres shrink to 25.042 while the latitude metres grow a little. The outputs come back
// in the order longitude, then latitude.
TEST(SheetMetres, MetresPerSecondAtALatitude) {
  struct Case {
    double lat, lon, latM;
  };
  const Case cases[] = {{35, 25.355, 30.814}, {36, 25.042, 30.819}};
  for (const Case& c : cases) {
    // Both outputs start at -1, so a call that writes nothing cannot pass.
    double lon = -1, lat = -1;
    meters_per_second_get(c.lat, lon, lat);
    EXPECT_DOUBLE_EQ(lon, c.lon) << c.lat;
    EXPECT_DOUBLE_EQ(lat, c.latM) << c.lat;
  }
}

TEST(SheetMetres, DegreesToMetresAndBack) {
  SheetMetreScale s;
  s.frame_ref_lon = 13975000;
  s.frame_ref_lat = 3566666;
  meters_per_second_get(35, s.m_per_sec_lon, s.m_per_sec_lat);
  double x = -1, y = -1;
  // The reference point itself maps to the origin.
  latlon_to_meters(s, 13975000, 3566666, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // A step of 100 from the reference longitude counts as 3.6 seconds: 25.355 × 3.6 = 91.278 m
  // east, with no northing.
  latlon_to_meters(s, 13975100, 3566666, x, y);
  EXPECT_NEAR(x, 25.355 * 3.6, 1e-9);
  EXPECT_NEAR(x, 91.278, 1e-9);
  EXPECT_EQ(y, 0);
  // The round trip through metres must give back each point, fractional ones included, within
  // 1e-6.
  for (auto [lon, lat] : {std::pair{13975100.0, 3566000.0}, {13990000.0, 3570000.0}, {13960000.5, 3550000.25}}) {
    latlon_to_meters(s, lon, lat, x, y);
    double lon2 = 0, lat2 = 0;
    meters_to_latlon(s, x, y, lon2, lat2);
    EXPECT_NEAR(lon2, lon, 1e-6);
    EXPECT_NEAR(lat2, lat, 1e-6);
  }
}

// A default scale has zero factors. meters_to_latlon then leaves its outputs as they were (123,
// 456), while latlon_to_meters writes zeros over the 7s.
TEST(SheetMetres, BeforeAnySheetIsOpened) {
  const SheetMetreScale none;
  double lon = 123, lat = 456;
  meters_to_latlon(none, 10, 20, lon, lat);
  EXPECT_EQ(lon, 123);
  EXPECT_EQ(lat, 456);
  double x = 7, y = 7;
  latlon_to_meters(none, 13975000, 3566666, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  SheetMetreScale half;
  half.m_per_sec_lon = 25;
  meters_to_latlon(half, 10, 20, lon, lat);
  EXPECT_EQ(lon, 123) << "one factor 0 is enough to leave the outputs";
}

// One point gives six codes: the two-digit row and column, the quarter code and the four tile
// codes. Edge cases check that a point on a northern boundary belongs to the sheet or square to
// the north.
TEST(MeshCodes, QuarterSheetAndTileCodes) {
  struct Case {
    float la[3], lo[3];
    const char *rowCol, *quarter, *s, *ss, *m, *l;
  };
  const Case cases[] = {
      {{35, 40, 30}, {139, 45, 10}, "46", "53394600", "5339460100", "5339460200", "5339460000", "5339460000"},
      {{35, 44, 59}, {139, 52, 29}, "46", "53394655", "5339461119", "5339462339", "5339460509", "5339460103"},
      // The sheet's south-west corner.
      {{35, 40, 0}, {139, 45, 0}, "46", "53394600", "5339460000", "5339460000", "5339460000", "5339460000"},
      // On the northern edge of 533946: the sheet to the north, tile row 00 there.
      {{35, 45, 0}, {139, 45, 0}, "56", "53395600", "5339560000", "5339560000", "5339560000", "5339560000"},
      // On the top edge of a first square (36 N): the first square to the north.
      {{36, 0, 0}, {140, 0, 0}, "00", "54400000", "5440000000", "5440000000", "5440000000", "5440000000"},
      // Seconds with a fraction, in the north-east quarter.
      {{35, 42, 30.5f}, {139, 48, 45.25f}, "46", "53394655", "5339460610", "5339461220", "5339460305",
       "5339460102"},
  };
  // Each function gets the same degree, minute and second triples, so the codes of one case must
  // agree about the sheet.
  for (const Case& c : cases) {
    QString rowCol, quarter, s, ss, m, l;
    mesh_code_get(c.la[0], c.la[1], c.la[2], c.lo[0], c.lo[1], c.lo[2], rowCol, quarter);
    tile_code_s(c.la[0], c.la[1], c.la[2], c.lo[0], c.lo[1], c.lo[2], s);
    tile_code_ss(c.la[0], c.la[1], c.la[2], c.lo[0], c.lo[1], c.lo[2], ss);
    tile_code_m(c.la[0], c.la[1], c.la[2], c.lo[0], c.lo[1], c.lo[2], m);
    tile_code_L(c.la[0], c.la[1], c.la[2], c.lo[0], c.lo[1], c.lo[2], l);
    EXPECT_EQ(rowCol, c.rowCol) << c.quarter;
    EXPECT_EQ(quarter, c.quarter) << c.quarter;
    EXPECT_EQ(s, c.s) << c.quarter;
    EXPECT_EQ(ss, c.ss) << c.quarter;
    EXPECT_EQ(m, c.m) << c.quarter;
    EXPECT_EQ(l, c.l) << c.quarter;
  }
}

// Corners come back in seconds: 533946 is 128400 (35°40') and 503100 (139°45'). Quarter 55 adds
// 150 s of latitude and 225 s of longitude, and 50 adds only the latitude. Codes of 7 or 9
// characters give the sheet's corner.
TEST(MeshCodes, SheetCorners) {
  struct Case {
    const char* code;
    double lat, lon;
  };
  const Case cases[] = {
      {"533946", 128400, 503100},  {"53394600", 128400, 503100}, {"53394655", 128550, 503325},
      {"5339460", 128400, 503100}, {"533946550", 128400, 503100}, {"53394650", 128550, 503100},
      {"", 0, 360000},             {"ab3946", 300 * 4, (39 + 100) * 3600 + 450 * 6},
  };
  for (const Case& c : cases) {
    float lat = -1, lon = -1;
    // lat and lon start at -1, so every case, even the empty code, must have both written.
    mesh_corner_get(QString::fromLatin1(c.code), lat, lon);
    EXPECT_EQ(lat, c.lat) << c.code;
    EXPECT_EQ(lon, c.lon) << c.code;
  }
}

// Offsets just below and at 75 s and 225 s straddle the quarter borders. Whatever quarter is
// found, its corner must lie at or below the point and within one quarter, 150 by 225 seconds.
TEST(MeshCodes, CornerOfTheQuarterOfAPointGivesThePointsQuarterBack) {
  for (float la : {0.0f, 74.9f, 150.0f, 299.5f})
    for (float lo : {0.0f, 224.9f, 225.0f, 449.0f}) {
      const float latS = 128400 + la, lonS = 503100 + lo;
      float d1, m1, s1, d2, m2, s2;
      // The point goes through the degree, minute and second form first, as mesh_code_get takes
      // that form.
      sec_to_dms(latS, lonS, d1, m1, s1, d2, m2, s2);
      QString rc, q;
      mesh_code_get(d1, m1, s1, d2, m2, s2, rc, q);
      float cLat, cLon;
      mesh_corner_get(q, cLat, cLon);
      EXPECT_LE(cLat, latS);
      EXPECT_LT(latS, cLat + 150);
      EXPECT_LE(cLon, lonS);
      EXPECT_LT(lonS, cLon + 225);
    }
}

// Seconds split into whole degrees and minutes, with any fraction kept in the seconds. 129600 and
// 504000 are exactly 36° and 140°.
TEST(MeshCodes, SecondsToDegreesMinutesSeconds) {
  struct Case {
    float lat, lon;
    float d1, m1, s1, d2, m2, s2;
  };
  const Case cases[] = {
      {128430, 503110, 35, 40, 30, 139, 45, 10},
      {128430.5f, 503110.25f, 35, 40, 30.5f, 139, 45, 10.25f},
      {0, 3599.5f, 0, 0, 0, 0, 59, 59.5f},
      {129600, 504000, 36, 0, 0, 140, 0, 0},
  };
  for (const Case& c : cases) {
    float d1, m1, s1, d2, m2, s2;
    sec_to_dms(c.lat, c.lon, d1, m1, s1, d2, m2, s2);
    EXPECT_EQ(d1, c.d1) << c.lat;
    EXPECT_EQ(m1, c.m1) << c.lat;
    // Seconds may carry a fraction, so they are compared with float tolerance.
    EXPECT_FLOAT_EQ(s1, c.s1) << c.lat;
    EXPECT_EQ(d2, c.d2) << c.lon;
    EXPECT_EQ(m2, c.m2) << c.lon;
    EXPECT_FLOAT_EQ(s2, c.s2) << c.lon;
  }
}

// Against the segment from (0,0) to (10,0): 1 is left, -1 is right, and 2 is on the segment, ends
// included. 0 is on the line beyond either end.
TEST(TriangleHelpers, Orientation) {
  struct Case {
    double px, py;
    int expected;
  };
  const Case cases[] = {{5, 1, 1}, {5, -1, -1}, {5, 0, 2}, {10, 0, 2}, {0, 0, 2}, {11, 0, 0}, {-1, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(Global_sub::ccw_hantei(0, 0, 10, 0, c.px, c.py), c.expected) << c.px << " " << c.py;
}

// Boundary points count as inside. Each case runs with both vertex orders, so the answer must not
// depend on turning direction.
TEST(TriangleHelpers, PointInTriangleEitherTurningDirection) {
  struct Case {
    double px, py;
    int expected;
  };
  const Case cases[] = {
      {0, 0, 1},    // a corner
      {5, 0, 1},    // on an edge
      {5, 5, 1},    // on the slanted edge
      {3, 2, 1},    // inside
      {15, 0, 0},   // on the extension of an edge
      {-5, -5, 0},  // on the extension of the slanted edge
      {8, 8, 0},    // outside
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Global_sub::tri_naigai(c.px, c.py, 0, 0, 10, 0, 0, 10), c.expected) << c.px << " " << c.py;
    EXPECT_EQ(Global_sub::tri_naigai(c.px, c.py, 0, 0, 0, 10, 10, 0), c.expected) << c.px << " " << c.py;
  }
}

// The count is the second date minus the first. Out-of-range months and days roll into
// neighbouring months and years. 2000 has 366 days; 1900 has 365.
TEST(DaysBetween, CalendarDatesWithRollOver) {
  struct Case {
    qint16 y1, m1, d1, y2, m2, d2;
    qint32 days;
  };
  const Case cases[] = {
      {2008, 2, 28, 2008, 3, 1, 2},    {2008, 3, 1, 2008, 2, 28, -2},  {2008, 12, 31, 2009, 1, 1, 1},
      {2007, 2, 28, 2007, 3, 1, 1},    {2000, 1, 1, 2001, 1, 1, 366},  {1900, 1, 1, 1901, 1, 1, 365},
      {2008, 12, 31, 2008, 13, 1, 1},  // month 13 is January of the next year
      {2008, 3, 1, 2008, 3, 0, -1},    // day 0 is the last day of the month before
      {2008, 1, 1, 2008, 0, 1, -31},   // month 0 is December of the year before
      {2008, 1, 1, 2008, -11, 1, -365},
      {2008, 1, 1, 2008, 1, 1, 0},
  };
  for (const Case& c : cases) {
    // days starts at 12345, so a call that never wrote it fails.
    qint32 days = 12345;
    days_between(c.y1, c.m1, c.d1, c.y2, c.m2, c.d2, days);
    EXPECT_EQ(days, c.days) << c.y1 << "-" << c.m1 << "-" << c.d1 << " " << c.y2 << "-" << c.m2 << "-" << c.d2;
  }
  // Every field at the far ends of the 16-bit range must still give a positive count.
  qint32 days = 0;
  days_between(-32768, -32768, -32768, 32767, 32767, 32767, days);
  EXPECT_GT(days, 0) << "no overflow at the ends of the 16-bit range";
}
