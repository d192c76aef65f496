#include "core/igrf.h"

#include "core/csv.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/textfile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <ctime>
#include <span>
#include <type_traits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif


namespace vantrel::modFunction {
namespace {

constexpr int kMaxDegree = 19;    // the tables hold degrees 0..20
constexpr int kBufferSize = 400;  // coefficient lines read at most
constexpr double kEpoch = 2005.0;
constexpr double kDegree = 57.29577951307855;  // 180 / 3.14159265359
constexpr double kA = 6378.137;                // km
constexpr double kInvFlattening = 298.25722;
constexpr double kRefRadius = 6371.2;  // km

using Table = std::array<std::array<double, 21>, 21>;

// The coefficients at the model date, normalised for the synthesis.
struct Model {
  int Ne = 0;
  Table g{};  // g(n, m) at [n][m]
  Table h{};  // h(n, m) at [n][m]
};

struct Failure {
  QString text;
};

// A field that must be a number: blanks around it allowed, nothing else.
bool toNumber(const QString& field, double& out) {
  const QByteArray t = field.trimmed().toLatin1();
  const char* b = t.constData();
  const char* e = b + t.size();
  if (b < e && *b == '+') ++b;
  if (b == e) return false;
  auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e && std::isfinite(out);
}

// A whole number of 16 bits (a fraction rounds to the even neighbour).
bool toInt16(const QString& field, int& out) {
  double v = 0;
  if (!toNumber(field, v)) return false;
  v = std::nearbyint(v);
  if (v < -32768 || v > 32767) return false;
  out = static_cast<int>(v);
  return true;
}

QStringList fieldsOf(const QString& line) {
  QStringList out;
  const QString end = basCsvSeparate::endMarker();
  QString f = basCsvSeparate::CsvNextField(line, false);
  while (f != end) {
    out.append(f);
    f = basCsvSeparate::CsvNextField(line, true);
  }
  return out;
}

// LoadIgrfCoefficients, NormalizeCoefficients and ApplySecularVariation: the file's
// Schmidt semi-normalised coefficients turned into the coefficients at the file's date.
std::optional<Model> LoadIgrfCoefficients(const QByteArray& bytes, Failure& fail) {
  const QStringList lines = splitLines(QString::fromLatin1(bytes));
  if (lines.isEmpty()) {
    fail.text = QStringLiteral("the coefficient file is empty");
    return std::nullopt;
  }
  const QStringList header = fieldsOf(lines[0]);
  if (header.size() < 5) {
    fail.text = QStringLiteral("the header has fewer than five fields");
    return std::nullopt;
  }
  int N = 0, colMain = 0, colSv = 0, L = 0;
  double date = 0;
  if (!toInt16(header[0], N) || !toNumber(header[1], date) || !toInt16(header[2], colMain) ||
      !toInt16(header[3], colSv) || !toInt16(header[4], L)) {
    fail.text = QStringLiteral("a header field is not a number");
    return std::nullopt;
  }
  if (N > kMaxDegree) {
    fail.text = QStringLiteral("the maximum degree %1 is above %2").arg(N).arg(kMaxDegree);
    return std::nullopt;
  }
  if (L - 2 > kBufferSize) {
    fail.text = QStringLiteral("more than %1 coefficient lines").arg(kBufferSize);
    return std::nullopt;
  }
  if (lines.size() < std::max(L, 2)) {
    fail.text = QStringLiteral("the file has %1 lines, the header says %2").arg(lines.size()).arg(L);
    return std::nullopt;
  }
  std::array<double, kBufferSize> mainBuf{}, svBuf{};
  const int needed = std::max(colMain, colSv);
  for (int i = 0; i <= L - 3; ++i) {
    const QStringList f = fieldsOf(lines[i + 2]);
    if (f.size() < needed) {
      fail.text = QStringLiteral("line %1 has fewer than %2 fields").arg(i + 3).arg(needed);
      return std::nullopt;
    }
    for (int j = 2; j <= f.size(); ++j) {
      double* target = j == colMain ? &mainBuf[static_cast<size_t>(i)]
                       : j == colSv ? &svBuf[static_cast<size_t>(i)]
                                    : nullptr;
      if (target && !toNumber(f[j - 1], *target)) {
        fail.text = QStringLiteral("line %1, field %2 is not a number").arg(i + 3).arg(j);
        return std::nullopt;
      }
    }
  }

  Table gm{}, hm{}, gs{}, hs{};
  int Ne = 0;
  size_t k = 0;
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
    if (any) Ne = n;
  }
  if (Ne == 0) {
    fail.text = QStringLiteral("the file holds no non-zero coefficient");
    return std::nullopt;
  }

