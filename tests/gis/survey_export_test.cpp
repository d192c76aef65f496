// The survey for a GIS: attitudes read into numbers, the layers a small survey gives, and
// the GeoPackage and shapefiles read back through OGR (layer names, counts, field types,
// coordinate system, positions, Japanese text, the style); the command line on the real
// executable.
#include "core/cp932.h"
#include "core/igrf.h"
#include "gis/gis_export_window.h"
#include "gis/qgis_project.h"
#include "gis/survey_export.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <memory>

using namespace vantrel;
using namespace vantrel::gis;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

// The point file: lines as the point panel writes them (code page 932, CR LF).
const char* const kPointLines[] = {
    // 1: a bedding plane with a quadrant dip, Japanese stratum and target
    "1,13912345.67,3512345.89,120.5,砂岩層,層理面,N30E,45SE,20080605*12,http://example.org/a,走向傾斜,2,255,0,0,0,0,255,"
    "1,,2008/06/05 14:03:22,N40E,20,0,",
    // 2: the dip to the south-west of a north-westerly strike
    "1,13912000,3512000,,泥岩層,,N60W,30SW,20080605*13,,走向傾斜,2,0,0,0,0,0,0,,,,,,0,",
    // 3: a bare azimuth and dip (already by the right-hand rule)
    "1,13911000,3511000,,,,120,30,20080605*14,,走向傾斜,2,0,0,0,0,0,0,,,,,,0,",
    // 4: no position
    "1,0,0,,,,N30E,45E,20080605*15,,走向傾斜,2,0,0,0,0,0,0,,,,,,0,",
    // 5: a line the program skips
    "-9999,comment,",
    // 6: an area of three vertices
    "1,13910000,3510000,,花崗岩,,,,20080605*16,,範囲,2,0,0,0,0,0,0,,,,,,3,13910000,3510000,13910100,3510000,13910100,"
    "3510100,",
    // 7: a line of two vertices
    "1,13910000,3510000,,,,,,20080605*17,,断層,2,0,0,0,0,0,0,,,,,,2,13910000,3510000,13910200,3510200,",
    // 8: an area with too few vertices
    "1,13910000,3510000,,,,,,20080605*18,,Area,2,0,0,0,0,0,0,,,,,,2,13910000,3510000,13910200,3510200,",
    // 9: sheet metres, not degrees
    "1,-45000000,120000000,,,,,,20080605*19,,走向傾斜,2,0,0,0,0,0,0,,,,,,0,",
};

const char* const kRecordFile =
    "IDNO,計測モード,走向,傾斜,ﾛｰﾙ角,線構造方位,ﾌﾟﾗﾝｼﾞ角,年月日時分秒,記号,偏角表示(0が有),Tiltrak偏角,"
    "真北走向,傾斜,ﾛｰﾙ角,真北線構造方位,ﾌﾟﾗﾝｼﾞ角,計算偏角,経度,経度記号,緯度,緯度記号\r\n"
    "1,P,N30E,45E,0,  ,  ,2008/06/05 14:03:22,A,0,0,N37E,45E,0,  ,  ,7,3530.1234,N,13930.5678,E\r\n"
    "2,L,N10E,20,0,N10E,20,2008/06/05 14:04:00,B,0,0,N17E,20,0,N17E,20,7,3530.2000,N,13930.6000,E\r\n"
    "3,P,N30E,45E,0,  ,  ,2008/06/05 14:05:00,C,0,0,N37E,45E,0,  ,  ,7,-,-,-,-\r\n";

struct SurveyFolder {
  TempHome home;
  QString data;
  QString pointFile;
  SurveyFolder() {
    data = home.file(QStringLiteral("survey"));
    pointFile = data + QStringLiteral("/chisou_men/survey.csv");
    QByteArray bytes;
    for (const char* l : kPointLines) bytes += toCp932(QString::fromUtf8(l)) + "\r\n";
    // 10: bytes that are no code page 932 text
    bytes += QByteArray("1,13900000,3500000,\x85\xff,\r\n");
    // 11: a line that lost its second vertex
    bytes += toCp932(QString::fromUtf8("1,13910000,3510000,,,,,,20080605*20,,線,2,0,0,0,0,0,0,,,,,,1,13910000,3510000,\r\n"));
    writeFileBytes(pointFile, bytes);
    writeFileBytes(data + QStringLiteral("/Tiltrak/2008-06-05_14-05-00_001-003.csv"),
                   toCp932(QString::fromUtf8(kRecordFile)));
    writeFileBytes(data + QStringLiteral("/chisou_men/keiro_out.dat"), "r1.txt\r\n");
    writeFileBytes(data + QStringLiteral("/chisou_men/gps/r1.txt"),
                   "500000,126000,0\r\n500010,126010,1\r\n500020,126020,1\r\n");
  }
  ExportRequest request(Format f, const QString& out) const {
    ExportRequest r;
    r.dataFolder = data;
    r.pointFiles = {pointFile};
    r.format = f;
    r.output = out;
    return r;
  }
};

