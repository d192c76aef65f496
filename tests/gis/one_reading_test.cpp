// One point line, one attitude: the map's drawn marks, the stereonet's poles and
// lineations and the GIS export's attributes agree for every notation the point panel
// takes, in both norths, for lineation points, text points and memos, and each output
// names what it could not read.
#include "support/bare_map.h"
#include "core/cp932.h"
#include "gis/survey_export.h"
#include "maps/device_context.h"
#include "maps/map_view.h"
#include "points/observation.h"
#include "points/point_drawing.h"
#include "points/point_table.h"
#include "state/program_state.h"
#include "stereonet/stereonet_math.h"
#include "stereonet/stereonet_sources.h"
#include "support/test_env.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <variant>

using namespace vantrel;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

constexpr double kDeclination = -7.9;  // east positive, as in the survey area
constexpr double kTolerance = 0.01;

DeclinationFn fixedDeclination() {
  return [](double, double) { return std::optional<double>(kDeclination); };
}

// Angle between two azimuths, 0..180.
double apart(double a, double b) {
  const double d = std::fmod(std::abs(a - b), 360.0);
  return d > 180 ? 360 - d : d;
}

// Angle between two axes (undirected lines), degrees.
double axesApart(const stereonet::Vec3& a, const stereonet::Vec3& b) {
  const double c = std::abs(a.x * b.x + a.y * b.y + a.z * b.z);
  return std::acos(std::min(1.0, c)) * 180 / std::numbers::pi;
}

enum class MemoPlace { None, Image, Text, Both };

struct Case {
  const char *strike, *dip, *target, *f19, *f22, *f23, *symbol;
  const char* kind;
  // By hand, true north: the plane's dip direction or the lineation's trend; none where
  // the export writes none.
  std::optional<double> dipDirection, trend;
  std::optional<double> dipAngle, plunge;
  const char* form;
  MemoPlace memo = MemoPlace::None;
  bool utf8 = false;
  bool named = false;  // the outputs name the line (an attitude not read, a value left out)
};

// Magnetic readings (field 19 "0") turn by -7.9; true ones (field 19 "1") do not.
const Case kCases[] = {
    {"N30E", "45SE", "層理面", "0", "", "", "", "plane", 112.1, {}, 45, {}, "inclined", MemoPlace::Image, false},
    {"N30E", "45E", "層理面", "1", "", "", "", "plane", 120, {}, 45, {}, "inclined", MemoPlace::Text, true},
    {"n60w", "30sw", "層理面", "0", "", "", "", "plane", 202.1, {}, 30, {}, "inclined", MemoPlace::Both, true},
    {"120", "45SW", "", "0", "", "", "", "plane", 202.1, {}, 45, {}, "inclined"},
    {"N30°E", "45°SE", "層理面", "0", "", "", "", "plane", 112.1, {}, 45, {}, "inclined"},
    {"S30E", "45W", "", "1", "", "", "", "plane", 240, {}, 45, {}, "inclined"},
    {"EW", "20N", "", "0", "", "", "", "plane", 352.1, {}, 20, {}, "inclined"},
    {"NS", "60W", "", "1", "", "", "", "plane", 270, {}, 60, {}, "inclined"},
    {" N30E ", "\t45SE", "", "0", "", "", "", "plane", 112.1, {}, 45, {}, "inclined"},
    {"N30E", "90E", "", "1", "", "", "", "plane", 120, {}, 90, {}, "vertical"},
    {"S30W", "20", "線構造", "0", "", "", "", "lineation", {}, 202.1, {}, 20, ""},
    {"N40E", "20", "Lineation", "1", "", "", "", "lineation", {}, 40, {}, 20, ""},
    {"", "", "層理面", "0", "N40E", "20", "", "lineation", {}, 32.1, {}, 20, ""},
    {"N30E", "45SE", "層理面", "0", "S10E", "15", "", "plane_lin", 112.1, 162.1, 45, 15, "inclined"},
    {"", "", "", "0", "N40E", "128", "", "lineation", {}, 32.1, {}, {}, "", MemoPlace::None, false, true},
    {"N30E", "95SE", "", "0", "", "", "", "plane", 112.1, {}, {}, {}, "overturned", MemoPlace::None, false, true},
    {"N3OE", "45E", "層理面", "0", "", "", "", "unreadable", {}, {}, {}, {}, "", MemoPlace::None, false, true},
    {"abc", "45", "層理面", "0", "", "", "", "unreadable", {}, {}, {}, {}, "", MemoPlace::None, false, true},
    {"N30E", "abc", "層理面", "0", "", "", "", "unreadable", {}, {}, {}, {}, "", MemoPlace::None, false, true},
    {"NS", "45N", "", "0", "", "", "", "unreadable", {}, {}, {}, {}, "", MemoPlace::None, false, true},
    {"", "", "", "0", "", "", "文字", "text", {}, {}, {}, {}, "", MemoPlace::Image, true},
    {"", "", "", "0", "", "", "○", "mark", {}, {}, {}, {}, ""},
};

