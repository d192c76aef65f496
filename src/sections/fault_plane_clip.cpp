#include "sections/fault_plane_clip.h"

#include "core/basic_number.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "core/triangle_date.h"
#include "state/program_state.h"

#include <QDir>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantrel {
namespace {

// The cell file's heights: "#######0.###0", read once.
const NumberMask& cellMask() {
  static const NumberMask mask = numberMask(u"#######0.###0");
  return mask;
}
int cellLineRoom() { return 4 * kPrintFormRoom + 4 * maskRoom(cellMask()) + 8; }

// One line of the cell file written at `o` (room cellLineRoom()); returns its end.
char* writeCellLine(char* o, int i, int j, const double (&z)[4], int layer, int plane) {
  o = writePrintForm(o, double(i));
  *o++ = ',';
  o = writePrintForm(o, double(j));
  for (double h : z) {
    *o++ = ',';
    o = writeFormatMask(o, h, cellMask());
  }
  *o++ = ',';
  o = writePrintForm(o, double(layer));
  *o++ = ',';
  return writePrintForm(o, double(plane));
}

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
  QByteArray cellBytes;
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

// A vertex of a triangle outside a cell by more than this part of the cell's width and
// height is outside both halves of the cell as the exact tests compute them: their
// rounding moves the edges by a few units in the last place of the cell's size (the
// cell's own edges, along the axes, not at all). Away from the sizes where products of
// differences could overflow or underflow.
constexpr double kCellMargin = 1.0 / (1 << 20);
bool marginHolds(double size) { return size >= 1e-100 && size <= 1e100; }

}  // namespace

QString cellFileLine(int i, int j, double z1, double z2, double z3, double z4, int layer, int plane) {
  QVarLengthArray<char, 1600> buf(cellLineRoom());
  const double z[4] = {z1, z2, z3, z4};
  return QString::fromLatin1(buf.data(), writeCellLine(buf.data(), i, j, z, layer, plane) - buf.data());
}