  // Schmidt semi-normalised to the unnormalised functions of the synthesis.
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
  Model model;
  model.Ne = Ne;
  for (int n = 0; n <= Ne; ++n)
    for (int m = 0; m <= Ne; ++m) {
      model.g[n][m] = gm[n][m] + (date - kEpoch) * gs[n][m];
      model.h[n][m] = hm[n][m] + (date - kEpoch) * hs[n][m];
    }
  return model;
}

// The reading of each record before (code outside ours) can leave the upper halves of the AVX
// registers in use; every plain SSE instruction of the synthesis then waits on them (the
// export of 15,000 points spent 40 ms instead of 10 on its declinations). Clearing them
// changes no value: the lower halves the synthesis uses stay.
#if defined(__x86_64__)
__attribute__((target("avx"))) void clearUpperHalvesAvx() { _mm256_zeroupper(); }
void clearUpperVectorHalves() {
  static const bool avx = __builtin_cpu_supports("avx");
  if (avx) clearUpperHalvesAvx();
}
#else
void clearUpperVectorHalves() {}
#endif

// Points computed side by side: every step below works lane by lane, so each lane gets the
// very operations (and the very bits) of a point computed alone, while the long chains of
// dependent divisions and sums of the points overlap. Four lanes only where the processor
// has AVX2, and without FMA: a fused step would change bits.
typedef double Pair __attribute__((vector_size(16)));
#pragma GCC diagnostic ignored "-Wpsabi"  // Quad is only passed inside AVX2 code
typedef double Quad __attribute__((vector_size(32)));

template <class T>
constexpr int kLanes = sizeof(T) / sizeof(double);

// std::sqrt, std::sin, std::cos, std::pow and std::atan, lane by lane.
template <class T, class F>
[[gnu::always_inline]] inline T each(const T& v, F f) {
  if constexpr (std::is_same_v<T, double>) {
    return f(v);
  } else {
    T r{};
    for (int i = 0; i < kLanes<T>; ++i) r[i] = f(v[i]);
    return r;
  }
}

// What the synthesis leaves for the checks: the declination and the two values whose 0
// makes it fail.
template <class T>
struct Synthesis {
  T sinT, Xg, d;
};

// SetGeodeticPosition, SynthesizeField, RotateFieldToGeodetic and DeclinationDegrees.
// Every step is the plain formula in its order, so that results stay the same to the
// bit; what is left out is work whose result is known: terms with the height (0), the
// zeroing of the tables (each element used is set first) and rho of degree 0 (unused).
// Nothing here stops at a failure: the caller looks at sinT and Xg (a 0 gives infinities
// and NaNs, no fault).
template <class T>
[[gnu::always_inline]] inline Synthesis<T> synthesize(const Model& model, const T& latitude, const T& longitude) {
  constexpr double b = kA * (1 - 1 / kInvFlattening);
  constexpr double a2 = kA * kA, b2 = b * b, a4 = a2 * a2, b4 = b2 * b2;
  auto sqrt = [](const T& v) { return each(v, [](double x) { return std::sqrt(x); }); };

  const T sinPhi = each(latitude / kDegree, [](double x) { return std::sin(x); });
  const T s2 = sinPhi * sinPhi;
  const T c2 = 1 - s2;
  const T q = a2 * c2 + b2 * s2;
  const T sqrtQ = sqrt(q);
  // At the ground: h * h + 2 * h * sqrt(q) and the h added below are 0.
  const T r = sqrt((a4 * c2 + b4 * s2) / q);
  const T sinPsi = (b2 / sqrtQ) * sinPhi / r;
  const T cosPsi = sqrt(1 - sinPsi * sinPsi);
  const T cosT = sinPsi, sinT = cosPsi;
  const T lam = longitude / kDegree;
  const int Ne = model.Ne;

  T rho[21], cosM[21], sinM[21];
  const T ratio = kRefRadius / r;
  for (int n = 1; n <= Ne; ++n) rho[n] = each(ratio, [n](double x) { return std::pow(x, n + 2); });
  cosM[0] = T{} + 1;
  sinM[0] = T{};
  const T cl = each(lam, [](double x) { return std::cos(x); }), sl = each(lam, [](double x) { return std::sin(x); });
  for (int m = 1; m <= Ne; ++m) {
    cosM[m] = cosM[m - 1] * cl - sinM[m - 1] * sl;
    sinM[m] = sinM[m - 1] * cl + cosM[m - 1] * sl;
  }

  // Only P[n][m] and dP[n][m] with m <= n <= Ne are set and read.
  T P[21][21], dP[21][21];
  P[0][0] = T{} + 1;
  dP[0][0] = T{};
  P[1][0] = cosT;
  P[1][1] = sinT;
  dP[1][0] = -sinT;
  dP[1][1] = cosT;
  const T cotT = cosT / sinT;
  for (int n = 1; n < Ne; ++n) {
    P[n + 1][0] = (double(2 * n + 1) * cosT * P[n][0] - double(n) * P[n - 1][0]) / double(n + 1);
    dP[n + 1][0] = double(n + 1) * (cosT * P[n + 1][0] - P[n][0]) / sinT;
    for (int m = 0; m <= n; ++m) {
      P[n + 1][m + 1] = (double(n + m + 1) * P[n][m] - double(n - m + 1) * cosT * P[n + 1][m]) / sinT;
      dP[n + 1][m + 1] = double(n + m + 2) * (n - m + 1) * P[n + 1][m] - double(m + 1) * cotT * P[n + 1][m + 1];
    }
  }

  T X{}, Y{}, Z{};
  for (int n = 1; n <= Ne; ++n) {
    const double* g = model.g[n].data();
    const double* hc = model.h[n].data();
    T sx{}, sy{}, sz{};
    for (int m = 0; m <= n; ++m) {
      const T gc = g[m] * cosM[m] + hc[m] * sinM[m];
      sx += gc * dP[n][m];
      sy += double(m) * (g[m] * sinM[m] - hc[m] * cosM[m]) * P[n][m];
      sz += gc * P[n][m];
    }
    X += rho[n] * sx;
    Y += rho[n] * sy;
    Z -= double(n + 1) * rho[n] * sz;
  }
  Y /= sinT;

  const T cosPhi = sqrt(1 - sinPhi * sinPhi);
  const T Xg = X * (cosPhi * cosPsi + sinPhi * sinPsi) - Z * (sinPsi * cosPhi - cosPsi * sinPhi);
  const T d = each(Y / Xg, [](double x) { return std::atan(x); }) * kDegree;
  return {sinT, Xg, d};
}

// The declination of one synthesis's lane, or why there is none.
std::optional<double> declinationOf(double sinT, double Xg, double d, Failure& fail) {
  if (sinT == 0) {
    fail.text = QStringLiteral("the point lies at a pole");
    return std::nullopt;
  }
  if (Xg == 0) {
    fail.text = QStringLiteral("the north component of the field is 0");
    return std::nullopt;
  }
  if (!std::isfinite(d)) {
    fail.text = QStringLiteral("no declination results at this point");
    return std::nullopt;
  }
  return d;
}

std::optional<double> declination(const Model& model, double latitude, double longitude, Failure& fail) {
  const Synthesis<double> s = synthesize(model, latitude, longitude);
  return declinationOf(s.sinT, s.Xg, s.d, fail);
}

// The last file read and its model. A file whose identity and times are unchanged, and
// whose last change lies well before it was read, is not read again; otherwise its bytes
// are read and compared, so a rewrite within the file system's time resolution is seen.
struct Cache {
  bool valid = false;
  QString path;
  struct stat st {};
  std::time_t readAt = 0;
  QByteArray bytes;
  std::shared_ptr<const Model> model;
};
Cache g_cache;

bool sameStat(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The model of the file, shared with the cache: a request copies nothing.
std::shared_ptr<const Model> modelFor(const QString& path, Failure& fail) {
  struct stat st {};
  const QByteArray native = QFile::encodeName(path);
  if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
    fail.text = QStringLiteral("cannot open %1").arg(path);
    return nullptr;
  }
  const std::time_t now = std::time(nullptr);
  if (g_cache.valid && g_cache.path == path && sameStat(g_cache.st, st) && st.st_ctim.tv_sec + 2 < g_cache.readAt)
    return g_cache.model;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    fail.text = QStringLiteral("cannot open %1").arg(path);
    return nullptr;
  }
  const QByteArray bytes = f.readAll();
  if (g_cache.valid && g_cache.path == path && g_cache.bytes == bytes) {
    g_cache.st = st;
    g_cache.readAt = now;
    return g_cache.model;
  }
  g_cache.valid = false;
  auto model = LoadIgrfCoefficients(bytes, fail);
  if (!model) return nullptr;
  g_cache = Cache{true, path, st, now, bytes, std::make_shared<const Model>(*model)};
  return g_cache.model;
}

}  // namespace

