// The declination synthesis against the routine it replaced (kept here as it was), bit for
// bit, over random positions and coefficient files: requests through a model in hand and
// whole requests that look at the file.
#include "core/igrf.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

using namespace vantrel;

namespace {

using Table = std::array<std::array<double, 21>, 21>;
// Ne is the highest degree with any non-zero main or yearly value; g and h are indexed [n][m],
// already scaled and moved to the file's date, with unused entries left at 0.
struct RefModel {
  int Ne = 0;
  Table g{}, h{};
};

// The coefficients of a well-formed file: "N,date,3,4,L", a title, then "name,n,main,sv".
RefModel refLoad(const QByteArray& bytes) {
  // Splitting on '\n' leaves the '\r' on each line; num() trims every field, so it does no harm.
  const QList<QByteArray> lines = bytes.split('\n');
  auto num = [](const QByteArray& f) {
    double v = 0;
    const QByteArray t = f.trimmed();
    // On a field that is not a number from_chars leaves v at 0 and nothing reports it, so this
    // loader expects a well-formed file.
    std::from_chars(t.constData(), t.constData() + t.size(), v);
    return v;
  };
  const QList<QByteArray> head = lines[0].split(',');
  const int N = static_cast<int>(num(head[0]));
  const double date = num(head[1]);
  std::vector<double> mainBuf, svBuf;
  for (qsizetype i = 2; i < lines.size(); ++i) {
    if (lines[i].trimmed().isEmpty()) continue;
    const QList<QByteArray> f = lines[i].split(',');
    mainBuf.push_back(num(f[2]));
    svBuf.push_back(num(f[3]));
  }
  Table gm{}, hm{}, gs{}, hs{};
  int Ne = 0;
  size_t k = 0;
  // Values are consumed in file order, 2n+1 per degree: g(n,0), then g(n,m) and h(n,m) for each m.
  // For example, degree 1 takes g1_0, g1_1 and h1_1.
  for (int n = 1; n <= N; ++n) {
    bool any = false;
    auto take = [&](double& mainOut, double& svOut) {
      mainOut = mainBuf[k];
      svOut = svBuf[k];
      any = any || mainOut != 0 || svOut != 0;
      ++k;
    };
    take(gm[n][0], gs[n][0]);
    for (int m = 1; m <= n; ++m) {
      take(gm[n][m], gs[n][m]);
      take(hm[n][m], hs[n][m]);
    }
    // A top degree whose values are all zero lowers Ne; randomFile's zeroTop exercises this.
    if (any) Ne = n;
  }
  // Terms with m > 0 are rescaled by a running factor, and m = 0 terms are not. For n=1, m=1 the
  // factor is sqrt(2)/sqrt(1·2) = 1, so degree 1 is unchanged.
  for (int n = 1; n <= Ne; ++n) {
    double f = std::sqrt(2.0);
    for (int m = 1; m <= n; ++m) {
      f = f / std::sqrt(double(n - m + 1) * double(n + m));
      gm[n][m] *= f;
      hm[n][m] *= f;
      gs[n][m] *= f;
      hs[n][m] *= f;
    }
  }
  RefModel model;
  model.Ne = Ne;
  // The yearly change is applied over (date − 2005) years: a 2015 file with h(1,1) = 5000 and +100
  // a year gives 6000.
  for (int n = 0; n <= Ne; ++n)
    for (int m = 0; m <= Ne; ++m) {
      model.g[n][m] = gm[n][m] + (date - 2005.0) * gs[n][m];
      model.h[n][m] = hm[n][m] + (date - 2005.0) * hs[n][m];
    }
  return model;
}

// The synthesis as it was written before.
std::optional<double> refDeclination(const RefModel& model, double latitude, double longitude, QString& why) {
  // kDegree is degrees per radian. kA and kInvFlattening fix the ellipsoid, and kRefRadius is the
  // radius the coefficients refer to.
  constexpr double kDegree = 57.29577951307855, kA = 6378.137, kInvFlattening = 298.25722, kRefRadius = 6371.2;
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) {
    why = QStringLiteral("the position is not a number");
    return std::nullopt;
  }
  // These steps turn the geodetic latitude at height 0 into the geocentric radius r and the sine
  // of the geocentric latitude psi.
  const double b = kA * (1 - 1 / kInvFlattening);
  const double a2 = kA * kA, b2 = b * b, a4 = a2 * a2, b4 = b2 * b2;
  const double h = 0;
  const double sinPhi = std::sin(latitude / kDegree);
  const double s2 = sinPhi * sinPhi;
  const double c2 = 1 - s2;
  const double q = a2 * c2 + b2 * s2;
  const double r = std::sqrt(h * h + 2 * h * std::sqrt(q) + (a4 * c2 + b4 * s2) / q);
  const double sinPsi = (h + b2 / std::sqrt(q)) * sinPhi / r;
  const double cosPsi = std::sqrt(1 - sinPsi * sinPsi);
  // theta is the geocentric colatitude, so its cosine is sin psi.
  const double cosT = sinPsi, sinT = cosPsi;
  const double lam = longitude / kDegree;
  // Only an exact zero is rejected; 89.999999 goes on through the divisions by sinT below.
  if (sinT == 0) {
    why = QStringLiteral("the point lies at a pole");
    return std::nullopt;
  }
  const int Ne = model.Ne;
  std::array<double, 21> rho{}, cosM{}, sinM{};
  // rho[n] = (R/r)^(n+2).
  for (int n = 0; n <= Ne; ++n) rho[n] = std::pow(kRefRadius / r, n + 2);
  cosM[0] = 1;
  sinM[0] = 0;
  const double cl = std::cos(lam), sl = std::sin(lam);
  // cos and sin of m·lambda come from those of (m−1)·lambda by the angle-addition rule.
  for (int m = 1; m <= Ne; ++m) {
    cosM[m] = cosM[m - 1] * cl - sinM[m - 1] * sl;
    sinM[m] = sinM[m - 1] * cl + cosM[m - 1] * sl;
  }
  Table P{}, dP{};
  P[0][0] = 1;
  dP[0][0] = 0;
  P[1][0] = cosT;
  P[1][1] = sinT;
  dP[1][0] = -sinT;
  dP[1][1] = cosT;
  // The recurrence in n fills P and its theta derivative up to degree Ne; every step divides by
  // sinT.
  for (int n = 1; n < Ne; ++n) {
    P[n + 1][0] = ((2 * n + 1) * cosT * P[n][0] - n * P[n - 1][0]) / (n + 1);
    dP[n + 1][0] = (n + 1) * (cosT * P[n + 1][0] - P[n][0]) / sinT;
    for (int m = 0; m <= n; ++m) {
      P[n + 1][m + 1] = ((n + m + 1) * P[n][m] - (n - m + 1) * cosT * P[n + 1][m]) / sinT;
      dP[n + 1][m + 1] = double(n + m + 2) * (n - m + 1) * P[n + 1][m] - (m + 1) * (cosT / sinT) * P[n + 1][m + 1];
    }
  }
  double X = 0, Y = 0, Z = 0;
  for (int n = 1; n <= Ne; ++n) {
    double sx = 0, sy = 0, sz = 0;
    for (int m = 0; m <= n; ++m) {
      const double gc = model.g[n][m] * cosM[m] + model.h[n][m] * sinM[m];
      sx += gc * dP[n][m];
      sy += m * (model.g[n][m] * sinM[m] - model.h[n][m] * cosM[m]) * P[n][m];
      sz += gc * P[n][m];
    }
    X += rho[n] * sx;
    Y += rho[n] * sy;
    // The radial derivative brings the −(n+1) factor into the downward component.
    Z -= (n + 1) * rho[n] * sz;
  }
  Y /= sinT;
  const double cosPhi = std::sqrt(1 - sinPhi * sinPhi);
  // X and Z are turned through the angle between the geodetic and geocentric latitudes; at the
  // equator that angle is 0, so Xg equals X.
  const double Xg = X * (cosPhi * cosPsi + sinPhi * sinPsi) - Z * (sinPsi * cosPhi - cosPsi * sinPhi);
  if (Xg == 0) {
    why = QStringLiteral("the north component of the field is 0");
    return std::nullopt;
  }
  // atan rather than atan2 keeps the result between −90 and 90 degrees.
  const double d = std::atan(Y / Xg) * kDegree;
  // Catches a NaN, for instance from an infinite longitude, that passed the earlier checks.
  if (!std::isfinite(d)) {
    why = QStringLiteral("no declination results at this point");
    return std::nullopt;
  }
  return d;
}

