#include "sections/fault_plane_clip.h"

#include "core/basic_number.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "core/triangle_date.h"
#include "state/program_state.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantrel {
namespace {

const QString kCellMask = QStringLiteral("#######0.###0");

// Node index range [lo, hi] whose cells may touch the span [a, b] of map coordinates; one
// cell of margin on each side keeps the exact tests on the nodes that matter.
void nodeRange(double a, double b, double origin, double step, int last, int& lo, int& hi) {
  lo = 1;
  hi = last;
  if (!(step != 0) || !std::isfinite(step)) return;
  const double u = 1 + (a - origin) / step;
  const double v = 1 + (b - origin) / step;
  if (!std::isfinite(u) || !std::isfinite(v)) return;
  const double from = std::floor(std::min(u, v)) - 2;
  const double to = std::ceil(std::max(u, v)) + 2;
  lo = static_cast<int>(std::clamp(from, 1.0, static_cast<double>(last)));
  hi = static_cast<int>(std::clamp(to, 1.0, static_cast<double>(last)));
}

// The last clip: what it was given (frame, layer, triangles and the layer's heights before
// it) and what it gave. A full redraw of an unchanged survey clips the clipped layer again
// with the same triangles; that gives the same heights and lines, so they are taken from
// here. Compared bit for bit.
struct LastClip {
  GridFrame frame;
  int layer = -1;
  std::vector<std::optional<PlaneTriangle>> planes;
  std::vector<double> before;
  std::vector<float> after;  // the work grid the heights were set from
  QStringList cellLines;
};
LastClip& lastClip() {
  static LastClip last;
  return last;
}

template <class T>
bool sameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}
bool samePlanes(const std::vector<std::optional<PlaneTriangle>>& a,
                const std::vector<std::optional<PlaneTriangle>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].has_value() != b[i].has_value() || (a[i] && !sameBits(*a[i], *b[i]))) return false;
  return true;
}

}  // namespace

QString cellFileLine(int i, int j, double z1, double z2, double z3, double z4, int layer, int plane) {
  // Appended into one text reserved once: a chain of + made a new text at every step.
  const QLatin1Char comma(',');
  QString line;
  line.reserve(128);
  line += printForm(double(i));
  line += comma;
  line += printForm(double(j));
  for (double z : {z1, z2, z3, z4}) {
    line += comma;
    line += formatMask(z, kCellMask);
  }
  line += comma;
  line += printForm(double(layer));
  line += comma;
  line += printForm(double(plane));
  return line;
}

