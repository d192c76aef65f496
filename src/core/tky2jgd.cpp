/*
 * Converts coordinates between two ellipsoids (Bessel and GRS-80 in the table). It first
 * interpolates a grid of latitude and longitude shifts keyed by mesh codes, and where the grid has
 * no cell it falls back to a Cartesian shift between the ellipsoids. The grid is read from a text
 * file into global 1-based arrays plus a sorted (code, row) index. The read is done either at once
 * or on a worker thread, and its result is installed on the calling thread the next time anything
 * waits for it. A point goes from packed degrees-minutes-seconds through LatLon2MeshCode to the
 * codes of its cell and three neighbours, whose rows are found in the index and blended
 * bilinearly. InterpolateShift calls awaitParFile before touching the arrays, so a read still
 * prepared or running is taken in first.
 */
#include "core/tky2jgd.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "core/thread_priority.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <future>
#include <limits>

namespace vantrel::modTky2jgd {

// Rows 1 and 2 are filled by fill_ellipsoid_table; row 0 is never set or read here.
std::array<EllipsoidRecord, 3> ellipsoid_table;
QString tky2jgd_par_path;
// The grid arrays are 1-based: element 0 is a placeholder, so a grid of n rows has arrays of size
// n + 1 and par_count n, the shape clearGrid and install both keep.
std::vector<qint32> par_mesh_code(1, 0);
std::vector<float> par_dB(1, 0.0f);
std::vector<float> par_dL(1, 0.0f);
qint32 par_count = 0;

namespace {

// Values whose whole part does not fit a 16-bit integer saturate instead of overflowing.
qint16 toInt16(double v) {
  // NaN gives 0, 40000.0 gives 32767 and -1e9 gives -32768; a value in range truncates toward
  // zero.
  if (std::isnan(v)) return 0;
  if (v >= 32767.0) return 32767;
  if (v <= -32768.0) return -32768;
  return static_cast<qint16>(v);
}

long long truncLL(double v) {
  if (std::isnan(v)) return 0;
  // 9e15 lies below 2^53, so the bound converts to long long exactly and anything past it clamps
  // instead of overflowing.
  constexpr double lim = 9.0e15;
  if (v >= lim) return static_cast<long long>(lim);
  if (v <= -lim) return -static_cast<long long>(lim);
  return static_cast<long long>(std::trunc(v));
}

void setRow(int row, const char* name, double a, double F) {
  EllipsoidRecord& e = ellipsoid_table[static_cast<size_t>(row)];
  e.a = a;
  e.F = F;
  e.name = QString::fromLatin1(name);
  // F is the inverse flattening; (2F - 1)/F² equals 2f - f², the squared eccentricity that BLH2XYZ
  // and XYZ2BLH use.
  e.f = 1.0 / e.F;
  e.e2 = (2.0 * e.F - 1.0) / e.F / e.F;
}

// Rows sorted by (code, row): the linear scans of the grid become binary searches that
// find the same row, so a conversion costs the same whatever the grid size.
std::vector<std::pair<qint32, qint32>> g_index;
qint32 g_indexed_count = -1;

// Rows that may be read: par_count bounded by what the arrays hold.
qint32 usableCount() {
  const size_t held = std::min({par_mesh_code.size(), par_dB.size(), par_dL.size()});
  if (held == 0 || par_count <= 0) return 0;
  // Slot 0 is the placeholder, so held - 1 rows exist; par_count 5 with arrays of size 4 gives 3.
  return static_cast<qint32>(std::min<size_t>(static_cast<size_t>(par_count), held - 1));
}

void ensureIndex() {
  const qint32 n = usableCount();
  // The index is rebuilt only when the usable count differs from the one it was built for; install
  // sets both, so the index it brings is kept.
  if (g_indexed_count == n && g_index.size() == static_cast<size_t>(n)) return;
  g_index.clear();
  g_index.reserve(static_cast<size_t>(n));
  for (qint32 row = 1; row <= n; ++row) g_index.emplace_back(par_mesh_code[static_cast<size_t>(row)], row);
  // A grid already in code order skips the sort.
  if (!std::is_sorted(g_index.begin(), g_index.end())) std::sort(g_index.begin(), g_index.end());
  g_indexed_count = n;
}

// The row a scan from `start` to the end, then from row 1, would meet first; 0 when the
// code is not in the grid.
qint32 findRow(qint32 code, qint32 start) {
  // Pairs order by code then row, so this is the lowest row at or after `start` with the code;
  // failing that, (code, 0) finds the lowest such row of all, since rows start at 1.
  auto it = std::lower_bound(g_index.begin(), g_index.end(), std::make_pair(code, start));
  if (it != g_index.end() && it->first == code) return it->second;
  it = std::lower_bound(g_index.begin(), g_index.end(), std::make_pair(code, qint32{0}));
  if (it != g_index.end() && it->first == code) return it->second;
  return 0;
}

bool isSep(char c) { return c == ' ' || c == ',' || c == '\t'; }

// Splits one node line into at most four pieces (a fourth means too many).
int splitNode(const char* b, const char* e, std::pair<const char*, const char*> out[4]) {
  int n = 0;
  while (b < e) {
    while (b < e && isSep(*b)) ++b;
    if (b >= e) break;
    const char* s = b;
    while (b < e && !isSep(*b)) ++b;
    // A fifth piece returns 5 without being stored; the caller refuses any count but 3.
    if (n == 4) return 5;
    out[n++] = {s, b};
  }
  return n;
}

bool parseCode(std::pair<const char*, const char*> t, qint32& code) {
  const char* s = t.first;
  // std::from_chars accepts no leading plus sign, so one is skipped; the whole piece must then be
  // consumed, so "12a" is refused.
  if (s < t.second && *s == '+') ++s;
  long long v = 0;
  auto r = std::from_chars(s, t.second, v);
  if (r.ec != std::errc() || r.ptr != t.second) return false;
  if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max()) return false;
  code = static_cast<qint32>(v);
  return true;
}

bool parseSingle(std::pair<const char*, const char*> t, float& out) {
  const char* s = t.first;
  if (s < t.second && *s == '+') ++s;
  double v = 0;
  auto r = std::from_chars(s, t.second, v);
  if (r.ec != std::errc() || r.ptr != t.second || !std::isfinite(v)) return false;
  // Infinity and NaN are refused above and values beyond float's range here, so the cast cannot
  // overflow.
  if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) return false;
  out = static_cast<float>(v);
  return true;
}