struct Dataset {
  std::unique_ptr<GDALDataset> ds;
  explicit Dataset(const QString& path) {
    GDALAllRegister();
    ds.reset(GDALDataset::Open(QFile::encodeName(path).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
  }
  OGRLayer* layer(const char* name) const { return ds ? ds->GetLayerByName(name) : nullptr; }
};

// The features of a layer by the value of a field.
std::map<QString, std::unique_ptr<OGRFeature>> byField(OGRLayer* l, const char* field) {
  std::map<QString, std::unique_ptr<OGRFeature>> out;
  l->ResetReading();
  while (OGRFeature* f = l->GetNextFeature()) out[QString::fromUtf8(f->GetFieldAsString(field))].reset(f);
  return out;
}

int epsgOfLayer(OGRLayer* l) {
  const OGRSpatialReference* srs = l->GetSpatialRef();
  if (!srs) return 0;
  OGRSpatialReference copy(*srs);
  if (!copy.GetAuthorityCode(nullptr)) copy.AutoIdentifyEPSG();
  const char* code = copy.GetAuthorityCode(nullptr);
  return code ? QString::fromLatin1(code).toInt() : 0;
}

// A click as the user makes it: on the top-level window, at the control's middle (a radio
// button on its round mark, which is all of it that takes a click beside its text).
void clickOn(QWidget* control) {
  ASSERT_TRUE(control->isVisible() && control->isEnabled()) << control->objectName().toStdString();
  QWidget* top = control->window();
  const QPoint local =
      qobject_cast<QRadioButton*>(control) ? QPoint(8, control->height() / 2) : control->rect().center();
  const QPoint at = control->mapTo(top, local);
  ASSERT_EQ(top->childAt(at), control) << "covered: " << control->objectName().toStdString();
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
  QCoreApplication::processEvents();
}

}  // namespace

TEST(GisAttitude, ReadsTheNotationsIntoRightHandRuleNumbers) {
  struct Case {
    const char *strike, *dip;
    std::optional<double> rhr, dip_, dipDir;
  };
  const Case cases[] = {
      {"N30E", "45SE", 30, 45, 120},  {"N30E", "45E", 30, 45, 120},    {"N30E", "45NW", 210, 45, 300},
      {"N60W", "30SW", 120, 30, 210}, {"N60W", "30NE", 300, 30, 30},   {"n60w", "30ne", 300, 30, 30},
      {"NS", "60E", 0, 60, 90},       {"NS", "60W", 180, 60, 270},     {"EW", "20S", 90, 20, 180},
      {"EW", "20N", 270, 20, 0},      {"120", "30", 120, 30, 210},     {"S30E", "45W", 150, 45, 240},
      {"N30E", "", 30, {}, {}},       {"", "45", {}, {}, {}},          {"X", "45", {}, {}, {}},
      {"N30E", "abc", {}, {}, {}},    {"N30E", "95E", {}, {}, {}},
      // Vertical beds, and the steepest on either side of them.
      {"N30E", "90E", 30, 90, 120},   {"N30E", "90W", 210, 90, 300},   {"EW", "90N", 270, 90, 0},
      {"N30E", "89.5E", 30, 89.5, 120}, {"N30E", "90.5E", {}, {}, {}},
      // A bare azimuth: the dip letters name the side.
      {"120", "45SW", 120, 45, 210},  {"200", "30E", 20, 30, 110},     {"300", "20N", 300, 20, 30},
  };
  for (const Case& c : cases) {
    const Attitude a = planeAttitude(QString::fromLatin1(c.strike), QString::fromLatin1(c.dip));
    SCOPED_TRACE(std::string(c.strike) + " " + c.dip);
    ASSERT_EQ(a.strike.has_value(), c.rhr.has_value());
    if (c.rhr) { EXPECT_NEAR(*a.strike, *c.rhr, 1e-9); }
    ASSERT_EQ(a.dip.has_value(), c.dip_.has_value());
    if (c.dip_) { EXPECT_NEAR(*a.dip, *c.dip_, 1e-9); }
    ASSERT_EQ(a.dipDirection.has_value(), c.dipDir.has_value());
    if (c.dipDir) { EXPECT_NEAR(*a.dipDirection, *c.dipDir, 1e-9); }
  }
}

TEST(GisAttitude, LineationTrendKeepsItsDirectionAndDatesCarryTheirZone) {
  const Lineation l = lineationOf(QStringLiteral("S30E"), QStringLiteral("20"));
  ASSERT_TRUE(l.trend && l.plunge);
  EXPECT_NEAR(*l.trend, 150, 1e-9);
  EXPECT_NEAR(*l.plunge, 20, 1e-9);
  EXPECT_FALSE(lineationOf(QStringLiteral("-0-"), QStringLiteral("")).trend);
  // A plunge outside 0..90 is none: the trend stays.
  const Lineation steep = lineationOf(QStringLiteral("N40E"), QStringLiteral("128"));
  EXPECT_TRUE(steep.trend);
  EXPECT_FALSE(steep.plunge);
  EXPECT_EQ(isoDateTime(QStringLiteral("2008/06/05 14:03:22")), QStringLiteral("2008-06-05T14:03:22+09:00"));
  EXPECT_EQ(isoDateTime(QStringLiteral("tomorrow")), QString());
}

// Blanks around a lineation's texts are no part of them, as the map and the stereonet read
// them; a text of blanks only is no lineation.
TEST(GisAttitude, LineationTextsWithBlanksAroundThem) {
  struct Case {
    QString trend, plunge;
    std::optional<double> want, plunge_;
  };
  const std::vector<Case> cases = {
      {" S30W", "20", 210, 20},  {"S30W ", " 20 ", 210, 20},       {" 30", "20", 30, 20},
      {"\tS30W", "\t20", 210, 20}, {QString::fromUtf8("\u3000S30E"), "15", 150, 15}, {"  N80W\t", "5", 280, 5},
      {"\t", "10", {}, {}},       {QString::fromUtf8("\u3000"), "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(("[" + c.trend + "] [" + c.plunge + "]").toStdString());
    const Lineation l = lineationOf(c.trend, c.plunge);
    ASSERT_EQ(l.trend.has_value(), c.want.has_value());
    if (c.want) { EXPECT_NEAR(*l.trend, *c.want, 1e-9); }
    ASSERT_EQ(l.plunge.has_value(), c.plunge_.has_value());
    if (c.plunge_) { EXPECT_NEAR(*l.plunge, *c.plunge_, 1e-9); }
  }
}

TEST(GisSurvey, LayersByGeometryAndEveryLeftOutRecordNamed) {
  SurveyFolder s;
  const Survey survey = collectSurvey(s.request(Format::GeoPackage, s.home.file("out.gpkg")));
  std::map<QString, size_t> counts;
  for (const Layer& l : survey.layers) counts[l.name] = l.features.size();
  const std::map<QString, size_t> expected{{"points", 3}, {"lines", 1}, {"areas", 1}, {"clinometer", 2}, {"routes", 1}};
  EXPECT_EQ(counts, expected);
  std::vector<std::pair<qsizetype, SkipReason>> skipped;
  for (const Skipped& k : survey.skipped) skipped.emplace_back(k.line, k.why);
  const std::vector<std::pair<qsizetype, SkipReason>> want{{4, SkipReason::NoPosition},
                                                           {8, SkipReason::TooFewVertices},
                                                           {9, SkipReason::NotGeographic},
                                                           {10, SkipReason::UnreadableText},
                                                           {11, SkipReason::TooFewVertices},
                                                           {4, SkipReason::NoPosition}};
  EXPECT_EQ(skipped, want);
  EXPECT_EQ(survey.skipped.back().file, QStringLiteral("2008-06-05_14-05-00_001-003.csv"));
  programState().language_mode = QStringLiteral("English");
  EXPECT_EQ(skippedText(survey.skipped.front()), QStringLiteral("survey.csv line 4: no position"));
  programState().language_mode = QStringLiteral("Japanese");
  EXPECT_EQ(skippedText(survey.skipped.front()), QStringLiteral("survey.csv 4行目: 位置がありません"));
}

TEST(GisSurvey, GeoPackageReadsBackThroughOgr) {
  SurveyFolder s;
  const QString out = s.home.file("survey.gpkg");
  const QByteArray pointBytes = fileBytes(s.pointFile);
  ExportRequest req = s.request(Format::GeoPackage, out);
  req.datum = Datum::Jgd2000;
  const WriteResult w = writeSurvey(req, collectSurvey(req), false);
  ASSERT_TRUE(w.ok) << w.error.toStdString();
  EXPECT_EQ(fileBytes(s.pointFile), pointBytes);  // the data folder is only read

  Dataset d(out);
  ASSERT_TRUE(d.ds);
  QStringList names;
  for (int i = 0; i < d.ds->GetLayerCount(); ++i) names << QString::fromUtf8(d.ds->GetLayer(i)->GetName());
  names.sort();
  EXPECT_EQ(names, QStringList({"areas", "clinometer", "layer_styles", "lines", "points", "routes"}));

  OGRLayer* points = d.layer("points");
  ASSERT_TRUE(points);
  EXPECT_EQ(points->GetFeatureCount(), 3);
  EXPECT_EQ(epsgOfLayer(points), 4612);
  EXPECT_EQ(epsgOfLayer(d.layer("routes")), 4612);
  OGRFeatureDefn* defn = points->GetLayerDefn();
  const std::map<const char*, OGRFieldType> types{{"strike", OFTReal},   {"dip", OFTReal},       {"dip_dir", OFTReal},
                                                  {"line", OFTInteger64}, {"elevation", OFTReal}, {"stratum", OFTString},
                                                  {"reg_no", OFTString},  {"date_time", OFTDateTime}};
  for (const auto& [name, type] : types) {
    const int i = defn->GetFieldIndex(name);
    ASSERT_GE(i, 0) << name;
    EXPECT_EQ(defn->GetFieldDefn(i)->GetType(), type) << name;
  }

  auto byMeas = byField(points, "meas_no");
  ASSERT_EQ(byMeas.size(), 3u);
  const OGRFeature& first = *byMeas.at("12");
  const auto* pt = first.GetGeometryRef()->toPoint();
  EXPECT_NEAR(pt->getX(), 139.1234567, 1e-9);
  EXPECT_NEAR(pt->getY(), 35.1234589, 1e-9);
  EXPECT_EQ(QString::fromUtf8(first.GetFieldAsString("stratum")), QStringLiteral("砂岩層"));
  EXPECT_EQ(QString::fromUtf8(first.GetFieldAsString("target")), QStringLiteral("層理面"));
  EXPECT_EQ(QString::fromUtf8(first.GetFieldAsString("strike_txt")), QStringLiteral("N30E"));
  EXPECT_EQ(QString::fromUtf8(first.GetFieldAsString("dip_txt")), QStringLiteral("45SE"));
  EXPECT_EQ(QString::fromUtf8(first.GetFieldAsString("reg_no")), QStringLiteral("20080605"));
  EXPECT_EQ(QString::fromUtf8(first.GetFieldAsString("north")), QStringLiteral("true"));
  {
    // The device's wall clock and its zone (+09:00), whatever the zone of this machine.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, tz = 0;
    float sec = 0;
    ASSERT_TRUE(first.GetFieldAsDateTime(first.GetFieldIndex("date_time"), &y, &mo, &d, &h, &mi, &sec, &tz));
    const QDateTime at(QDate(y, mo, d), QTime(h, mi, static_cast<int>(sec)), Qt::OffsetFromUTC, (tz - 100) * 15 * 60);
    EXPECT_EQ(at.toUTC(), QDateTime(QDate(2008, 6, 5), QTime(5, 3, 22), Qt::UTC));
    EXPECT_GE(tz, 100) << "a zone, not the local time";
  }
  EXPECT_EQ(QString::fromUtf8(first.GetFieldAsString("mark_color")), QStringLiteral("#FF0000"));
  EXPECT_DOUBLE_EQ(first.GetFieldAsDouble("elevation"), 120.5);
  EXPECT_DOUBLE_EQ(first.GetFieldAsDouble("lin_trend"), 40);
  EXPECT_DOUBLE_EQ(first.GetFieldAsDouble("lin_plunge"), 20);
  // The style turns the symbol by this field: the strike azimuth by the right-hand rule.
  const std::map<QString, std::pair<double, double>> strikeDip{{"12", {30, 45}}, {"13", {120, 30}}, {"14", {120, 30}}};
  for (const auto& [meas, sd] : strikeDip) {
    EXPECT_DOUBLE_EQ(byMeas.at(meas)->GetFieldAsDouble("strike"), sd.first) << meas.toStdString();
    EXPECT_DOUBLE_EQ(byMeas.at(meas)->GetFieldAsDouble("dip"), sd.second) << meas.toStdString();
  }
  // A blank elevation is no value, not 0.
  EXPECT_FALSE(byMeas.at("13")->IsFieldSetAndNotNull(byMeas.at("13")->GetFieldIndex("elevation")));

  OGRLayer* areas = d.layer("areas");
  ASSERT_TRUE(areas);
  areas->ResetReading();
  std::unique_ptr<OGRFeature> area(areas->GetNextFeature());
  ASSERT_TRUE(area);
  const OGRPolygon* poly = area->GetGeometryRef()->toPolygon();
  const OGRLinearRing* ring = poly->getExteriorRing();
  ASSERT_EQ(ring->getNumPoints(), 4);
  EXPECT_NEAR(ring->getX(1), 139.101, 1e-9);
  EXPECT_NEAR(ring->getY(2), 35.101, 1e-9);
  EXPECT_EQ(QString::fromUtf8(area->GetFieldAsString("stratum")), QStringLiteral("花崗岩"));

  OGRLayer* clino = d.layer("clinometer");
  ASSERT_TRUE(clino);
  auto byId = byField(clino, "id");
  ASSERT_EQ(byId.size(), 2u);
  const auto* cp = byId.at("1")->GetGeometryRef()->toPoint();
  EXPECT_NEAR(cp->getX(), 139 + 30.5678 / 60, 1e-9);
  EXPECT_NEAR(cp->getY(), 35 + 30.1234 / 60, 1e-9);
  EXPECT_DOUBLE_EQ(byId.at("1")->GetFieldAsDouble("strike"), 37);  // true north
  EXPECT_DOUBLE_EQ(byId.at("2")->GetFieldAsDouble("lin_trend"), 17);

  OGRLayer* routes = d.layer("routes");
  routes->ResetReading();
  std::unique_ptr<OGRFeature> route(routes->GetNextFeature());
  ASSERT_TRUE(route);
  const OGRLineString* track = route->GetGeometryRef()->toLineString();
  ASSERT_EQ(track->getNumPoints(), 3);
  EXPECT_NEAR(track->getX(2), 500020.0 / 3600, 1e-9);

  // Every layer's default style, as QGIS looks for it: the style of its kind of layer.
  OGRLayer* styles = d.layer("layer_styles");
  ASSERT_TRUE(styles);
  auto styleOf = byField(styles, "f_table_name");
  const Survey survey = collectSurvey(req);
  ASSERT_EQ(styleOf.size(), survey.layers.size());
  for (const Layer& l : survey.layers) {
    SCOPED_TRACE(l.name.toStdString());
    ASSERT_EQ(styleOf.count(l.name), 1u);
    EXPECT_EQ(styleOf.at(l.name)->GetFieldAsInteger("useAsDefault"), 1);
    const QString qml = QString::fromUtf8(styleOf.at(l.name)->GetFieldAsString("styleQML"));
    StyleFrame frame = survey.frame;
    frame.layerEpsg = epsgOf(req.datum);
    // The project's grid, which every point's grid_turn is for.
    frame.projectEpsg = projectedZoneOf(frame.layerEpsg, frame.lon, frame.lat).epsg;
    EXPECT_EQ(qml, layerStyleQml(l, frame));
    QXmlStreamReader xml(qml);
    while (!xml.atEnd()) xml.readNext();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  }
  EXPECT_NE(layerStyleQml(survey.layers.front(), survey.frame), layerStyleQml(survey.layers.back(), survey.frame))
      << "a style for each kind";
}

// The first column of a query's first row, in SQLite's own SQL; "" for none.
QString sqlText(GDALDataset& ds, const QByteArray& sql) {
  OGRLayer* result = ds.ExecuteSQL(sql.constData(), nullptr, "SQLITE");
  if (!result) return {};
  QString text;
  if (OGRFeature* f = result->GetNextFeature()) {
    text = QString::fromUtf8(f->GetFieldAsString(0));
    OGRFeature::DestroyFeature(f);
  }
  ds.ReleaseResultSet(result);
  return text;
}

// Every layer's spatial index holds each feature's box as SQLite's R-tree stores it when
// the rows go in one by one, passes SQLite's own check, is the one GDAL reads by, and
// indexes a row added afterwards: for a tree of one node, of two levels and of three.
TEST(GisSurvey, TheSpatialIndexHoldsEachFeatureAsSQLiteStoresIt) {
  for (const int added : {0, 400, 4000}) {
    SCOPED_TRACE(added);
    SurveyFolder s;
    QByteArray bytes = fileBytes(s.pointFile);
    for (int i = 0; i < added; ++i) {
      // Scattered over both hemispheres, at positions no float holds exactly.
      const double x = ((i * 7919) % 36000 - 18000) * 1000.0 + i * 0.37;
      const double y = ((i * 104729) % 17000 - 8500) * 1000.0 + i * 0.53;
      bytes += toCp932(QStringLiteral("1,%1,%2,10,砂岩層,地層面,N%3E,%4E,20080605*%5,,走向傾斜,2,0,0,0,0,0,0,,,,,,0,\r\n")
                           .arg(x, 0, 'f', 2)
                           .arg(y, 0, 'f', 2)
                           .arg(i % 90)
                           .arg(10 + i % 80)
                           .arg(1000 + i));
    }
    writeFileBytes(s.pointFile, bytes);
    const QString out = s.home.file("survey.gpkg");
    ExportRequest req = s.request(Format::GeoPackage, out);
    const Survey survey = collectSurvey(req);
    ASSERT_TRUE(writeSurvey(req, survey, false).ok);

    GDALAllRegister();
    std::unique_ptr<GDALDataset> ds(
        GDALDataset::Open(QFile::encodeName(out).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    ASSERT_TRUE(ds);
    for (const Layer& l : survey.layers) {
      SCOPED_TRACE(l.name.toStdString());
      const QByteArray table = l.name.toUtf8(), rtree = "rtree_" + table + "_geom";
      EXPECT_EQ(sqlText(*ds, "SELECT rtreecheck('" + rtree + "')"), QStringLiteral("ok"));
      const QString rows = QString::number(l.features.size());
      EXPECT_EQ(sqlText(*ds, "SELECT count(*) FROM " + rtree), rows);
      ds->ExecuteSQL("CREATE VIRTUAL TABLE expected USING rtree(id, minx, maxx, miny, maxy)", nullptr, "SQLITE");
      ds->ExecuteSQL(
          "INSERT INTO expected SELECT fid, ST_MinX(geom), ST_MaxX(geom), ST_MinY(geom), ST_MaxY(geom) FROM " + table,
          nullptr, "SQLITE");
      EXPECT_EQ(sqlText(*ds, "SELECT count(*) FROM expected e JOIN " + rtree +
                                 " r ON r.id = e.id AND r.minx = e.minx AND r.maxx = e.maxx AND r.miny = e.miny AND "
                                 "r.maxy = e.maxy"),
                rows);
      ds->ExecuteSQL("DROP TABLE expected", nullptr, "SQLITE");
      OGRLayer* layer = ds->GetLayerByName(table.constData());
      ASSERT_TRUE(layer);
      EXPECT_TRUE(layer->TestCapability(OLCFastSpatialFilter));
    }

    // A point added later goes into the index by its trigger.
    OGRLayer* points = ds->GetLayerByName("points");
    ASSERT_TRUE(points);
    OGRFeature f(points->GetLayerDefn());
    f.SetGeometryDirectly(new OGRPoint(-70.25, -33.5));
    ASSERT_EQ(points->CreateFeature(&f), OGRERR_NONE);
    EXPECT_EQ(sqlText(*ds, "SELECT count(*) FROM rtree_points_geom WHERE id = " + QByteArray::number(f.GetFID()) +
                               " AND minx <= -70.25 AND maxx >= -70.25 AND miny <= -33.5 AND maxy >= -33.5"),
              QStringLiteral("1"));
    EXPECT_EQ(sqlText(*ds, "SELECT rtreecheck('rtree_points_geom')"), QStringLiteral("ok"));
  }
}

// The survey's declinations are computed for a batch of records at once; every row must
// hold what the model gives asked record by record, over several batches with lines left
// out, lines without an attitude, true-north readings and line features among them.
TEST(GisSurvey, DeclinationsOfABatchAreThoseOfEachRecordAlone) {
  SurveyFolder s;
  QByteArray bytes = fileBytes(s.pointFile);
  for (int i = 0; i < 700; ++i) {
    const double x = 12300000 + (i * 7919) % 2000000 + i * 0.37, y = 2400000 + (i * 104729) % 2100000 + i * 0.53;
    QString line;
    switch (i % 9) {
      case 3: line = QStringLiteral("1,0,0,,,,N10E,20E,20080605*%1,,走向傾斜,2,0,0,0,0,0,0,,,,,,0,").arg(i); break;
      case 5: line = QStringLiteral("-9999,comment %1,").arg(i); break;
      case 6:  // a line feature with an attitude at its record's position
        line = QStringLiteral("1,%1,%2,,,,N%3W,%4SW,20080605*%5,,断層,2,0,0,0,0,0,0,,,,,,2,%1,%2,%6,%7,")
                   .arg(x, 0, 'f', 2)
                   .arg(y, 0, 'f', 2)
                   .arg(i % 90)
                   .arg(5 + i % 80)
                   .arg(i)
                   .arg(x + 150, 0, 'f', 2)
                   .arg(y + 90, 0, 'f', 2);
        break;
      case 8: line = QStringLiteral("1,%1,%2,,,,,,20080605*%3,,走向傾斜,2,0,0,0,0,0,0,,,,,,0,").arg(x, 0, 'f', 2).arg(y, 0, 'f', 2).arg(i); break;
      default:  // every seventh turned to true north by the device (field 19)
        line = QStringLiteral("1,%1,%2,10,砂岩層,地層面,N%3E,%4E,20080605*%5,,走向傾斜,2,0,0,0,0,0,0,%6,,,,,0,")
                   .arg(x, 0, 'f', 2)
                   .arg(y, 0, 'f', 2)
                   .arg(i % 90)
                   .arg(10 + i % 80)
                   .arg(i)
                   .arg(i % 7 == 0 ? QStringLiteral("1") : QString());
    }
    bytes += toCp932(line) + "\r\n";
    if (i % 97 == 0) bytes += QByteArray("1,13900000,3500000,\x85\xff,\r\n");
  }
  writeFileBytes(s.pointFile, bytes);
  ExportRequest batched = s.request(Format::GeoPackage, s.home.file("out.gpkg"));
  ExportRequest oneByOne = batched;
  const auto model = std::make_shared<modFunction::DeclinationModel>(modFunction::igrfCoefficientPath());
  oneByOne.declination = [model](double lat, double lon) { return model->at(lat, lon); };
  const Survey a = collectSurvey(batched), b = collectSurvey(oneByOne);

  ASSERT_EQ(a.layers.size(), b.layers.size());
  const int declin = fieldIndex(LayerKind::Observations, "declin");
  ASSERT_GE(declin, 0);
  std::set<double> declinations;
  size_t rows = 0;
  for (size_t k = 0; k < a.layers.size(); ++k) {
    const Layer &la = a.layers[k], &lb = b.layers[k];
    SCOPED_TRACE(la.name.toStdString());
    EXPECT_EQ(la.name, lb.name);
    ASSERT_EQ(la.features.size(), lb.features.size());
    for (size_t i = 0; i < la.features.size(); ++i) {
      const Feature &fa = la.features[i], &fb = lb.features[i];
      EXPECT_EQ(fa.x, fb.x);
      EXPECT_EQ(fa.y, fb.y);
      ASSERT_EQ(fa.values.size(), fb.values.size());
      for (size_t v = 0; v < fa.values.size(); ++v) EXPECT_TRUE(fa.values[v] == fb.values[v]) << "row " << i << " field " << v;
      if (la.kind == LayerKind::Observations && std::holds_alternative<double>(fa.values[static_cast<size_t>(declin)])) {
        declinations.insert(std::get<double>(fa.values[static_cast<size_t>(declin)]));
        ++rows;
      }
    }
  }
  // Most rows carry a declination of their own place (the true-north ones 0).
  EXPECT_GT(rows, 400u);
  EXPECT_GT(declinations.size(), 300u);
  EXPECT_TRUE(declinations.count(0.0));
  auto lines = [](const Survey& sv) {
    std::vector<std::pair<qsizetype, SkipReason>> out;
    for (const Skipped& k : sv.skipped) out.emplace_back(k.line, k.why);
    return out;
  };
  EXPECT_EQ(lines(a), lines(b));
  EXPECT_GT(a.skipped.size(), 80u);
  ASSERT_EQ(a.unread.size(), b.unread.size());
  for (size_t i = 0; i < a.unread.size(); ++i) EXPECT_EQ(unreadText(a.unread[i]), unreadText(b.unread[i]));
}

TEST(GisSurvey, ShapefilesGetTheirProjectionAndCodePage) {
  SurveyFolder s;
  const QString out = s.home.file("exp/survey.shp");
  QDir().mkpath(s.home.file("exp"));
  const ExportRequest req = s.request(Format::Shapefile, out);
  const WriteResult w = writeSurvey(req, collectSurvey(req), false);
  ASSERT_TRUE(w.ok) << w.error.toStdString();
  QStringList files = QDir(s.home.file("exp")).entryList(QDir::Files);
  files.sort();
  QStringList want;
  for (const char* layer : {"areas", "clinometer", "lines", "points", "routes"})
    for (const char* ext : {"cpg", "dbf", "prj", "shp", "shx"}) want << QStringLiteral("survey_%1.%2").arg(layer, ext);
  for (const char* layer : {"areas", "clinometer", "lines", "points", "routes"}) want << QStringLiteral("survey_%1.qml").arg(layer);
  want.sort();
  EXPECT_EQ(files, want);  // nothing else: the temporary folder is gone
  EXPECT_EQ(fileBytes(s.home.file("exp/survey_points.cpg")).trimmed(), QByteArray("UTF-8"));

  Dataset d(s.home.file("exp/survey_points.shp"));
  ASSERT_TRUE(d.ds);
  OGRLayer* points = d.ds->GetLayer(0);
  EXPECT_EQ(points->GetFeatureCount(), 3);
  EXPECT_EQ(epsgOfLayer(points), 4301);
  auto byMeas = byField(points, "meas_no");
  EXPECT_EQ(QString::fromUtf8(byMeas.at("12")->GetFieldAsString("stratum")), QStringLiteral("砂岩層"));
  EXPECT_DOUBLE_EQ(byMeas.at("13")->GetFieldAsDouble("strike"), 120);
  EXPECT_NEAR(byMeas.at("12")->GetGeometryRef()->toPoint()->getX(), 139.1234567, 1e-9);
}

TEST(GisSurvey, AnExistingOutputIsReplacedOnlyWhenAsked) {
  SurveyFolder s;
  const QString out = s.home.file("survey.gpkg");
  writeFileBytes(out, "not yet a geopackage");
  const ExportRequest req = s.request(Format::GeoPackage, out);
  const Survey survey = collectSurvey(req);
  EXPECT_EQ(existingOutputs(req, survey), QStringList{out});
  const WriteResult refused = writeSurvey(req, survey, false);
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.error.contains(out)) << refused.error.toStdString();
  EXPECT_EQ(fileBytes(out), QByteArray("not yet a geopackage"));
  const WriteResult replaced = writeSurvey(req, survey, true);
  ASSERT_TRUE(replaced.ok) << replaced.error.toStdString();
  EXPECT_TRUE(Dataset(out).layer("points"));
  EXPECT_EQ(QDir(s.home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter("gis-export"),
            QStringList());
}

TEST(GisSurvey, NothingToExportIsSaidAndNothingWritten) {
  TempHome home;
  programState().language_mode = QStringLiteral("English");
  ExportRequest req;
  req.dataFolder = home.file("empty");
  QDir().mkpath(req.dataFolder);
  req.output = home.file("none.gpkg");
  const WriteResult w = writeSurvey(req, collectSurvey(req), true);
  EXPECT_FALSE(w.ok);
  EXPECT_TRUE(w.error.startsWith("There is nothing to export")) << w.error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(req.output));
}

TEST(GisSurvey, EachPointFileItsOwnLayers) {
  SurveyFolder s;
  writeFileBytes(s.data + QStringLiteral("/chisou_men/second.csv"),
                 toCp932(QString::fromUtf8("1,13800000,3600000,,礫岩,,N10E,10E,1*1,,走向傾斜,2,0,0,0,0,0,0,,,,,,0,\r\n")));
  ExportRequest req = s.request(Format::GeoPackage, s.home.file("o.gpkg"));
  req.pointFiles = pointFilesOf(s.data);
  req.layout = PointLayers::LayerPerFile;
  req.clinometer = req.routes = false;
  std::map<QString, size_t> counts;
  for (const Layer& l : collectSurvey(req).layers) counts[l.name] = l.features.size();
  const std::map<QString, size_t> expected{
      {"second_points", 1}, {"survey_points", 3}, {"survey_lines", 1}, {"survey_areas", 1}};
  EXPECT_EQ(counts, expected);
}

// Clinometer records of each hemisphere: the letters of the position put it south of the
// equator and west of Greenwich.
TEST(GisSurvey, ClinometerRecordsOfEveryHemisphere) {
  TempHome home;
  const QString data = home.file(QStringLiteral("survey"));
  struct Case {
    const char* lat;
    const char* lon;
    double x, y;
  };
  const Case cases[] = {{"N", "E", 151.25, 33.5}, {"S", "E", 151.25, -33.5}, {"N", "W", -151.25, 33.5},
                        {"S", "W", -151.25, -33.5}};
  QByteArray records;
  int id = 0;
  for (const Case& c : cases)
    records += QStringLiteral("%1,P,N30E,45E,0,  ,  ,2008/06/05 14:03:22,A,0,0,N37E,45E,0,  ,  ,7,3330.0000,%2,15115.0000,%3\r\n")
                   .arg(++id)
                   .arg(QLatin1String(c.lat), QLatin1String(c.lon))
                   .toLatin1();
  writeFileBytes(data + QStringLiteral("/Tiltrak/2008-06-05_14-05-00_001-004.csv"), records);
  ExportRequest req;
  req.dataFolder = data;
  req.routes = false;
  const Survey survey = collectSurvey(req);
  EXPECT_TRUE(survey.skipped.empty());
  ASSERT_EQ(survey.layers.size(), 1u);
  const Layer& clino = survey.layers[0];
  ASSERT_EQ(clino.features.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.lat) + c.lon);
    EXPECT_NEAR(clino.features[i].x.at(0), c.x, 1e-9);
    EXPECT_NEAR(clino.features[i].y.at(0), c.y, 1e-9);
  }
}

// A route log breaks where a point starts a new part (flag 0): each part is a line of its
// own, never joined to the one before across the gap.
TEST(GisSurvey, ARouteIsCutWhereTheLogBreaks) {
  SurveyFolder s;
  writeFileBytes(s.data + QStringLiteral("/chisou_men/gps/r1.txt"),
                 "500000,126000,0\r\n500010,126010,1\r\n"
                 "600000,126000,0\r\n600010,126010,1\r\n600020,126020,1\r\n");
  ExportRequest req = s.request(Format::GeoPackage, s.home.file("r.gpkg"));
  req.pointFiles.clear();
  req.clinometer = false;
  const Survey survey = collectSurvey(req);
  ASSERT_EQ(survey.layers.size(), 1u);
  const Layer& routes = survey.layers[0];
  ASSERT_EQ(routes.features.size(), 2u);
  const int part = fieldIndex(LayerKind::Routes, "part");
  ASSERT_GE(part, 0);
  ASSERT_EQ(routes.features[0].x.size(), 2u);
  ASSERT_EQ(routes.features[1].x.size(), 3u);
  EXPECT_NEAR(routes.features[0].x.back(), 500010.0 / 3600, 1e-9);
  EXPECT_NEAR(routes.features[1].x.front(), 600000.0 / 3600, 1e-9);
  EXPECT_EQ(std::get<long long>(routes.features[0].values.at(static_cast<size_t>(part))), 1);
  EXPECT_EQ(std::get<long long>(routes.features[1].values.at(static_cast<size_t>(part))), 2);
}

// An older output spelt in another letter case is the one replaced: it is named before the
// replacement and gone after it, never left beside the new file.
TEST(GisSurvey, AnOlderOutputInAnotherLetterCaseIsReplaced) {
  struct Case {
    Format format;
    const char* output;
    const char* older;  // the older file, in another case
    const char* newer;  // the file that takes its place
  };
  const Case cases[] = {
      {Format::GeoPackage, "survey.gpkg", "SURVEY.GPKG", "survey.gpkg"},
      {Format::Shapefile, "survey.shp", "Survey_Points.DBF", "survey_points.dbf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.older);
    SurveyFolder s;
    const QString dir = s.home.file("exp");
    QDir().mkpath(dir);
    writeFileBytes(dir + "/" + c.older, "an older output");
    const ExportRequest req = s.request(c.format, dir + "/" + c.output);
    const Survey survey = collectSurvey(req);
    EXPECT_EQ(existingOutputs(req, survey), QStringList{dir + "/" + c.older});
    const WriteResult w = writeSurvey(req, survey, true);
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    const QStringList files = QDir(dir).entryList(QDir::Files);
    EXPECT_FALSE(files.contains(QString::fromLatin1(c.older))) << files.join(' ').toStdString();
    EXPECT_TRUE(files.contains(QString::fromLatin1(c.newer))) << files.join(' ').toStdString();
    EXPECT_NE(fileBytes(dir + "/" + c.newer), QByteArray("an older output"));
  }
}

// The files of an export are one set: a refusal of any one of them leaves every file of the
// earlier export as it was (one spelt in another case among them) and names the refused one.
TEST(GisSurvey, ARefusedFileOfTheSetLeavesTheWholeEarlierExport) {
  programState().language_mode = QStringLiteral("English");
  for (const Format format : {Format::Shapefile, Format::GeoPackage}) {
    SurveyFolder s;
    const QString dir = s.home.file("exp");
    const ExportRequest req = s.request(format, dir + (format == Format::Shapefile ? "/survey.shp" : "/survey.gpkg"));
    const Survey survey = collectSurvey(req);
    const QStringList places = outputFiles(req, survey);
    QStringList earlier;
    for (const QString& to : places) earlier << (to.endsWith(".dbf") ? to.chopped(4) + ".DBF" : to);
    for (const QString& path : earlier) writeFileBytes(path, "earlier " + QFileInfo(path).fileName().toUtf8());
    const QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
    for (const QString& place : places) {
      SCOPED_TRACE(place.toStdString());
      const test::RefusedSaves refused(place, 1);
      const WriteResult w = writeSurvey(req, survey, true);
      EXPECT_FALSE(w.ok);
      EXPECT_EQ(refused.refusals(), 1);
      EXPECT_TRUE(w.error.startsWith("The file could not be replaced: " + place + "\n")) << w.error.toStdString();
      EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name), names);
      for (const QString& path : earlier)
        EXPECT_EQ(fileBytes(path), "earlier " + QFileInfo(path).fileName().toUtf8()) << path.toStdString();
    }
    EXPECT_TRUE(QDir(dir).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty()) << "no working folder left";
  }
}

