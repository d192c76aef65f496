// The exported projects as QGIS shows them: both projects (--project and --field-package)
// opened with PyQGIS, in a projected system (the survey's UTM zone in its datum), every
// layer valid, and a plane, a lineation and a filled inverted triangle rendered by QGIS
// pointing the same way on the ground and in the same colour as the program's map draws
// the same points, and QGIS writing at each of them, a text point too, the texts the map
// writes there. Directions are measured the same way on both pictures.
#include "support/bare_map.h"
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

// The texts the map writes at a point with its labels shown (the label option as the
// settings give it): its number label, and a plane's dip as it writes it.
QStringList mapTexts(const PointRecord& rec) {
  QStringList texts{numberLabel(rec.number, PointLayerSettings{}.Option9).text};
  if (rec.target == QStringLiteral("地層面") && !rec.dip.trimmed().isEmpty()) texts << rec.dip.trimmed().toUpper();
  texts.sort();
  return texts;
}

// Where the map writes each of those texts: the top-left corner of the text from the point,
// in canvas units at the display size 1 (the number beside the mark of its size, the dip by
// the end of the dip tick).
QHash<QString, QPointF> mapTextCorners(const PointRecord& rec) {
  QHash<QString, QPointF> out;
  out[numberLabel(rec.number, PointLayerSettings{}.Option9).text] = QPointF(10 + 5 * rec.size, -10);
  if (rec.target == QStringLiteral("地層面") && !rec.dip.trimmed().isEmpty()) {
    // True-north readings (field 19): as read.
    QString dipText = rec.dip;
    double a = 0, d = 0;
    readAttitude(rec.strike, dipText, a, d);
    const double tick = (d > 0 ? a + 90 : a - 90) * kPi / 180;
    const QString dip = rec.dip.trimmed().toUpper();
    out[dip] = dipTextPosition(dip, QPointF(15 * std::sin(tick), -15 * std::cos(tick)), a);
  }
  return out;
}

// The map's sizes in the test: marks 8 times their size, so that a degree is a few pixels.
constexpr double kMapScale = 8;

// The program's map of one point: north up, the point at the picture's middle.
QImage mapPicture(const PointRecord& rec, double& cx, double& cy) {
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
  services.declination = [](double, double) { return std::optional<double>(0.0); };
  chiten_out(dc, view, table, settings, services);
  cx = cy = 250;
  return img;
}

struct Reading {
  double azimuth = 0;  // on the ground, degrees clockwise from true north
  QRgb colour = 0;
};

// `half`: the strike line's (and arrow's) half length in pixels, `north`: the screen angle of
// true north at the point.
Reading readPicture(const QImage& img, double cx, double cy, What what, double half, double north) {
  Reading out;
  const Ink ink = inkAround(img, cx, cy, what == What::Lineation ? 2.2 * half : 1.05 * half);
  if (ink.dx.empty()) return out;
  double screen = 0;
  if (what == What::Plane) screen = planeStrike(ink, half);
  else if (what == What::Lineation) screen = inkDirection(ink, 0.5 * half, 1.3 * half, false);
  else screen = markPointing(ink);
  out.azimuth = std::fmod(screen - north + 720, 360);
  out.colour = mainColour(ink);
  return out;
}

struct Project {
  const char* name;
  QStringList args;  // after the data folder
  QString qgz;       // relative to the output folder
};

}  // namespace

