#include "sections/surface_node_grid.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/csv.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "maps/map_view.h"
#include "state/program_state.h"

#include <QDir>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace vantrel {
namespace {
const QString kHeightMask = QStringLiteral("########0.###0");
}  // namespace

SurfaceNodeGrid::SurfaceNodeGrid() = default;
SurfaceNodeGrid::~SurfaceNodeGrid() = default;

void SurfaceNodeGrid::check(int i, int j, int k) {
  if (i < 0 || i >= kNodes || j < 0 || j >= kNodes || k < 0 || k >= kLayers)
    throw std::out_of_range("node index outside the grid");
}

SurfaceNodeGrid::Layer& SurfaceNodeGrid::layer(int i, int j, int k) {
  check(i, j, k);
  std::unique_ptr<Layer>& l = layers_[static_cast<size_t>(k)];
  if (!l) l = std::make_unique<Layer>();
  return *l;
}

const SurfaceNodeGrid::Layer* SurfaceNodeGrid::held(int i, int j, int k) const {
  check(i, j, k);
  return layers_[static_cast<size_t>(k)].get();
}

SurfaceNodeGrid::Arrays SurfaceNodeGrid::arrays(int k) {
  Layer& l = layer(0, 0, k);
  return Arrays{l.z.data(), l.z2.data(), l.done.data(), l.flag.data()};
}

SurfaceNodeGrid::ConstArrays SurfaceNodeGrid::arrays(int k) const {
  const Layer* l = held(0, 0, k);
  if (!l) return ConstArrays{nullptr, nullptr, nullptr};
  return ConstArrays{l->z.data(), l->z2.data(), l->flag.data()};
}

int SurfaceNodeGrid::layersHeld() const {
  return static_cast<int>(std::count_if(layers_.begin(), layers_.end(), [](const auto& l) { return l != nullptr; }));
}

bool GridFrame::usable() const { return nx >= 1 && nx <= 299 && ny >= 1 && ny <= 299; }

GridFrame gridFrameOf(const MapView& view) {
  return GridFrame{view.view_x0, view.view_y0, view.view_width, view.view_height, view.frame.grid_nx,
                   view.frame.grid_ny};
}