// A shapefile's text column holds 254 bytes: a longer Japanese text is cut before the
// character that does not fit whole, wherever the cut falls within a character.
TEST(GisSurvey, ALongJapaneseTextIsCutAtAWholeCharacterInShapefiles) {
  const QString sand = QString::fromUtf8("砂");  // three bytes in UTF-8
  for (const QString& lead : {QString(), QStringLiteral("a"), QStringLiteral("ab")}) {
    SCOPED_TRACE(lead.size());
    TempHome home;
    const QString data = home.file(QStringLiteral("survey"));
    const QString stratum = lead + sand.repeated(100);
    writeFileBytes(data + QStringLiteral("/chisou_men/long.csv"),
                   toCp932(QStringLiteral("1,13912345.67,3512345.89,,%1,,N30E,45E,1*1,,,,0,0,0,0,0,0,,,,,,0,\r\n").arg(stratum)));
    ExportRequest req;
    req.dataFolder = data;
    req.pointFiles = {data + QStringLiteral("/chisou_men/long.csv")};
    req.format = Format::Shapefile;
    req.output = home.file(QStringLiteral("long.shp"));
    req.clinometer = req.routes = false;
    const WriteResult w = writeSurvey(req, collectSurvey(req), false);
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    Dataset d(home.file(QStringLiteral("long_points.shp")));
    ASSERT_TRUE(d.ds);
    OGRLayer* points = d.ds->GetLayer(0);
    points->ResetReading();
    std::unique_ptr<OGRFeature> f(points->GetNextFeature());
    ASSERT_TRUE(f);
    // The whole characters within 254 bytes: the lead and 84 of the hundred.
    EXPECT_EQ(QString::fromUtf8(f->GetFieldAsString("stratum")), lead + sand.repeated(84));
  }
}