QString signedNumber(long long v) {
  // A non-negative number gets a blank where a negative one has its minus: 3 gives " 3", -2 gives
  // "-2".
  return v < 0 ? QString::number(v) : QLatin1Char(' ') + QString::number(v);
}

void reportRange(const char* text, long long v) {
  prompter().message(QString::fromUtf8(text) + signedNumber(v), QStringLiteral("LatLon2MeshCode"),
                     MsgButtons::Ok, MsgIcon::Critical);
}

MeshCodeRec compose(long long p, long long u, long long r, long long c, long long s, long long t) {
  MeshCodeRec m;
  // p 53, u 39, r 2, c 6, s 0, t 0 give first 5339, second 26, third 0 and code 53392600.
  m.first = static_cast<qint16>(p * 100 + u);
  m.second = static_cast<qint16>(r * 10 + c);
  m.third = static_cast<qint16>(s * 10 + t);
  m.code = static_cast<qint32>(m.first) * 10000 + static_cast<qint32>(m.second) * 100 + m.third;
  return m;
}

}  // namespace

void fill_ellipsoid_table() {
  setRow(1, "Bessel", 6377397.155, 299.152813);
  setRow(2, "GRS-80", 6378137, 298.257222101);
}

QString default_tky2jgd_par_path() {
  return findCaseInsensitive(programFolder(), QStringLiteral("TKY2JGD.par"));
}

