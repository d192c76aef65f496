#include "interaction/fault_planes.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "maps/primitives.h"
#include "state/program_state.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace vantrel {

QString faultPlaneFile(const QString& dataFolder, const QString& sheet) {
  return findCaseInsensitive(joinPath(dataFolder, QStringLiteral("chisou_men")), sheet + QStringLiteral(".flt"));
}

namespace {
// The last file read and its planes: every full redraw reads the file, and one holding the
// same bytes (compared whole, whatever its time) gives the same planes without parsing.
struct LastPlanes {
  QString path;
  QByteArray bytes;
  std::vector<FaultPlane> planes;
};
LastPlanes& lastPlanes() {
  static LastPlanes last;
  return last;
}
}  // namespace

int heimen_r(FaultPlanes& planes) {
  planes.planes.clear();
  const ProgramState& st = programState();
  if (st.current_sheet.isEmpty()) return 0;
  const QString path = faultPlaneFile(st.data_folder, st.current_sheet);
  if (!fileExists(path)) return 0;
  LastPlanes& last = lastPlanes();
  if (last.path == path && fileHolds(path, last.bytes)) {
    planes.planes = last.planes;
    return planes.count();
  }
  last = LastPlanes{};
  const FileRead read = readBoundedFile(path, kTextFileLimit);
  if (!read.ok()) return 0;
  const QByteArray& bytes = read.bytes;
  const QString text = fromCp932(bytes);
  // Lines cut as splitLines cuts them (CR LF, CR or LF; no empty last line), and their
  // fields as csv_split cuts them into an array of 50, as views of the text in one pass:
  // only the corners are kept as texts.
  constexpr int kUpper = 50;
  std::array<QStringView, kUpper + 1> f;
  const QChar* const all = text.constData();
  const qsizetype size = text.size();
  qsizetype from = 0;
  while (from < size) {
    if (planes.count() >= FaultPlanes::kMaxPlanes) break;
    qsizetype end = from;
    while (end < size && all[end] != QLatin1Char('\r') && all[end] != QLatin1Char('\n')) ++end;
    const QStringView line(all + from, end - from);
    from = end + (end + 1 < size && all[end] == QLatin1Char('\r') && all[end + 1] == QLatin1Char('\n') ? 2 : 1);
    f.fill(QStringView());
    if (!line.isEmpty()) {
      // Every field's start up to the array's size, and the count of all commas.
      int commas = 0;
      qsizetype start = 0;
      for (qsizetype c = 0; c <= line.size(); ++c) {
        if (c < line.size() && line[c] != QLatin1Char(',')) continue;
        if (commas < kUpper) f[static_cast<size_t>(commas + 1)] = line.mid(start, c - start);
        if (c < line.size()) ++commas;
        start = c + 1;
      }
      // A line of more fields than the array keeps one less than its size.
      if (commas + 1 > kUpper) f[kUpper] = QStringView();
    }
    FaultPlane p;
    auto part = [&](int i) { return static_cast<int>(std::clamp(val(f[static_cast<size_t>(i)]), 0.0, 255.0)); };
    p.flag = val(f[1]);
    p.red = part(2);
    p.green = part(3);
    p.blue = part(4);
    const double n = std::nearbyint(val(f[5]));
    if (n >= 1 && n <= 4) {
      p.n = static_cast<int>(n);
      for (int j = 0; j < p.n; ++j) p.corners[static_cast<size_t>(j)] = f[static_cast<size_t>(6 + j)].toString();
    }
    planes.planes.push_back(p);
  }
  last = LastPlanes{path, bytes, planes.planes};
  return planes.count();
}

int cornerIndex(const FaultPlane& plane, int j) {
  if (j < 0 || j >= plane.n) return 0;
  const double v = std::nearbyint(val(plane.corners[static_cast<size_t>(j)]));
  return (v >= 1 && v <= 1e9) ? static_cast<int>(v) : 0;
}

namespace {
std::optional<QPointF> corner(const FaultPlane& plane, int j, const PointPosition& position) {
  const int i = cornerIndex(plane, j);
  if (i < 1) return std::nullopt;
  return position(i);
}
}  // namespace

std::optional<std::array<QPointF, 3>> planeTriangle(const FaultPlane& plane, const PointPosition& position) {
  if (plane.n < 3) return std::nullopt;
  std::array<QPointF, 3> t;
  for (int j = 0; j < 3; ++j) {
    const auto p = corner(plane, j, position);
    if (!p) return std::nullopt;
    t[static_cast<size_t>(j)] = *p;
  }
  return t;
}

