/*
 * Checks a GeoPackage geometry blob byte by byte before anything else parses it. checkGeometryBlob
 * reads the header and its envelope, then a Walk descends the WKB recursively. The walk checks
 * every count against the bytes left, every coordinate's value, and the running vertex count
 * against the caller's limits. The first fault met is kept and turned into English or Japanese
 * text, and an empty text means the blob passed. Finally the walk's x and y extremes are compared
 * with the header's envelope.
 */
#include "gis/ogr/gpkg_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vantrel::gis {
namespace {

enum class Fault { None, Short, Header, Envelope, Type, NotNumber, Subnormal, OutOfRange, TooDeep, TooMany, Empty };

QString faultText(Fault f, bool ja) {
  auto t = [ja](const char* j, const char* e) { return QString::fromUtf8(ja ? j : e); };
  switch (f) {
    case Fault::None: return {};
    case Fault::Short: return t("ジオメトリが途中で切れています", "the geometry is cut short");
    case Fault::Header: return t("ジオメトリの見出しが GeoPackage のものではありません", "the geometry's header is not a GeoPackage one");
    case Fault::Envelope: return t("ジオメトリの範囲 (エンベロープ) が形と合いません", "the geometry's envelope does not match it");
    case Fault::Type: return t("読めない種類のジオメトリです", "the geometry is of a kind that cannot be read");
    case Fault::NotNumber: return t("座標が数ではありません (NaN か無限大)", "a coordinate is not a number (NaN or infinite)");
    case Fault::Subnormal: return t("座標が 0 に近すぎて位置になりません", "a coordinate is too close to zero to be a place");
    case Fault::OutOfRange: return t("座標が経度・緯度の範囲の外です", "a coordinate lies outside the longitudes and latitudes");
    case Fault::TooDeep:
      return t("入れ子のジオメトリが %1 段を超えます", "the geometry nests collections deeper than %1").arg(kDeepestNesting);
    case Fault::TooMany: return t("頂点が多すぎます", "the geometry has too many vertices");
    case Fault::Empty: return t("空と記されたジオメトリに頂点があります", "the geometry is marked empty but holds vertices");
  }
  return {};
}

// One pass over the WKB of a geometry, every count checked against the bytes left.
struct Walk {
  const unsigned char* data = nullptr;
  qsizetype size = 0, at = 0;
  GeometryLimits limits;
  long long vertices = 0;
  double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
  Fault fault = Fault::None;

