/*
 * Checks how a sheet's four corner texts are obtained and turned into a drawing frame.
 * Georeference files are read, written and located. Corners come from the 1:25,000 and 1:50,000
 * catalogues, from quarter-sheet codes or from georeference fields. zahyo_r3 turns those texts
 * into frame bounds, metre factors and a view scale, and neighbourCodes derives the codes of the
 * adjoining sheets. Local helpers build georeference rows, split CSV lines and make catalogue rows
 * from mesh codes, so most cases need no data files. Expected corner texts run upper-left
 * latitude, upper-left longitude, lower-right latitude, lower-right longitude.
 */
#include "core/mesh_code.h"
#include "core/textfile.h"
#include "maps/georeference_file.h"
#include "maps/neighbours.h"
#include "maps/sheet_corners.h"
#include "maps/sheet_frame.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

// Copies the rows into entries in the order given; entries not reached keep their default values.
SheetGeoreference geo(std::initializer_list<CornerCoordinate> rows) {
  SheetGeoreference g;
  size_t i = 0;
  for (const auto& r : rows) g.entries[i++] = r;
  return g;
}

// Compares the texts of all four entries field by field, so "0" and "00" count as different and
// only identical typing matches.
bool sameRows(const SheetGeoreference& a, const SheetGeoreference& b) {
  for (size_t i = 0; i < 4; ++i) {
    const auto &x = a.entries[i], &y = b.entries[i];
    if (x.letter != y.letter || x.degrees != y.degrees || x.minutes != y.minutes || x.seconds != y.seconds)
      return false;
  }
  return true;
}

// Splits one CSV line into a 50-slot field array with csv_split, the input the georeference corner
// parser takes; an empty line gives the no-file case.
FieldArray fieldsOf(const QString& line) {
  FieldArray f(50);
  csv_split(line, f);
  return f;
}

// The catalogue texts of a whole sheet from its code (DDMMSS.s, DDDMMSS.s).
ZumeiRow catalogued(const QString& code) {
  // mesh_corner_get gives the south and west edges in seconds; for 533945 these are 128400
  // (35°40') and 502650 (139°37'30"), as the expected texts below show.
  float s = 0, w = 0;
  mesh_corner_get(code, s, w);
  auto text = [](double sec, bool lon) {
    // Splits seconds into whole degrees, whole minutes and the remainder: 128700 gives d 35, m 45,
    // x 0, printed 354500.0; 502650 gives 139, 37, 30, printed 1393730.0 with three degree digits.
    const int d = static_cast<int>(sec / 3600), m = static_cast<int>((sec - d * 3600) / 60);
    const double x = sec - d * 3600 - m * 60;
    return QString::asprintf(lon ? "%03d%02d%04.1f" : "%02d%02d%04.1f", d, m, x);
  };
  ZumeiRow r;
  r.zumei_code = code;
  // Stored as north latitude, west longitude, south latitude, east longitude; the sheet spans 300
  // seconds of latitude and 450 of longitude, so 533945 gives 354500.0, 1393730.0, 354000.0,
  // 1394500.0.
  r.zumei_corner = {text(s + 300, false), text(w, true), text(s, false), text(w + 450, true)};
  r.corners_ok = true;
  return r;
}

}  // namespace

namespace vantrel {
// Lets gtest print a SheetCorners in a failed comparison as its four texts, in field order.
void PrintTo(const SheetCorners& c, std::ostream* os) {
  *os << c.ul_lat.toStdString() << " " << c.ul_lon.toStdString() << " " << c.lr_lat.toStdString() << " "
      << c.lr_lon.toStdString();
}
}  // namespace vantrel