namespace {

void clearGrid() {
  par_mesh_code.assign(1, 0);
  par_dB.assign(1, 0.0f);
  par_dL.assign(1, 0.0f);
  par_count = 0;
  g_index.clear();
  g_indexed_count = -1;
}

// A read of the grid file, made without touching the grid, so that it may run on any thread.
struct ParRead {
  QByteArray version;  // the first line's bytes
  bool opened = false;
  ParLoadReport report;
  std::vector<qint32> codes;
  std::vector<float> dB, dL;
  std::vector<std::pair<qint32, qint32>> index;  // g_index of these rows, built by the reader
};

ParRead readParFile(const QString& path) {
  ParRead r;
  // A missing, refused or empty file returns with opened false, which install takes as leaving the
  // grid untouched.
  const FileRead read = readBoundedFile(path, kTextFileLimit);
  if (!read.ok()) return r;
  const QByteArray& bytes = read.bytes;
  if (bytes.isEmpty()) return r;
  r.opened = true;

  const char* p = bytes.constData();
  const char* end = p + bytes.size();
  // Ends a line at CR, LF or CR LF and leaves p at the next one; e marks the line's end without
  // its terminator.
  auto nextLine = [&](const char*& b, const char*& e) {
    b = p;
    while (p < end && *p != '\r' && *p != '\n') ++p;
    e = p;
    if (p < end && *p == '\r') ++p;
    if (p < end && *p == '\n') ++p;
  };
  const char* b;
  const char* e;
  nextLine(b, e);
  // The first line is kept as the version text; the second is skipped unread.
  r.version = QByteArray(b, static_cast<qsizetype>(e - b));
  if (p < end) nextLine(b, e);

  std::vector<qint32> codes(1, 0);
  std::vector<float> dB(1, 0.0f), dL(1, 0.0f);
  // Reserves about one row per 28 bytes of file; only a reservation, so more rows still fit.
  codes.reserve(static_cast<size_t>(bytes.size() / 28 + 2));
  dB.reserve(codes.capacity());
  dL.reserve(codes.capacity());
  int lineNo = 2;
  auto fail = [&](ParLoadStatus s) {
    r.report.status = s;
    r.report.line = lineNo;
    // Returns r with no rows moved in; install sees the failed status and empties the grid.
    return r;
  };
  while (p < end) {
    nextLine(b, e);
    ++lineNo;
    std::pair<const char*, const char*> t[4];
    const int n = splitNode(b, e, t);
    if (n == 0) continue;  // blank line
    qint32 code = 0;
    float vB = 0, vL = 0;
    if (n != 3 || !parseCode(t[0], code) || !parseSingle(t[1], vB) || !parseSingle(t[2], vL))
      return fail(ParLoadStatus::BadLine);
    // codes.size() - 1 is the rows read so far, compared against par_capacity.
    if (static_cast<int>(codes.size()) - 1 >= par_capacity) return fail(ParLoadStatus::TooManyRows);
    codes.push_back(code);
    dB.push_back(vB);
    dL.push_back(vL);
  }
  // The index is sorted here, on the reading thread, so that taking the grid into use on
  // the window's thread costs no pass over its rows.
  r.index.reserve(codes.size() - 1);
  for (size_t row = 1; row < codes.size(); ++row) r.index.emplace_back(codes[row], static_cast<qint32>(row));
  if (!std::is_sorted(r.index.begin(), r.index.end())) std::sort(r.index.begin(), r.index.end());
  r.codes = std::move(codes);
  r.dB = std::move(dB);
  r.dL = std::move(dL);
  r.report.status = ParLoadStatus::Loaded;
  return r;
}

// Takes a read into the grid: a file not opened leaves the grid as it was, one that
// cannot be taken whole empties it.
ParLoadResult install(ParRead&& r) {
  ParLoadResult out;
  out.report = r.report;
  if (!r.opened) return out;
  // The version is decoded even for a failed file, so the caller still gets it.
  out.version = fromCp932(r.version).trimmed();
  if (r.report.status != ParLoadStatus::Loaded) {
    clearGrid();
    return out;
  }
  par_mesh_code = std::move(r.codes);
  par_dB = std::move(r.dB);
  par_dL = std::move(r.dL);
  // par_count derives from the array size, so usableCount equals it and ensureIndex finds nothing
  // to do.
  par_count = static_cast<qint32>(par_mesh_code.size() - 1);
  g_index = std::move(r.index);
  g_indexed_count = par_count;
  ensureIndex();  // a no-op for the index just taken
  return out;
}

// A background read asked for and not begun yet, the one begun and, once taken, what it gave.
struct PreparedRead {
  QString path;
  std::function<void()> done;
};
// These three are touched only by the functions below, on the thread calling them, with no lock;
// the worker of StartParFileRead uses its own moved copy and touches none of them.
std::optional<PreparedRead> g_prepared;
std::future<ParRead> g_pending;
std::optional<ParLoadResult> g_background;

}  // namespace

