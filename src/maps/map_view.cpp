/*
 * Converts between map coordinates and canvas units for the open sheet. henkan_px and henkan_px4
 * first turn degrees x 100000 into sheet metres through the frame, and toCanvas then scales by
 * view_scale and adds the margin and the pan. henkan_M runs the other way, starting from twips.
 * All three replace a view_scale of 0 with 10 before using it, so they change the view state.
 */
#include "maps/map_view.h"

#include <cmath>

namespace vantrel {

void SheetFrame::latlon_to_meters(double lon, double lat, double& x, double& y) const {
  vantrel::latlon_to_meters(*this, lon, lat, x, y);
}

void SheetFrame::meters_to_latlon(double x, double y, double& lon, double& lat) const {
  vantrel::meters_to_latlon(*this, x, y, lon, lat);
}

void MapView::toCanvas(double X, double Y, float& cx, float& cy) {
  const double s = view_scale;
  if (axis_mode == 1) {
    // The pan is in twips, at 7.5 per canvas unit: a pan_x of 75 moves the point 10 canvas units.
    cx = static_cast<float>((X - view_x0) * s + kMargin + pan_x / 7.5);
    cy = static_cast<float>((Y - view_y0) * s + kMargin + pan_y / 7.5);
  } else if (axis_mode == 2) {
    // North up: Y is flipped within the sheet's height, so a point at view_y0 lands at h * s +
    // kMargin, at the bottom.
    const double h = std::abs(view_ymax - view_y0);
    cx = static_cast<float>((X - view_x0) * s + kMargin + pan_x / 7.5);
    cy = static_cast<float>((h - (Y - view_y0)) * s + kMargin + pan_y / 7.5);
  }
}

void MapView::henkan_px(double X, double Y, float& cx, float& cy) {
  if (view_scale == 0) view_scale = 10;
  if (frame.geo_flag && std::abs(X) > 1000000 && std::abs(Y) > 1000000) {
    double mx = 0, my = 0;
    frame.latlon_to_meters(X, Y, mx, my);
    X = mx;
    Y = my;
  }
  toCanvas(X, Y, cx, cy);
}

void MapView::henkan_px4(double X, double Y, float& cx, float& cy) {
  if (view_scale == 0) view_scale = 10;
  if (frame.geo_flag) {
    double mx = 0, my = 0;
    frame.latlon_to_meters(X, Y, mx, my);
    X = mx;
    Y = my;
  }
  toCanvas(X, Y, cx, cy);
}

void MapView::henkan_M(double mx, double my, double& X, double& Y, double& Xm, double& Ym) {
  const double a = mx - pan_x;
  const double b = my - pan_y;
  if (view_scale == 0) view_scale = 10;
  const double s = view_scale;
  // Twips / 15 gives pixels, and / display_factor gives canvas units: 150 twips at 0.5 is 10
  // pixels, or 20 canvas units.
  const double px = a / 15.0 / display_factor;
  const double py = b / 15.0 / display_factor;
  if (axis_mode == 1) {
    X = (px - kMargin) / s + view_x0;
    Y = (py - kMargin) / s + view_y0;
  } else if (axis_mode == 2) {
    X = (px - kMargin) / s + view_x0;
    Y = (std::abs(view_ymax - view_y0) + view_y0) - (py - kMargin) / s;
  }
  // Xm and Ym keep the sheet metres before any conversion to degrees.
  Xm = X;
  Ym = Y;
  if (frame.geo_flag) {
    double lon = X, lat = Y;
    frame.meters_to_latlon(X, Y, lon, lat);
    X = lon;
    Y = lat;
  }
}

}  // namespace vantrel