// The point line of a case at map X = Y = 100 (on the test's map picture, and a position in
// degrees for the export), registration number R<n>, measurement number 1.
PointRecord recordOf(const Case& c, int n) {
  PointRecord r;
  r.boundary = 1;
  r.x = 100;
  r.y = 100;
  r.target = QString::fromUtf8(c.target);
  r.strike = QString::fromUtf8(c.strike);
  r.dip = QString::fromUtf8(c.dip);
  r.number = QStringLiteral("R%1*1").arg(n);
  r.symbol = QString::fromUtf8(c.symbol);
  r.f19 = QString::fromUtf8(c.f19);
  r.f22 = QString::fromUtf8(c.f22);
  r.f23 = QString::fromUtf8(c.f23);
  r.mark = {255, 0, 0};
  return r;
}

// What the map drew for one line.
std::vector<DrawnAttitude> mapMarks(const PointRecord& rec) {
  PointTable table;
  const int i = table.append();
  static_cast<PointRecord&>(table.at(i)) = rec;
  test::BareMap map(200);
  auto& [img, dc, view, settings] = map;
  std::vector<DrawnAttitude> marks;
  PointLayerServices services;
  services.declination = fixedDeclination();
  services.drawn = [&](const DrawnAttitude& d) { marks.push_back(d); };
  chiten_out(dc, view, table, settings, services);
  dc.end();
  return marks;
}

template <typename T>
std::optional<T> valueOf(const gis::Feature& f, const char* field) {
  const int i = gis::fieldIndex(gis::LayerKind::Observations, field);
  EXPECT_GE(i, 0) << field;
  if (i < 0) return std::nullopt;
  const gis::Value value = f.values[static_cast<size_t>(i)];
  if (const T* v = std::get_if<T>(&value)) return *v;
  return std::nullopt;
}

QString textOf(const gis::Feature& f, const char* field) { return valueOf<QString>(f, field).value_or(QString()); }

}  // namespace

