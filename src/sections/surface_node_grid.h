#pragma once
// Node grids of the stratum surfaces over the frame of the open sheet, and the grid files
// (.GXY) the full redraw writes for the current layer.
#include <QByteArray>
#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace vantrel {

struct MapView;

enum class GridWriteResult;

// The frame a layer covers, from the map view: origin and extents in map units, and the
// cell counts along X and Y (0 at start, 100 once zahyo_r2 ran or a sheet was opened).
struct GridFrame {
  double x0 = 0;
  double y0 = 0;
  double width = 0;
  double height = 0;
  double nx = 0;
  double ny = 0;

  // nx and ny in 1..299, the counts the node arrays can hold.
  bool usable() const;
};
// The grid frame of the open sheet.
GridFrame gridFrameOf(const MapView& view);

// 301 x 301 nodes in each of 37 layers. A redraw works on one layer, so a layer's arrays
// are allocated (all zero) when it is first written; a layer never written reads as zeros.
// All 37 at once would be 80 MB.
class SurfaceNodeGrid {
 public:
  static constexpr int kNodes = 301;
  static constexpr int kLayers = 37;

  SurfaceNodeGrid();
  ~SurfaceNodeGrid();

  // Element access; an index outside 0..300, 0..300, 0..36 throws std::out_of_range. The
  // writable forms allocate the layer.
  double& Z(int i, int j, int k) { return layer(i, j, k).z[at(i, j)]; }
  double& Z2(int i, int j, int k) { return layer(i, j, k).z2[at(i, j)]; }
  qint32& done(int i, int j, int k) { return layer(i, j, k).done[at(i, j)]; }
  qint32& node_flag(int i, int j, int k) { return layer(i, j, k).flag[at(i, j)]; }
  double Z(int i, int j, int k) const {
    const Layer* l = held(i, j, k);
    return l ? l->z[at(i, j)] : 0;
  }
  double Z2(int i, int j, int k) const {
    const Layer* l = held(i, j, k);
    return l ? l->z2[at(i, j)] : 0;
  }
  qint32 node_flag(int i, int j, int k) const {
    const Layer* l = held(i, j, k);
    return l ? l->flag[at(i, j)] : 0;
  }
  // How many layers have been allocated.
  int layersHeld() const;

  // Layer k's arrays, node (i, j) at node(i, j), for loops over many nodes: k is checked
  // once, and the loop keeps i and j in 0..300 itself. The writable form allocates the
  // layer; the read-only one holds null pointers for a layer never written (all zeros).
  struct Arrays {
    double* z;
    double* z2;
    qint32* done;
    qint32* flag;
  };
  struct ConstArrays {
    const double* z;
    const double* z2;
    const qint32* flag;
  };
  Arrays arrays(int k);
  ConstArrays arrays(int k) const;
  static size_t node(int i, int j) { return at(i, j); }

  qint16 current_layer = 0;
  // Name of the grid subfolder of chisou_men; "grid" once Grid_W has run.
  QString grid_folder;
  // Base name of the current grid file; empty means the file is named after the open sheet.
  QString grid_name;

 private:
  static constexpr size_t kPerLayer = size_t{kNodes} * kNodes;
  struct Layer {
    std::array<double, kPerLayer> z{}, z2{};
    std::array<qint32, kPerLayer> done{}, flag{};
  };
  // Node (i, j) of a layer at i + 301 * j, once the indices are checked.
  static size_t at(int i, int j) { return static_cast<size_t>(i) + kNodes * static_cast<size_t>(j); }
  static void check(int i, int j, int k);
  Layer& layer(int i, int j, int k);
  const Layer* held(int i, int j, int k) const;
  std::array<std::unique_ptr<Layer>, kLayers> layers_;
  friend GridWriteResult Grid_W(SurfaceNodeGrid&, const GridFrame&, QString*);
  // The last grid file written (or found already holding its bytes): where, from which
  // frame, layer and node values, and its bytes, so that a full redraw with nothing
  // changed neither formats the file again nor rewrites it.
  struct LastWrite {
    QString path;
    GridFrame frame;
    int layer = -1;
    std::vector<double> nodes;  // Z, Z2 and flag of every node written, in file order
    QByteArray bytes;
  } lastWrite_;
  std::vector<double> nodesOf(const GridFrame& frame) const;
  bool nodesAre(const GridFrame& frame, const std::vector<double>& nodes) const;
};

// The text of a .GXY grid file for the current layer (lines without their ends); marks the
// written nodes done.
QStringList gridFileLines(SurfaceNodeGrid& grid, const GridFrame& frame);

// Kept: the layer holds nothing but zeros and the file there holds a grid with data (a
// user's deformation grid, say), which is left as it was.
enum class GridWriteResult { Written, NoSheet, Failed, Kept };

// Grid_W: writes the current layer to <data_folder>/chisou_men/<grid_folder>/<name>.GXY,
// name = grid_name or else the open sheet. Does nothing while no sheet is open. Creates the
// folders first. On failure `error` says why and the old file is kept.
GridWriteResult Grid_W(SurfaceNodeGrid& grid, const GridFrame& frame, QString* error = nullptr);
// The path Grid_W writes to (grid_folder empty counts as "grid"). ".GXY" and ".gxy" name
// one file: an existing file of the name in any letter case is the one written.
QString gridFilePath(const SurfaceNodeGrid& grid);
// True when no node of the current layer that a grid file holds has a height or a flag.
bool layerIsUnfilled(const SurfaceNodeGrid& grid, const GridFrame& frame);
// True when the lines of a grid file hold anything but zero heights in the node lines
// (also when a line is not of the grid file's form).
bool gridLinesHoldData(const QStringList& lines);

}  // namespace vantrel