void clear_par_grid() {
  // Waiting first installs any pending read now, so it cannot land later over the cleared grid.
  awaitParFile();
  g_background.reset();
  clearGrid();
}

QString LoadParFile(const QString& path, ParLoadReport* report) {
  // An earlier background read is taken in before this one, so it cannot be installed afterwards
  // over this file's grid.
  awaitParFile();
  g_background.reset();
  const ParLoadResult r = install(readParFile(path));
  if (report) *report = r.report;
  return r.version;
}

void LoadParFileInBackground(const QString& path, std::function<void()> done) {
  PrepareParFileRead(path, std::move(done));
  StartParFileRead();
}

void PrepareParFileRead(const QString& path, std::function<void()> done) {
  awaitParFile();
  g_background.reset();
  // Nothing is read yet: StartParFileRead begins the read on a worker, and awaitParFile reads it
  // at once if it was never begun.
  g_prepared = PreparedRead{path, std::move(done)};
}

void StartParFileRead() {
  if (!g_prepared) return;
  PreparedRead p = std::move(*g_prepared);
  g_prepared.reset();
  // The worker only reads; the grid changes when awaitParFile installs the future's result. `done`
  // runs on the worker once its read is complete.
  g_pending = std::async(std::launch::async, [p = std::move(p)] {
    giveWayToWindowThread();
    ParRead r = readParFile(p.path);
    if (p.done) p.done();
    return r;
  });
}

std::optional<ParLoadResult> awaitParFile() {
  if (g_prepared) {
    // Wanted before it was begun: read here and now.
    PreparedRead p = std::move(*g_prepared);
    g_prepared.reset();
    ParRead r = readParFile(p.path);
    // Here `done` runs on the calling thread, before install.
    if (p.done) p.done();
    g_background = install(std::move(r));
  }
  // get leaves the future invalid, so later calls return the kept result without installing again,
  // until LoadParFile, PrepareParFileRead or clear_par_grid resets it.
  if (g_pending.valid()) g_background = install(g_pending.get());
  return g_background;
}

MeshCodeRec LatLon2MeshCode(double latitude, double longitude) {
  // p counts latitude in steps of 1/1.5 degree, u whole degrees above 100, r and c eighths of
  // those, s and t tenths of an eighth; latitude 35.5, longitude 139.75 give 53, 39, 2, 6, 0, 0.
  long long p = truncLL(latitude * 1.5);
  long long u = truncLL(longitude) - 100;
  long long r = truncLL((latitude * 1.5 - static_cast<double>(p)) * 8);
  long long c = truncLL((longitude - static_cast<double>(u + 100)) * 8);
  // The 1e-11 lifts a product landing just below a whole number, such as 3.9999999999, up to it
  // before truncation.
  long long s = truncLL((latitude * 12 - static_cast<double>(p) * 8 - static_cast<double>(r)) * 10 + 0.00000000001);
  long long t = truncLL(((longitude - static_cast<double>(u + 100)) * 8 - static_cast<double>(c)) * 10 +
                        0.00000000001);
  // When that lift makes a tenth reach 10, it carries into the next eighth, and eighth 8 into the
  // next band or degree.
  if (s == 10) {
    r += 1;
    s = 0;
    if (r == 8) {
      p += 1;
      r = 0;
    }
  }
  if (t == 10) {
    c += 1;
    t = 0;
    if (c == 8) {
      u += 1;
      c = 0;
    }
  }
  // Position inside the third-level cell in cell widths: latitude × 120 counts units of 1/120
  // degree, a band p is 80 of them and an eighth 10; for 35.5, 4260 - 4240 - 20 - 0 = 0.
  const double latFraction = latitude * 120 - static_cast<double>(p) * 80 - static_cast<double>(r) * 10 -
                             static_cast<double>(s);
  const double lonFraction = (longitude - static_cast<double>(u + 100)) * 80 - static_cast<double>(c) * 10 -
                             static_cast<double>(t);
  // A digit out of range is reported to the user, but the code is still composed from it.
  if (r < 0 || r > 7) reportRange("緯度の2次メッシュコードが0-7の範囲にありません。 ", r);
  if (c < 0 || c > 7) reportRange("経度の2次メッシュコードが0-7の範囲にありません。 ", c);
  if (s < 0 || s > 9) reportRange("緯度の3次メッシュコードが0-9の範囲にありません。 ", s);
  if (t < 0 || t > 9) reportRange("経度の3次メッシュコードが0-9の範囲にありません。 ", t);
  MeshCodeRec m = compose(p, u, r, c, s, t);
  m.lat_fraction = latFraction;
  m.lon_fraction = lonFraction;
  return m;
}