TEST(OneReading, MapStereonetAndGisShowOnePointTheSameWay) {
  programState().language_mode = QStringLiteral("English");
  TempHome home;
  const QString data = home.file(QStringLiteral("data")), map = home.file(QStringLiteral("map"));
  const QString path = data + QStringLiteral("/chisou_men/survey.csv");
  const QString memo = QStringLiteral("露頭の北側 (転石あり)");
  int n = 0;
  for (const Case& c : kCases) {
    ++n;
    SCOPED_TRACE(QStringLiteral("case %1: [%2] [%3] %4 f19=%5 f22=[%6] f23=[%7]")
                     .arg(n)
                     .arg(QString::fromUtf8(c.strike), QString::fromUtf8(c.dip), QString::fromUtf8(c.target),
                          QString::fromUtf8(c.f19), QString::fromUtf8(c.f22), QString::fromUtf8(c.f23))
                     .toStdString());
    QDir(home.path()).removeRecursively();
    const PointRecord rec = recordOf(c, n);
    writeFileBytes(path, toCp932(formatPointLine(rec)) + "\r\n");
    // The memo where the photo window writes it, where the field terminal writes it, or both
    // (the same text once), in the code page or as the desktop's editor saves it.
    const QByteArray memoBytes = c.utf8 ? memo.toUtf8() : toCp932(memo);
    const QString memoName = QStringLiteral("R%1.txt").arg(n);
    if (c.memo == MemoPlace::Image || c.memo == MemoPlace::Both) writeFileBytes(map + "/image/" + memoName, memoBytes);
    if (c.memo == MemoPlace::Text || c.memo == MemoPlace::Both)
      writeFileBytes(data + "/chisou_men/txt/" + memoName, memoBytes + "\r\n");

    // The GIS export.
    gis::ExportRequest req;
    req.dataFolder = data;
    req.mapFolder = map;
    req.pointFiles = {path};
    req.clinometer = req.routes = false;
    req.declination = fixedDeclination();
    const gis::Survey survey = gis::collectSurvey(req);
    ASSERT_FALSE(survey.layers.empty());
    ASSERT_EQ(survey.layers.front().features.size(), 1u);
    const gis::Feature& f = survey.layers.front().features.front();
    EXPECT_EQ(textOf(f, "kind"), QString::fromUtf8(c.kind));
    EXPECT_EQ(textOf(f, "form"), QString::fromUtf8(c.form));
    EXPECT_EQ(textOf(f, "north"), QString::fromUtf8(*c.f19 == '1' ? "true" : "magnetic"));
    EXPECT_EQ(textOf(f, "memo"), c.memo == MemoPlace::None ? QString() : memo);
    EXPECT_EQ(!textOf(f, "unread").isEmpty(), QString::fromUtf8(c.kind) == QLatin1String("unreadable"));
    const auto dipDirT = valueOf<double>(f, "dip_dir_t"), strikeT = valueOf<double>(f, "strike_t");
    const auto trendT = valueOf<double>(f, "trend_t"), declin = valueOf<double>(f, "declin");
    ASSERT_EQ(dipDirT.has_value(), c.dipDirection.has_value());
    if (c.dipDirection) {
      EXPECT_LT(apart(*dipDirT, *c.dipDirection), kTolerance) << *dipDirT;
      EXPECT_LT(apart(*strikeT, *c.dipDirection - 90), kTolerance);
      // The measured values and the declination written beside them give the true ones.
      EXPECT_LT(apart(*valueOf<double>(f, "dip_dir") + *declin, *dipDirT), kTolerance);
      EXPECT_DOUBLE_EQ(*declin, *c.f19 == '1' ? 0.0 : kDeclination);
    }
    ASSERT_EQ(trendT.has_value(), c.trend.has_value());
    if (c.trend) {
      EXPECT_LT(apart(*trendT, *c.trend), kTolerance) << *trendT;
    }
    ASSERT_EQ(valueOf<double>(f, "dip").has_value(), c.dipAngle.has_value());
    if (c.dipAngle) {
      EXPECT_NEAR(*valueOf<double>(f, "dip"), *c.dipAngle, kTolerance);
    }
    ASSERT_EQ(valueOf<double>(f, "lin_plunge").has_value(), c.plunge.has_value());
    if (c.plunge) {
      EXPECT_NEAR(*valueOf<double>(f, "lin_plunge"), *c.plunge, kTolerance);
    }
    // Whatever was not read, or left out, is named with its file and line.
    bool named = false;
    for (const gis::Unread& u : survey.unread) {
      EXPECT_EQ(gis::unreadText(u).left(17), QStringLiteral("survey.csv line 1"));
      named = true;
    }
    EXPECT_EQ(named, c.named);

    // The map: a strike-and-dip mark's tick lies on the dip direction, an arrow on the trend.
    const std::vector<DrawnAttitude> marks = mapMarks(rec);
    std::optional<double> mapDipDirection, mapTrend;
    double mapDip = 0;
    for (const DrawnAttitude& m : marks) {
      if (m.arrow) mapTrend = m.azimuth;
      else {
        mapDipDirection = m.azimuth + (m.dip > 0 ? 90 : -90);
        mapDip = std::abs(m.dip);
      }
    }
    if (c.dipDirection) {
      ASSERT_TRUE(mapDipDirection);
      EXPECT_LT(apart(*mapDipDirection, *dipDirT), kTolerance) << *mapDipDirection;
    }
    if (c.trend) {
      ASSERT_TRUE(mapTrend);
      EXPECT_LT(apart(*mapTrend, *trendT), kTolerance) << *mapTrend;
    }
    if (!c.dipDirection && !c.trend && QLatin1String(c.kind) != QLatin1String("unreadable")) {
      EXPECT_TRUE(marks.empty());
    }

    // The stereonet, in true north as the map: the pole of the plane the map draws, the
    // lineation its arrow shows.
    const stereonet::Source s = stereonet::readPointFile(path, {}, stereonet::North::True, fixedDeclination());
    ASSERT_FALSE(s.failed);
    if (c.dipDirection) {
      ASSERT_EQ(s.planes.size(), 1u);
      const stereonet::Plane drawn = stereonet::planeFromStrike(*mapDipDirection - 90, mapDip);
      EXPECT_LT(axesApart(stereonet::toVector(stereonet::poleOf(s.planes[0])),
                          stereonet::toVector(stereonet::poleOf(drawn))),
                kTolerance);
      if (c.dipAngle) {
        EXPECT_LT(apart(s.planes[0].dipDirection, *dipDirT), kTolerance);
        EXPECT_NEAR(s.planes[0].dip, *c.dipAngle, kTolerance);
      }
    } else {
      EXPECT_TRUE(s.planes.empty());
    }
    if (c.trend && c.plunge) {
      ASSERT_EQ(s.lineations.size(), 1u);
      EXPECT_LT(apart(s.lineations[0].trend, *trendT), kTolerance);
      EXPECT_NEAR(s.lineations[0].plunge, *c.plunge, kTolerance);
    } else {
      EXPECT_TRUE(s.lineations.empty());
    }
    // An overturned bed is plotted (only the export's dip column cannot hold it).
    EXPECT_EQ(!s.unreadableAt.isEmpty(), c.named && QLatin1String(c.form) != QLatin1String("overturned"));
    for (const QString& at : s.unreadableAt) EXPECT_TRUE(at.startsWith(QStringLiteral("survey.csv line 1: "))) << at.toStdString();
  }
}