// The command line on the real executable: a new output, a refusal, a replacement, errors.
TEST(GisCommandLine, ExportsRefusesAndReplaces) {
  SurveyFolder s;
  const QString out = s.home.file("cli.gpkg");
  QString said;
  auto run = [&](QStringList args, QString* err = nullptr) {
    QProcess p;
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    p.start(QStringLiteral(VANTREL_EXE), QStringList{"export-gis"} + args);
    EXPECT_TRUE(p.waitForFinished(120000));
    if (err) *err = QString::fromUtf8(p.readAllStandardError());
    said = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  };
  QString err;
  const QStringList base{"--data-folder", s.data, "--points", "survey", "--datum", "jgd2000", "-o", out};
  // Written, but with records left out: the status of an incomplete export, not of a failure.
  EXPECT_EQ(run(base, &err), 3) << err.toStdString();
  // Each layer and its count, whole on a pipe although the process ends at once.
  EXPECT_EQ(said, QStringLiteral("points\t3\nlines\t1\nareas\t1\nclinometer\t2\nroutes\t1\n")) << said.toStdString();
  // The left-out records are named on standard error.
  EXPECT_TRUE(err.contains("survey.csv line 4: no position")) << err.toStdString();
  {
    Dataset d(out);
    ASSERT_TRUE(d.layer("points"));
    EXPECT_EQ(d.layer("points")->GetFeatureCount(), 3);
    EXPECT_EQ(epsgOfLayer(d.layer("points")), 4612);
  }
  const QByteArray first = fileBytes(out);
  EXPECT_NE(run(base, &err), 0);
  EXPECT_TRUE(err.contains("--overwrite")) << err.toStdString();
  EXPECT_EQ(fileBytes(out), first);
  EXPECT_EQ(run(base + QStringList{"--overwrite"}, &err), 3) << err.toStdString();

  struct Bad {
    QStringList args;
    const char* says;
  };
  const Bad bad[] = {
      {{"--data-folder", s.data, "-o", s.home.file("x.gpkg")}, "--points"},
      {{"--data-folder", s.data, "--points", "nothing", "-o", s.home.file("x.gpkg")}, "no such point file"},
      {{"--data-folder", s.data, "--points", "../survey", "-o", s.home.file("x.gpkg")}, "not a point file name"},
      {{"--data-folder", s.data, "--all", "--datum", "wgs84", "-o", s.home.file("x.gpkg")}, "--datum"},
      {{"--data-folder", s.data, "--all", "-o", s.home.file("x.kml")}, ".gpkg or .shp"},
      {{"--data-folder", s.home.file("none"), "--all", "-o", s.home.file("x.gpkg")}, "does not exist"},
      {{"--all", "-o", s.home.file("x.gpkg")}, "--data-folder"},
      {{"--data-folder", s.data, "--all", "--bogus", "-o", s.home.file("x.gpkg")}, "unknown option"},
  };
  for (const Bad& b : bad) {
    EXPECT_NE(run(b.args, &err), 0) << b.says;
    EXPECT_TRUE(err.contains(QString::fromLatin1(b.says))) << b.says << ": " << err.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(s.home.file("x.gpkg")));
}