void NextMeshCodes(const MeshCodeRec& m, MeshCodeRec& east, MeshCodeRec& north, MeshCodeRec& northEast) {
  // Splits the packed parts back into digits: first 5339 gives p 53 and u 39.
  const long long p0 = m.first / 100, u0 = m.first % 100;
  const long long r0 = m.second / 10, c0 = m.second % 10;
  const long long s0 = m.third / 10, t0 = m.third % 10;
  // One cell east: tenth 9 wraps to 0 with the next eighth, and eighth 7 wraps to 0 with the next
  // degree.
  auto stepEast = [](long long& u, long long& c, long long& t) {
    if (t != 9) {
      t += 1;
    } else if (c != 7) {
      c += 1;
      t = 0;
    } else {
      u += 1;
      c = 0;
      t = 0;
    }
  };
  auto stepNorth = [](long long& p, long long& r, long long& s) {
    if (s != 9) {
      s += 1;
    } else if (r != 7) {
      r += 1;
      s = 0;
    } else {
      p += 1;
      r = 0;
      s = 0;
    }
  };
  {
    long long p = p0, u = u0, r = r0, c = c0, s = s0, t = t0;
    stepEast(u, c, t);
    east = compose(p, u, r, c, s, t);
  }
  {
    long long p = p0, u = u0, r = r0, c = c0, s = s0, t = t0;
    stepNorth(p, r, s);
    north = compose(p, u, r, c, s, t);
  }
  {
    long long p = p0, u = u0, r = r0, c = c0, s = s0, t = t0;
    stepEast(u, c, t);
    stepNorth(p, r, s);
    northEast = compose(p, u, r, c, s, t);
  }
}

void Bilinear(double z0, double z1, double z2, double z3, double u, double v, double& value) {
  // z0..z3 are the own, east, north and north-east corners, u the eastward and v the northward
  // fraction: u = v = 0 gives z0, u = 1 and v = 0 gives z1, u = v = 1 gives z3.
  value = z0 + (z1 - z0) * u + (z2 - z0) * v + (z3 - z1 - z2 + z0) * u * v;
}