// As measured, the stereonet plots every reading as it is written, and the GIS export's
// measured columns hold the same.
TEST(OneReading, AsMeasuredTheStereonetAndTheMeasuredColumnsAgree) {
  TempHome home;
  const QString path = home.file(QStringLiteral("data/chisou_men/survey.csv"));
  int n = 0;
  for (const Case& c : kCases) {
    ++n;
    if (!c.dipAngle || !c.dipDirection) continue;
    SCOPED_TRACE(std::string(c.strike) + " " + c.dip);
    writeFileBytes(path, toCp932(formatPointLine(recordOf(c, n))) + "\r\n");
    gis::ExportRequest req;
    req.dataFolder = home.file(QStringLiteral("data"));
    req.pointFiles = {path};
    req.clinometer = req.routes = false;
    req.declination = fixedDeclination();
    const gis::Survey survey = gis::collectSurvey(req);
    const gis::Feature& f = survey.layers.front().features.front();
    const stereonet::Source s = stereonet::readPointFile(path, {}, stereonet::North::Magnetic, fixedDeclination());
    ASSERT_EQ(s.planes.size(), 1u);
    EXPECT_LT(apart(s.planes[0].dipDirection, *valueOf<double>(f, "dip_dir")), kTolerance);
    const double turn = *c.f19 == '1' ? 0 : kDeclination;
    EXPECT_LT(apart(s.planes[0].dipDirection + turn, *c.dipDirection), kTolerance);
    EXPECT_EQ(*c.f19 == '1' ? s.trueNorth : s.magneticNorth, 1);
  }
}

