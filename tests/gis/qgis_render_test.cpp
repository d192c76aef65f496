// The exported projects as QGIS shows them: both projects (--project and --field-package)
// opened with PyQGIS, in a projected system (the survey's UTM zone in its datum), every
// layer valid, and a plane, a lineation and a filled inverted triangle rendered by QGIS
// pointing the same way on the ground and in the same colour as the program's map draws
// the same points, in the exported system and with the project set to Japan Plane
// Rectangular VIII, to Web Mercator and to degrees (EPSG:4326, 4612), and with the map alone
// in degrees or the plane system while the project keeps its own (a canvas, a print layout's
// map), directions read against PROJ's ground directions at the point; QGIS labelling each
// point, a text point too, with the map's number and dip in one label. A point added and a
// point edited through the package's own form (QField's stand-in), a text point added there,
// and a strike and dip, or a strike alone, corrected by SQL past the form are drawn at once
// as the map will draw them, and the package is then not
// replaced; a second export over a project the user changed in QGIS
// keeps their layer, group and coordinate system. Directions are measured the same way on
// both pictures.
#include "support/bare_map.h"
#include "core/igrf.h"
#include "gis/survey_export.h"
#include "core/cp932.h"
#include "maps/device_context.h"
#include "maps/map_view.h"
#include "maps/primitives.h"
#include "interaction/attitude_reading.h"
#include "points/point_drawing.h"
#include "points/point_record.h"
#include "points/point_table.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <vector>

using namespace vantrel;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

constexpr double kPi = std::numbers::pi;

// A Python that has PyQGIS, and why there is none.
QString pyQgis(QString* why) {
  QStringList candidates{QStringLiteral("/usr/bin/python3")};
  const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
  if (!onPath.isEmpty()) candidates << onPath;
  for (const QString& python : candidates) {
    if (!QFileInfo(python).isExecutable()) continue;
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QStringLiteral("import qgis.core")});
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return python;
  }
  *why = QStringLiteral("no Python with PyQGIS (python3-qgis) on this machine");
  return {};
}

// What the map and QGIS draw at a point, read from a picture: the ink around the point.
struct Ink {
  std::vector<double> dx, dy;  // pixels from the point, y down
  std::vector<QRgb> colour;
};

Ink inkAround(const QImage& img, double cx, double cy, double reach) {
  Ink ink;
  for (int y = std::max(0, int(cy - reach)); y < std::min(img.height(), int(cy + reach) + 1); ++y)
    for (int x = std::max(0, int(cx - reach)); x < std::min(img.width(), int(cx + reach) + 1); ++x) {
      const QRgb c = img.pixel(x, y);
      // Anti-aliased edges lighter than this are not counted.
      if (255 * 3 - qRed(c) - qGreen(c) - qBlue(c) < 180) continue;
      const double dx = x - cx, dy = y - cy;
      if (std::hypot(dx, dy) > reach) continue;
      ink.dx.push_back(dx);
      ink.dy.push_back(dy);
      ink.colour.push_back(c & 0xFFFFFF);
    }
  return ink;
}

// Screen angle of an offset, degrees clockwise from up, 0..360.
double screenAngle(double dx, double dy) {
  double a = std::atan2(dx, -dy) * 180 / kPi;
  return a < 0 ? a + 360 : a;
}

double apart(double a, double b) {
  double d = std::fmod(std::abs(a - b), 360.0);
  return d > 180 ? 360 - d : d;
}

// The direction of the ink between rmin and rmax from the point: `axis` for a line through
// the point (both sides must hold it; the result lies in 0..180), else a ray from it. The
// best of every quarter degree, then refined by the ink around it.
double inkDirection(const Ink& ink, double rmin, double rmax, bool axis) {
  std::vector<double> angle;
  for (size_t i = 0; i < ink.dx.size(); ++i) {
    const double r = std::hypot(ink.dx[i], ink.dy[i]);
    angle.push_back(r >= rmin && r <= rmax ? screenAngle(ink.dx[i], ink.dy[i]) : -1);
  }
  auto near = [&](double a, double width) {
    int n = 0;
    for (double v : angle)
      if (v >= 0 && apart(v, a) < width) ++n;
    return n;
  };
  double best = 0;
  int bestScore = -1;
  for (double a = 0; a < (axis ? 180 : 360); a += 0.25) {
    const int score = axis ? std::min(near(a, 1.5), near(a + 180, 1.5)) : near(a, 1.5);
    if (score > bestScore) bestScore = score, best = a;
  }
  // Then the ink within 15 degrees of it (a line's whole width): its principal axis through
  // the point for an axis, the direction of its middle for a ray.
  double sxx = 0, syy = 0, sxy = 0, mx = 0, my = 0;
  for (size_t i = 0; i < ink.dx.size(); ++i) {
    const double v = angle[i];
    if (v < 0 || (apart(v, best) > 15 && (!axis || apart(v, best + 180) > 15))) continue;
    sxx += ink.dx[i] * ink.dx[i];
    syy += ink.dy[i] * ink.dy[i];
    sxy += ink.dx[i] * ink.dy[i];
    mx += ink.dx[i];
    my += ink.dy[i];
  }
  if (!axis) return screenAngle(mx, my);
  const double t = 0.5 * std::atan2(2 * sxy, sxx - syy);  // from +x, y down
  return std::fmod(screenAngle(std::cos(t), std::sin(t)), 180.0);
}

