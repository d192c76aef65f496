/*
 * Reads a 3D model folder's geologic-map files into a GeologicMapModel and fills the model's
 * top-surface triangles on a device context. Gmap_out calls readGeologicMap, then drawGeologicMap.
 * readGeologicMap takes the grid size from the .gxy file, the map range from zahyo.dat, the slot
 * colours from chisou_no.dat and the triangle count from Polygon_top_max.dat. It then loads the
 * binary tables, each limited by its file's length. drawGeologicMap scales every vertex into
 * pixels and fills it in mask-pen mode, and copy pen is set again on every way out. Each failure
 * returns a status that names the file at fault.
 */
#include "interaction/geologic_map.h"

#include "core/basic_number.h"
#include "core/csv.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "maps/primitives.h"
#include "state/program_state.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace vantrel {

namespace {

// A stratum file longer than this fails as BadColours before any slot is assigned; kMaxSlots
// matches the 101 entries of slotColour (slots 0..100).
constexpr int kMaxStratumLines = 200;
constexpr int kMaxSlots = 100;
// Picture units beyond which a vertex cannot be drawn (the pixel arithmetic would overflow).
constexpr double kFarOff = 1.0e8;

// At most `maxElements` 4-byte little-endian elements of a file, as many as it holds.
// Opened read-only: a missing file reads as empty and is not created.
template <typename T>
std::vector<T> readElements(const QString& path, qint64 maxElements) {
  std::vector<T> out;
  QFile f(path);
  if (maxElements <= 0 || !readFileHead(path, 0).ok() || !f.open(QIODevice::ReadOnly)) return out;
  // Trailing bytes short of a whole element are ignored: a 10-byte file with maxElements 5 gives n
  // = 2 and reads 8 bytes.
  const qint64 n = std::min(f.size() / 4, maxElements);
  if (n <= 0) return out;
  const QByteArray bytes = f.read(n * 4);
  // Sized by the bytes actually read, so a short read yields fewer elements rather than
  // zero-filled ones.
  out.resize(static_cast<size_t>(bytes.size() / 4));
  for (size_t i = 0; i < out.size(); ++i) {
    const quint32 u = qFromLittleEndian<quint32>(bytes.constData() + 4 * i);
    // Copies the bit pattern, so the same little-endian word serves both float and qint32 tables.
    std::memcpy(&out[i], &u, 4);
  }
  return out;
}

template <typename T>
T element(const std::vector<T>& v, qint64 i) {
  // Indexes past a short table read as zero, so a missing para is 0, a missing col selects slot 0
  // and a missing coordinate is 0.
  return i >= 0 && static_cast<size_t>(i) < v.size() ? v[static_cast<size_t>(i)] : T{};
}

// The first `count` items of a text file (items end at commas and line ends).
std::optional<std::vector<double>> readValues(const QString& path, int count) {
  if (!fileExists(path)) return std::nullopt;
  auto r = ItemReader::open(path);
  if (!r) return std::nullopt;
  std::vector<double> v;
  for (int i = 0; i < count; ++i) {
    // A file with fewer than `count` items fails as a whole; no partial values are returned.
    if (r->atEnd()) return std::nullopt;
    v.push_back(val(r->next()));
  }
  return v;
}

int component(double fraction) {
  // For example, 0.5 gives 127.5, which rounds half to even to 128; NaN and negative values fail
  // `v > 0` and give 0.
  const double v = std::nearbyint(fraction * 255);
  if (!(v > 0)) return 0;
  return v > 255 ? 255 : static_cast<int>(v);
}

struct ModeBack {
  DeviceContext& dc;
  // Restores copy pen on both returns of drawGeologicMap, including the BadColours return part way
  // through the loop.
  ~ModeBack() { dc.setDrawMode(kDrawCopyPen); }
};

}  // namespace

QString localModelFolder(const QString& link) { return localPath(link, programState().data_folder); }