QString igrfCoefficientPath() {
  const QString own = findCaseInsensitive(programFolder(), QStringLiteral("igrf10.coef"));
  if (fileExists(own)) return own;
  // A program folder without a model (a VANTREL_HOME of its own) uses the model shipped
  // with the program rather than drawing every mark without declination.
  const QString shipped = findCaseInsensitive(shippedFolder(), QStringLiteral("igrf10.coef"));
  return fileExists(shipped) ? shipped : own;
}

std::optional<double> GetDeclinationFrom(const QString& coefFile, double latitude, double longitude, QString* error) {
  Failure fail;
  std::optional<double> d;
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) {
    fail.text = QStringLiteral("the position is not a number");
  } else if (auto model = modelFor(coefFile, fail)) {
    d = declination(*model, latitude, longitude, fail);
  }
  if (!d && error) *error = fail.text;
  return d;
}

std::optional<double> GetDeclination(double latitude, double longitude, QString* error) {
  return GetDeclinationFrom(igrfCoefficientPath(), latitude, longitude, error);
}

struct DeclinationModel::Impl {
  std::shared_ptr<const Model> model;
  QString failText;
};

DeclinationModel::DeclinationModel(const QString& coefFile) {
  auto impl = std::make_shared<Impl>();
  Failure fail;
  impl->model = modelFor(coefFile, fail);
  impl->failText = fail.text;
  impl_ = std::move(impl);
}