std::pair<double, double> InterpolateShift(double latitude, double longitude) {
  // -9999 for both shifts means no grid value; Tky2JgdPoint then falls back to Tky2Jgd3Param.
  const std::pair<double, double> none{-9999.0, -9999.0};
  if (!(latitude >= 20 && latitude <= 46) || !(longitude >= 120 && longitude <= 154)) return none;
  const MeshCodeRec own = LatLon2MeshCode(latitude, longitude);
  MeshCodeRec east, north, northEast;
  NextMeshCodes(own, east, north, northEast);
  awaitParFile();
  ensureIndex();
  const qint32 r0 = findRow(own.code, 1);
  if (r0 == 0) return none;
  // Each neighbour is searched from the previous corner's row, as a scan onward from it would meet
  // it, wrapping to row 1 when none follows.
  const qint32 r1 = findRow(east.code, r0);
  if (r1 == 0) return none;
  const qint32 r2 = findRow(north.code, r1);
  if (r2 == 0) return none;
  const qint32 r3 = findRow(northEast.code, r2);
  if (r3 == 0) return none;
  auto at = [](const std::vector<float>& v, qint32 row) { return static_cast<double>(v[static_cast<size_t>(row)]); };
  double dB = 0, dL = 0;
  // Tky2JgdPoint divides these shifts by 3600 before adding them to degrees, so the grid holds
  // seconds of arc.
  Bilinear(at(par_dB, r0), at(par_dB, r1), at(par_dB, r2), at(par_dB, r3), own.lon_fraction, own.lat_fraction, dB);
  Bilinear(at(par_dL, r0), at(par_dL, r1), at(par_dL, r2), at(par_dL, r3), own.lon_fraction, own.lat_fraction, dL);
  return {dB, dL};
}

void Tky2JgdPoint(bool& ok, double& longitude, double& latitude, double& outLongitude, double& outLatitude) {
  qint16 sign = 0, deg = 0, min = 0;
  double sec = 0;
  // latitude and longitude arrive as packed degrees-minutes-seconds and are overwritten with
  // decimal degrees; only the whole degrees are range-checked, and a negative sign is refused.
  DmsNum2Deg(latitude, latitude, sign, deg, min, sec);
  if (sign < 0 || deg < 20 || deg > 46) {
    ok = false;
    return;
  }
  DmsNum2Deg(longitude, longitude, sign, deg, min, sec);
  if (sign < 0 || deg < 120 || deg > 154) {
    ok = false;
    return;
  }
  const auto [dB, dL] = InterpolateShift(latitude, longitude);
  if (dB != -9999 && dL != -9999) {
    outLongitude = longitude + dL / 3600;
    outLatitude = latitude + dB / 3600;
  } else if (!Tky2Jgd3Param(latitude, longitude, outLatitude, outLongitude)) {
    ok = false;
    return;
  }
  ok = true;
}

bool Tky2Jgd3Param(double latitude, double longitude, double& outLatitude, double& outLongitude) {
  // The table is filled at start-up; a caller that runs before it gets the same values.
  if (ellipsoid_table[1].F == 0 || ellipsoid_table[2].F == 0) fill_ellipsoid_table();
  // Degrees to radians; the point is placed at height 0 on the row 1 ellipsoid, shifted, and read
  // back on the row 2 ellipsoid.
  const double phi = latitude * 0.0174532925199433;
  const double lambda = longitude * 0.0174532925199433;
  double X, Y, Z, X2, Y2, Z2;
  BLH2XYZ(phi, lambda, 0, X, Y, Z, ellipsoid_table[1]);
  ShiftXYZ(X, Y, Z, X2, Y2, Z2);
  double phi2 = 0, lambda2 = 0, h2 = 0;
  if (!XYZ2BLH(X2, Y2, Z2, phi2, lambda2, h2, ellipsoid_table[2])) return false;
  outLatitude = phi2 * 57.2957795130823;
  outLongitude = lambda2 * 57.2957795130823;
  return true;
}

void BLH2XYZ(double phi, double lambda, double h, double& X, double& Y, double& Z, const EllipsoidRecord& e) {
  const double sp = std::sin(phi);
  const double N = e.a / std::sqrt(1 - e.e2 * sp * sp);
  X = (N + h) * std::cos(phi) * std::cos(lambda);
  Y = (N + h) * std::cos(phi) * std::sin(lambda);
  Z = (N * (1 - e.e2) + h) * sp;
}

void ShiftXYZ(double X, double Y, double Z, double& X2, double& Y2, double& Z2) {
  X2 = X - 146.414;
  Y2 = Y + 507.337;
  Z2 = Z + 680.507;
}