namespace {

// Planes kept as the pixels they set. A pan moves every plane by whole pixels, so the
// shape of a plane (the pixels of its corners relative to its first, its colour and pen)
// comes back at the next pan or redraw. A shape is drawn by the painter when first seen,
// recorded when seen again, and written from its runs from then on; a null entry is a
// shape seen once.
using PlaneShapes = QHash<QList<int>, std::shared_ptr<const PixelRuns>>;
constexpr qsizetype kMaxPlaneShapes = 8192;

PlaneShapes& planeShapes() {
  thread_local PlaneShapes shapes;
  return shapes;
}

// Draws the plane with corners at px/py[1..n] (the ring closed at n + 1) from its kept
// runs; false when the caller must draw it (first sight, an edge of the picture near, a
// drawing the runs cannot stand for).
bool drawKeptPlane(DeviceContext& dc, int n, const std::array<float, 6>& px, const std::array<float, 6>& py,
                   int colour, QList<int>& key) {
  if (!drawing_shortcuts() || n < 1 || n > 4) return false;
  const double f = dc.displayFactor();
  // Each corner's pixel as the polygon rounds it (half up) and as the outline's lines
  // round it (half to even).
  std::array<int, 6> gx{}, gy{}, lx{}, ly{};
  for (int j = 1; j <= n; ++j) {
    const double ax = static_cast<double>(px[static_cast<size_t>(j)]) * f;
    const double ay = static_cast<double>(py[static_cast<size_t>(j)]) * f;
    if (!(std::abs(ax) < 1e6 && std::abs(ay) < 1e6)) return false;
    gx[static_cast<size_t>(j)] = static_cast<int>(std::floor(ax + 0.5));
    gy[static_cast<size_t>(j)] = static_cast<int>(std::floor(ay + 0.5));
    lx[static_cast<size_t>(j)] = static_cast<int>(std::nearbyint(ax));
    ly[static_cast<size_t>(j)] = static_cast<int>(std::nearbyint(ay));
  }
  const int pen = linePenWidth(1);
  QRect bounds;
  for (int j = 1; j <= n; ++j) {
    const auto i = static_cast<size_t>(j);
    bounds |= QRect(QPoint(std::min(gx[i], lx[i]), std::min(gy[i], ly[i])), QPoint(std::max(gx[i], lx[i]), std::max(gy[i], ly[i])));
  }
  const int margin = pen + 4;
  const QRect box = bounds.adjusted(-margin, -margin, margin, margin);
  if (box.width() > 1024 || box.height() > 1024 || !runsFit(dc, box)) return false;
  const QPoint origin(gx[1], gy[1]);
  key.clear();
  key << colour << n << pen << static_cast<int>(dc.fillRule());
  for (int j = 1; j <= n; ++j) {
    const auto i = static_cast<size_t>(j);
    key << gx[i] - origin.x() << gy[i] - origin.y() << lx[i] - origin.x() << ly[i] - origin.y();
  }
  PlaneShapes& shapes = planeShapes();
  auto it = shapes.find(key);
  if (it == shapes.end()) {
    if (shapes.size() >= kMaxPlaneShapes) shapes.clear();
    shapes.insert(key, nullptr);
    return false;
  }
  if (!*it) {
    // The same calls on a clear picture of the box, at the same pixels less the box's
    // corner: canvas units that the primitives turn back into exactly those pixels.
    std::array<float, 6> sx{}, sy{}, ex{}, ey{};
    auto unit = [f](int pixel, float& out, bool halfUp) {
      out = static_cast<float>(pixel / f);
      const double back = static_cast<double>(out) * f;
      return (halfUp ? std::floor(back + 0.5) : std::nearbyint(back)) == pixel;
    };
    for (int j = 1; j <= n; ++j) {
      const auto i = static_cast<size_t>(j);
      if (!unit(gx[i] - box.left(), sx[i], true) || !unit(gy[i] - box.top(), sy[i], true) ||
          !unit(lx[i] - box.left(), ex[i], false) || !unit(ly[i] - box.top(), ey[i], false))
        return false;
    }
    ex[static_cast<size_t>(n + 1)] = ex[1];
    ey[static_cast<size_t>(n + 1)] = ey[1];
    *it = std::make_shared<const PixelRuns>(recordPixels(dc, box.size(), origin - box.topLeft(), [&](DeviceContext& s) {
      LPAT(s, n, sx, sy, 0, 1, colour);
      for (size_t j = 2; j <= static_cast<size_t>(n + 1); ++j) ld(s, ex[j - 1], ey[j - 1], ex[j], ey[j], 0, 1, 0);
    }));
  }
  writeRuns(dc, **it, origin);
  return true;
}

}  // namespace

void heimen_out(MapCanvas& canvas, MapView& view, const FaultPlanes& planes, const PointPosition& position) {
  DeviceContext& dc = canvas.hDC();
  QList<int> key;
  key.reserve(24);
  // Every plane's corners are looked up before any is drawn: their points lie anywhere in
  // the point table, and lookups one after another let the processor fetch several of
  // them at once, where a drawing between two lookups left it waiting for each.
  // (The indices are read first, so that the lookups follow one another closely.)
  thread_local std::vector<int> indices;
  thread_local std::vector<std::optional<QPointF>> corners;
  indices.clear();
  for (const FaultPlane& p : planes.planes)
    for (int j = 0; j < p.n; ++j) indices.push_back(cornerIndex(p, j));
  corners.resize(indices.size());
  for (size_t k = 0; k < indices.size(); ++k)
    corners[k] = indices[k] < 1 ? std::nullopt : position(indices[k]);
  size_t next = 0;
  for (const FaultPlane& p : planes.planes) {
    const size_t first = next;
    next += static_cast<size_t>(std::max(p.n, 0));
    if (p.n < 1) continue;
    std::array<float, 6> px{}, py{};  // corners at 1..n, the ring closed at n + 1
    bool ok = true;
    for (int j = 0; j < p.n && ok; ++j) {
      const std::optional<QPointF>& pos = corners[first + static_cast<size_t>(j)];
      if (!pos) {
        ok = false;
        break;
      }
      view.henkan_px(pos->x(), pos->y(), px[static_cast<size_t>(j + 1)], py[static_cast<size_t>(j + 1)]);
    }
    if (!ok) continue;
    px[static_cast<size_t>(p.n + 1)] = px[1];
    py[static_cast<size_t>(p.n + 1)] = py[1];
    const int colour = p.red + 256 * p.green + 65536 * p.blue;
    if (drawKeptPlane(dc, p.n, px, py, colour, key)) continue;
    LPAT(dc, p.n, px, py, 0, 1, colour);
    for (int j = 2; j <= p.n + 1; ++j)
      ld(dc, px[static_cast<size_t>(j - 1)], py[static_cast<size_t>(j - 1)], px[static_cast<size_t>(j)],
         py[static_cast<size_t>(j)], 0, 1, 0);
  }
  canvas.Refresh();
}

}  // namespace vantrel
