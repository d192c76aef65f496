/*
 * Sets the map view's frame and extents from the four corner texts. Each text is split into
 * letter, degrees, minutes and seconds and turned into seconds; seconds become frame units, a
 * southern reading swaps north and south, and a whole-degree mid latitude sets the metres per
 * second. The corners are then converted to metres to set the view origin, size, scale and grid
 * cell sizes.
 */
#include "maps/sheet_frame.h"

#include "core/basic_number.h"
#include "core/sheet_metres.h"

#include <cmath>

namespace vantrel {

namespace {

struct Angle {
  QString letter;
  double d = 0, m = 0, s = 0;
  double seconds() const { return d * 3600 + m * 60 + s; }
};

// "N354500.000" gives letter N, 35 degrees, 45 minutes, 0 seconds; a longitude has three degree
// digits.
Angle latitude(const QString& t) { return {t.left(1), val(t.mid(1, 2)), val(t.mid(3, 2)), val(t.mid(5, 10))}; }
Angle longitude(const QString& t) { return {t.left(1), val(t.mid(1, 3)), val(t.mid(4, 2)), val(t.mid(6, 10))}; }

}  // namespace

void zahyo_r3(MapView& view, const SheetCorners& c) {
  SheetFrame& fr = view.frame;
  fr.sheet_lon_dir = val(c.lr_lon) < val(c.ul_lon) ? -1 : 1;
  fr.sheet_lat_dir = val(c.lr_lat) > val(c.ul_lat) ? -1 : 1;
  fr.grid_nx = 100;
  fr.grid_ny = 100;

  const Angle ulLat = latitude(c.ul_lat), ulLon = longitude(c.ul_lon);
  const Angle lrLat = latitude(c.lr_lat), lrLon = longitude(c.lr_lon);
  fr.geo_flag = true;

  const double wSign = ulLon.letter == QLatin1String("W") ? -1 : 1;
  const double eSign = lrLon.letter == QLatin1String("W") ? -1 : 1;
  const auto LW = static_cast<float>(ulLon.seconds() * wSign);
  const auto LE = static_cast<float>(lrLon.seconds() * eSign);
  const auto PN = static_cast<float>(ulLat.seconds());
  const auto PS = static_cast<float>(lrLat.seconds());

  // Seconds to 1/100000 degree: 128700 seconds (35°45') give 3575000.
  auto scaled = [](float sec) { return static_cast<float>(static_cast<double>(sec) / 3600.0 * 100000.0); };
  fr.frame_lon_w = scaled(LW);
  fr.frame_lat_n = scaled(PN);
  fr.frame_lon_e = scaled(LE);
  fr.frame_lat_s = scaled(PS);
  view.hemisphere = QStringLiteral("N");
  view.axis_mode = 2;
  // A north corner with fewer seconds than the south one marks the southern hemisphere; the frame
  // latitudes are swapped so frame_lat_n stays the larger.
  if (PN - PS < 0) {
    view.hemisphere = QStringLiteral("S");
    view.axis_mode = 1;
    fr.frame_lat_n = scaled(PS);
    fr.frame_lat_s = scaled(PN);
  }
  fr.frame_ref_lon = fr.frame_lon_w;
  fr.frame_ref_lat = fr.frame_lat_s;
  fr.frame_corner_copy = {fr.frame_lon_w, fr.frame_lat_n, fr.frame_lon_e, fr.frame_lat_s};

  // Whole degrees of the mid latitude: PN 128700 and PS 127800 give 35.625, floored to 35.
  const double mid = std::floor((static_cast<double>(PS) + PN) / 2 / 3600);
  meters_per_second_get(mid, fr.m_per_sec_lon, fr.m_per_sec_lat);

  double xu = 0, yu = 0, xl = 0, yl = 0;
  fr.latlon_to_meters(fr.frame_lon_w, fr.frame_lat_n, xu, yu);
  fr.latlon_to_meters(fr.frame_lon_e, fr.frame_lat_s, xl, yl);
  const auto XU = static_cast<float>(xu), YU = static_cast<float>(yu);
  const auto XL = static_cast<float>(xl), YL = static_cast<float>(yl);

  view.view_x0 = 0;
  view.view_y0 = 0;
  view.view_xmax = XL;
  view.view_ymax = YL;
  view.view_width = XL - XU;
  view.view_height = YL - YU;
  // Keeps view_y0 the smaller metre value whichever corner gave it.
  if (YU > YL) {
    view.view_y0 = YL;
    view.view_ymax = YU;
    view.view_height = YU - YL;
  }
  // The scale brings the view height to 1000 units; a zero height leaves view_scale as it was.
  if (std::abs(view.view_ymax - view.view_y0) > 0) view.view_scale = 1000 / std::abs(view.view_ymax - view.view_y0);
  view.initial_scale = view.view_scale;
  // One cell of the 100 by 100 grid set above.
  fr.grid_dx = std::abs(view.view_width / fr.grid_nx);
  fr.grid_dy = std::abs(view.view_height / fr.grid_ny);
}

}  // namespace vantrel