namespace {

QString heightText(double v) { return formatMask(v, kHeightMask); }
QString plainText(double v) { return printForm(v); }

// Bit for bit: -0 is written otherwise than 0.
bool sameValue(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The code page 932 bytes of the last value given, formatted again only when the value
// changes (bit for bit: -0 is written otherwise than 0).
class LastBytes {
 public:
  explicit LastBytes(QString (*format)(double)) : format_(format) {}
  const QByteArray& of(double v) {
    if (!set_ || std::memcmp(&v, &value_, sizeof v) != 0) {
      value_ = v;
      bytes_ = toCp932(format_(v));
      set_ = true;
    }
    return bytes_;
  }

 private:
  QString (*format_)(double);
  double value_ = 0;
  QByteArray bytes_;
  bool set_ = false;
};

// The file's lines, each ended by CR LF, written straight into one buffer (a text per node
// and a conversion of the whole cost about ten times as much). Every row has the same x
// texts and every node of a row the same y: each is formatted once, and heights, flags and
// marks equal to the node's before (a grid nothing filled is one height over and over) are
// not formatted again.
QByteArray bytesOf(const SurfaceNodeGrid& grid, const GridFrame& frame) {
  const int ni = static_cast<int>(frame.nx);
  const int nj = static_cast<int>(frame.ny);
  const int k = grid.current_layer;
  const double dx = frame.width / frame.nx;
  const double dy = frame.height / frame.ny;
  const QString comma = QStringLiteral(",");
  QByteArray out = toCp932(printForm(frame.nx + 1) + comma + printForm(frame.ny + 1) + comma +
                           printForm(frame.width) + comma + printForm(frame.height) + comma + QLatin1Char(' '));
  out += "\r\n";
  std::vector<QByteArray> xs(static_cast<size_t>(ni + 1));
  for (int i = 1; i <= ni + 1; ++i) xs[static_cast<size_t>(i - 1)] = toCp932(printForm(frame.x0 + (i - 1) * dx));
  LastBytes flag(plainText), z(heightText), z2(heightText);
  const QByteArray dt = toCp932(printForm(1.0));
  const SurfaceNodeGrid::ConstArrays layer = grid.arrays(k);
  // What follows a node's y: ",Z,Z,Z2,1\r\n", and what comes before its x: "flag,". Both
  // are made again only when the node's values differ from the node's before.
  QByteArray head, tail;
  double lastZ = 0, lastZ2 = 0, lastFlag = 0;
  bool made = false;
  // Written through a pointer into room made ahead (doubled when short), not a resize a node.
  qsizetype used = out.size();
  auto room = [&](qsizetype n) {
    if (used + n > out.size()) out.resize(std::max(out.size() * 2, used + n));
    char* at = out.data() + used;
    used += n;
    return at;
  };
  auto put = [](char* o, const QByteArray& b) {
    std::memcpy(o, b.constData(), static_cast<size_t>(b.size()));
    return o + b.size();
  };
  bool reserved = false;
  for (int j = 1; j <= nj + 1; ++j) {
    const QByteArray y = toCp932(printForm(frame.y0 + (j - 1) * dy));
    for (int i = 1; i <= ni + 1; ++i) {
      const size_t n = SurfaceNodeGrid::node(i, j);
      // A layer never written reads as zeros.
      const double zv = layer.z ? layer.z[n] : 0.0, z2v = layer.z2 ? layer.z2[n] : 0.0;
      const double fv = double(layer.flag ? layer.flag[n] : 0);
      if (!made || !sameValue(zv, lastZ) || !sameValue(z2v, lastZ2) || !sameValue(fv, lastFlag)) {
        const QByteArray& zt = z.of(zv);
        // Emptied, not cleared: the next values are written into the same room.
        head.resize(0);
        head.append(flag.of(fv)).append(',');
        tail.resize(0);
        tail.append(',').append(zt).append(',').append(zt).append(',').append(z2.of(z2v)).append(',').append(dt);
        tail.append("\r\n");
        lastZ = zv, lastZ2 = z2v, lastFlag = fv;
        made = true;
      }
      const QByteArray& x = xs[static_cast<size_t>(i - 1)];
      const qsizetype size = head.size() + x.size() + 1 + y.size() + tail.size();
      if (!reserved) {
        // Room for every node at about the first node's size; the buffer grows if need be.
        out.resize(out.size() + (size + 8) * static_cast<qsizetype>(ni + 1) * (nj + 1));
        reserved = true;
      }
      char* o = room(size);
      o = put(o, head);
      o = put(o, x);
      *o++ = ',';
      o = put(o, y);
      put(o, tail);
    }
  }
  out.resize(used);
  return out;
}

void markDone(SurfaceNodeGrid& grid, const GridFrame& frame) {
  qint32* const done = grid.arrays(grid.current_layer).done;
  for (int j = 1; j <= static_cast<int>(frame.ny) + 1; ++j)
    for (int i = 1; i <= static_cast<int>(frame.nx) + 1; ++i) done[SurfaceNodeGrid::node(i, j)] = 1;
}

}  // namespace

QStringList gridFileLines(SurfaceNodeGrid& grid, const GridFrame& frame) {
  markDone(grid, frame);
  return splitLines(fromCp932(bytesOf(grid, frame)));
}

QString gridFilePath(const SurfaceNodeGrid& grid) {
  const ProgramState& st = programState();
  const QString name = (grid.grid_name.isEmpty() ? st.current_sheet : grid.grid_name) + QStringLiteral(".GXY");
  const QString folder = grid.grid_folder.isEmpty() ? QStringLiteral("grid") : grid.grid_folder;
  return findCaseInsensitive(joinPath(findCaseInsensitive(st.data_folder, QStringLiteral("chisou_men")), folder), name);
}

bool layerIsUnfilled(const SurfaceNodeGrid& grid, const GridFrame& frame) {
  const SurfaceNodeGrid::ConstArrays layer = grid.arrays(grid.current_layer);
  if (!layer.z) return true;
  for (int j = 1; j <= static_cast<int>(frame.ny) + 1; ++j) {
    for (int i = 1; i <= static_cast<int>(frame.nx) + 1; ++i) {
      const size_t n = SurfaceNodeGrid::node(i, j);
      if (layer.z[n] != 0 || layer.z2[n] != 0) return false;
      if (layer.flag[n] != 0) return false;
    }
  }
  return true;
}

bool gridLinesHoldData(const QStringList& lines) {
  FieldArray f(20);
  for (qsizetype l = 1; l < lines.size(); ++l) {
    if (lines[l].trimmed().isEmpty()) continue;
    if (csv_split(lines[l], f) < 6) return true;
    if (val(f[1]) != 0 || val(f[4]) != 0 || val(f[5]) != 0 || val(f[6]) != 0) return true;
  }
  return false;
}

std::vector<double> SurfaceNodeGrid::nodesOf(const GridFrame& frame) const {
  const ConstArrays layer = arrays(current_layer);
  std::vector<double> nodes;
  nodes.reserve(3 * static_cast<size_t>(frame.nx + 1) * static_cast<size_t>(frame.ny + 1));
  for (int j = 1; j <= static_cast<int>(frame.ny) + 1; ++j)
    for (int i = 1; i <= static_cast<int>(frame.nx) + 1; ++i) {
      const size_t n = node(i, j);
      nodes.push_back(layer.z ? layer.z[n] : 0.0);
      nodes.push_back(layer.z2 ? layer.z2[n] : 0.0);
      nodes.push_back(layer.flag ? layer.flag[n] : 0);
    }
  return nodes;
}

bool SurfaceNodeGrid::nodesAre(const GridFrame& frame, const std::vector<double>& nodes) const {
  const ConstArrays layer = arrays(current_layer);
  const size_t count = 3 * static_cast<size_t>(frame.nx + 1) * static_cast<size_t>(frame.ny + 1);
  if (nodes.size() != count) return false;
  // Bit for bit: a -0 height is written otherwise than a 0.
  const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  size_t n = 0;
  for (int j = 1; j <= static_cast<int>(frame.ny) + 1; ++j)
    for (int i = 1; i <= static_cast<int>(frame.nx) + 1; ++i, n += 3) {
      const size_t at = node(i, j);
      const double z = layer.z ? layer.z[at] : 0.0, z2 = layer.z2 ? layer.z2[at] : 0.0;
      const double flag = layer.flag ? layer.flag[at] : 0;
      if (!same(z, nodes[n]) || !same(z2, nodes[n + 1]) || !same(flag, nodes[n + 2])) return false;
    }
  return true;
}

namespace {
bool sameBits(const GridFrame& a, const GridFrame& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
}  // namespace

GridWriteResult Grid_W(SurfaceNodeGrid& grid, const GridFrame& frame, QString* error) {
  const ProgramState& st = programState();
  if (st.current_sheet.trimmed().isEmpty()) return GridWriteResult::NoSheet;
  if (grid.grid_folder.isEmpty()) grid.grid_folder = QStringLiteral("grid");
  const QString path = gridFilePath(grid);
  if (!frame.usable() || grid.current_layer < 0 || grid.current_layer >= SurfaceNodeGrid::kLayers) {
    if (error) *error = QStringLiteral("the grid has no cells to write");
    return GridWriteResult::Failed;
  }
  // The same nodes as the last write and the file still holding what was written: there
  // is nothing to format nor to write (a file holding only what this grid wrote is never
  // one to keep).
  SurfaceNodeGrid::LastWrite& last = grid.lastWrite_;
  if (last.path == path && last.layer == grid.current_layer && sameBits(last.frame, frame) &&
      grid.nodesAre(frame, last.nodes) && fileHolds(path, last.bytes)) {
    markDone(grid, frame);
    return GridWriteResult::Written;
  }
  last = SurfaceNodeGrid::LastWrite{};
  // A grid that nothing filled never replaces a grid file that holds data: the file may be
  // a deformation grid the user chose for an active fault.
  QByteArray bytes = bytesOf(grid, frame);
  // A file holding just what this grid writes holds no data: it need not be read as lines.
  if (fileExists(path) && layerIsUnfilled(grid, frame) && !fileHolds(path, bytes)) {
    const auto old = readLines(path);
    if (!old || gridLinesHoldData(*old)) return GridWriteResult::Kept;
  }
  markDone(grid, frame);
  std::vector<double> nodes = grid.nodesOf(frame);
  // Folder errors are left to the write below, which reports them.
  makeFolders(joinPath(findCaseInsensitive(st.data_folder, QStringLiteral("chisou_men")), grid.grid_folder));
  QString why;
  if (!writeBytesIfChanged(path, bytes, &why)) {
    if (error) *error = path + QStringLiteral(": ") + why;
    return GridWriteResult::Failed;
  }
  last = SurfaceNodeGrid::LastWrite{path, frame, grid.current_layer, std::move(nodes), std::move(bytes)};
  return GridWriteResult::Written;
}

}  // namespace vantrel
