#pragma once
// Where map coordinates land on the canvas. The open sheet is drawn in metres from its
// south-west corner; points may also carry degrees x 100000, which the sheet frame turns
// into those metres. Three units meet: metres, canvas units (0.5 pixel each) and twips
// (15 per pixel, 7.5 per canvas unit).
#include "core/sheet_metres.h"

#include <QString>

#include <array>

namespace vantrel {

// The georeference of the open sheet as zahyo_r3 sets it up. The reference origin and the
// metres per arc-second (frame_ref_lon, frame_ref_lat, m_per_sec_lon, m_per_sec_lat) are
// those of the sheet-metre conversions.
struct SheetFrame : SheetMetreScale {
  float frame_lon_w = 0, frame_lon_e = 0;  // degrees x 100000, negative for "W"
  float frame_lat_n = 0, frame_lat_s = 0;  // larger and smaller latitude magnitude
  bool geo_flag = false;                        // true once any sheet has been opened
  int sheet_lon_dir = 0, sheet_lat_dir = 0;     // -1 or 1
  std::array<float, 4> frame_corner_copy{};     // lon_w, lat_n, lon_e, lat_s
  // Node-grid cells over the sheet (the grids of the strata use them).
  double grid_nx = 0, grid_ny = 0, grid_dx = 0, grid_dy = 0;

  // Degrees x 100000 to metres east and north of the reference origin.
  void latlon_to_meters(double lon, double lat, double& x, double& y) const;
  // The inverse; leaves lon and lat as they were while the factors are 0.
  void meters_to_latlon(double x, double y, double& lon, double& lat) const;
};

// The view state of the map canvas (map_view) with the sheet frame it draws.
struct MapView {
  double view_scale = 0;     // canvas units per metre; 10 when found 0
  double initial_scale = 0;  // view_scale as the sheet frame last set it
  double view_x0 = 0, view_y0 = 0;
  double view_xmax = 0, view_ymax = 0;
  double view_width = 0, view_height = 0;
  qint16 axis_mode = 0;  // 2 north up, 1 southern sheet (Y grows downwards)
  QString hemisphere;    // "N" or "S"
  double pan_x = 0, pan_y = 0;  // twips
  double display_factor = 0.5;  // device pixels per canvas unit
  SheetFrame frame;

  // Canvas margin between the canvas's corner and the sheet's corner at the view origin.
  static constexpr double kMargin = 100;

  // Map coordinates to canvas units. Degrees x 100000 are converted when geo_flag is set
  // and both magnitudes exceed 1000000. Leaves cx, cy unchanged for an unknown axis mode.
  void henkan_px(double X, double Y, float& cx, float& cy);
  // As henkan_px, but every point is taken as degrees x 100000 once geo_flag is set.
  void henkan_px4(double X, double Y, float& cx, float& cy);
  // A canvas position in twips back to map coordinates (X, Y: degrees x 100000 once
  // geo_flag is set) and to sheet metres (Xm, Ym).
  void henkan_M(double mx, double my, double& X, double& Y, double& Xm, double& Ym);

 private:
  void toCanvas(double X, double Y, float& cx, float& cy);
};

}  // namespace vantrel