bool DeclinationModel::sameModel(const DeclinationModel& other) const {
  return impl_->model == other.impl_->model;
}

std::optional<double> DeclinationModel::at(double latitude, double longitude, QString* error) const {
  clearUpperVectorHalves();
  Failure fail;
  std::optional<double> d;
  if (!std::isfinite(latitude) || !std::isfinite(longitude))
    fail.text = QStringLiteral("the position is not a number");
  else if (!impl_->model)
    fail.text = impl_->failText;
  else
    d = declination(*impl_->model, latitude, longitude, fail);
  if (!d && error) *error = fail.text;
  return d;
}

namespace {

// The points from `i` on in groups of T's lanes, while a whole group is left; returns where
// it stopped. A group holding a point that is not a number is left to `one` (at(), which
// says so).
template <class T, class One>
[[gnu::always_inline]] inline size_t synthesizeGroups(const Model& model, std::span<const DeclinationModel::LatLon> points,
                                                      std::span<std::optional<double>> out, size_t i, One one) {
  constexpr int L = kLanes<T>;
  Failure fail;
  for (; i + L <= points.size(); i += L) {
    T lat, lon;
    bool finite = true;
    for (int k = 0; k < L; ++k) {
      lat[k] = points[i + k].latitude;
      lon[k] = points[i + k].longitude;
      finite = finite && std::isfinite(lat[k]) && std::isfinite(lon[k]);
    }
    if (!finite) {
      for (int k = 0; k < L; ++k) out[i + k] = one(points[i + k]);
      continue;
    }
    const Synthesis<T> s = synthesize(model, lat, lon);
    for (int k = 0; k < L; ++k) out[i + k] = declinationOf(s.sinT[k], s.Xg[k], s.d[k], fail);
  }
  return i;
}

#if defined(__x86_64__)
// Four lanes are one AVX register; without AVX2 the points go two at a time (four lanes in
// two SSE registers cost more than pairs: the compiler keeps them in memory).
template <class One>
__attribute__((target("avx2"))) size_t synthesizeQuadsAvx2(const Model& model,
                                                           std::span<const DeclinationModel::LatLon> points,
                                                           std::span<std::optional<double>> out, One one) {
  return synthesizeGroups<Quad>(model, points, out, 0, one);
}
#endif

}  // namespace

void DeclinationModel::atEach(std::span<const LatLon> points, std::span<std::optional<double>> out) const {
  clearUpperVectorHalves();
  const size_t n = std::min(points.size(), out.size());
  points = points.first(n);
  out = out.first(n);
  size_t i = 0;
  auto one = [this](const LatLon& p) { return at(p.latitude, p.longitude); };
  if (impl_->model) {
    const Model& model = *impl_->model;
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
      i = synthesizeQuadsAvx2(model, points, out, one);
      clearUpperVectorHalves();
    }
#endif
    i = synthesizeGroups<Pair>(model, points, out, i, one);
  }
  for (; i < n; ++i) out[i] = one(points[i]);
}

}  // namespace vantrel::modFunction