bool XYZ2BLH(double X, double Y, double Z, double& phi, double& lambda, double& h, const EllipsoidRecord& e) {
  const double p = std::sqrt(X * X + Y * Y);
  // A point on the polar axis has no defined longitude, so it is refused.
  if (p == 0) return false;
  // atan alone spans -90..90 degrees, so a negative X adds 180 and anything past 180 wraps: X -1,
  // Y -1 gives 45 + 180 = 225, then -135.
  double lam = X == 0 ? 1.5707963267948966 : std::atan(Y / X);
  if (X < 0) lam += 3.14159265358979;
  if (lam > 3.14159265358979) lam -= 6.28318530717959;
  const double r = std::sqrt(Z * Z + p * p);
  const double oneMinusF = 1 - 1 / e.F;
  // Latitude comes from one closed-form step through the angle mu, with no iteration.
  const double mu = std::atan(Z / p * (oneMinusF + e.e2 * e.a / r));
  const double sm = std::sin(mu), cm = std::cos(mu);
  const double ph = std::atan((Z * oneMinusF + e.e2 * e.a * sm * sm * sm) /
                              (oneMinusF * (p - e.e2 * e.a * cm * cm * cm)));
  const double sp = std::sin(ph);
  phi = ph;
  lambda = lam;
  h = p * std::cos(ph) + Z * sp - e.a * std::sqrt(1 - e.e2 * sp * sp);
  return true;
}

void DmsNum2Deg(double packed, double& decimalDegrees, qint16& sign, qint16& degrees, qint16& minutes,
                double& seconds) {
  const qint16 sg = packed < 0 ? -1 : (packed > 0 ? 1 : 0);
  // The packed form is ddmmss.s: 354530.5 gives 35 degrees, 45 minutes and about 30.5 seconds. The
  // 1e-13 keeps a value just below a whole number from flooring one unit low; the sign is applied
  // only to the decimal result.
  double x = std::fabs(packed / 10000) + 0.0000000000001;
  const qint16 d = toInt16(std::floor(x));
  x = (x - d) * 100;
  const qint16 m = toInt16(std::floor(x));
  const double s = (x - m) * 100;
  sign = sg;
  degrees = d;
  minutes = m;
  seconds = s;
  decimalDegrees = ((s / 60 + m) / 60 + d) * sg;
}

void Deg2DmsText(double decimalDegrees, qint16& degrees, qint16& minutes, double& seconds, QString& signText) {
  signText = decimalDegrees < 0 ? QStringLiteral("-") : QStringLiteral(" ");
  // Works on the absolute value; the sign leaves only as signText, a minus or a blank.
  const double x = std::fabs(decimalDegrees) + 0.00000000001;
  qint16 d = toInt16(std::floor(x));
  const double mm = (x - d) * 60;
  qint16 m = toInt16(std::floor(mm));
  double s = (mm - m) * 60;
  // Seconds that the mask would print as 60, such as 59.999999, become 0 and carry into minutes,
  // and 60 minutes into the degree.
  if (formatMask(s, QStringLiteral("00.00000")).startsWith(QLatin1String("60"))) {
    s = 0;
    m += 1;
    if (m == 60) {
      m = 0;
      d = toInt16(static_cast<double>(d) + 1);
    }
  }
  degrees = d;
  minutes = m;
  seconds = s;
}

}  // namespace vantrel::modTky2jgd

namespace vantrel::change1 {

void Deg2DmsNum(double decimalDegrees, double& packed) {
  // Arithmetic form of the packed text: the same number to double precision, and no
  // rounding of the seconds' fraction into a carry the text route could produce.
  const qint16 d = [&] {
    // The whole degree is floored and clamped to 16 bits, NaN giving 0.
    const double f = std::floor(decimalDegrees);
    if (std::isnan(f)) return qint16{0};
    return static_cast<qint16>(std::clamp(f, -32768.0, 32767.0));
  }();
  const double m = (decimalDegrees - d) * 60;
  const double minutes = std::floor(m);
  const double seconds = (m - minutes) * 60;
  // 35.7625 gives 35 degrees and 45.75 minutes, so 45 minutes and 45 seconds: about 354545. A
  // negative value floors to the lower degree: -35.5 gives -36 and 30 minutes, packed -357000.
  packed = d * 10000.0 + minutes * 100 + seconds;
}

}  // namespace vantrel::change1