std::optional<GeologicMapModel> readGeologicMap(const QString& link, GeologicMapStatus* status) {
  auto fail = [status](GeologicMapStatus s) {
    if (status) *status = s;
    return std::nullopt;
  };
  const QString folder = localModelFolder(link);
  if (folder.isEmpty()) return fail(GeologicMapStatus::NoFolder);
  const QString men = findCaseInsensitive(folder, QStringLiteral("chisou_men"));
  GeologicMapModel m;

  // Grid size from the first .gxy file by name.
  const QDir grid(findCaseInsensitive(men, QStringLiteral("grid")));
  const QStringList gxy = grid.entryList({QStringLiteral("*.gxy")}, QDir::Files, QDir::Name);
  if (gxy.isEmpty()) return fail(GeologicMapStatus::NoGrid);
  const QString gxyPath = grid.filePath(gxy.first());
  if (fileExists(gxyPath)) {
    if (auto lines = readLines(gxyPath); lines && !lines->isEmpty()) {
      FieldArray f(40);
      csv_split(lines->first(), f);
      m.gridWidth = val(f[3]);
      m.gridHeight = val(f[4]);
    }
  }
  // A zero size also guards the divisions by gridWidth and gridHeight in drawGeologicMap.
  if (m.gridWidth == 0 || m.gridHeight == 0) return fail(GeologicMapStatus::NoGrid);

  const auto range = readValues(findCaseInsensitive(men, QStringLiteral("zahyo.dat")), 4);
  if (!range) return fail(GeologicMapStatus::NoRange);
  m.west = (*range)[0];
  m.north = (*range)[1];
  m.east = (*range)[2];
  m.south = (*range)[3];

  // Colour slots from the last qualifying stratum line backwards.
  const QString strata = findCaseInsensitive(men, QStringLiteral("chisou_no.dat"));
  if (fileExists(strata)) {
    const auto lines = readLines(strata);
    if (!lines) return fail(GeologicMapStatus::BadColours);
    if (lines->size() > kMaxStratumLines) return fail(GeologicMapStatus::BadColours);
    int slot = 0;
    FieldArray f(40);
    for (qsizetype i = lines->size() - 1; i >= 0; --i) {
      csv_split(lines->at(i), f);
      if (!(val(f[3]) > 0)) continue;
      if (++slot > kMaxSlots) return fail(GeologicMapStatus::BadColours);
      m.slotColour[static_cast<size_t>(slot)] =
          component(val(f[5])) + 256 * component(val(f[6])) + 65536 * component(val(f[7]));
    }
  }

  const QString polygon = findCaseInsensitive(men, QStringLiteral("polygon"));
  const auto max = readValues(findCaseInsensitive(polygon, QStringLiteral("Polygon_top_max.dat")), 3);
  if (!max) return fail(GeologicMapStatus::NoTriangles);
  const double p = (*max)[0];
  m.extentX = (*max)[1];
  m.extentY = (*max)[2];
  // A NaN count fails `p >= 1` and is refused here.
  if (!(p >= 1) || !std::isfinite(p)) return fail(GeologicMapStatus::NoTriangles);
  // No table is longer than the file behind it, whatever the count says.
  const qint64 count = p > 1.0e12 ? qint64(1e12) : static_cast<qint64>(p);
  auto file = [&](const char* name) { return findCaseInsensitive(polygon, QString::fromLatin1(name)); };
  // 3 * count + 1 elements, because element 0 is unused and each triangle has three vertices.
  m.X = readElements<float>(file("Polygon_top_X_b.dat"), 3 * count + 1);
  m.Y = readElements<float>(file("Polygon_top_Y_b.dat"), 3 * count + 1);
  // With count 10 and an X file of 25 elements, (25 - 1) / 3 = 8 triangles are drawable.
  const qint64 drawable = std::min<qint64>({count, (static_cast<qint64>(m.X.size()) - 1) / 3,
                                            (static_cast<qint64>(m.Y.size()) - 1) / 3});
  if (drawable < 1) return fail(GeologicMapStatus::NoTriangles);
  // The cap keeps m.triangles + 1 and the int loop counter in drawGeologicMap within int range.
  m.triangles = static_cast<int>(std::min<qint64>(drawable, std::numeric_limits<int>::max() / 4));
  m.col = readElements<qint32>(file("Polygon_top_col_b.dat"), m.triangles + 1);
  m.chisou = readElements<qint32>(file("Polygon_top_chisou_b.dat"), m.triangles + 1);
  m.para = readElements<qint32>(file("Polygon_top_para_b.dat"), m.triangles + 1);
  m.Z = readElements<float>(file("Polygon_top_Z_b.dat"), 3 * qint64(m.triangles) + 1);
  if (status) *status = GeologicMapStatus::Drawn;
  return m;
}

GeologicMapStatus drawGeologicMap(DeviceContext& dc, MapView& view, const GeologicMapModel& m) {
  ModeBack back{dc};
  float px1 = 0, py1 = 0, px2 = 0, py2 = 0;
  view.henkan_px(m.west, m.north, px1, py1);
  view.henkan_px(m.east, m.south, px2, py2);
  // Pixels per grid unit along each axis, measured between the projected west-north and east-south
  // corners.
  const double sx = std::fabs(static_cast<double>(px2) - px1) / m.gridWidth;
  const double sy = std::fabs(static_cast<double>(py2) - py1) / m.gridHeight;
  dc.setDrawMode(kDrawMaskPen);
  std::array<float, 4> xs{}, ys{};
  for (int p = 1; p <= m.triangles; ++p) {
    if (element(m.para, p) == 6) continue;
    const qint32 slot = element(m.col, p);
    if (slot < 0 || slot > kMaxSlots) return GeologicMapStatus::BadColours;
    bool drawable = true;
    for (int j = 1; j <= 3; ++j) {
      const qint64 i = 3 * qint64(p - 1) + j;
      // Vertex coordinates are centred on the model: with extentX 100, X = -50 lands on px1, the
      // west edge.
      const double x = px1 + (element(m.X, i) + m.extentX / 2) * sx;
      const double y = py1 + (element(m.Y, i) + m.extentY / 2) * sy;
      // One bad vertex skips the whole triangle; the loop still finishes so that xs and ys are
      // fully written.
      if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > kFarOff || std::fabs(y) > kFarOff) drawable = false;
      // Element 0 is unused; LPAT reads corners 1..3.
      xs[static_cast<size_t>(j)] = static_cast<float>(x);
      ys[static_cast<size_t>(j)] = static_cast<float>(y);
    }
    if (!drawable) continue;
    LPAT(dc, 3, xs, ys, 0, 1, m.slotColour[static_cast<size_t>(slot)]);
  }
  return GeologicMapStatus::Drawn;
}

GeologicMapStatus Gmap_out(DeviceContext& dc, MapView& view, const QString& folder) {
  GeologicMapStatus status = GeologicMapStatus::Drawn;
  const auto model = readGeologicMap(folder, &status);
  if (!model) {
    // No ModeBack exists on this path, so copy pen is set here directly.
    dc.setDrawMode(kDrawCopyPen);
    return status;
  }
  return drawGeologicMap(dc, view, *model);
}

}  // namespace vantrel