// Without --datum the datum is the one of the basic settings (line 17), as the window
// takes it; without settings it is the Tokyo datum.
TEST(GisCommandLine, WithoutADatumTheBasicSettingsDecide) {
  struct Case {
    const char* line17;  // nullptr: no settings file
    int epsg;
  };
  for (const Case& c : {Case{"True", 4612}, Case{"False", 4301}, Case{nullptr, 4301}}) {
    SCOPED_TRACE(c.line17 ? c.line17 : "no settings");
    SurveyFolder s;
    if (c.line17) {
      const QStringList lines = {"", "", s.data, "04", "9600", "True", "False", "False", "True", "False", "sheet1", "",
                                 "", "", "", "False", QString::fromLatin1(c.line17), "survey.csv", "1000", "1000",
                                 "500", "100", "6000", "6000", s.data, "True", "False"};
      writeFileBytes(s.home.file("settei.ini"), toCp932(lines.join("\r\n") + "\r\n"));
    }
    const QString out = s.home.file("cli.gpkg");
    QProcess p;
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    p.start(QStringLiteral(VANTREL_EXE), {"export-gis", "--data-folder", s.data, "--points", "survey", "-o", out});
    ASSERT_TRUE(p.waitForFinished(120000));
    // Written, with the survey's bad lines left out and named.
    EXPECT_EQ(p.exitCode(), 3) << p.readAllStandardError().toStdString();
    Dataset d(out);
    ASSERT_TRUE(d.layer("points"));
    EXPECT_EQ(epsgOfLayer(d.layer("points")), c.epsg);
  }
}