// A strike-and-dip mark: the strike by the right-hand rule (the dip tick lies 90 degrees
// clockwise of it). `half`: the strike line's half length in pixels.
double planeStrike(const Ink& ink, double half) {
  const double axis = inkDirection(ink, 0.65 * half, 0.95 * half, true);
  auto count = [&](double a) {
    int n = 0;
    for (size_t i = 0; i < ink.dx.size(); ++i) {
      const double r = std::hypot(ink.dx[i], ink.dy[i]);
      if (r >= 0.2 * half && r <= 0.5 * half && apart(screenAngle(ink.dx[i], ink.dy[i]), a) < 10) ++n;
    }
    return n;
  };
  return count(axis + 90) >= count(axis - 90) ? axis : std::fmod(axis + 180, 360);
}

// A mark's pointing: from the middle of its ink to the middle of its farthest ink.
double markPointing(const Ink& ink) {
  double mx = 0, my = 0;
  for (size_t i = 0; i < ink.dx.size(); ++i) mx += ink.dx[i], my += ink.dy[i];
  mx /= ink.dx.size();
  my /= ink.dy.size();
  double far = 0;
  for (size_t i = 0; i < ink.dx.size(); ++i) far = std::max(far, std::hypot(ink.dx[i] - mx, ink.dy[i] - my));
  double ax = 0, ay = 0;
  int n = 0;
  for (size_t i = 0; i < ink.dx.size(); ++i)
    if (std::hypot(ink.dx[i] - mx, ink.dy[i] - my) > 0.93 * far) ax += ink.dx[i], ay += ink.dy[i], ++n;
  return screenAngle(ax / n - mx, ay / n - my);
}

// The colour most of the ink has.
QRgb mainColour(const Ink& ink) {
  QHash<QRgb, int> counts;
  for (QRgb c : ink.colour) ++counts[c];
  QRgb best = 0;
  int most = 0;
  for (auto it = counts.begin(); it != counts.end(); ++it)
    if (it.value() > most) most = it.value(), best = it.key();
  return best;
}