  // Only the first fault is kept, so the innermost cause survives the false passed up through
  // every caller; returning false lets a check be written as return fail(...).
  bool fail(Fault f) {
    if (fault == Fault::None) fault = f;
    return false;
  }
  bool u32(bool little, quint32* v) {
    if (size - at < 4) return fail(Fault::Short);
    const unsigned char* p = data + at;
    *v = little ? quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24
                : quint32(p[3]) | quint32(p[2]) << 8 | quint32(p[1]) << 16 | quint32(p[0]) << 24;
    at += 4;
    return true;
  }
  bool real(bool little, double* v) {
    if (size - at < 8) return fail(Fault::Short);
    quint64 bits = 0;
    // Byte i of the value is taken from position i in little-endian order or 7 - i in big-endian,
    // so bits holds the number's bit pattern either way.
    for (int i = 0; i < 8; ++i) bits |= quint64(data[at + (little ? i : 7 - i)]) << (8 * i);
    std::memcpy(v, &bits, 8);
    at += 8;
    return true;
  }
  // A coordinate of a place: a number, not below the smallest normal one, on the earth.
  bool placeValue(double v, bool isX) {
    if (!std::isfinite(v)) return fail(Fault::NotNumber);
    if (std::fpclassify(v) == FP_SUBNORMAL) return fail(Fault::Subnormal);
    // With limits.degrees, a longitude beyond ±180 or a latitude beyond ±90 fails; otherwise any
    // magnitude above 1e9 does.
    const double most = limits.degrees ? (isX ? 180.0 : 90.0) : 1e9;
    if (std::fabs(v) > most) return fail(Fault::OutOfRange);
    return true;
  }
  bool points(bool little, quint32 n, int dims, bool single);
  bool geometry(int depth);
};

bool Walk::points(bool little, quint32 n, int dims, bool single) {
  // This is checked before looping and in 64 bits, so the product cannot wrap. A count of
  // 0xFFFFFFFF four-number points asks for about 137 GB and fails as Short at once.
  if (static_cast<qint64>(n) * dims * 8 > size - at) return fail(Fault::Short);
  for (quint32 i = 0; i < n; ++i) {
    double c[4] = {};
    for (int k = 0; k < dims; ++k)
      if (!real(little, &c[k])) return false;
    // A single point of not-a-numbers is GeoPackage's empty point.
    if (single && std::isnan(c[0]) && std::isnan(c[1])) continue;
    if (++vertices > limits.vertices) return fail(Fault::TooMany);
    if (!placeValue(c[0], true) || !placeValue(c[1], false)) return false;
    // Z and M only need to be finite: they are not places and take no part in the envelope.
    for (int k = 2; k < dims; ++k)
      if (!std::isfinite(c[k])) return fail(Fault::NotNumber);
    minX = std::min(minX, c[0]);
    maxX = std::max(maxX, c[0]);
    minY = std::min(minY, c[1]);
    maxY = std::max(maxY, c[1]);
  }
  return true;
}

bool Walk::geometry(int depth) {
  if (depth >= kDeepestNesting) return fail(Fault::TooDeep);
  if (size - at < 5) return fail(Fault::Short);
  const unsigned char order = data[at++];
  if (order > 1) return fail(Fault::Type);
  const bool little = order == 1;
  quint32 type = 0;
  if (!u32(little, &type)) return false;
  int dims = 2;
  quint32 base = type;
  // Extended WKB flags: 0x80000000 adds Z and 0x40000000 adds M. For example, 0x80000002 is a line
  // string with dims 3 and base 2.
  if (type & 0xE0000000u) {  // the extended WKB's flags; GeoPackage takes no SRID in the WKB
    if (type & 0x20000000u) return fail(Fault::Type);
    dims += (type & 0x80000000u ? 1 : 0) + (type & 0x40000000u ? 1 : 0);
    base = type & 0x0FFFFFFFu;
  } else {
    // ISO codes add thousands: 1000 for Z, 2000 for M, 3000 for ZM. So 3002 is a line string of
    // four numbers per point and 1003 a polygon of three.
    if (type / 1000 > 3) return fail(Fault::Type);
    dims += type / 1000 == 3 ? 2 : type / 1000 == 0 ? 0 : 1;
    base = type % 1000;
  }
  quint32 n = 0;
  switch (base) {
    case 1:  // point
      return points(little, 1, dims, true);
    case 2:  // line string
    case 8:  // circular string
      return u32(little, &n) && points(little, n, dims, false);
    case 3:   // polygon
    case 17:  // triangle
      if (!u32(little, &n)) return false;
      // Each ring needs at least its 4-byte point count, so a ring count the remaining bytes
      // cannot hold fails before the loop.
      if (static_cast<qint64>(n) * 4 > size - at) return fail(Fault::Short);
      for (quint32 r = 0; r < n; ++r) {
        quint32 count = 0;
        if (!u32(little, &count) || !points(little, count, dims, false)) return false;
      }
      return true;
    case 4: case 5: case 6: case 7: case 9: case 10: case 11: case 12: case 15: case 16:
      if (!u32(little, &n)) return false;
      // Each part is a whole WKB geometry of at least 5 bytes (order and type). It is read one
      // level deeper, so nesting stops at kDeepestNesting.
      if (static_cast<qint64>(n) * 5 > size - at) return fail(Fault::Short);
      for (quint32 k = 0; k < n; ++k)
        if (!geometry(depth + 1)) return false;
      return true;
    default:
      return fail(Fault::Type);
  }
}

// The envelope of the header: 4, 6 or 8 numbers as its indicator says, in x, y order first.
constexpr int kEnvelopeNumbers[] = {0, 4, 6, 6, 8};

}  // namespace

GeometryCheck checkGeometryBlob(const QByteArray& blob, const GeometryLimits& limits, bool japanese) {
  Walk w;
  w.data = reinterpret_cast<const unsigned char*>(blob.constData());
  w.size = blob.size();
  w.limits = limits;
  auto done = [&](Fault f) {
    GeometryCheck c;
    c.problem = faultText(f, japanese);
    c.tooManyVertices = f == Fault::TooMany;
    return c;
  };
  // The first eight bytes hold 'G', 'P', version 0, the flags and a four-byte SRS id, which is
  // skipped by starting the walk at 8.
  if (w.size < 8) return done(Fault::Short);
  if (w.data[0] != 'G' || w.data[1] != 'P' || w.data[2] != 0) return done(Fault::Header);
  const unsigned char flags = w.data[3];
  if (flags & 0x20) return done(Fault::Header);  // an extension's own geometry kind
  const bool empty = flags & 0x10, little = flags & 0x01;
  // Bits 1 to 3 of the flags give the envelope: 0 none, 1 x and y (4 numbers), 2 or 3 with z or m
  // (6), 4 with both (8). The header's own byte-order bit reads it.
  const int indicator = (flags >> 1) & 0x07;
  if (indicator > 4) return done(Fault::Envelope);
  w.at = 8;
  double envelope[8] = {};
  for (int i = 0; i < kEnvelopeNumbers[indicator]; ++i)
    if (!w.real(little, &envelope[i])) return done(w.fault);
  if (!w.geometry(0)) return done(w.fault);
  if (empty && w.vertices > 0) return done(Fault::Empty);
  if (indicator > 0 && w.vertices > 0) {
    // [min x, max x, min y, max y]: the geometry lies within, as its readers' indexes take it.
    const double slack = 1e-9 * std::max({1.0, std::fabs(w.minX), std::fabs(w.maxX), std::fabs(w.minY), std::fabs(w.maxY)});
    const bool holds = envelope[0] <= w.minX + slack && envelope[1] >= w.maxX - slack && envelope[2] <= w.minY + slack &&
                       envelope[3] >= w.maxY - slack;
    if (!holds) return done(Fault::Envelope);
  }
  return done(Fault::None);
}

}  // namespace vantrel::gis