// The window alone: every point file, a layer for each, shapefiles; the left-out records
// named in the message; a refused replacement leaves the files as they were.
TEST(GisExportWindow, EveryFileItsLayersAsShapefilesAndTheLeftOutNamed) {
  SurveyFolder s;
  programState().language_mode = QStringLiteral("English");
  programState().data_folder = s.data;
  programState().datum_flag = 1;
  writeFileBytes(s.data + QStringLiteral("/chisou_men/second.csv"),
                 toCp932(QString::fromUtf8("1,13800000,3600000,,礫岩,,N10E,10E,1*1,,走向傾斜,2,0,0,0,0,0,0,,,,,,0,\r\n")));
  GisExportWindow w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  clickOn(w.allFiles);
  EXPECT_TRUE(w.layerPerFile->isEnabled());
  clickOn(w.layerPerFile);
  clickOn(w.shapefiles);
  QDir().mkpath(s.home.file("exp"));
  s.home.prompter.fileAnswers.push_back(s.home.file("exp/season"));
  clickOn(w.exportButton);
  EXPECT_EQ(w.output->text(), s.home.file("exp/season.shp")) << "the extension added";
  const QStringList said = s.home.prompter.messages();
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said[0].contains("survey.csv line 4: no position")) << said[0].toStdString();
  EXPECT_TRUE(said[0].contains("6 records could not be exported")) << said[0].toStdString();
  for (const char* f : {"season_second_points.shp", "season_survey_points.shp", "season_survey_areas.shp",
                        "season_survey_lines.prj", "season_clinometer.cpg", "season_routes.dbf"})
    EXPECT_TRUE(QFileInfo::exists(s.home.file("exp/") + f)) << f;
  {
    Dataset d(s.home.file("exp/season_second_points.shp"));
    ASSERT_TRUE(d.ds);
    EXPECT_EQ(epsgOfLayer(d.ds->GetLayer(0)), 4612);
  }
  const QByteArray before = fileBytes(s.home.file("exp/season_survey_points.dbf"));
  s.home.prompter.messageAnswers.push_back(MsgAnswer::No);
  clickOn(w.exportButton);
  EXPECT_EQ(s.home.prompter.messages().size(), 2);
  EXPECT_TRUE(s.home.prompter.messages().back().startsWith("An earlier export is there:"));
  EXPECT_EQ(fileBytes(s.home.file("exp/season_survey_points.dbf")), before);
}