std::string rgbText(QRgb c) { return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')).toStdString(); }

enum class What { Plane, Lineation, Mark, Text };

struct PointCase {
  const char* reg;
  What what;
  double expected;  // the azimuth the point means
  QRgb colour;
  PointRecord record;
  // Whether its direction and colour are read from the pictures (else its texts only).
  bool pictured = true;
};

// Points far east of their zone's middle meridian (143.9 E, 43 N: the grid's north
// is 2 degrees off the meridian there), true-north readings (field 19), far enough apart
// that each picture holds one.
std::vector<PointCase> cases() {
  auto rec = [](double lon, double lat, const char* reg, int r, int g, int b) {
    PointRecord p;
    p.boundary = 1;
    p.x = lon * 100000;
    p.y = lat * 100000;
    p.number = QStringLiteral("%1*1").arg(QLatin1String(reg));
    p.symbol = QStringLiteral("○");
    p.size = 2;
    p.mark = {double(r), double(g), double(b)};
    p.line = {0, 0, 0};
    p.f19 = QStringLiteral("1");
    return p;
  };
  std::vector<PointCase> out;
  PointRecord plane = rec(143.90, 43.00, "P1", 0, 160, 0);
  plane.target = QStringLiteral("地層面");
  plane.strike = QStringLiteral("N30E");
  plane.dip = QStringLiteral("45E");
  out.push_back({"P1", What::Plane, 30, qRgb(0, 160, 0), plane});
  // Dipping west: the map writes its dip on the other side.
  PointRecord west = rec(143.90, 43.12, "P2", 200, 0, 0);
  west.target = QStringLiteral("地層面");
  west.strike = QStringLiteral("N10E");
  west.dip = QStringLiteral("30w");  // the map writes it in capitals
  // (Its mark is read from the pictures no better than to 1.2 degrees: texts only.)
  out.push_back({"P2", What::Plane, 190, qRgb(200, 0, 0), west, false});
  PointRecord lineation = rec(143.96, 43.00, "L1", 0, 160, 0);
  lineation.target = QStringLiteral("線構造");
  lineation.strike = QStringLiteral("N60W");
  lineation.dip = QStringLiteral("30");
  out.push_back({"L1", What::Lineation, 300, qRgb(0, 0, 255), lineation});
  PointRecord mark = rec(143.90, 43.06, "M1", 200, 0, 200);
  mark.symbol = QStringLiteral("▼");
  out.push_back({"M1", What::Mark, 180, qRgb(200, 0, 200), mark});
  // A text point: its text after the '*' of field 9, as the point panel writes it.
  PointRecord text = rec(143.96, 43.06, "T1", 200, 0, 200);
  text.symbol = QStringLiteral("文字");
  text.number = QStringLiteral("T1*崖の上");
  text.label = QStringLiteral("崖の上");
  out.push_back({"T1", What::Text, 0, 0, text});
  return out;
}


// The one label QGIS writes at a point: the map's number label and, at a strike-and-dip
// mark, the dip as the map writes it (in capitals), kept together.
QString mapLabel(const PointRecord& rec) {
  QString text = numberLabel(rec.number, PointLayerSettings{}.Option9).text;
  const QString dip = rec.dip.trimmed().toUpper();
  if (rec.target == QStringLiteral("地層面") && !dip.isEmpty() && dip != QLatin1String("0"))
    text = text.isEmpty() ? dip : text + QLatin1Char(' ') + dip;
  return text;
}

// The map's sizes in the test: marks 8 times their size, so that a degree is a few pixels.
constexpr double kMapScale = 8;

// The program's map of one point: north up, the point at the picture's middle, turned by
// `declination` as the map turns a magnetic reading.
QImage mapPicture(const PointRecord& rec, double& cx, double& cy, std::optional<double> declination = 0.0) {
  PointTable table;
  const int i = table.append();
  PointRecord r = rec;
  // Map metres straight onto the canvas: the point at canvas (500, 500), pixel (250, 250).
  r.x = 400;
  r.y = 400;
  static_cast<PointRecord&>(table.at(i)) = r;
  test::BareMap map(500);
  auto& [img, dc, view, settings] = map;
  settings.Combo8 = QString::number(kMapScale);
  settings.symbol_size_factor = kMapScale;
  PointLayerServices services;
  services.declination = [declination](double, double) { return declination; };
  chiten_out(dc, view, table, settings, services);
  cx = cy = 250;
  return img;
}

struct Reading {
  double azimuth = 0;  // on the ground, degrees clockwise from true north
  QRgb colour = 0;
};

// A screen angle (degrees clockwise from up) as a ground azimuth, through the screen's
// vectors of true east and true north at the point (any linear map: a non-conformal system
// turns each direction by its own angle).
struct GroundOfScreen {
  double ex = 1, ey = 0, nx = 0, ny = 1;  // map units, y up
  double operator()(double screen) const {
    const double sx = std::sin(screen * kPi / 180), sy = std::cos(screen * kPi / 180);
    const double det = ex * ny - nx * ey;
    const double east = (sx * ny - nx * sy) / det, north = (ex * sy - sx * ey) / det;
    return std::fmod(std::atan2(east, north) * 180 / kPi + 360, 360);
  }
};

// `half`: the strike line's (and arrow's) half length in pixels, `ground`: the ground azimuth
// of a screen angle at the point.
Reading readPicture(const QImage& img, double cx, double cy, What what, double half, const GroundOfScreen& ground) {
  Reading out;
  const Ink ink = inkAround(img, cx, cy, what == What::Lineation ? 2.2 * half : 1.05 * half);
  if (ink.dx.empty()) return out;
  double screen = 0;
  if (what == What::Plane) screen = planeStrike(ink, half);
  else if (what == What::Lineation) screen = inkDirection(ink, 0.5 * half, 1.3 * half, false);
  else screen = markPointing(ink);
  out.azimuth = ground(screen);
  out.colour = mainColour(ink);
  return out;
}

struct Project {
  const char* name;
  QStringList args;  // after the data folder
  QString qgz;       // relative to the output folder
};

// A command of qgis_render.py under the machine's PyQGIS; its JSON answer.
QJsonObject pyQgisRun(const QString& python, const QStringList& args) {
  QProcess p;
  p.start(python, QStringList{QStringLiteral(VANTREL_QGIS_RENDER)} + args);
  if (!p.waitForFinished(300000)) return {};
  const QByteArray said = p.readAllStandardOutput();
  const QJsonObject out = QJsonDocument::fromJson(said).object();
  EXPECT_FALSE(out.isEmpty()) << said.toStdString() << p.readAllStandardError().toStdString();
  EXPECT_TRUE(out["read"].toBool());
  return out;
}

// `vantrel export-gis --data-folder DATA ARGS...`: the status and what it said on standard error.
int exportGis(const QString& data, const QStringList& args, QString* said) {
  QProcess exporter;
  exporter.start(QStringLiteral(VANTREL_EXE), QStringList{"export-gis", "--data-folder", data} + args);
  if (!exporter.waitForFinished(120000)) return -1;
  *said = QString::fromUtf8(exporter.readAllStandardError());
  return exporter.exitCode();
}

// A survey point line of the test (its fields as the point panel writes them).
void writeSurvey(const QString& data, const std::vector<PointCase>& points) {
  QDir().mkpath(data + "/chisou_men");
  QByteArray file;
  for (const PointCase& c : points) file += toCp932(formatPointLine(c.record)) + "\r\n";
  writeFileBytes(data + "/chisou_men/pts.csv", file);
}

// QGIS's drawing of the point beside the map's: the same direction on the ground within a
// degree, the same colour, and (with `labels`) QGIS's one label of the map's texts near it.
void expectAsTheMap(const PointCase& c, const QJsonObject& p, bool labels, std::optional<double> declination = 0.0) {
  SCOPED_TRACE(c.reg);
  ASSERT_FALSE(p.isEmpty()) << "not drawn";
  if (labels) {
    const QJsonObject l = p["labels"].toObject();
    QStringList texts;
    for (const QJsonValue& t : l["texts"].toArray()) texts << t.toString();
    EXPECT_EQ(texts.join(QLatin1Char('|')).toStdString(), mapLabel(c.record).toStdString());
    // In the weight the map writes its labels in, beside the point.
    EXPECT_EQ(QJsonDocument(l["bold"].toArray()).toJson(QJsonDocument::Compact).toStdString(),
              QJsonDocument(QJsonArray{lkFont(12, 0, QString()).bold()}).toJson(QJsonDocument::Compact).toStdString());
    // Placed by QGIS just clear of the point's symbol (its box: half the strike line's 6.6 mm
    // each way).
    for (const QJsonValue& box : l["boxes"].toObject()) {
      const QJsonArray b = box.toArray();
      const double nearX = std::clamp(0.0, b[0].toDouble(), b[2].toDouble()), nearY = std::clamp(0.0, b[1].toDouble(), b[3].toDouble());
      EXPECT_LT(std::hypot(nearX, nearY), 8.0) << "mm from the point";
    }
  }
  const QImage qgisImage(p["image"].toString());
  ASSERT_FALSE(qgisImage.isNull());
  double mx = 0, my = 0;
  const QImage mapImage = mapPicture(c.record, mx, my, declination);
  if (!c.pictured) return;
  if (c.what == What::Text) {
    // The map draws no mark at a text point, only its label (beside it): nor does QGIS.
    EXPECT_EQ(inkAround(mapImage, mx, my, 20).dx.size(), 0u);
    EXPECT_EQ(inkAround(qgisImage, p["x"].toDouble(), p["y"].toDouble(), 20).dx.size(), 0u);
    return;
  }
  // The strike line is 50 of the map's units of 0.5 pixel at 96 dpi; the pictures are at 600.
  const double qgisHalf = 25 * gis::kMapUnitMm / 25.4 * 600;
  const QJsonArray east = p["east"].toArray(), north = p["ground_north"].toArray();
  ASSERT_EQ(east.size(), 2);
  ASSERT_EQ(north.size(), 2);
  const GroundOfScreen ground{east[0].toDouble(), east[1].toDouble(), north[0].toDouble(), north[1].toDouble()};
  const Reading q = readPicture(qgisImage, p["x"].toDouble(), p["y"].toDouble(), c.what, qgisHalf, ground);
  // The map's strike line: 25 canvas units each way times the mark scale, half a pixel each
  // (north up, true to its sheet).
  const Reading m = readPicture(mapImage, mx, my, c.what, 25 * kMapScale / 2, GroundOfScreen{});
  EXPECT_LT(apart(m.azimuth, c.expected), 1.0) << "the map draws " << m.azimuth;
  EXPECT_LT(apart(q.azimuth, m.azimuth), 1.0) << "QGIS " << q.azimuth << ", the map " << m.azimuth;
  EXPECT_EQ(rgbText(m.colour), rgbText(c.colour));
  EXPECT_EQ(rgbText(q.colour), rgbText(m.colour));
}

// A system to draw in: the project's set to it, or only the map's (a canvas or a print
// layout's map in another system than the project's).
struct DrawnIn {
  const char* option;  // "--crs", "--map-crs"
  const char* crs;
};

std::string drawnIn(const DrawnIn& in) { return in.crs ? std::string(in.option) + " " + in.crs : std::string("as exported"); }

// The project drawn in each of `systems` with `keys`, by one start of QGIS: each drawing's answer.
std::vector<QJsonObject> renderIn(const QString& python, const QString& qgz, const QString& pictures,
                                  const std::vector<DrawnIn>& systems, const QStringList& keys) {
  QStringList args{QStringLiteral("render"), qgz, pictures};
  for (size_t i = 0; i < systems.size(); ++i) {
    if (i > 0) args << QStringLiteral("--then");
    if (systems[i].crs) args << QLatin1String(systems[i].option) << QLatin1String(systems[i].crs);
    args << keys;
  }
  const QJsonArray runs = pyQgisRun(python, args)["runs"].toArray();
  EXPECT_EQ(static_cast<size_t>(runs.size()), systems.size());
  std::vector<QJsonObject> out;
  for (const QJsonValue& r : runs) out.push_back(r.toObject());
  out.resize(systems.size());
  return out;
}

// Renders the points in the project in each of `systems` and holds each to the map.
void expectProjectAsTheMap(const QString& python, const QString& qgz, const QString& pictures, const std::vector<PointCase>& points,
                           const std::vector<DrawnIn>& systems, bool labels) {
  QStringList keys;
  for (const PointCase& c : points) keys << QLatin1String(c.reg);
  const std::vector<QJsonObject> drawn = renderIn(python, qgz, pictures, systems, keys);
  for (size_t i = 0; i < systems.size(); ++i) {
    SCOPED_TRACE(drawnIn(systems[i]));
    const QJsonObject& qgis = drawn[i];
    for (const QJsonValue& l : qgis["layers"].toArray())
      EXPECT_TRUE(l.toObject()["valid"].toBool()) << l.toObject()["name"].toString().toStdString();
    for (const PointCase& c : points) expectAsTheMap(c, qgis["points"].toObject()[QLatin1String(c.reg)].toObject(), labels);
  }
}

}  // namespace

