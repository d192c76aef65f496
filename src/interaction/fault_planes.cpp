#include "interaction/fault_planes.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/csv.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "maps/primitives.h"
#include "state/program_state.h"

#include <QFile>

#include <algorithm>
#include <cmath>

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
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  const QByteArray bytes = file.readAll();
  const QStringList lines = splitLines(fromCp932(bytes));
  FieldArray f(50);
  for (const QString& line : lines) {
    if (planes.count() >= FaultPlanes::kMaxPlanes) break;
    csv_split(line, f);
    FaultPlane p;
    auto part = [&](int i) { return static_cast<int>(std::clamp(val(f[i]), 0.0, 255.0)); };
    p.flag = val(f[1]);
    p.red = part(2);
    p.green = part(3);
    p.blue = part(4);
    const double n = std::nearbyint(val(f[5]));
    if (n >= 1 && n <= 4) {
      p.n = static_cast<int>(n);
      for (int j = 0; j < p.n; ++j) p.corners[static_cast<size_t>(j)] = f[6 + j];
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

void heimen_out(MapCanvas& canvas, MapView& view, const FaultPlanes& planes, const PointPosition& position) {
  DeviceContext& dc = canvas.hDC();
  for (const FaultPlane& p : planes.planes) {
    if (p.n < 1) continue;
    std::array<float, 6> px{}, py{};  // corners at 1..n, the ring closed at n + 1
    bool ok = true;
    for (int j = 0; j < p.n && ok; ++j) {
      const auto pos = corner(p, j, position);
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
    LPAT(dc, p.n, px, py, 0, 1, colour);
    for (int j = 2; j <= p.n + 1; ++j)
      ld(dc, px[static_cast<size_t>(j - 1)], py[static_cast<size_t>(j - 1)], px[static_cast<size_t>(j)],
         py[static_cast<size_t>(j)], 0, 1, 0);
  }
  canvas.Refresh();
}

}  // namespace vantrel