QStringList FaultClipResult::cellLines() const {
  QStringList lines;
  qsizetype at = 0;
  while (at < cellBytes.size()) {
    qsizetype end = cellBytes.indexOf("\r\n", at);
    if (end < 0) end = cellBytes.size();
    lines.append(QString::fromLatin1(cellBytes.constData() + at, end - at));
    at = end + 2;
  }
  return lines;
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
  // Node coordinates worked out once for every plane (nodes 1 .. n + 2: the cell tests
  // reach one past the last node range).
  std::vector<double> xs(static_cast<size_t>(nx) + 3), ys(static_cast<size_t>(ny) + 3);
  for (int i = 1; i <= nx + 2; ++i) xs[static_cast<size_t>(i)] = frame.x0 + (i - 1) * dx;
  for (int j = 1; j <= ny + 2; ++j) ys[static_cast<size_t>(j)] = frame.y0 + (j - 1) * dy;
  const SurfaceNodeGrid::Arrays layer = grid.arrays(k);
  auto Z = [&](int i, int j) -> double& { return layer.z[SurfaceNodeGrid::node(i, j)]; };

  const int stride = nx + 2;
  auto setHeights = [&](const std::vector<float>& work) {
    for (int j = 1; j <= ny + 1; ++j)
      for (int i = 1; i <= nx + 1; ++i) {
        const double w = work[static_cast<size_t>(j) * stride + i];
        const size_t n = SurfaceNodeGrid::node(i, j);
        layer.z[n] = w;
        layer.z2[n] = w;
      }
  };
  const size_t nodes = static_cast<size_t>(nx + 1) * static_cast<size_t>(ny + 1);
  const auto heightsAre = [&](const std::vector<double>& before) {
    if (before.size() != nodes) return false;
    size_t n = 0;
    for (int j = 1; j <= ny + 1; ++j)
      for (int i = 1; i <= nx + 1; ++i, ++n)
        if (!sameBits(Z(i, j), before[n])) return false;
    return true;
  };
  LastClip& last = lastClip();
  if (last.layer == k && sameBits(last.frame, frame) && samePlanes(last.planes, planes) && heightsAre(last.before)) {
    setHeights(last.after);
    out.cellBytes = last.cellBytes;
    out.clipped = true;
    return out;
  }
  last = LastClip{};
  std::vector<double> before;
  before.reserve(nodes);
  for (int j = 1; j <= ny + 1; ++j)
    for (int i = 1; i <= nx + 1; ++i) before.push_back(Z(i, j));

  // Work grid of the run, 0 at its start.
  std::vector<float> work(static_cast<size_t>(stride) * static_cast<size_t>(ny + 2), 0.0f);

  const qsizetype lineRoom = cellLineRoom();
  std::vector<qint16> inside;
  for (size_t t = 0; t < planes.size(); ++t) {
    if (!planes[t]) continue;
    const PlaneTriangle& v = *planes[t];
    int ilo, ihi, jlo, jhi;
    nodeRange(std::min({v.x1, v.x2, v.x3}), std::max({v.x1, v.x2, v.x3}), frame.x0, dx, nx + 1, ilo, ihi);
    nodeRange(std::min({v.y1, v.y2, v.y3}), std::max({v.y1, v.y2, v.y3}), frame.y0, dy, ny + 1, jlo, jhi);
    if (ilo > ihi || jlo > jhi) continue;
    // Each node is a corner of four cells: tested against the plane once, not per cell.
    const int across = ihi - ilo + 2;
    inside.assign(static_cast<size_t>(across) * static_cast<size_t>(jhi - jlo + 2), 0);
    for (int j = jlo; j <= jhi + 1; ++j) {
      const double y = ys[static_cast<size_t>(j)];
      qint16* row = inside.data() + static_cast<size_t>(j - jlo) * across - ilo;
      for (int i = ilo; i <= ihi + 1; ++i)
        row[i] = Global_sub::tri_naigai(xs[static_cast<size_t>(i)], y, v.x1, v.y1, v.x2, v.y2, v.x3, v.y3);
    }
    auto node = [&](int i, int j) { return int(inside[static_cast<size_t>(j - jlo) * across + (i - ilo)]); };
    // The triangle's box, for the cells whose corners it misses: most lie clear of it.
    const double vx[3] = {v.x1, v.x2, v.x3};
    const double vy[3] = {v.y1, v.y2, v.y3};
    const bool boxed = !std::isnan(v.x1 + v.x2 + v.x3 + v.y1 + v.y2 + v.y3);
    const double tx0 = std::min({v.x1, v.x2, v.x3}), tx1 = std::max({v.x1, v.x2, v.x3});
    const double ty0 = std::min({v.y1, v.y2, v.y3}), ty1 = std::max({v.y1, v.y2, v.y3});
    for (int j = jlo; j <= jhi; ++j) {
      const double ya = ys[static_cast<size_t>(j)], yb = ys[static_cast<size_t>(j) + 1];
      const double h = std::abs(yb - ya);
      const bool rowClear = boxed && marginHolds(h) &&
                            (ty1 < std::min(ya, yb) - kCellMargin * h || ty0 > std::max(ya, yb) + kCellMargin * h);
      for (int i = ilo; i <= ihi; ++i) {
        const int in1 = node(i, j);
        if (in1 == 1) work[static_cast<size_t>(j) * stride + i] = static_cast<float>(Z(i, j));
        // Only cells of the grid are listed.
        if (i > nx || j > ny) continue;
        int hits = in1 + node(i, j + 1) + node(i + 1, j + 1) + node(i + 1, j);
        if (hits == 0 && !rowClear) {
          const double xa = xs[static_cast<size_t>(i)], xb = xs[static_cast<size_t>(i) + 1];
          const double w = std::abs(xb - xa);
          const double m = kCellMargin * (w + h);
          const bool clear = boxed && marginHolds(w) && marginHolds(h) &&
                             (tx1 < std::min(xa, xb) - m || tx0 > std::max(xa, xb) + m ||
                              ty1 < std::min(ya, yb) - m || ty0 > std::max(ya, yb) + m);
          // A triangle inside one cell covers none of its corners: test its corners
          // against the two halves of the cell.
          if (!clear) {
            for (int c = 0; c < 3 && hits == 0; ++c) hits += Global_sub::tri_naigai(vx[c], vy[c], xa, ya, xa, yb, xb, yb);
            for (int c = 0; c < 3 && hits == 0; ++c) hits += Global_sub::tri_naigai(vx[c], vy[c], xa, ya, xb, yb, xb, ya);
          }
        }
        if (hits >= 1) {
          const double z[4] = {Z(i, j), Z(i, j + 1), Z(i + 1, j + 1), Z(i + 1, j)};
          const qsizetype at = out.cellBytes.size();
          out.cellBytes.resize(at + lineRoom + 2);
          char* o = writeCellLine(out.cellBytes.data() + at, i, j, z, k, static_cast<int>(t + 1));
          *o++ = '\r';
          *o++ = '\n';
          out.cellBytes.resize(o - out.cellBytes.constData());
        }
      }
    }
  }
  setHeights(work);
  out.clipped = true;
  last = LastClip{frame, k, planes, std::move(before), std::move(work), out.cellBytes};
  return out;
}

QString cellFilePath() {
  const ProgramState& st = programState();
  return joinPath(findCaseInsensitive(st.data_folder, QStringLiteral("chisou_men")), QStringLiteral("grid"),
                  st.current_sheet + QStringLiteral(".nor"));
}

bool writeCellFile(const QByteArray& bytes, QString* error) {
  const QString path = cellFilePath();
  // The grid folder may not exist yet on the first redraw of a sheet with fault planes.
  makeFolders(joinPath(findCaseInsensitive(programState().data_folder, QStringLiteral("chisou_men")), QStringLiteral("grid")));
  QString why;
  if (!writeBytesIfChanged(path, bytes, &why)) {
    if (error) *error = path + QStringLiteral(": ") + why;
    return false;
  }
  return true;
}

}  // namespace vantrel