// The command on the real executable: status 0 when all was written, 3 when a record was
// written without its attitude (named on standard error, with file and line); memos from
// the data folder it was given, in either folder and encoding.
TEST(OneReading, TheCommandSaysWhatItCouldNotReadWithAStatusOfItsOwn) {
  TempHome home;
  const QString data = home.file(QStringLiteral("B"));
  const QString path = data + QStringLiteral("/chisou_men/survey.csv");
  PointRecord good = recordOf(kCases[0], 1);
  writeFileBytes(path, toCp932(formatPointLine(good)) + "\r\n");
  writeFileBytes(data + QStringLiteral("/chisou_men/txt/R1.txt"), QStringLiteral("崖の下").toUtf8());
  auto run = [&](const QString& out, QString* err) {
    QProcess p;
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    p.start(QStringLiteral(VANTREL_EXE), {"export-gis", "--data-folder", data, "--all", "-o", out});
    EXPECT_TRUE(p.waitForFinished(120000));
    *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  };
  QString err;
  EXPECT_EQ(run(home.file(QStringLiteral("all.gpkg")), &err), 0) << err.toStdString();
  {
    // The memo of the folder given, not of the settings' data folder.
    GDALAllRegister();
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(home.file(QStringLiteral("all.gpkg"))).constData(),
                                                      GDAL_OF_VECTOR | GDAL_OF_READONLY));
    ASSERT_TRUE(ds);
    OGRLayer* points = ds->GetLayerByName("points");
    ASSERT_TRUE(points);
    std::unique_ptr<OGRFeature> f(points->GetNextFeature());
    ASSERT_TRUE(f);
    EXPECT_EQ(QString::fromUtf8(f->GetFieldAsString("memo")), QStringLiteral("崖の下"));
    EXPECT_STREQ(f->GetFieldAsString("kind"), "plane");
  }

  const PointRecord bad = recordOf(kCases[16], 2);  // "N3OE"
  writeFileBytes(path, toCp932(formatPointLine(good) + QStringLiteral("\r\n") + formatPointLine(bad)) + "\r\n");
  EXPECT_EQ(run(home.file(QStringLiteral("some.gpkg")), &err), 3) << err.toStdString();
  EXPECT_TRUE(err.contains(QStringLiteral("survey.csv line 2: strike \"N3OE\" cannot be read")) ||
              err.contains(QStringLiteral("survey.csv 2行目: 走向「N3OE」が読めません")))
      << err.toStdString();
  EXPECT_TRUE(QFileInfo::exists(home.file(QStringLiteral("some.gpkg")))) << "written all the same";
}

// The clinometer layer of the same file names its records as the points are named: an
// attitude it cannot read, a plunge beyond 90 left empty.
TEST(OneReading, TheClinometerLayerNamesWhatItCannotRead) {
  programState().language_mode = QStringLiteral("English");
  TempHome home;
  const QString data = home.file(QStringLiteral("data"));
  writeFileBytes(data + QStringLiteral("/Tiltrak/2026-01-01_10-00-00_001-003.csv"),
                 toCp932(QStringLiteral(
                     "IDNO,計測モード,走向,傾斜\r\n"
                     "1,P,N30E,45E,0,  ,  ,2026/01/01 10:00:00,A,0,0,N22E,45E,0,  ,  ,-7.9,3530.1234,N,13930.5678,E\r\n"
                     "2,L,N10E,20,0,N10E,128,2026/01/01 10:01:00,B,0,0,N2E,20,0,N2E,128,-7.9,3530.2000,N,13930.6000,E\r\n"
                     "3,P,abc,45E,0,  ,  ,2026/01/01 10:02:00,C,0,0,abc,45E,0,  ,  ,-7.9,3530.3000,N,13930.7000,E\r\n")));
  gis::ExportRequest req;
  req.dataFolder = data;
  req.routes = false;
  const gis::Survey survey = gis::collectSurvey(req);
  QStringList named;
  for (const gis::Unread& u : survey.unread) named << gis::unreadText(u);
  EXPECT_EQ(named, (QStringList{"2026-01-01_10-00-00_001-003.csv line 3: plunge \"128\" lies outside 0 to 90 and is left empty",
                                "2026-01-01_10-00-00_001-003.csv line 4: strike and dip \"abc 45E\" cannot be read"}));
  ASSERT_EQ(survey.layers.size(), 1u);
  EXPECT_EQ(survey.layers[0].features.size(), 3u) << "written all the same";
}