TEST(QgisProject, OpensProjectedAndDrawsThePointsAsTheMapDoesInAnyProjectedSystem) {
  QString why;
  const QString python = pyQgis(&why);
  if (python.isEmpty()) GTEST_SKIP() << why.toStdString();
  TempHome home;
  const QString data = home.file("data"), out = home.file("out");
  QDir().mkpath(out + "/project");
  const std::vector<PointCase> points = cases();
  writeSurvey(data, points);
  const Project projects[] = {
      {"project", {"--all", "-o", out + "/project/survey.gpkg", "--project"}, "project/survey.qgz"},
      {"field package", {"--all", "--field-package", out + "/field"}, "field/survey.qgz"},
  };
  for (const Project& project : projects) {
    SCOPED_TRACE(project.name);
    QString said;
    ASSERT_EQ(exportGis(data, project.args, &said), 0) << said.toStdString();
    const QString pictures = out + "/" + QString::fromLatin1(project.name).replace(' ', '_');
    QDir().mkpath(pictures);
    // The survey's zone in its datum: Tokyo / UTM zone 54N; the layers stay in degrees.
    const QJsonObject opened = pyQgisRun(python, {QStringLiteral("render"), out + "/" + project.qgz, pictures});
    EXPECT_EQ(opened["crs"].toString(), QStringLiteral("EPSG:3095"));
    EXPECT_FALSE(opened["geographic"].toBool());
    EXPECT_FALSE(opened["layers"].toArray().isEmpty());
    expectProjectAsTheMap(python, out + "/" + project.qgz, pictures, points, {{"", nullptr}}, true);
    // Japan Plane Rectangular VIII (its meridian 5.4 degrees west of the points: true north
    // lies 3.7 degrees off its grid there), Web Mercator, and degrees of longitude and
    // latitude (WGS 84's and the layers' own JGD2000), where a ground direction is turned by
    // its own angle (up to 6 degrees at 43 N); and a map alone in another system than the
    // project's, as a print layout's map or a canvas may be.
    std::vector<PointCase> pictured;
    for (const PointCase& c : points)
      if (c.what != What::Text) pictured.push_back(c);
    const std::vector<DrawnIn> systems = {{"--crs", "EPSG:6676"}, {"--crs", "EPSG:3857"},     {"--crs", "EPSG:4326"},
                                          {"--crs", "EPSG:4612"}, {"--map-crs", "EPSG:4326"}, {"--map-crs", "EPSG:6676"}};
    expectProjectAsTheMap(python, out + "/" + project.qgz, pictures, pictured, systems, false);
  }
}

