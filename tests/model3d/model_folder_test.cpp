// The model folder's files, byte for byte, from a small survey: points inside and outside
// the range, one on its border, one already corrected for the declination, a boring log.
#include "core/cp932.h"
#include "core/strike_dip.h"
#include "core/textfile.h"
#include "model3d/model_folder.h"
#include "model3d/region_export.h"
#include "points/point_table.h"
#include "support/test_env.h"

#include <QDir>

#include <cmath>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using test::fileBytes;
using test::TempHome;

// Builds the expected file bytes: each line is encoded to CP932 and ended with CRLF, the last one
// too, so an empty list gives no bytes.
QByteArray crlf(const QStringList& lines) {
  QByteArray b;
  for (const QString& l : lines) b += toCp932(l) + "\r\n";
  return b;
}

// N 35°40'30", W 139°45'00", S 35°40'00", E 139°46'00".
ModelRange fixtureRange() {
  // The arguments are degrees, minutes and seconds, each in N, W, S, E order. The range stores
  // 1e-5 degree units, so 139°45' is 139.75°, or 13975000, and 35°40'30" is 35.675°, or 3567500.
  return modelRangeOf({"35", "139", "35", "139"}, {"40", "45", "40", "46"}, {"30", "0", "0", "0"});
}

TEST(ModelFolderText, NumberFormsAndFixedFiles) {
  const ModelRange r = fixtureRange();
  // The first four lines are W, N, E and S in those units. E is 139°46', i.e. 139.7666… degrees,
  // written with the digits shown.
  const QStringList z = zahyoLines(r, "/opt/vantrel", true);
  ASSERT_EQ(z.size(), 40);
  const QStringList head = {"13975000", "3567500", "13976666.6666667", "3566666.66666667", "", "0.5", "False", "True",
                            "139", "45", "0.000", "35", "40", "30.000", "139", "46", "0.000", "35", "40", "0.000",
                            "0", "/opt/vantrel", "30", "30", "1", "True", "False", "True", "False", "True", "False",
                            "False", "", "", "", "False", "False", "", "", "1"};
  EXPECT_EQ(z, head);
  // The final line carries the boolean flag as 1 or 0.
  EXPECT_EQ(zahyoLines(r, "d", false).last(), "0");
  // Seconds are written with three decimals. Index 10 holds the west seconds and index 19 the
  // south seconds, which stays 0.000 when only the east seconds are typed.
  EXPECT_EQ(zahyoLines(modelRangeOf({"", "", "", ""}, {"", "", "", ""}, {"", "", "", "5"}), "d", false)[19], "0.000");
  EXPECT_EQ(zahyoLines(modelRangeOf({"", "", "", ""}, {"", "", "", ""}, {"", "5", "", ""}), "d", false)[10], "5.000");

  // The record starts with W and N to two decimals. The flag chooses between the mark □ and the
  // word square, and an empty range writes zeros.
  EXPECT_EQ(modelRecordLine(r, "M1", "/models/M1", true),
            QString::fromUtf8("1,13975000.00,3567500.00,0.00,0,0,,,M1,/models/M1,□, 2, 0, 0, 0, 0, 0, 0, 0,"));
  EXPECT_EQ(modelRecordLine(modelRangeOf({}, {}, {}), "M", "/m/M", false),
            "1,0.00,0.00,0.00,0,0,,,M,/m/M,square, 2, 0, 0, 0, 0, 0, 0, 0,");
  EXPECT_EQ(solidumSetLine("30"), "1,1,30,30,1,1");
  EXPECT_EQ(bunkatuLines("45"), QStringList({"45", "45"}));
  EXPECT_EQ(hyosyakuLines(), QStringList({"", "", ""}));
  // The two numbers are padded with a space on each side.
  EXPECT_EQ(solidumPathLines("/", "/data/models", "M1", 1, 0, "30"),
            QStringList({"/", "/data/models", "M1", " 1 ", " 0 ", "30"}));
  EXPECT_EQ(converterArgument("/data/models/M1", true), "/data/models/M1,1");
  EXPECT_EQ(converterArgument("/data/models/M1", false), "/data/models/M1,0");
  EXPECT_EQ(stratumParLine(QString::fromUtf8("砂岩")), QString::fromUtf8("1, 1 ,砂岩,255,255,0,堆積,0,0,,,,,"));
}