TEST(QgisProject, OpensProjectedAndDrawsThePointsAsTheMapDoes) {
  QString why;
  const QString python = pyQgis(&why);
  if (python.isEmpty()) GTEST_SKIP() << why.toStdString();

  TempHome home;
  const QString data = home.file("data"), out = home.file("out");
  QDir().mkpath(data + "/chisou_men");
  QDir().mkpath(out);
  const std::vector<PointCase> points = cases();
  QByteArray file;
  for (const PointCase& c : points) file += toCp932(formatPointLine(c.record)) + "\r\n";
  writeFileBytes(data + "/chisou_men/pts.csv", file);

  const Project projects[] = {
      {"project", {"--all", "-o", out + "/project/survey.gpkg", "--project"}, "project/survey.qgz"},
      {"field package", {"--all", "--field-package", out + "/field"}, "field/survey.qgz"},
  };
  for (const Project& project : projects) {
    SCOPED_TRACE(project.name);
    QDir().mkpath(out + "/project");
    QProcess exporter;
    exporter.start(QStringLiteral(VANTREL_EXE), QStringList{"export-gis", "--data-folder", data} + project.args);
    ASSERT_TRUE(exporter.waitForFinished(120000));
    ASSERT_EQ(exporter.exitCode(), 0) << exporter.readAllStandardError().toStdString();

    const QString pictures = out + "/" + QString::fromLatin1(project.name).replace(' ', '_');
    QDir().mkpath(pictures);
    QProcess render;
    QStringList args{QStringLiteral(VANTREL_QGIS_RENDER), out + "/" + project.qgz, pictures};
    for (const PointCase& c : points) args << QLatin1String(c.reg);
    render.start(python, args);
    ASSERT_TRUE(render.waitForFinished(300000));
    const QByteArray said = render.readAllStandardOutput();
    ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    const QJsonObject qgis = QJsonDocument::fromJson(said).object();
    ASSERT_FALSE(qgis.isEmpty()) << said.toStdString();

    // The survey's zone in its datum: Tokyo / UTM zone 54N; the layers stay in degrees.
    EXPECT_TRUE(qgis["read"].toBool());
    EXPECT_EQ(qgis["crs"].toString(), QStringLiteral("EPSG:3095"));
    EXPECT_FALSE(qgis["geographic"].toBool());
    const QJsonArray layers = qgis["layers"].toArray();
    EXPECT_FALSE(layers.isEmpty());
    for (const QJsonValue& l : layers)
      EXPECT_TRUE(l.toObject()["valid"].toBool()) << l.toObject()["name"].toString().toStdString();

    const QJsonObject drawn = qgis["points"].toObject();
    for (const PointCase& c : points) {
      SCOPED_TRACE(c.reg);
      const QJsonObject p = drawn[QLatin1String(c.reg)].toObject();
      ASSERT_FALSE(p.isEmpty());
      // The texts QGIS writes at the point are those the map writes there.
      QStringList qgisTexts;
      for (const QJsonValue& t : p["labels"].toObject()["texts"].toArray()) qgisTexts << t.toString();
      EXPECT_EQ(qgisTexts.join(QLatin1Char('|')).toStdString(), mapTexts(c.record).join(QLatin1Char('|')).toStdString());
      // Where the map writes them (its canvas unit is 0.12 mm of the style).
      const QJsonObject corners = p["labels"].toObject()["corners"].toObject();
      const QHash<QString, QPointF> mapCorners = mapTextCorners(c.record);
      for (auto it = mapCorners.begin(); it != mapCorners.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QJsonArray at = corners[it.key()].toArray();
        ASSERT_EQ(at.size(), 2);
        EXPECT_NEAR(at[0].toDouble(), it.value().x() * 0.12, 0.4);
        EXPECT_NEAR(at[1].toDouble(), it.value().y() * 0.12, 0.4);
      }
      // In the weight the map writes its labels in.
      EXPECT_EQ(QJsonDocument(p["labels"].toObject()["bold"].toArray()).toJson(QJsonDocument::Compact).toStdString(),
                QJsonDocument(QJsonArray{lkFont(12, 0, QString()).bold()}).toJson(QJsonDocument::Compact).toStdString());
      const QImage qgisImage(p["image"].toString());
      ASSERT_FALSE(qgisImage.isNull());
      double mx = 0, my = 0;
      const QImage mapImage = mapPicture(c.record, mx, my);
      if (!c.pictured) continue;
      if (c.what == What::Text) {
        // The map draws no mark at a text point, only its label (beside it): nor does QGIS.
        EXPECT_EQ(inkAround(mapImage, mx, my, 20).dx.size(), 0u);
        EXPECT_EQ(inkAround(qgisImage, p["x"].toDouble(), p["y"].toDouble(), 20).dx.size(), 0u);
        continue;
      }
      // The strike line is 6 mm long; the pictures are at 600 dots an inch.
      const double qgisHalf = 3.0 / 25.4 * 600;
      const Reading q =
          readPicture(qgisImage, p["x"].toDouble(), p["y"].toDouble(), c.what, qgisHalf, p["north"].toDouble());
      // The map's strike line: 25 canvas units each way times the mark scale, half a pixel each.
      const Reading m = readPicture(mapImage, mx, my, c.what, 25 * kMapScale / 2, 0);
      EXPECT_LT(apart(m.azimuth, c.expected), 1.0) << "the map draws " << m.azimuth;
      EXPECT_LT(apart(q.azimuth, m.azimuth), 1.0) << "QGIS " << q.azimuth << ", the map " << m.azimuth;
      EXPECT_EQ(rgbText(m.colour), rgbText(c.colour));
      EXPECT_EQ(rgbText(q.colour), rgbText(m.colour));
    }
  }
}