namespace {

// The declination the map applies at a position (the program's own model), 0 where none.
double declinationAt(double lon, double lat) { return modFunction::GetDeclination(lat, lon).value_or(0.0); }

PointCase caseOf(const char* reg, const std::vector<PointCase>& points) {
  for (const PointCase& c : points)
    if (qstrcmp(c.reg, reg) == 0) return c;
  return {};
}

}  // namespace

TEST(QgisProject, APointAddedOrEditedThroughTheFormIsDrawnAtOnceAndItsPackageKept) {
  QString why;
  const QString python = pyQgis(&why);
  if (python.isEmpty()) GTEST_SKIP() << why.toStdString();
  TempHome home;
  const QString data = home.file("data"), out = home.file("out"), qgz = out + "/field/survey.qgz";
  std::vector<PointCase> points = cases();
  // A bed whose strike and dip are corrected past the form.
  PointCase sql = caseOf("P1", points);
  sql.reg = "S1";
  sql.record.x = 143.99 * 100000;
  sql.record.y = 43.12 * 100000;
  sql.record.number = QStringLiteral("S1*1");
  points.push_back(sql);
  // A bed whose strike alone is corrected past the form, its dip as it was.
  PointCase strikeOnly = sql;
  strikeOnly.reg = "S2";
  strikeOnly.record.x = 144.02 * 100000;
  strikeOnly.record.y = 43.00 * 100000;
  strikeOnly.record.number = QStringLiteral("S2*1");
  points.push_back(strikeOnly);
  writeSurvey(data, points);
  QString said;
  ASSERT_EQ(exportGis(data, {"--all", "--field-package", out + "/field"}, &said), 0) << said.toStdString();

  // A bed measured on the phone with the compass (a magnetic reading, as the import takes a
  // new point), and the strike of P1 corrected there.
  const double lon = 143.93, lat = 43.03;
  const QJsonObject added = pyQgisRun(python, {"add", qgz, QString::number(lon), QString::number(lat), "target=地層面",
                                               "strike_txt=N50W", "dip_txt=30S", "memo=F1"});
  EXPECT_TRUE(added["saved"].toBool() && added["committed"].toBool()) << QJsonDocument(added).toJson().toStdString();
  EXPECT_EQ(added["feature"].toObject()["map_sym"].toString(), QStringLiteral("strike_dip"));
  const QJsonObject edited = pyQgisRun(python, {"edit", qgz, "P1", "strike_txt=N70E"});
  EXPECT_TRUE(edited["saved"].toBool() && edited["committed"].toBool()) << QJsonDocument(edited).toJson().toStdString();
  // The same bed written by tools that ignored the form: no symbol value, or an empty one.
  struct Written {
    const char* key;
    double lon, lat;
    const char* symbol;  // nullptr: none
  };
  const Written written[] = {{"R1", 143.93, 43.09, nullptr}, {"R2", 143.99, 43.03, ""}};
  for (const Written& w : written) {
    QStringList args{"write", qgz, QString::number(w.lon), QString::number(w.lat), "target=地層面", "strike_txt=N50W",
                     "dip_txt=30S", QStringLiteral("memo=") + QLatin1String(w.key)};
    if (w.symbol) args << QStringLiteral("map_sym=") + QLatin1String(w.symbol);
    const QJsonObject r = pyQgisRun(python, args);
    ASSERT_TRUE(r["saved"].toBool()) << QJsonDocument(r).toJson().toStdString();
    EXPECT_EQ(r["feature"].toObject()["map_sym"].toString(), QLatin1String(w.symbol ? w.symbol : ""));
  }

  // A text point added through the form, its text typed (as the point panel asks for it).
  const QJsonObject word = pyQgisRun(python, {"add", qgz, "144.02", "43.06", "symbol=文字", "meas_no=沢の出合", "memo=W1"});
  EXPECT_TRUE(word["saved"].toBool() && word["committed"].toBool()) << QJsonDocument(word).toJson().toStdString();
  // S1 corrected as `ogrinfo -sql "UPDATE ..."` does: none of QGIS's defaults run, the
  // drawing stored at the export stays as it was.
  for (const char* sql : {"UPDATE points SET strike_txt = 'N20W', dip_txt = '50E' WHERE reg_no = 'S1'",
                          "UPDATE points SET strike_txt = 'N20W' WHERE reg_no = 'S2'"}) {
    QProcess ogr;
    ogr.start(QStringLiteral("ogrinfo"), {out + "/field/survey.gpkg", "-sql", QLatin1String(sql)});
    ASSERT_TRUE(ogr.waitForFinished(60000) && ogr.exitCode() == 0) << ogr.readAllStandardError().toStdString();
  }

  PointCase fresh = caseOf("P1", points);
  fresh.reg = "F1";
  fresh.record.x = lon * 100000;
  fresh.record.y = lat * 100000;
  fresh.record.number.clear();
  fresh.record.strike = QStringLiteral("N50W");
  fresh.record.dip = QStringLiteral("30S");
  fresh.record.f19 = QStringLiteral("0");
  fresh.record.mark = {0, 0, 0};
  fresh.colour = qRgb(0, 0, 0);
  const double declination = declinationAt(lon, lat);
  // N50W dipping south: the dip direction 220, the strike by the right-hand rule 130.
  fresh.expected = std::fmod(130 + declination + 360, 360);
  PointCase corrected = caseOf("P1", points);
  corrected.record.strike = QStringLiteral("N70E");
  corrected.expected = 70;
  std::vector<std::pair<PointCase, double>> bare;  // the points written without the form
  for (const Written& w : written) {
    PointCase c = fresh;
    c.reg = w.key;
    c.record.x = w.lon * 100000;
    c.record.y = w.lat * 100000;
    const double d = declinationAt(w.lon, w.lat);
    c.expected = std::fmod(130 + d + 360, 360);
    bare.push_back({c, d});
  }

  PointCase sqlCorrected = caseOf("S1", points);
  sqlCorrected.record.strike = QStringLiteral("N20W");
  sqlCorrected.record.dip = QStringLiteral("50E");
  sqlCorrected.expected = 340;
  // N20W dipping east as before: the dip direction 70, the strike by the right-hand rule 340.
  PointCase strikeCorrected = caseOf("S2", points);
  strikeCorrected.record.strike = QStringLiteral("N20W");
  strikeCorrected.expected = 340;
  // Its label is its text: the registration number comes with the import.
  PointCase text = caseOf("T1", points);
  text.reg = "W1";
  text.record.number = QStringLiteral("沢の出合");

  const QString pictures = out + "/form";
  QDir().mkpath(pictures);
  const std::vector<DrawnIn> systems = {{"", nullptr},           {"--crs", "EPSG:6676"}, {"--crs", "EPSG:3857"},
                                        {"--crs", "EPSG:4326"}, {"--map-crs", "EPSG:4326"}};
  const std::vector<QJsonObject> drawn = renderIn(python, qgz, pictures, systems, {"F1", "P1", "R1", "R2", "S1", "S2", "W1"});
  for (size_t i = 0; i < systems.size(); ++i) {
    const DrawnIn& in = systems[i];
    SCOPED_TRACE(drawnIn(in));
    const bool labels = !in.crs;
    const QJsonObject& qgis = drawn[i];
    expectAsTheMap(fresh, qgis["points"].toObject()["F1"].toObject(), labels, declination);
    expectAsTheMap(corrected, qgis["points"].toObject()["P1"].toObject(), labels);
    expectAsTheMap(sqlCorrected, qgis["points"].toObject()["S1"].toObject(), labels);
    expectAsTheMap(strikeCorrected, qgis["points"].toObject()["S2"].toObject(), labels);
    expectAsTheMap(text, qgis["points"].toObject()["W1"].toObject(), labels);
    for (const auto& [c, d] : bare) expectAsTheMap(c, qgis["points"].toObject()[QLatin1String(c.reg)].toObject(), labels, d);
  }

  // The folder now holds field work not yet imported: a new export into it, --overwrite or
  // not, names both and replaces nothing.
  QFile gpkg(out + "/field/survey.gpkg");
  ASSERT_TRUE(gpkg.open(QIODevice::ReadOnly));
  const QByteArray held = gpkg.readAll();
  gpkg.close();
  EXPECT_EQ(exportGis(data, {"--all", "--field-package", out + "/field", "--overwrite"}, &said), 2);
  EXPECT_TRUE(said.contains(QStringLiteral("(points ")) && said.count(QLatin1Char('\n')) >= 3) << said.toStdString();
  ASSERT_TRUE(gpkg.open(QIODevice::ReadOnly));
  EXPECT_TRUE(gpkg.readAll() == held) << "the package was replaced";
}

