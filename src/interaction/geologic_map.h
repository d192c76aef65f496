#pragma once
// The geologic map of a 3D model drawn over the topographic map (Gmap_out). The external
// modeller leaves the coloured triangles of the model's top surface in the model folder:
//   <F>/chisou_men/grid/*.gxy             first file by name: field 3 width, field 4 height
//   <F>/chisou_men/zahyo.dat              west lon, north lat, east lon, south lat (deg x 1e5)
//   <F>/chisou_men/chisou_no.dat          strata: field 3 > 0 takes a colour slot, fields 5-7 RGB 0..1
//   <F>/chisou_men/polygon/Polygon_top_max.dat    P, extent x, extent y
//   <F>/chisou_men/polygon/Polygon_top_{col,chisou,para}_b.dat  P + 1 int32 LE
//   <F>/chisou_men/polygon/Polygon_top_{X,Y,Z}_b.dat           3P + 1 float32 LE
// Triangles are drawn with the mask pen (each pixel ANDed with the colour), so the
// topography shows through; the mode is copy pen again afterwards.
#include "maps/device_context.h"
#include "maps/map_view.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace vantrel {

// What a model folder holds for the overlay. Tables are 1-based (element 0 not used) and
// never longer than the binary files actually are; the triangle count is bounded by the
// vertex files.
struct GeologicMapModel {
  double gridWidth = 0, gridHeight = 0;  // GW, GH
  double west = 0, north = 0, east = 0, south = 0;  // zahyo.dat values 1..4
  std::array<int, 101> slotColour{};  // colour values R + 256 G + 65536 B of slots 0..100
  int triangles = 0;                  // P as drawn
  double extentX = 0, extentY = 0;    // EX, EY
  std::vector<qint32> col, chisou, para;
  std::vector<float> X, Y, Z;
};

// Why a folder draws nothing (or stops part way).
enum class GeologicMapStatus { Drawn, NoFolder, NoGrid, NoRange, NoTriangles, BadColours };

// Reads the files of model folder `folder` (a stored path: '\' or '/', a drive letter is
// kept as text and ignored). Reading never creates a file. nullopt with `status` when
// the model cannot be drawn.
std::optional<GeologicMapModel> readGeologicMap(const QString& folder, GeologicMapStatus* status = nullptr);

// Gmap_out(hdc, F): the model's triangles on `dc` through `view`. A triangle whose para is
// 6 is not drawn; a colour slot outside 0..100 ends the drawing (what is drawn stays).
GeologicMapStatus Gmap_out(DeviceContext& dc, MapView& view, const QString& folder);
// The same for a model already read.
GeologicMapStatus drawGeologicMap(DeviceContext& dc, MapView& view, const GeologicMapModel& model);

// The model folder a stored link names, as a local path (core/paths.h localPath beneath the
// data folder; "" when empty).
QString localModelFolder(const QString& link);

}  // namespace vantrel