// Both the lettered 16-field form and the 12-field form without letters yield the same four rows.
// Letters keep the case they were read with, and fields are taken by position with no checking. A
// missing or empty file yields no value.
TEST(GeoreferenceFile, BothFormsReadIntoTheSameRows) {
  test::TempHome home;
  const auto want = geo({{"E", "139", "45", "00"}, {"N", "35", "40", "00"}, {"E", "139", "52", "30"}, {"N", "35", "35", "00"}});
  struct Case {
    const char* line;
    SheetGeoreference rows;
  } cases[] = {
      {"E,139,45,00,N,35,40,00,E,139,52,30,N,35,35,00", want},
      {"139,45,00,35,40,00,139,52,30,35,35,00", want},
      {"e,139,45,00,n,35,40,00,E,139,52,30,N,35,35,00",
       geo({{"E", "139", "45", "00"}, {"n", "35", "40", "00"}, {"E", "139", "52", "30"}, {"N", "35", "35", "00"}})},
      {"W,139,45,00,S,35,40,00,W,139,52,30,S,35,35,00",
       geo({{"W", "139", "45", "00"}, {"S", "35", "40", "00"}, {"W", "139", "52", "30"}, {"S", "35", "35", "00"}})},
      // a comma typed into a box shifts every later field
      {"E,139,45,0,0,N,35,40,00,E,139,52,30,N,35,35,00",
       geo({{"E", "139", "45", "0"}, {"0", "N", "35", "40"}, {"00", "E", "139", "52"}, {"30", "N", "35", "35"}})},
      // an empty first letter box makes the line the older form
      {",139,45,00,N,35,40,00,E,139,52,30,N,35,35,00",
       geo({{"E", "", "139", "45"}, {"N", "00", "N", "35"}, {"E", "40", "00", "E"}, {"N", "139", "52", "30"}})},
  };
  const QString path = home.file(QStringLiteral("sheet.set"));
  for (const auto& c : cases) {
    // A different second line follows each case, so a match shows that only the first line is
    // read.
    writeLines(path, {QString::fromLatin1(c.line), QStringLiteral("E,1,1,1,N,1,1,1,E,1,1,1,N,1,1,1")});
    const auto got = readSheetGeoreference(path);
    ASSERT_TRUE(got.has_value()) << c.line;
    EXPECT_TRUE(sameRows(*got, c.rows)) << c.line;
  }
  EXPECT_FALSE(readSheetGeoreference(home.file(QStringLiteral("none.set"))).has_value());
  test::writeFileBytes(home.file(QStringLiteral("empty.set")), {});
  EXPECT_FALSE(readSheetGeoreference(home.file(QStringLiteral("empty.set"))).has_value());
}

// Writing replaces the whole file with one CRLF-terminated line of the sixteen texts exactly as
// held, an empty box and a non-numeric one included, and that line reads back into the same rows.
TEST(GeoreferenceFile, WritesOneLineOfSixteenTextsAsTyped) {
  test::TempHome home;
  const QString path = home.file(QStringLiteral("tokyo.set"));
  test::writeFileBytes(path, "old,contents\r\nsecond\r\n");
  const auto g = geo({{"W", "139", "45", "12.5"}, {"S", "35", "", "00"}, {"E", "x", "52", "30"}, {"N", "35", "35", "0"}});
  ASSERT_TRUE(writeSheetGeoreference(path, g));
  EXPECT_EQ(test::fileBytes(path), QByteArray("W,139,45,12.5,S,35,,00,E,x,52,30,N,35,35,0\r\n"));
  EXPECT_TRUE(sameRows(*readSheetGeoreference(path), g));
}

// The sheet name is matched to its .set file without regard to case; a name containing .. gives an
// empty path.
TEST(GeoreferenceFile, PathIsOneComponentFoundWithoutRegardToCase) {
  test::TempHome home;
  test::writeFileBytes(home.file(QStringLiteral("Tokyo.SET")), "E,1\r\n");
  EXPECT_EQ(georeferencePath(home.path(), QStringLiteral("tokyo")), home.file(QStringLiteral("Tokyo.SET")));
  EXPECT_TRUE(georeferencePath(home.path(), QStringLiteral("../tokyo")).isEmpty());
  EXPECT_TRUE(georeferencePath(home.path(), QStringLiteral("..")).isEmpty());
}