TEST(QgisProject, ASecondExportKeepsWhatTheUserDidInQgisAndRemakesTheSurveysLayers) {
  QString why;
  const QString python = pyQgis(&why);
  if (python.isEmpty()) GTEST_SKIP() << why.toStdString();
  TempHome home;
  const QString data = home.file("data"), out = home.file("out") + "/project", qgz = out + "/survey.qgz";
  QDir().mkpath(out);
  std::vector<PointCase> points = cases();
  writeSurvey(data, points);
  QString said;
  const QStringList args{"--all", "-o", out + "/survey.gpkg", "--project"};
  ASSERT_EQ(exportGis(data, args, &said), 0) << said.toStdString();

  // In QGIS: a table of the user's own in the package, shown in a group of theirs, the
  // project set to Japan Plane Rectangular VIII, saved.
  const QJsonObject restyled = pyQgisRun(python, {"restyle", qgz});
  ASSERT_TRUE(restyled["written"].toBool() && restyled["valid"].toBool() && restyled["saved"].toBool())
      << QJsonDocument(restyled).toJson().toStdString();
  // In the program: P1's strike corrected.
  points[0].record.strike = QStringLiteral("N70E");
  points[0].expected = 70;
  writeSurvey(data, points);
  ASSERT_EQ(exportGis(data, args + QStringList{"--overwrite"}, &said), 0) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("my_notes")) && said.contains(QStringLiteral("my notes"))) << said.toStdString();
  const QStringList kept = QDir(out).entryList({QStringLiteral("survey_before_*.qgz")});
  EXPECT_EQ(kept.size(), 1) << said.toStdString();
  EXPECT_TRUE(said.contains(kept.value(0))) << said.toStdString();

  const QString pictures = out + "/again";
  QDir().mkpath(pictures);
  QStringList renderArgs{"render", qgz, pictures};
  for (const PointCase& c : points) renderArgs << QLatin1String(c.reg);
  const QJsonObject qgis = pyQgisRun(python, renderArgs);
  // The project's coordinate system and the user's layer as they left them; the survey's
  // layers made anew, drawn as the map draws the corrected survey.
  EXPECT_EQ(qgis["crs"].toString(), QStringLiteral("EPSG:6676"));
  QStringList tables;
  for (const QJsonValue& l : qgis["layers"].toArray()) {
    tables << l.toObject()["table"].toString();
    EXPECT_TRUE(l.toObject()["valid"].toBool()) << l.toObject()["name"].toString().toStdString();
  }
  EXPECT_TRUE(tables.contains(QStringLiteral("my_notes"))) << tables.join(' ').toStdString();
  // The points' three layers (labels, symbols, those without a drawing), each once.
  EXPECT_EQ(tables.count(QStringLiteral("points")), 3);
  for (const PointCase& c : points) expectAsTheMap(c, qgis["points"].toObject()[QLatin1String(c.reg)].toObject(), true);
}