// A file of degree n with random coefficients (some degrees at the top left at 0).
QByteArray randomFile(QRandomGenerator& rng, int degree, int zeroTop) {
  QByteArray lines;
  int count = 0;
  // Each degree n gets 2n+1 lines, so count ends at degree·(degree+2); the top zeroTop degrees are
  // written as 0 with no yearly change.
  for (int n = 1; n <= degree; ++n)
    for (int part = 0; part < 2 * n + 1; ++part, ++count) {
      const bool zero = n > degree - zeroTop;
      lines += "c" + QByteArray::number(count) + "," + QByteArray::number(n) + "," +
               QByteArray::number(zero ? 0.0 : rng.bounded(60000.0) - 30000, 'f', 1) + "," +
               QByteArray::number(zero ? 0.0 : rng.bounded(60.0) - 30, 'f', 2) + "\r\n";
    }
  // The header gives the degree, the date, columns 3 and 4 and a line count that includes the
  // header and title.
  return QByteArray::number(degree) + ",2031.5,3,4," + QByteArray::number(count + 2) + "\r\nrandom model\r\n" + lines;
}

}  // namespace

TEST(DeclinationSynthesis, SameBitsAsTheRoutineItReplaced) {
  test::TempHome home;
  // A fixed seed draws the same files and positions on every run.
  QRandomGenerator rng(2026);
  QFile shipped(QCoreApplication::applicationDirPath() + QStringLiteral("/igrf10.coef"));
  ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
  // Degree 13 with four zero top degrees gives a model whose Ne is 9.
  const QByteArray files[] = {shipped.readAll(), randomFile(rng, 1, 0), randomFile(rng, 6, 0), randomFile(rng, 19, 0),
                              randomFile(rng, 13, 4)};
  const double special[][2] = {{0, 0},       {90, 0},    {-90, 45},  {89.999999, 10}, {-0.0, -0.0},
                               {35.68, 139.77}, {1e-300, 1e300}, {45, 720}, {std::nan(""), 1},
                               {1, std::numeric_limits<double>::infinity()}};
  int compared = 0;
  for (const QByteArray& bytes : files) {
    // compared keeps growing across files, so each file gets a name of its own.
    const QString path = home.file(QStringLiteral("model%1.coef").arg(compared));
    test::writeFileBytes(path, bytes);
    const RefModel ref = refLoad(bytes);
    const modFunction::DeclinationModel model(path);
    // Each check compares whether a value was given and, when none was, compares the reason texts
    // too.
    auto check = [&](double lat, double lon) {
      QString why, whyModel, whyWhole;
      const auto want = refDeclination(ref, lat, lon, why);
      const auto got = model.at(lat, lon, &whyModel);
      ASSERT_EQ(got.has_value(), want.has_value()) << lat << "," << lon;
      if (want) {
        // memcmp compares the bits, so 0.0 and −0.0 count as different.
        ASSERT_EQ(std::memcmp(&*got, &*want, sizeof(double)), 0) << lat << "," << lon << ": " << *got << " " << *want;
      } else {
        EXPECT_EQ(whyModel, why);
      }
      ++compared;
    };
    for (const auto& p : special) check(p[0], p[1]);
    for (int i = 0; i < 20000; ++i) check(rng.bounded(180.0) - 90, rng.bounded(720.0) - 360);
    for (int i = 0; i < 200; ++i) {  // whole requests, which look at the file each time
      const double lat = rng.bounded(180.0) - 90, lon = rng.bounded(360.0);
      QString why;
      // optional's == compares values here, not bits.
      EXPECT_EQ(modFunction::GetDeclinationFrom(path, lat, lon), refDeclination(ref, lat, lon, why));
    }
  }
  // 5 files × (10 special + 20000 random) points = 100050 checks.
  EXPECT_GT(compared, 100000);
}