// A GeoPackage holds its dates in UTC: GDAL reads every one without a word, and the device's
// wall clock with its offset stays beside it as text (the points' and the clinometer's).
TEST(GisSurvey, DatesInUtcReadWithoutWarningsTheLocalTimeBeside) {
  SurveyFolder s;
  const QString out = s.home.file("dates.gpkg");
  const ExportRequest req = s.request(Format::GeoPackage, out);
  const WriteResult w = writeSurvey(req, collectSurvey(req), false);
  ASSERT_TRUE(w.ok) << w.error.toStdString();

  struct Case {
    const char* layer;
    const char* key;    // field and value that pick the row
    const char* value;
    QDateTime utc;
    const char* local;
  };
  const Case cases[] = {
      {"points", "meas_no", "12", QDateTime(QDate(2008, 6, 5), QTime(5, 3, 22), Qt::UTC), "2008-06-05T14:03:22+09:00"},
      {"clinometer", "id", "2", QDateTime(QDate(2008, 6, 5), QTime(5, 4, 0), Qt::UTC), "2008-06-05T14:04:00+09:00"},
  };
  std::vector<std::string> said;
  CPLPushErrorHandlerEx(
      [](CPLErr, CPLErrorNum, const char* message) {
        std::string m = message;
        for (char& ch : m) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        static_cast<std::vector<std::string>*>(CPLGetErrorHandlerUserData())->push_back(m);
      },
      &said);
  // Popped however the checks end: the handler points at this frame.
  const std::unique_ptr<void, void (*)(void*)> popHandler(&said, [](void*) { CPLPopErrorHandler(); });
  {
    Dataset d(out);
    ASSERT_TRUE(d.ds);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.layer);
      OGRLayer* l = d.layer(c.layer);
      ASSERT_TRUE(l);
      auto rows = byField(l, c.key);
      ASSERT_TRUE(rows.count(c.value));
      OGRFeature& f = *rows.at(c.value);
      int y = 0, mo = 0, day = 0, h = 0, mi = 0, tz = 0;
      float sec = 0;
      ASSERT_TRUE(f.GetFieldAsDateTime(f.GetFieldIndex("date_time"), &y, &mo, &day, &h, &mi, &sec, &tz));
      EXPECT_EQ(tz, 100) << "UTC";
      EXPECT_EQ(QDateTime(QDate(y, mo, day), QTime(h, mi, static_cast<int>(sec)), Qt::UTC), c.utc);
      EXPECT_EQ(QString::fromUtf8(f.GetFieldAsString("local_time")), QString::fromUtf8(c.local));
    }
  }
  for (const std::string& m : said) EXPECT_EQ(m.find("non-conformant"), std::string::npos) << m;
}

