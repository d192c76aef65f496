#pragma once
// The fault-plane step of the full redraw: the current layer is clipped to the planes'
// triangles, and every cell a triangle touches is listed in the cell file <sheet>.nor.
#include "sections/surface_node_grid.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vantrel {

// The first three corners of one fault plane in map coordinates. A plane whose corners do
// not name loaded points has no triangle (nullopt) but keeps its number.
struct PlaneTriangle {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
};

struct FaultClipResult {
  QByteArray cellBytes;  // the cell file: its lines in plane, row, column order, each ended by CR LF
  bool clipped = false;  // false when the grid cannot hold its cell counts (nothing changed)
  // The cell file's lines as texts.
  QStringList cellLines() const;
};

// Clips the current layer of `grid` to the triangles (plane t = index + 1) and returns the
// cell-file lines. Nodes outside every triangle get Z = Z2 = 0; the others keep their height
// at single precision. The heights in the lines are those before the clip.
FaultClipResult clipGridToFaultPlanes(SurfaceNodeGrid& grid, const GridFrame& frame,
                                      const std::vector<std::optional<PlaneTriangle>>& planes);

// One line of the cell file: i, j, the four corner heights, the layer and the plane number.
QString cellFileLine(int i, int j, double z1, double z2, double z3, double z4, int layer, int plane);

// <data_folder>/chisou_men/grid/<sheet>.nor
QString cellFilePath();
// Writes the cell file whole (the bytes of FaultClipResult), creating its folder first.
// False (and `error`) on failure; an older file is then kept.
bool writeCellFile(const QByteArray& bytes, QString* error = nullptr);

}  // namespace vantrel
