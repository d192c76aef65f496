// Magnetic declination from the coefficient file of the program folder.
#include "core/igrf.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

using namespace vantrel;
using vantrel::modFunction::GetDeclination;
using vantrel::modFunction::GetDeclinationFrom;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

QByteArray coefFile(const QByteArray& header, const QList<QByteArray>& lines,
                    const QByteArray& title = "test coefficients") {
  QByteArray b = header + "\r\n" + title + "\r\n";
  for (const auto& l : lines) b += l + "\r\n";
  return b;
}

const QList<QByteArray> kDipole = {"g1_0,1,-30000,0", "g1_1,1,0,0", "h1_1,1,5000,0"};

// The shipped IGRF-14 file, as the build copies it beside the executables.
QList<QByteArray> shippedLines() {
  QFile f(QCoreApplication::applicationDirPath() + QStringLiteral("/igrf10.coef"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
  QList<QByteArray> lines = f.readAll().split('\n');
  for (auto& l : lines) l = l.trimmed();
  while (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  return lines;
}

double declination(const TempHome& home, const QByteArray& file, double lat, double lon) {
  writeFileBytes(home.file("igrf10.coef"), file);
  QString error;
  const auto d = GetDeclination(lat, lon, &error);
  EXPECT_TRUE(d.has_value()) << error.toStdString();
  return d.value_or(std::nan(""));
}

}  // namespace

TEST(Declination, DipoleExamples) {
  TempHome home;
  EXPECT_NEAR(declination(home, coefFile("1,2005.0,3,4,5", kDipole), 0, 0), -9.4623, 5e-5);
  // Ten years of 100 nT a year on h(1,1): 6000.
  EXPECT_NEAR(declination(home, coefFile("1,2015.0,3,4,5", {"g1_0,1,-30000,0", "g1_1,1,0,0", "h1_1,1,5000,100"}),
                          0, 0),
              -11.3099, 5e-5);
  EXPECT_NEAR(std::atan(-6000.0 / 30000) * 180 / M_PI, -11.3099, 5e-5);
}

// Away from the equator the geodetic and geocentric latitudes differ, so the downward
// component takes part in the north component. Expected values come from the closed form
// of a degree-1 field (plus a zonal degree-2 term) at the ellipsoid's surface, worked out
// here on their own: the geocentric point from the parametric latitude, the field from
// the potential's derivatives, then the turn to the geodetic north.
TEST(Declination, AwayFromTheEquatorMatchesTheClosedForm) {
  TempHome home;
  const double a = 6378.137, b = a * (1 - 1 / 298.25722), R = 6371.2;
  auto closedForm = [&](double g10, double g11, double h11, double g20, double latDeg, double lonDeg) {
    const double phi = latDeg * M_PI / 180, lam = lonDeg * M_PI / 180;
    const double beta = std::atan(b / a * std::tan(phi));  // parametric latitude
    const double x = a * std::cos(beta), z = b * std::sin(beta);
    const double r = std::hypot(x, z), psi = std::atan2(z, x);
    const double theta = M_PI / 2 - psi;
    const double ct = std::cos(theta), st = std::sin(theta);
    const double k1 = std::pow(R / r, 3), k2 = std::pow(R / r, 4);
    const double e = g11 * std::cos(lam) + h11 * std::sin(lam);
    // X = (1/r) dV/dtheta, Y = -(1/(r sin theta)) dV/dlambda, Z = dV/dr.
    const double X = k1 * (-g10 * st + e * ct) + k2 * g20 * (-3 * ct * st);
    const double Y = k1 * (g11 * std::sin(lam) - h11 * std::cos(lam));
    const double Z = -2 * k1 * (g10 * ct + e * st) - 3 * k2 * g20 * (1.5 * ct * ct - 0.5);
    const double north = X * std::cos(phi - psi) + Z * std::sin(phi - psi);
    return std::atan(Y / north) * 180 / M_PI;
  };
  struct Case {
    double g10, g11, h11, g20, lat, lon;
  };
  const Case cases[] = {
      {-30000, 0, 5000, 0, 45, 0},
      {-30000, -2000, 5000, 0, 45, 30},
      {-30000, -2000, 5000, 0, -60, -120},
      {-30000, -2000, 5000, -2500, 35.68, 139.77},
      {-30000, -2000, 5000, -2500, 60, 10},
  };
  for (const Case& c : cases) {
    const QByteArray g10 = QByteArray::number(c.g10), g11 = QByteArray::number(c.g11),
                     h11 = QByteArray::number(c.h11), g20 = QByteArray::number(c.g20);
    const QByteArray file = c.g20 == 0
        ? coefFile("1,2005.0,3,4,5", {"g1_0,1," + g10 + ",0", "g1_1,1," + g11 + ",0", "h1_1,1," + h11 + ",0"})
        : coefFile("2,2005.0,3,4,10", {"g1_0,1," + g10 + ",0", "g1_1,1," + g11 + ",0", "h1_1,1," + h11 + ",0",
                                        "g2_0,2," + g20 + ",0", "g2_1,2,0,0", "h2_1,2,0,0", "g2_2,2,0,0",
                                        "h2_2,2,0,0"});
    const double want = closedForm(c.g10, c.g11, c.h11, c.g20, c.lat, c.lon);
    EXPECT_NEAR(declination(home, file, c.lat, c.lon), want, 1e-6) << c.lat << " " << c.lon;
  }
}

TEST(Declination, ReadingRules) {
  TempHome home;
  const double base = declination(home, coefFile("1,2005.0,3,4,5", kDipole), 0, 0);
  struct Case {
    const char* why;
    QByteArray file;
  };
  const Case cases[] = {
      {"header ending with a comma", coefFile("1,2005.0,3,4,5,", kDipole)},
      {"further header fields", coefFile("1,2005.0,3,4,5,extra,9", kDipole)},
      {"blanks around header fields", coefFile(" 1 , 2005.0 ,3, 4,5", kDipole)},
      {"anything on line 2", coefFile("1,2005.0,3,4,5", kDipole, ",,\"x")},
      {"lines beyond N(N+2) are read, not used", coefFile("1,2005.0,3,4,6", kDipole + QList<QByteArray>{"g2_0,2,99999,9"})},
      {"columns in other places", coefFile("1,2005.0,4,2,5", {"g1_0,0,x,-30000", "g1_1,0,,0", "h1_1,0,y,5000"})},
      // Equal columns: the field is the main value and every yearly change stays 0.
      {"equal columns", coefFile("1,2015.0,3,3,5", {"g1_0,1,-30000,50", "g1_1,1,0,70", "h1_1,1,5000,100"})},
      {"no line end after the last line", coefFile("1,2005.0,3,4,5", kDipole).chopped(2)},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(declination(home, c.file, 0, 0), base) << c.why;
}

TEST(Declination, HeaderDegreeAboveTheLinesSuppliedAndZeroTopDegree) {
  TempHome home;
  const QList<QByteArray> all = shippedLines();
  ASSERT_EQ(all.size(), 197);
  const QList<QByteArray> deg10 = all.mid(2, 120);
  QList<QByteArray> deg10Zero = all.mid(2, 99);
  for (const auto& l : all.mid(101, 21)) deg10Zero << l.left(l.indexOf(',', l.indexOf(',') + 1)) + ",0,0";
  ASSERT_EQ(deg10Zero.size(), 120);
  for (auto [lat, lon] : {std::pair{35.68, 139.77}, {43.06, 141.35}, {26.2, 127.68}, {-33.9, 18.4}}) {
    const double d10 = declination(home, coefFile("10,2026.0,3,4,122", deg10), lat, lon);
    EXPECT_DOUBLE_EQ(declination(home, coefFile("13,2026.0,3,4,122", deg10), lat, lon), d10)
        << "a degree-13 header over a degree-10 set";
    EXPECT_DOUBLE_EQ(declination(home, coefFile("10,2026.0,3,4,197", all.mid(2)), lat, lon), d10)
        << "lines beyond degree 10";
    const double d9 = declination(home, coefFile("9,2026.0,3,4,101", all.mid(2, 99)), lat, lon);
    EXPECT_DOUBLE_EQ(declination(home, coefFile("10,2026.0,3,4,122", deg10Zero), lat, lon), d9)
        << "zero degree-10 lines";
    EXPECT_GT(std::fabs(d10 - d9), 1e-6) << "degree 10 matters";
  }
}

TEST(Declination, ShippedModelGivesWesterlyDeclinationOverJapan) {
  TempHome home;
  QByteArray file;
  for (const auto& l : shippedLines()) file += l + "\r\n";
  // Declination over Japan in the 2020s is westerly, from about 4 to 10 degrees (south-west
  // islands to Hokkaido).
  const double tokyo = declination(home, file, 35.68, 139.77);
  const double sapporo = declination(home, file, 43.06, 141.35);
  const double naha = declination(home, file, 26.21, 127.68);
  EXPECT_LT(tokyo, -7.0);
  EXPECT_GT(tokyo, -8.5);
  EXPECT_LT(sapporo, tokyo);
  EXPECT_GT(naha, tokyo);
  EXPECT_LT(naha, -3.0);
}

TEST(Declination, AChangedFileGivesNewResults) {
  TempHome home;
  const QString p = home.file("igrf10.coef");
  writeFileBytes(p, coefFile("1,2005.0,3,4,5", kDipole));
  auto a = GetDeclination(0, 0);
  ASSERT_TRUE(a);
  EXPECT_NEAR(*a, -9.4623, 5e-5);
  // Same length, rewritten at once: the change must still be seen.
  writeFileBytes(p, coefFile("1,2005.0,3,4,5", {"g1_0,1,-30000,0", "g1_1,1,0,0", "h1_1,1,6000,0"}));
  auto b = GetDeclination(0, 0);
  ASSERT_TRUE(b);
  EXPECT_NEAR(*b, -11.3099, 5e-5);
  QFile::remove(p);
  QByteArray shipped;
  for (const auto& l : shippedLines()) shipped += l + "\r\n";
  writeFileBytes(home.file("shipped.coef"), shipped);
  EXPECT_EQ(GetDeclination(0, 0), GetDeclinationFrom(home.file("shipped.coef"), 0, 0))
      << "without its own file the program folder uses the model shipped beside the program";
  writeFileBytes(p, coefFile("1,2005.0,3,4,5", kDipole));
  auto c = GetDeclination(0, 0);
  ASSERT_TRUE(c);
  EXPECT_NEAR(*c, -9.4623, 5e-5);
}

TEST(Declination, OneModelPerDrawingLooksAtTheFileOnce) {
  TempHome home;
  const QString p = home.file("igrf10.coef");
  QByteArray file;
  for (const auto& l : shippedLines()) file += l + "\r\n";
  writeFileBytes(p, file);
  const modFunction::DeclinationModel model(p);
  const double points[][2] = {{35.68, 139.77}, {43.06, 141.35}, {26.21, 127.68}, {0, 0}, {-45, 170}};
  for (const auto& pt : points)
    EXPECT_EQ(model.at(pt[0], pt[1]), modFunction::GetDeclinationFrom(p, pt[0], pt[1])) << pt[0] << "," << pt[1];
  // Made, it no longer reads the file: a drawing in progress keeps its model.
  const auto tokyo = model.at(35.68, 139.77);
  QFile::remove(p);
  EXPECT_EQ(model.at(35.68, 139.77), tokyo);
  EXPECT_FALSE(modFunction::DeclinationModel(p).at(35.68, 139.77)) << "a model made without the file has none";
}

TEST(Declination, FailedRequests) {
  struct Case {
    const char* why;
    QByteArray file;
    double lat = 0, lon = 0;
  };
  QList<QByteArray> many;
  for (int i = 0; i < 401; ++i) many << "x,1,1,0";
  const Case cases[] = {
      {"fewer lines than the header says", coefFile("1,2005.0,3,4,6", kDipole)},
      {"header with four fields", coefFile("1,2005.0,3,4", kDipole)},
      {"header field not a number", coefFile("1,2005.0,x,4,5", kDipole)},
      {"empty header field", coefFile("1,,3,4,5", kDipole)},
      {"header number too large for 16 bits", coefFile("1,2005.0,3,4,99999", kDipole)},
      {"coefficient line too short", coefFile("1,2005.0,3,4,5", {"g1_0,1,-30000,0", "g1_1,1,0", "h1_1,1,5000,0"})},
      {"coefficient not a number", coefFile("1,2005.0,3,4,5", {"g1_0,1,-30000,0", "g1_1,1,zero,0", "h1_1,1,5000,0"})},
      {"empty coefficient", coefFile("1,2005.0,3,4,5", {"g1_0,1,-30000,0", "g1_1,1,,0", "h1_1,1,5000,0"})},
      {"more than 400 coefficient lines", coefFile("1,2005.0,3,4,403", many)},
      {"degree above 19", coefFile("20,2005.0,3,4,5", kDipole)},
      {"no non-zero coefficient", coefFile("1,2005.0,3,4,5", {"g1_0,1,0,0", "g1_1,1,0,0", "h1_1,1,0,0"})},
      {"degree 0", coefFile("0,2005.0,3,4,5", kDipole)},
      {"north component 0", coefFile("1,2005.0,3,4,5", {"g1_0,1,0,0", "g1_1,1,0,0", "h1_1,1,5000,0"})},
      {"a pole", coefFile("1,2005.0,3,4,5", kDipole), 90, 0},
      {"the other pole", coefFile("1,2005.0,3,4,5", kDipole), -90, 10},
      {"not a position", coefFile("1,2005.0,3,4,5", kDipole), std::nan(""), 0},
      {"header only", "1,2005.0,3,4,5\r\n"},
  };
  for (const Case& c : cases) {
    TempHome home;
    writeFileBytes(home.file("igrf10.coef"), c.file);
    QString error;
    const auto d = GetDeclination(c.lat, c.lon, &error);
    EXPECT_FALSE(d.has_value()) << c.why << " gave " << d.value_or(0);
    EXPECT_FALSE(error.isEmpty()) << c.why;
    // The model made once for a drawing fails the same way, with the same text.
    QString modelError;
    EXPECT_FALSE(modFunction::DeclinationModel(home.file("igrf10.coef")).at(c.lat, c.lon, &modelError)) << c.why;
    EXPECT_EQ(modelError, error) << c.why;
  }
  TempHome home;
  QString error;
  EXPECT_FALSE(GetDeclinationFrom(home.file("igrf10.coef"), 35, 139, &error)) << "no coefficient file";
  EXPECT_FALSE(error.isEmpty());
}

// The program folder's own model comes first; without one, the model shipped beside the
// executable is used (a VANTREL_HOME of its own holds none).
TEST(Declination, ProgramFolderModelFirstThenTheShippedOne) {
  TempHome home;
  EXPECT_EQ(modFunction::igrfCoefficientPath(), QCoreApplication::applicationDirPath() + "/igrf10.coef");
  const auto shipped = GetDeclination(35.68, 139.77);
  ASSERT_TRUE(shipped.has_value());
  EXPECT_LT(*shipped, -5) << "the shipped model over Tokyo";
  writeFileBytes(home.file("IGRF10.COEF"), coefFile("1,2005.0,3,4,5", kDipole));
  EXPECT_EQ(modFunction::igrfCoefficientPath(), home.file("IGRF10.COEF"));
  EXPECT_NEAR(GetDeclination(0, 0).value_or(0), -9.4623, 5e-5);
  writeFileBytes(home.file("IGRF10.COEF"), QByteArray());
  EXPECT_EQ(GetDeclination(35.68, 139.77), shipped) << "an empty file is no model";
}

// The shipped model's declinations, bit for bit, as the synthesis gave them when it
// computed one point at a time (made from that code; a new model file needs new values):
// computing two points side by side changed none of them. Poles fail as before.
TEST(Declination, ShippedModelValuesBitForBit) {
  struct Case {
    double lat, lon;
    bool ok;
    quint64 bits;
  };
  const Case cases[] = {
      {35.700000000000003, 139.80000000000001, true, 0xc01f91b2384cc16dULL},  // -7.892281418
      {43, 141.30000000000001, true, 0xc023d4f24b6d3ef4ULL},  // -9.915911061
      {26.199999999999999, 127.7, true, 0xc0174a287c28adfeULL},  // -5.822420063
      {35.749580000000002, 139.75041999999999, true, 0xc01faa4efab87bdeULL},  // -7.916316907
      {35.666670000000003, 139.875, true, 0xc01f7a175a9ddeacULL},  // -7.869229713
      {0, 0, true, 0xc00f242e2d367ee2ULL},  // -3.8926662
      {0, 180, true, 0x4023e7dcfeecb0c8ULL},  // 9.952857939
      {-33.899999999999999, 18.399999999999999, true, 0xc03a911cee288b54ULL},  // -26.56684769
      {51.5, -0.13, true, 0x3ff114b20bc32436ULL},  // 1.06755261
      {64.099999999999994, -21.899999999999999, true, 0xc0268cffaf3419e4ULL},  // -11.27538822
      {-77.799999999999997, 166.69999999999999, true, 0xc043fce9ada85886ULL},  // -39.9758813
      {89.989999999999995, 10, true, 0xc053aa9e9c52a475ULL},  // -78.66593082
      {-89.989999999999995, -10, true, 0xbff53e6c08d7e8b8ULL},  // -1.327739749
      {90, 0, false, 0x0000000000000000ULL},  // the point lies at a pole
      {-90, 45, false, 0x0000000000000000ULL},  // the point lies at a pole
      {45, -720, true, 0x3ff69a65fd3c6d38ULL},  // 1.412694921
      {12.345678899999999, 359.99000000000001, true, 0xbfef0d19408143feULL},  // -0.9703489551
      {-0, -0, true, 0xc00f242e2d367ee2ULL},  // -3.8926662
      {1e-300, 1e-300, true, 0xc00f242e2d367ee2ULL},  // -3.8926662
      {35, 135, true, 0xc0208337c8260475ULL},  // -8.256284957
      {70, 100, true, 0x400962a717fdd7e2ULL},  // 3.173170268
      {-45, -70, true, 0x401bd71674309ee0ULL},  // 6.960046592
  };
  const QString shipped = QCoreApplication::applicationDirPath() + "/igrf10.coef";
  const modFunction::DeclinationModel model(shipped);
  std::vector<modFunction::DeclinationModel::LatLon> points;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lat << " " << c.lon);
    const auto d = GetDeclinationFrom(shipped, c.lat, c.lon);
    ASSERT_EQ(d.has_value(), c.ok);
    if (d) {
      EXPECT_EQ(std::bit_cast<quint64>(*d), c.bits);
    }
    points.push_back({c.lat, c.lon});
  }
  // The same points several at a time, in every grouping of four and of two (what is left
  // after the groups of four goes two at a time).
  for (size_t skip : {0, 1, 2, 3}) {
    std::vector<std::optional<double>> out(points.size() - skip);
    model.atEach(std::span(points).subspan(skip), out);
    for (size_t i = 0; i < out.size(); ++i) {
      const Case& c = cases[i + skip];
      SCOPED_TRACE(testing::Message() << c.lat << " " << c.lon << " skip " << skip);
      ASSERT_EQ(out[i].has_value(), c.ok);
      if (out[i]) {
        EXPECT_EQ(std::bit_cast<quint64>(*out[i]), c.bits);
      }
    }
  }
}

// Points computed two at a time give at()'s very values, whatever stands beside them: a
// pole, a position that is not a number, an odd count; and no model gives none.
TEST(Declination, ManyPointsAtOnceGiveTheValuesOfOneAtATime) {
  const modFunction::DeclinationModel model(QCoreApplication::applicationDirPath() + "/igrf10.coef");
  std::mt19937_64 rng(47);
  std::uniform_real_distribution<double> lat(-90, 90), lon(-540, 540), near(-0.05, 0.05);
  std::vector<modFunction::DeclinationModel::LatLon> points;
  for (int i = 0; i < 2001; ++i) {
    if (i % 3 == 0) points.push_back({35.7 + near(rng), 139.8 + near(rng)});  // a survey's spread
    else points.push_back({lat(rng), lon(rng)});
  }
  points[10] = {90, 12};
  points[11] = {-90, 12};
  points[20] = {NAN, 140};
  points[33] = {35, INFINITY};
  std::vector<std::optional<double>> out(points.size());
  model.atEach(points, out);
  for (size_t i = 0; i < points.size(); ++i) {
    const auto one = model.at(points[i].latitude, points[i].longitude);
    ASSERT_EQ(out[i].has_value(), one.has_value()) << i;
    if (one) {
      EXPECT_EQ(std::bit_cast<quint64>(*out[i]), std::bit_cast<quint64>(*one)) << i;
    }
  }
  EXPECT_FALSE(out[10] || out[11] || out[20] || out[33]);

  TempHome home;
  const modFunction::DeclinationModel none(home.file("igrf10.coef"));
  std::vector<std::optional<double>> nothing(3, 1.0);
  none.atEach(std::span(points).first(3), nothing);
  EXPECT_FALSE(nothing[0] || nothing[1] || nothing[2]);
}