// Every text goes into the file as the bytes QString::toUtf8 gives it, in both formats:
// characters of one to four bytes, a pair of surrogates, and surrogates that stand alone
// (read from no point file, but a memo or a name may hold them), one row after another.
TEST(GisSurvey, TextsAreWrittenAsTheirUtf8Bytes) {
  const QString texts[] = {
      QString(),
      QStringLiteral("a"),
      QString::fromUtf8("é°"),
      QString::fromUtf8("砂岩層"),
      QString::fromUtf8("𠮷野家 a é"),
      QString::fromUtf8("𠮷").left(1),                  // a high surrogate at the end
      QString::fromUtf8("x") + QString::fromUtf8("𠮷").right(1) + QStringLiteral("y"),  // a low one alone
      QString::fromUtf8("𠮷").right(1) + QString::fromUtf8("𠮷").left(1),                 // the two in the wrong order
      QString::fromUtf8("砂").repeated(60),
      QStringLiteral("b"),  // after the long one: nothing of it stays
  };
  for (const Format format : {Format::GeoPackage, Format::Shapefile}) {
    SCOPED_TRACE(format == Format::GeoPackage ? "GeoPackage" : "shapefile");
    TempHome home;
    const QString data = home.file(QStringLiteral("survey"));
    writeFileBytes(data + QStringLiteral("/chisou_men/one.csv"),
                   toCp932(QStringLiteral("1,13912345.67,3512345.89,,x,,N30E,45E,1*1,,,,0,0,0,0,0,0,,,,,,0,\r\n")));
    ExportRequest req;
    req.dataFolder = data;
    req.pointFiles = {data + QStringLiteral("/chisou_men/one.csv")};
    req.format = format;
    req.output = home.file(format == Format::GeoPackage ? QStringLiteral("t.gpkg") : QStringLiteral("t.shp"));
    req.clinometer = req.routes = false;
    Survey survey = collectSurvey(req);
    ASSERT_EQ(survey.layers.front().features.size(), 1u);
    const int stratum = fieldIndex(LayerKind::Observations, "stratum");
    const Feature first = survey.layers.front().features.front();
    survey.layers.front().features.clear();
    for (const QString& t : texts) {
      Feature f = first;
      f.values.set(static_cast<size_t>(stratum), Value{t});
      survey.layers.front().features.push_back(f);
    }
    const WriteResult w = writeSurvey(req, survey, false);
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    Dataset d(format == Format::GeoPackage ? req.output : home.file(QStringLiteral("t_points.shp")));
    ASSERT_TRUE(d.ds);
    OGRLayer* points = d.ds->GetLayer(0);
    ASSERT_TRUE(points);
    points->ResetReading();
    for (const QString& t : texts) {
      std::unique_ptr<OGRFeature> f(points->GetNextFeature());
      ASSERT_TRUE(f);
      EXPECT_EQ(QByteArray(f->GetFieldAsString("stratum")), t.toUtf8()) << t.toUtf8().toHex().constData();
    }
  }
}

// The command writes its survey once and frees each row as it goes: the files are those of
// the export that keeps its rows, in both formats.
TEST(GisSurvey, ASurveyWrittenOnceWritesWhatTheKeptOneWrites) {
  for (const Format format : {Format::GeoPackage, Format::Shapefile}) {
    SCOPED_TRACE(format == Format::GeoPackage ? "GeoPackage" : "shapefile");
    SurveyFolder s;
    const QString ext = format == Format::GeoPackage ? QStringLiteral(".gpkg") : QStringLiteral(".shp");
    ExportRequest kept = s.request(format, s.home.file(QStringLiteral("kept") + ext));
    ExportRequest once = s.request(format, s.home.file(QStringLiteral("once") + ext));
    const Survey survey = collectSurvey(kept);
    Survey released = collectSurvey(once);
    ASSERT_TRUE(writeSurvey(kept, survey, false).ok);
    const WriteResult w = writeSurveyOnce(once, released, false);
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    // The features and their positions stay; their values are gone.
    ASSERT_EQ(released.layers.size(), survey.layers.size());
    for (size_t li = 0; li < survey.layers.size(); ++li) {
      ASSERT_EQ(released.layers[li].features.size(), survey.layers[li].features.size());
      for (size_t fi = 0; fi < survey.layers[li].features.size(); ++fi) {
        EXPECT_EQ(released.layers[li].features[fi].x, survey.layers[li].features[fi].x);
        EXPECT_TRUE(released.layers[li].features[fi].values.empty());
      }
    }
    for (const Layer& l : survey.layers) {
      SCOPED_TRACE(l.name.toStdString());
      const bool gpkg = format == Format::GeoPackage;
      Dataset a(gpkg ? kept.output : s.home.file(QStringLiteral("kept_%1.shp").arg(l.name)));
      Dataset b(gpkg ? once.output : s.home.file(QStringLiteral("once_%1.shp").arg(l.name)));
      OGRLayer* la = gpkg ? a.layer(l.name.toUtf8().constData()) : (a.ds ? a.ds->GetLayer(0) : nullptr);
      OGRLayer* lb = gpkg ? b.layer(l.name.toUtf8().constData()) : (b.ds ? b.ds->GetLayer(0) : nullptr);
      ASSERT_TRUE(la && lb);
      ASSERT_EQ(la->GetFeatureCount(), static_cast<GIntBig>(l.features.size()));
      ASSERT_EQ(lb->GetFeatureCount(), la->GetFeatureCount());
      la->ResetReading();
      lb->ResetReading();
      for (GIntBig i = 0; i < la->GetFeatureCount(); ++i) {
        std::unique_ptr<OGRFeature> fa(la->GetNextFeature()), fb(lb->GetNextFeature());
        ASSERT_TRUE(fa && fb);
        for (int k = 0; k < fa->GetFieldCount(); ++k) {
          EXPECT_EQ(fa->IsFieldSetAndNotNull(k), fb->IsFieldSetAndNotNull(k)) << "row " << i << " field " << k;
          EXPECT_STREQ(fa->GetFieldAsString(k), fb->GetFieldAsString(k)) << "row " << i << " field " << k;
        }
        ASSERT_TRUE(fa->GetGeometryRef() && fb->GetGeometryRef());
        EXPECT_TRUE(fa->GetGeometryRef()->Equals(fb->GetGeometryRef())) << "row " << i;
      }
    }
  }
}