// Every source gives the same text shape: hemisphere letter, degrees, minutes, seconds. The
// 1:25,000 catalogue keeps its one decimal as catalogued. The other sources print three decimals,
// rounding 12.3456 to 12.346, and upper-case their letters. Quarter code 00 gives the south-west
// quarter of 533945 and 55 the north-east quarter of 533946.
TEST(SheetCorners, TextsFromEverySource) {
  ZumeiRow r25 = catalogued(QStringLiteral("533945"));
  ZumeiRow r50;
  // Degrees, minutes and seconds of north latitude, west longitude, south latitude and east
  // longitude, in that order, as the expected texts show.
  r50.zumei_dms = {36, 0, 0, 139, 30, 0, 35, 40, 7, 140, 0, 12.3456};
  struct Case {
    const char* what;
    SheetCorners got, want;
  } cases[] = {
      {"1:25,000 catalogue", cornersFromCatalogue25000(r25), {"N354500.0", "E1393730.0", "N354000.0", "E1394500.0"}},
      {"1:50,000 catalogue", cornersFromCatalogue50000(r50),
       {"N360000.000", "E1393000.000", "N354007.000", "E1400012.346"}},
      {"quarter sheet", cornersOfQuarterSheet(QStringLiteral("53394500")),
       {"N354230.000", "E1393730.000", "N354000.000", "E1394115.000"}},
      {"quarter north-east", cornersOfQuarterSheet(QStringLiteral("53394655")),
       {"N354500.000", "E1394845.000", "N354230.000", "E1395230.000"}},
      {"16 fields, letters upper-cased", cornersFromGeoreference(fieldsOf("e,139,45,0,n,35,40,0,E,139,52,30,N,35,35,0")),
       {"N354000.000", "E1394500.000", "N353500.000", "E1395230.000"}},
      {"12 fields", cornersFromGeoreference(fieldsOf("139,45,0,35,40,0,139,52,30,35,35,0")),
       {"N354000.000", "E1394500.000", "N353500.000", "E1395230.000"}},
      {"southern sheet", cornersFromGeoreference(fieldsOf("W,70,5,7,s,33,0,12.3456,W,69,55,0,S,33,10,0")),
       {"S330012.346", "W0700507.000", "S331000.000", "W0695500.000"}},
      {"no file", cornersFromGeoreference(fieldsOf("")), {"N000000.000", "E0000000.000", "N000000.000", "E0000000.000"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// Uses the quarter of 533945, 3'45" wide and 2'30" high. Positions become degrees x 100000, so
// 139°37'30" is 13962500. The width is 225 seconds x 25.355 m = 5704.875, and the grid splits it
// into 100 columns of 57.04875.
TEST(SheetFrame, QuarterSheetExample) {
  MapView v;
  // Set beforehand so the test shows zahyo_r3 replacing it.
  v.view_scale = 3;
  zahyo_r3(v, {"N354230.000", "E1393730.000", "N354000.000", "E1394115.000"});
  const SheetFrame& f = v.frame;
  EXPECT_TRUE(f.geo_flag);
  EXPECT_EQ(f.frame_lon_w, 13962500.0f);
  EXPECT_EQ(f.frame_lon_e, 13968750.0f);
  // 35°42'30" is 3570833.33 in degrees x 100000, and the nearest float is 3570833.25; 35°40'
  // stores as 3566666.75.
  EXPECT_EQ(f.frame_lat_n, 3570833.25f);
  EXPECT_EQ(f.frame_lat_s, 3566666.75f);
  EXPECT_EQ(f.frame_ref_lon, f.frame_lon_w);
  EXPECT_EQ(f.frame_ref_lat, f.frame_lat_s);
  // Factors for the mid-latitude 35°41'15", which falls under those of 35 degrees.
  EXPECT_DOUBLE_EQ(f.m_per_sec_lon, 25.355);
  EXPECT_DOUBLE_EQ(f.m_per_sec_lat, 30.814);
  EXPECT_NEAR(v.view_width, 5704.875, 1e-3);
  // The stored latitudes differ by 4166.5 units, or 149.994 seconds, so the height is 149.994 x
  // 30.814 = 4621.915 rather than 150 x 30.814.
  EXPECT_NEAR(v.view_height, 4621.915, 2e-3);
  EXPECT_EQ(v.view_x0, 0);
  EXPECT_EQ(v.view_y0, 0);
  EXPECT_NEAR(v.view_xmax, 5704.875, 1e-3);
  EXPECT_NEAR(v.view_ymax, 4621.915, 2e-3);
  // 1000 / 4621.915: the scale fits the height to 1000 canvas units, and the initial scale takes
  // the same value.
  EXPECT_NEAR(v.view_scale, 0.21636, 1e-5);
  EXPECT_EQ(v.initial_scale, v.view_scale);
  EXPECT_NEAR(f.grid_dx, 57.04875, 1e-5);
  EXPECT_NEAR(f.grid_dy, 46.21915, 2e-5);
  EXPECT_EQ(f.grid_nx, 100);
  // Axis mode 2 and hemisphere N follow from a first latitude above the second; the exchanged case
  // below gives 1 and S.
  EXPECT_EQ(v.axis_mode, 2);
  EXPECT_EQ(v.hemisphere, "N");
  EXPECT_EQ(f.sheet_lon_dir, 1);
  EXPECT_EQ(f.sheet_lat_dir, 1);
  // The copy holds west, north, east, south in that order.
  const std::array<float, 4> copy{13962500.0f, 3570833.25f, 13968750.0f, 3566666.75f};
  EXPECT_EQ(f.frame_corner_copy, copy);
}

// Corner sets at the edge of the factor choice, with swapped latitudes, and with west longitudes.
// Each must still give a positive size, a north edge not below the south edge, and a scale that
// puts the height at 1000 units.
TEST(SheetFrame, EdgeCases) {
  struct Case {
    const char* what;
    SheetCorners corners;
    qint16 axis;
    const char* hemisphere;
    double perSecLon;  // picks the latitude of the factors
    bool westNegative;
  } cases[] = {
      // mid-latitude 35.99 degrees uses the factors of 35
      {"mid 35.99", {"N360000.000", "E1393730.000", "N355848.000", "E1394500.000"}, 2, "N", 25.355, false},
      {"mid 36", {"N360500.000", "E1393730.000", "N360000.000", "E1394500.000"}, 2, "N", 25.042, false},
      {"exchanged latitudes", {"N354000.000", "E1393730.000", "N354500.000", "E1394500.000"}, 1, "S", 25.355, false},
      {"west longitudes", {"N354500.000", "W1394500.000", "N354000.000", "W1393730.000"}, 2, "N", 25.355, true},
  };
  for (const auto& c : cases) {
    MapView v;
    zahyo_r3(v, c.corners);
    EXPECT_EQ(v.axis_mode, c.axis) << c.what;
    EXPECT_EQ(v.hemisphere, c.hemisphere) << c.what;
    EXPECT_DOUBLE_EQ(v.frame.m_per_sec_lon, c.perSecLon) << c.what;
    EXPECT_GT(v.view_width, 0) << c.what;
    EXPECT_GT(v.view_height, 0) << c.what;
    EXPECT_GE(v.frame.frame_lat_n, v.frame.frame_lat_s) << c.what;
    // West longitudes are stored negative and east ones positive.
    EXPECT_EQ(v.frame.frame_lon_w < 0, c.westNegative) << c.what;
    EXPECT_NEAR(v.view_scale * std::abs(v.view_ymax - v.view_y0), 1000, 1e-6) << c.what;
  }
}

// World-datum corners carry tenths of a second; the frame keeps them (0.1" is about 3 m).
// Expected values are the corner seconds in degrees x 100000, from the texts themselves.
TEST(SheetFrame, FractionalCornerSecondsKeepTheirFractions) {
  // Converts degrees, minutes and seconds to degrees x 100000, the frame's unit: 35°45'11.6" is
  // 128711.6 seconds, or 3575322.2.
  auto units = [](double d, double m, double s) { return (d * 3600 + m * 60 + s) / 3600 * 100000; };
  ZumeiRow r25;
  r25.zumei_corner = {"354511.6", "1393741.3", "354011.6", "1394541.3"};
  ZumeiRow r50;
  r50.zumei_dms = {35, 45, 11.6, 139, 37, 41.3, 35, 40, 11.6, 139, 45, 41.3};
  struct Case {
    const char* what;
    SheetCorners corners;
    double lonW, latN, lonE, latS;
  } cases[] = {
      {"1:25,000 catalogue", cornersFromCatalogue25000(r25), units(139, 37, 41.3), units(35, 45, 11.6),
       units(139, 45, 41.3), units(35, 40, 11.6)},
      {"1:50,000 catalogue", cornersFromCatalogue50000(r50), units(139, 37, 41.3), units(35, 45, 11.6),
       units(139, 45, 41.3), units(35, 40, 11.6)},
      {"16 fields", cornersFromGeoreference(fieldsOf("E,139,37,41.3,N,35,45,11.6,E,139,45,41.3,N,35,40,11.6")),
       units(139, 37, 41.3), units(35, 45, 11.6), units(139, 45, 41.3), units(35, 40, 11.6)},
      {"12 fields", cornersFromGeoreference(fieldsOf("139,37,41.3,35,45,11.6,139,45,41.3,35,40,11.6")),
       units(139, 37, 41.3), units(35, 45, 11.6), units(139, 45, 41.3), units(35, 40, 11.6)},
      {"south and west", cornersFromGeoreference(fieldsOf("W,70,5,7.5,S,33,0,12.25,W,69,55,0.5,S,33,10,0.75")),
       -units(70, 5, 7.5), units(33, 10, 0.75), -units(69, 55, 0.5), units(33, 0, 12.25)},
  };
  for (const auto& c : cases) {
    MapView v;
    zahyo_r3(v, c.corners);
    // One float step at these magnitudes is 1 (longitude) and 0.25 (latitude); a lost tenth is about 3.
    EXPECT_NEAR(v.frame.frame_lon_w, c.lonW, 1.0) << c.what;
    EXPECT_NEAR(v.frame.frame_lon_e, c.lonE, 1.0) << c.what;
    EXPECT_NEAR(v.frame.frame_lat_n, c.latN, 0.5) << c.what;
    EXPECT_NEAR(v.frame.frame_lat_s, c.latS, 0.5) << c.what;
  }
}

// Corners of all zeros, whether default-built or from an empty field list, still set geo_flag but
// give a zero frame. The scale stays at the 0.5 set before rather than being 1000 divided by a
// zero height, and the initial scale copies it.
TEST(SheetFrame, ZeroCornersGiveAZeroFrameAndKeepTheScale) {
  for (const SheetCorners& c : {SheetCorners{}, cornersFromGeoreference(fieldsOf(""))}) {
    MapView v;
    v.view_scale = 0.5;
    zahyo_r3(v, c);
    EXPECT_TRUE(v.frame.geo_flag);
    EXPECT_EQ(v.view_width, 0);
    EXPECT_EQ(v.view_height, 0);
    EXPECT_EQ(v.view_scale, 0.5);
    EXPECT_EQ(v.initial_scale, 0.5);
    EXPECT_EQ(v.frame.frame_lon_w, 0);
  }
}

// Slots from 1 up hold the neighbour codes: three for a whole sheet and eight for a quarter, with
// the rest up to slot 10 empty. Codes carry across square borders: east of 533947 is 534040, and
// south of 533905 is 523975.
TEST(Neighbours, CodesComeFromTheCentres) {
  struct Case {
    const char* sheet;
    std::vector<const char*> codes;  // slots 1..
  } cases[] = {
      {"533945", {"533935", "533946", "533936"}},
      {"533947", {"533937", "534040", "534030"}},  // east carry into the next first-order square
      {"533905", {"523975", "533906", "523976"}},  // south carry into the square below
      {"53394500", {"53393550", "53394505", "53393555", "53394600", "53393650", "53393500", "53393505", "53393600"}},
      {"53394555", {"53394505", "53394650", "53394600", "53394655", "53394605", "53393555", "53393650", "53393655"}},
      {"53394505", {"53393555", "53394600", "53393650", "53394605", "53393655", "53393505", "53393600", "53393605"}},
  };
  for (const auto& c : cases) {
    const QString code = QString::fromLatin1(c.sheet);
    // Eight-character codes are quarters and get their corners from the code itself; six-character
    // ones get theirs from a made-up catalogue row.
    const bool quarter = code.size() == 8;
    const SheetCorners corners = quarter ? cornersOfQuarterSheet(code) : cornersFromCatalogue25000(catalogued(code));
    const auto got = neighbourCodes(corners, quarter);
    for (size_t k = 1; k <= c.codes.size(); ++k) EXPECT_EQ(got[k], QString::fromLatin1(c.codes[k - 1])) << c.sheet << " slot " << k;
    for (size_t k = c.codes.size() + 1; k <= 10; ++k) EXPECT_TRUE(got[k].isEmpty()) << c.sheet << " slot " << k;
  }
}

// Slots place the neighbours in a 3 by 3 block, with the sheet at column 0, row 0 and rows growing
// southward: slot 1 is south, 2 east, 3 south-east, and 6 to 8 form the third row.
TEST(Neighbours, BlockLayout) {
  const int cols[] = {0, 1, 1, 2, 2, 0, 1, 2}, rows[] = {1, 0, 1, 0, 1, 2, 2, 2};
  for (int k = 1; k <= 8; ++k) {
    EXPECT_EQ(NeighbourSlots::col(k), cols[k - 1]) << k;
    EXPECT_EQ(NeighbourSlots::row(k), rows[k - 1]) << k;
  }
}
