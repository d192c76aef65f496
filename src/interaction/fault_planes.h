#pragma once
// The fault-plane overlay of the open sheet: planes spanned by three or four survey points,
// read from <data_folder>/chisou_men/<sheet>.flt and drawn as filled polygons with a black
// outline.
#include "maps/map_canvas.h"
#include "maps/map_view.h"

#include <QPointF>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace vantrel {

struct FaultPlane {
  double flag = 0;                  // field 1, kept and not used
  int red = 0, green = 0, blue = 0;  // 0..255
  int n = 0;                        // corners in use, 0..4
  std::array<QString, 4> corners;   // point-table indexes as read (1-based)
};

// fault_planes: the planes of the sheet read last, plane t at planes[t - 1].
struct FaultPlanes {
  static constexpr int kMaxPlanes = 1000;
  std::vector<FaultPlane> planes;
  int count() const { return static_cast<int>(planes.size()); }
};

// Map position of a point-table entry; nullopt when the index names no loaded entry.
using PointPosition = std::function<std::optional<QPointF>(int index)>;

// The overlay file of a sheet.
QString faultPlaneFile(const QString& dataFolder, const QString& sheet);

// heimen_r: empties the table and reads the open sheet's overlay file; a missing or empty
// file gives no planes. Every line is a plane (an empty one has no corners). Reading stops
// after 1000 planes; a plane that names more than 4 corners is kept without corners, and
// colour parts are held to 0..255. Shows no message. Returns the plane count.
int heimen_r(FaultPlanes& planes);

// The point-table index of corner j (0-based) of a plane: its text as a whole number.
int cornerIndex(const FaultPlane& plane, int j);
// The first three corners of a plane in map coordinates, or nullopt when the plane has
// fewer than three corners or one of them names no loaded point.
std::optional<std::array<QPointF, 3>> planeTriangle(const FaultPlane& plane, const PointPosition& position);

// heimen_out: fills each plane in its colour and outlines it in black, in plane order, then
// refreshes the canvas. A plane with a corner that names no loaded point is not drawn.
void heimen_out(MapCanvas& canvas, MapView& view, const FaultPlanes& planes, const PointPosition& position);

}  // namespace vantrel