FaultClipResult clipGridToFaultPlanes(SurfaceNodeGrid& grid, const GridFrame& frame,
                                      const std::vector<std::optional<PlaneTriangle>>& planes) {
  FaultClipResult out;
  if (!frame.usable() || grid.current_layer < 0 || grid.current_layer >= SurfaceNodeGrid::kLayers) return out;
  const int nx = static_cast<int>(frame.nx);
  const int ny = static_cast<int>(frame.ny);
  const int k = grid.current_layer;
  const double dx = frame.width / frame.nx;
  const double dy = frame.height / frame.ny;
  auto nodeX = [&](int i) { return frame.x0 + (i - 1) * dx; };
  auto nodeY = [&](int j) { return frame.y0 + (j - 1) * dy; };

  const int stride = nx + 2;
  auto setHeights = [&](const std::vector<float>& work) {
    for (int j = 1; j <= ny + 1; ++j)
      for (int i = 1; i <= nx + 1; ++i) {
        const double w = work[static_cast<size_t>(j) * stride + i];
        grid.Z(i, j, k) = w;
        grid.Z2(i, j, k) = w;
      }
  };
  const size_t nodes = static_cast<size_t>(nx + 1) * static_cast<size_t>(ny + 1);
  const auto heightsAre = [&](const std::vector<double>& before) {
    if (before.size() != nodes) return false;
    size_t n = 0;
    for (int j = 1; j <= ny + 1; ++j)
      for (int i = 1; i <= nx + 1; ++i, ++n)
        if (!sameBits(grid.Z(i, j, k), before[n])) return false;
    return true;
  };
  LastClip& last = lastClip();
  if (last.layer == k && sameBits(last.frame, frame) && samePlanes(last.planes, planes) && heightsAre(last.before)) {
    setHeights(last.after);
    out.cellLines = last.cellLines;
    out.clipped = true;
    return out;
  }
  last = LastClip{};
  std::vector<double> before;
  before.reserve(nodes);
  for (int j = 1; j <= ny + 1; ++j)
    for (int i = 1; i <= nx + 1; ++i) before.push_back(grid.Z(i, j, k));

  // Work grid of the run, 0 at its start.
  std::vector<float> work(static_cast<size_t>(stride) * static_cast<size_t>(ny + 2), 0.0f);

  std::vector<qint16> inside;
  for (size_t t = 0; t < planes.size(); ++t) {
    if (!planes[t]) continue;
    const PlaneTriangle& v = *planes[t];
    auto in = [&](double px, double py) {
      return Global_sub::tri_naigai(px, py, v.x1, v.y1, v.x2, v.y2, v.x3, v.y3);
    };
    int ilo, ihi, jlo, jhi;
    nodeRange(std::min({v.x1, v.x2, v.x3}), std::max({v.x1, v.x2, v.x3}), frame.x0, dx, nx + 1, ilo, ihi);
    nodeRange(std::min({v.y1, v.y2, v.y3}), std::max({v.y1, v.y2, v.y3}), frame.y0, dy, ny + 1, jlo, jhi);
    if (ilo > ihi || jlo > jhi) continue;
    // Each node is a corner of four cells: tested against the plane once, not per cell.
    const int across = ihi - ilo + 2;
    inside.assign(static_cast<size_t>(across) * static_cast<size_t>(jhi - jlo + 2), 0);
    for (int j = jlo; j <= jhi + 1; ++j)
      for (int i = ilo; i <= ihi + 1; ++i)
        inside[static_cast<size_t>(j - jlo) * across + (i - ilo)] = static_cast<qint16>(in(nodeX(i), nodeY(j)));
    auto node = [&](int i, int j) { return int(inside[static_cast<size_t>(j - jlo) * across + (i - ilo)]); };
    for (int j = jlo; j <= jhi; ++j) {
      const double ya = nodeY(j), yb = nodeY(j + 1);
      for (int i = ilo; i <= ihi; ++i) {
        const double xa = nodeX(i), xb = nodeX(i + 1);
        const int in1 = node(i, j);
        int hits = in1 + node(i, j + 1) + node(i + 1, j + 1) + node(i + 1, j);
        if (in1 == 1) work[static_cast<size_t>(j) * stride + i] = static_cast<float>(grid.Z(i, j, k));
        if (hits == 0) {
          // A triangle inside one cell covers none of its corners: test its corners
          // against the two halves of the cell.
          const double vx[3] = {v.x1, v.x2, v.x3};
          const double vy[3] = {v.y1, v.y2, v.y3};
          for (int m = 0; m < 3; ++m) hits += Global_sub::tri_naigai(vx[m], vy[m], xa, ya, xa, yb, xb, yb);
          for (int m = 0; m < 3; ++m) hits += Global_sub::tri_naigai(vx[m], vy[m], xa, ya, xb, yb, xb, ya);
        }
        if (hits >= 1 && i <= nx && j <= ny)
          out.cellLines.append(cellFileLine(i, j, grid.Z(i, j, k), grid.Z(i, j + 1, k), grid.Z(i + 1, j + 1, k),
                                            grid.Z(i + 1, j, k), k, static_cast<int>(t + 1)));
      }
    }
  }
  setHeights(work);
  out.clipped = true;
  last = LastClip{frame, k, planes, std::move(before), std::move(work), out.cellLines};
  return out;
}

QString cellFilePath() {
  const ProgramState& st = programState();
  return joinPath(findCaseInsensitive(st.data_folder, QStringLiteral("chisou_men")), QStringLiteral("grid"),
                  st.current_sheet + QStringLiteral(".nor"));
}

bool writeCellFile(const QStringList& lines, QString* error) {
  const QString path = cellFilePath();
  // The grid folder may not exist yet on the first redraw of a sheet with fault planes.
  makeFolders(joinPath(findCaseInsensitive(programState().data_folder, QStringLiteral("chisou_men")), QStringLiteral("grid")));
  // The bytes of the lines written last are kept: the same lines are not encoded again.
  static QStringList lastLines;
  static QByteArray lastBytes;
  if (lines != lastLines || lastLines.isEmpty()) {
    lastLines = lines;
    lastBytes = linesBytes(lines);
  }
  QString why;
  if (!writeBytesIfChanged(path, lastBytes, &why)) {
    if (error) *error = path + QStringLiteral(": ") + why;
    return false;
  }
  return true;
}

}  // namespace vantrel