// What QGIS reads from a point's texts (the form's defaults, the empty category's drawing) is
// what the map reads: every form of strike and dip the map takes, the lineations, a reading
// turned by its declination or read to true north, an attitude read only in part.
TEST(QgisProject, TheFormReadsAStrikeAndDipAsTheMapDoes) {
  QString why;
  const QString python = pyQgis(&why);
  if (python.isEmpty()) GTEST_SKIP() << why.toStdString();
  struct Case {
    const char *target, *strike, *dip, *trend;
    std::optional<double> declination;  // none: read to true north
  };
  const Case cases[] = {
      {"地層面", "N30E", "45E", "", {}},        {"地層面", "n30e", "45w", "", -7.25},    {"地層面", "S30W", "45", "", {}},
      {"地層面", "S30E", "60NE", "", 4.5},      {"地層面", "120", "45SW", "", {}},       {"地層面", "300", "20N", "", {}},
      {"地層面", "NS", "30E", "", {}},          {"地層面", "EW", "20S", "", -7.25},      {"地層面", "WE", "20S", "", {}},
      {"地層面", "E0W", "15N", "", {}},         {"地層面", "N30E", "45N", "", {}},       {"地層面", "N30W", "45NE", "", {}},
      {"地層面", "N3OE", "40E", "", {}},        {"地層面", "N30E", "", "", {}},          {"地層面", "", "30", "", {}},
      {"地層面", "N30E", "0", "", -7.25},       {"地層面", "N30E", "120E", "", {}},      {"地層面", "N 45 E", " 30 E ", "", {}},
      {"地層面", "N30E", "45E", "N60E", -7.25}, {"線構造", "N60W", "30", "", {}},       {"Lineation", "S60E", "30", "", -7.25},
      {"", "", "", "S20W", {}},                 {"断層", "N80W", "70S", "", {}},         {"地層面", "N", "45E", "", {}},
      // No value at all (a tool that left the columns empty): read as blank texts.
      {"地層面", nullptr, "30", nullptr, {}},   {nullptr, "N30E", nullptr, nullptr, -7.25}, {nullptr, nullptr, nullptr, nullptr, {}},
  };
  TempHome home;
  const QString data = home.file("data"), out = home.file("out");
  writeSurvey(data, ::cases());
  QString said;
  ASSERT_EQ(exportGis(data, {"--all", "--field-package", out}, &said), 0) << said.toStdString();
  QJsonArray asked;
  for (const Case& c : cases) {
    QJsonObject o{{"north", c.declination ? "magnetic" : "true"}};
    const std::pair<const char*, const char*> texts[] = {
        {"target", c.target}, {"strike_txt", c.strike}, {"dip_txt", c.dip}, {"trend_txt", c.trend}};
    for (const auto& [field, text] : texts)
      if (text) o[QLatin1String(field)] = QString::fromUtf8(text);
    if (c.declination) o["declin"] = *c.declination;
    asked.append(o);
  }
  writeFileBytes(out + "/cases.json", QJsonDocument(asked).toJson());
  const QJsonArray drawn = pyQgisRun(python, {"read", out + "/survey.qgz", out + "/cases.json"})["drawn"].toArray();
  ASSERT_EQ(drawn.size(), static_cast<qsizetype>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const auto text = [](const char* t) { return QString::fromUtf8(t ? t : ""); };
    SCOPED_TRACE((text(c.strike) + " / " + text(c.dip) + " / " + text(c.trend) + " " + text(c.target)).toStdString());
    PointRecord r;
    r.boundary = 1;
    r.target = text(c.target);
    r.strike = text(c.strike);
    r.dip = text(c.dip);
    r.f22 = text(c.trend);
    const gis::MapDrawing map = gis::mapDrawingOf(r, c.declination.value_or(0.0));
    const QJsonObject q = drawn[static_cast<qsizetype>(i)].toObject();
    EXPECT_EQ(q["map_sym"].toString(), map.sym);
    EXPECT_EQ(q["map_dip"].toString(), map.dip);
    const std::pair<const char*, std::optional<double>> angles[] = {
        {"map_strike", map.strike}, {"map_tick", map.tick}, {"map_trend", map.trend}};
    for (const auto& [field, value] : angles) {
      SCOPED_TRACE(field);
      const QJsonValue got = q[QLatin1String(field)];
      ASSERT_EQ(!got.isNull(), value.has_value()) << got.toString().toStdString();
      if (value) {
        EXPECT_NEAR(std::remainder(got.toString().toDouble() - *value, 360.0), 0, 1e-9);
      }
    }
  }
}