// A point exactly on any of the four borders belongs to the model; the next value
// beyond a border does not.
TEST(ModelFolderText, RangeHoldsItsFourBorders) {
  const ModelRange r = fixtureRange();
  // Each row puts one coordinate on a border and the other at the midpoint.
  const double midX = (r.W() + r.E()) / 2, midY = (r.N() + r.S()) / 2;
  const double far = 1e9;
  const struct {
    const char* border;
    double x, y;
  } borders[] = {{"west", r.W(), midY}, {"east", r.E(), midY}, {"north", midX, r.N()}, {"south", midX, r.S()}};
  for (const auto& b : borders) {
    EXPECT_TRUE(r.inside(b.x, b.y)) << b.border;
    // Only the coordinate on a border moves, by one representable double outward: west and south
    // towards -far, east and north towards +far. This holds because N > S and E > W in this range.
    const double outX = b.x == midX ? b.x : std::nextafter(b.x, b.x == r.W() ? -far : far);
    const double outY = b.y == midY ? b.y : std::nextafter(b.y, b.y == r.S() ? -far : far);
    EXPECT_FALSE(r.inside(outX, outY)) << "beyond the " << b.border << " border";
  }
}

// The range picture is bounded on both sides alike: a side of exactly the limit is made, one
// pixel more on either side is refused (a latitude typed wrong by a digit as much as a
// longitude).
TEST(ModelFolderText, RangePictureIsBoundedInWidthAndHeightAlike) {
  const double px = 15;  // twips
  // At 15 twips per pixel, the side in pixels is the twips value over 15, truncated.
  const double limit = kMaxRangePictureSide * px, over = (kMaxRangePictureSide + 1) * px;
  const struct {
    const char* what;
    double w, h;
    bool made;
  } rows[] = {
      {"both at the limit", limit, limit, true},
      {"width at the limit", limit, 100 * px, true},
      {"height at the limit", 100 * px, limit, true},
      {"width one over", over, 100 * px, false},
      {"height one over", 100 * px, over, false},
      {"height ten times over", 100 * px, 10 * limit, false},
      {"negative height", 100 * px, -px, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const auto size = rangePictureSize(r.w, r.h);
    ASSERT_EQ(size.has_value(), r.made);
    if (r.made) {
      EXPECT_EQ(*size, QSize(int(r.w / px), int(r.h / px)));
    }
  }
}

TEST(ModelFolderText, GridCountAndNames) {
  const struct {
    const char* typed;
    const char* taken;
  } grid[] = {{"", "30"}, {"   ", "30"}, {"250", "200"}, {"200", "200"}, {"45", "45"}, {"abc", "abc"}};
  for (const auto& c : grid) EXPECT_EQ(gridCountText(c.typed), c.taken) << c.typed;

  const struct {
    const char* name;
    bool ok;
  } names[] = {{"M1", true},   {" M1 ", true},  {"   ", false}, {"", false},      {"a/b", false},
               {"a\\b", false}, {"..", false}, {"a,b", false}, {"x\ty", false}, {"地質モデル", true}};
  for (const auto& c : names) EXPECT_EQ(isModelName(QString::fromUtf8(c.name)), c.ok) << c.name;
}

TEST(ModelFolderText, BoringLinesCutTheLinkAtItsLastSeparator) {
  // The link is cut at its last backslash into folder and file name; a link without one goes whole
  // into the name. Each coordinate gets a trailing space and a leading space, and a minus sign
  // takes the place of the leading one.
  EXPECT_EQ(boringLine("C:\\logs\\b1.xml", 13976000, 3566800), "C:\\logs,b1.xml, 13976000 , 3566800 ,");
  EXPECT_EQ(boringLine("", 1, -2), ",, 1 ,-2 ,");
  EXPECT_EQ(boringLine("name", 1, 2), ",name, 1 , 2 ,");
  // The model folder replaces the link's folder, and a fractional coordinate is written as it is.
  EXPECT_EQ(boringsLine("/m/M1", "C:\\logs\\b1.xml", 1.5, 2), "/m/M1,b1.xml, 1.5 , 2 ,");
}

TEST(ModelFolderText, ModelSouzyoKeepsExportedStrataAndOneTopographyLine) {
  const QStringList data = {QString::fromUtf8("1, 1 ,砂岩,255,0,0,堆積,0,0,"), QString::fromUtf8("1, 2 ,泥岩,0,0,255,堆積,0,0,"),
                            "1, 3 ,Topography,1,2,3,x,0,0,"};
  // With the flag set, the Base and Topography lines carry the first label form; without it they
  // carry the words Base and Topography. Strata missing from the exported list are dropped, kept
  // rows keep their own numbers, and the generated Topography line is numbered 2.
  EXPECT_EQ(modelSouzyoLines(data, {QString::fromUtf8("砂岩")}, true),
            QStringList({QString::fromUtf8("1, 1 ,Base,255,255,0,基底,0,0,,,,,"), data[0],
                         QString::fromUtf8("1, 2 ,Topography,192,192,192,地形面,0,0,,,,,")}));
  // An exported Topography row from the data stands in for the generated Topography line.
  EXPECT_EQ(modelSouzyoLines(data, {"Topography"}, false),
            QStringList({"1, 1 ,Base,255,255,0,Base,0,0,,,,,", data[2]}));
  // With nothing exported, only the Base and Topography lines remain.
  EXPECT_EQ(modelSouzyoLines(data, {}, false),
            QStringList({"1, 1 ,Base,255,255,0,Base,0,0,,,,,", "1, 2 ,Topography,192,192,192,Topography,0,0,,,,,"}));
}

// Each test gets a fresh temporary home with one point file of five rows. Rows 001 and 002 are
// inside the range, and 002 has a boring link and its correction column set. Row 003 is inside but
// of another kind and stratum. Row 004 lies east of the range, and 005 sits on the west border
// with no stratum or attitude.
class RegionExportTest : public ::testing::Test {
 protected:
  TempHome home;
  QString data = home.file("data");
  QString model = home.file("models/M1");
  QString pointFile = data + "/chisou_men/pts.csv";
  PointTable table;
  int declinationCalls = 0;

  void SetUp() override {
    QDir().mkpath(data + "/chisou_men");
    writeLines(pointFile,
               {QString::fromUtf8("1,13975500.00,3567000.00,120.5,砂岩,地層境界面,N30E,40E,001,,○, 2, 0, 0, 0, 0, 0, 0,0,,,,0,"),
                QString::fromUtf8("1,13976000.00,3566800.00, 0.00 ,砂岩,地層境界面,N10W,20W,002,C:\\logs\\b1.xml,○, 2, 0, 0, "
                                  "0, 0, 0, 0,1,,,,0,"),
                QString::fromUtf8("1,13975800.00,3566900.00,50,泥岩,断層,N45E,60E,003,,○, 2, 0, 0, 0, 0, 0, 0,0,,,,0,"),
                QString::fromUtf8("1,13990000.00,3567000.00,10,砂岩,地層境界面,N30E,40E,004,,○, 2, 0, 0, 0, 0, 0, 0,0,,,,0,"),
                QString::fromUtf8("1,13975000.00,3567200.00,200,,標高点,,,005,,○, 2, 0, 0, 0, 0, 0, 0,0,,,,0,")});
    // Reads the rows into table, which run() hands to the export.
    chisoumen_read(table, 1, {pointFile});
  }

  PointExportResult run() {
    PointExportInput in;
    in.modelFolder = model;
    in.range = fixtureRange();
    in.pointFile = pointFile;
    in.table = &table;
    // Checks that the declination is asked at row 001's own position, 3567000 and 13975500 in 1e-5
    // degrees, and counts the calls.
    in.declination = [this](double lat, double lon, QString*) -> std::optional<double> {
      ++declinationCalls;
      EXPECT_NEAR(lat, 35.67, 0.001);
      EXPECT_NEAR(lon, 139.755, 0.001);
      return -7.04;
    };
    return exportPoints(in);
  }
};

TEST_F(RegionExportTest, GoldenFolder) {
  const PointExportResult r = run();
  ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
  EXPECT_EQ(declinationCalls, 1);  // only the uncorrected line with a strike
  EXPECT_EQ(r.strata, QStringList({QString::fromUtf8("砂岩")}));
  // Rows 001, 002 and 005 are exported; 003 and 004 are not.
  EXPECT_EQ(r.rows, 3);

  // The expected strike and dip come from the same converter with the same declination, so the
  // golden lines follow its rounding. The ASSERT makes sure the turn really changed the line.
  QString dip = "40E", strike, dipOut;
  double d = -7.04;
  henkaku_hyouji_henkan_Solidum("N30E", dip, d, strike, dipOut);
  ASSERT_NE(strike, "N30E");
  const QString spaces = " , , , , , , , , , , ,";
  // Row 002 keeps N10W because it is already corrected, and its 0.00 elevation is written empty.
  // Row 005 has an empty stratum before its kind.
  const QString l1 = "1,13975500.00,3567000.00,120.5, , ," + strike + "," + dipOut + "," + spaces + QString::fromUtf8("砂岩,地層境界面");
  const QString l2 = "1,13976000.00,3566800.00,, , ,N10W,20W," + spaces + QString::fromUtf8("砂岩,地層境界面");
  const QString l5 = "1,13975000.00,3567200.00,200, , ,,," + spaces + QString::fromUtf8(",標高点");
  const QString men = model + "/chisou_men/";
  EXPECT_EQ(fileBytes(men + "Topography.csv"), crlf({l1, l2, l5}));
  EXPECT_EQ(fileBytes(men + QString::fromUtf8("砂岩.csv")), crlf({l1, l2}));
  // Only the stratum with exported rows gets a .par file. The other stratum appears only in row
  // 003, which is not exported.
  EXPECT_EQ(fileBytes(men + QString::fromUtf8("砂岩.par")), crlf({QString::fromUtf8("1, 1 ,砂岩,255,255,0,堆積,0,0,,,,,")}));
  EXPECT_FALSE(QFile::exists(men + QString::fromUtf8("泥岩.par")));
  // BORING.TMP lists every point inside the range, 003 included, in file order, with coordinates
  // cut to whole numbers. BORINGS.TMP puts the model folder in front instead of the link's folder.
  EXPECT_EQ(fileBytes(model + "/BORING.TMP"),
            crlf({",, 13975500 , 3567000 ,", "C:\\logs,b1.xml, 13976000 , 3566800 ,", ",, 13975800 , 3566900 ,",
                  ",, 13975000 , 3567200 ,"}));
  EXPECT_EQ(fileBytes(model + "/BORINGS.TMP"),
            crlf({model + ",, 13975500 , 3567000 ,", model + ",b1.xml, 13976000 , 3566800 ,",
                  model + ",, 13975800 , 3566900 ,", model + ",, 13975000 , 3567200 ,"}));
  // With the one link being an .xml file, the data type written and returned is XML.
  EXPECT_EQ(fileBytes(men + "YOSHIKI.ini"), "XML\r\n");
  EXPECT_EQ(r.boringDataType, "XML");
}

// The strike is read as the map reads it, whatever the case of its letters: s30w is S30W,
// the line N30E, turned by the declination (-7.04, rounded to -7).
TEST_F(RegionExportTest, StrikeLettersInAnyCaseAreReadAsCapitals) {
  struct Case {
    const char *strike, *dip, *strikeOut, *dipOut;
  };
  // S30W is the same line as N30E, and turned by -7 it reads N23E. S30E, read as N30W, turns to
  // N37W, and ns, read as N0E, turns to N7W. Dip letters come out in capitals.
  const Case cases[] = {
      {"S30W", "40E", "N23E", "40E"}, {"s30w", "40e", "N23E", "40E"}, {"s30w", "40E", "N23E", "40E"},
      {"S30e", "40E", "N37W", "40E"}, {"s30e", "40w", "N37W", "40W"}, {"n30e", "40e", "N23E", "40E"},
      {"N30E", "40E", "N23E", "40E"}, {"ns", "30e", "N7W", "30E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.strike) + " " + c.dip);
    writeLines(pointFile, {QString::fromUtf8("1,13975500.00,3567000.00,120.5,砂岩,地層境界面,%1,%2,001,,○, 2, 0, 0, 0, 0, "
                                             "0, 0,0,,,,0,")
                               .arg(QString::fromLatin1(c.strike), QString::fromLatin1(c.dip))});
    const PointExportResult r = run();
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    const QByteArray row = fileBytes(model + "/chisou_men/Topography.csv");
    const QList<QByteArray> f = row.trimmed().split(',');
    ASSERT_GT(f.size(), 7);
    EXPECT_EQ(f[6], QByteArray(c.strikeOut));
    EXPECT_EQ(f[7], QByteArray(c.dipOut));
  }
}

// The attitude turned for the modeller is the one the map draws: a bare azimuth dips to the
// side its letters name (120 "45SW" dips towards 210, not 30), a degree sign is read.
TEST_F(RegionExportTest, TheTurnedAttitudeIsTheOneTheMapDraws) {
  struct Case {
    const char *strike, *dip, *strikeOut, *dipOut;
  };
  // 120 is S60E, the line N60W, which turns to N67W. The dip side is written W or E as the letters
  // say. 350 is N10W and turns to N17W, like the quadrant form.
  const Case cases[] = {
      {"120", "45SW", "N67W", "45W"}, {"120", "45NE", "N67W", "45E"}, {"N30°E", "45°SE", "N23E", "45E"},
      {"N10W", "30E", "N17W", "30E"}, {"350", "30E", "N17W", "30E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.strike) + " " + c.dip);
    writeLines(pointFile, {QString::fromUtf8("1,13975500.00,3567000.00,120.5,砂岩,地層境界面,%1,%2,001,,○, 2, 0, 0, 0, 0, "
                                             "0, 0,0,,,,0,")
                               .arg(QString::fromUtf8(c.strike), QString::fromUtf8(c.dip))});
    const PointExportResult r = run();
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    const QList<QByteArray> f = fileBytes(model + "/chisou_men/Topography.csv").trimmed().split(',');
    ASSERT_GT(f.size(), 7);
    EXPECT_EQ(f[6], QByteArray(c.strikeOut));
    EXPECT_EQ(f[7], QByteArray(c.dipOut));
  }
}

TEST_F(RegionExportTest, RemakingRewritesTheStratumRowsInsteadOfAppending) {
  run();
  const QByteArray first = fileBytes(model + QString::fromUtf8("/chisou_men/砂岩.csv"));
  run();
  // The second run writes the same bytes, two rows for 001 and 002, so nothing was appended.
  EXPECT_EQ(fileBytes(model + QString::fromUtf8("/chisou_men/砂岩.csv")), first);
  EXPECT_EQ(first.count("\r\n"), 2);
}

TEST_F(RegionExportTest, StratumNamesThatAreNoFileNameStayOutOfTheFolder) {
  // A stratum name holding a path is refused and named in refusedStrata, and no file is made
  // inside or outside chisou_men.
  writeLines(pointFile, {QString::fromUtf8("1,13975500.00,3567000.00,1,../evil,地層境界面,,,1,,○, 2, 0, 0, 0, 0, 0, 0,0,,,,0,")});
  const PointExportResult r = run();
  EXPECT_EQ(r.refusedStrata, QStringList({"../evil"}));
  EXPECT_TRUE(r.strata.isEmpty());
  EXPECT_FALSE(QFile::exists(model + "/evil.csv"));
  EXPECT_FALSE(QFile::exists(model + "/chisou_men/../evil.csv"));
  EXPECT_EQ(fileBytes(model + "/chisou_men/Topography.csv").count("\r\n"), 1);  // the row itself is kept
}

// The modeller takes 100 stratum names: the 101st keeps its row in Topography.csv only and
// is counted so the user is told.
TEST_F(RegionExportTest, TheHundredAndFirstStratumNameIsCountedOverCapacity) {
  QStringList lines;
  // Writes capacity + 1 rows, each with a new stratum S000, S001 and so on, with matching row
  // numbers; the last one is beyond capacity.
  for (int i = 0; i <= kModelStrataCapacity; ++i)
    lines << QString::fromUtf8("1,13975500.00,3567000.00,1,S%1,地層境界面,,,%1,,○, 2, 0, 0, 0, 0, 0, 0,0,,,,0,").arg(i, 3, 10, QChar('0'));
  writeLines(pointFile, lines);
  const PointExportResult r = run();
  ASSERT_EQ(r.strata.size(), kModelStrataCapacity);
  EXPECT_EQ(r.strata.first(), "S000");
  EXPECT_EQ(r.strata.last(), "S099");
  // The stratum over capacity is still exported as a row, so rows is capacity + 1 while only
  // capacity .csv files exist.
  EXPECT_EQ(r.strataOverCapacity, 1);
  EXPECT_EQ(r.rows, kModelStrataCapacity + 1);
  EXPECT_TRUE(QFile::exists(model + "/chisou_men/S099.csv"));
  EXPECT_FALSE(QFile::exists(model + "/chisou_men/S100.csv"));
  EXPECT_FALSE(QFile::exists(model + "/chisou_men/S100.par"));
}

TEST_F(RegionExportTest, DeclinationFailureStopsTheExport) {
  PointExportInput in;
  in.modelFolder = model;
  in.range = fixtureRange();
  in.pointFile = pointFile;
  in.table = &table;
  // The callback fills the reason and returns no value, and the export hands that reason back as
  // its error.
  in.declination = [](double, double, QString* why) -> std::optional<double> {
    *why = "igrf10.coef missing";
    return std::nullopt;
  };
  EXPECT_EQ(exportPoints(in).error, "igrf10.coef missing");
}

TEST_F(RegionExportTest, ZahyoEmptiesTheResultFoldersAndTheFrameKeepsFirstValues) {
  // Old results in the polygon and grid folders must be gone after writeZahyo writes zahyo.dat.
  test::writeFileBytes(model + "/chisou_men/polygon/Polygon_top_max.dat", "old");
  test::writeFileBytes(model + "/chisou_men/grid/a.gxy", "old");
  test::writeFileBytes(home.file("danmen.dat"), "1,2,3\r\n");
  ASSERT_TRUE(writeZahyo(model, fixtureRange(), "/dem", false));
  EXPECT_TRUE(QDir(model + "/chisou_men/polygon").isEmpty());
  EXPECT_TRUE(QDir(model + "/chisou_men/grid").isEmpty());
  EXPECT_EQ(fileBytes(model + "/chisou_men/zahyo.dat"), crlf(zahyoLines(fixtureRange(), "/dem", false)));

  ASSERT_TRUE(writeModelFrame(model, "40"));
  ASSERT_TRUE(writeModelFrame(model, "50"));  // remade: bunkatu.dat and Solidum3D.set keep the first
  const QString men = model + "/chisou_men/";
  EXPECT_EQ(fileBytes(men + "bunkatu.dat"), "40\r\n40\r\n");
  EXPECT_EQ(fileBytes(men + "Solidum3D.set"), "1,1,40,40,1,1\r\n");
  EXPECT_EQ(fileBytes(men + "hyosyaku.dat"), "\r\n\r\n\r\n");
  // The home folder's danmen.dat is copied into the model twice, as danmen.dat and as danmen2.dat.
  EXPECT_EQ(fileBytes(men + "danmen.dat"), "1,2,3\r\n");
  EXPECT_EQ(fileBytes(men + "danmen2.dat"), "1,2,3\r\n");
  EXPECT_TRUE(QDir(men + "DXF").exists());
}

TEST_F(RegionExportTest, ModelSouzyoFromTheDataFolderOrKeptWithoutOne) {
  // Without a data souzyo.dat: the defaults while absent, then left alone.
  ASSERT_TRUE(writeModelSouzyo(model, data, {}, false));
  const QString target = model + "/chisou_men/souzyo.dat";
  EXPECT_EQ(fileBytes(target), crlf(defaultModelSouzyo()));
  test::writeFileBytes(target, "mine\r\n");
  ASSERT_TRUE(writeModelSouzyo(model, data, {}, false));
  EXPECT_EQ(fileBytes(target), "mine\r\n");
  // With one: rewritten from it.
  writeLines(data + "/chisou_men/souzyo.dat", {QString::fromUtf8("1, 1 ,砂岩,255,0,0,堆積,0,0,")});
  // With a data souzyo.dat, the file is rewritten through the same filter as modelSouzyoLines,
  // keeping only the exported stratum between Base and Topography.
  ASSERT_TRUE(writeModelSouzyo(model, data, {QString::fromUtf8("砂岩")}, true));
  EXPECT_EQ(fileBytes(target), crlf({QString::fromUtf8("1, 1 ,Base,255,255,0,基底,0,0,,,,,"),
                                     QString::fromUtf8("1, 1 ,砂岩,255,0,0,堆積,0,0,"),
                                     QString::fromUtf8("1, 2 ,Topography,192,192,192,地形面,0,0,,,,,")}));
}

}  // namespace
}  // namespace vantrel
