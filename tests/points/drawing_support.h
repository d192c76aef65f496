#pragma once
// Small pictures and views for the point-layer tests.
#include "maps/map_view.h"

#include <QImage>

#include <cmath>

namespace vantrel::test {

inline QImage whiteImage(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

// Metres straight onto the canvas: canvas unit = metre + 100 (pixel = half of it), Y down.
inline MapView metreView() {
  MapView v;
  v.view_scale = 1;
  v.axis_mode = 1;
  return v;
}

// A north-up geographic view: degrees x 100000 around (lon0, lat0) at one metre per arc
// second, the frame origin at canvas (100, 100 + height).
inline MapView degreeView(double lon0, double lat0, double height) {
  MapView v;
  v.view_scale = 1;
  v.axis_mode = 2;
  v.view_ymax = height;
  v.frame.geo_flag = true;
  v.frame.frame_ref_lon = static_cast<float>(lon0);
  v.frame.frame_ref_lat = static_cast<float>(lat0);
  v.frame.m_per_sec_lon = 1;
  v.frame.m_per_sec_lat = 1;
  return v;
}

// The pixel of a canvas position (display factor 0.5).
inline QPoint pixelOf(double cx, double cy) {
  return QPoint(static_cast<int>(std::floor(cx * 0.5)), static_cast<int>(std::floor(cy * 0.5)));
}

// Some pixel of the 2 x 2 block ending at p has the colour (a 2-pixel pen covers the
// pixel on either side of the line's pixel edge).
inline bool inkNear(const QImage& img, QPoint p, QRgb colour) {
  for (int dy = -1; dy <= 0; ++dy)
    for (int dx = -1; dx <= 0; ++dx) {
      const QPoint q = p + QPoint(dx, dy);
      if (img.rect().contains(q) && img.pixel(q) == colour) return true;
    }
  return false;
}

// Nothing but white in the 3 x 3 block around p.
inline bool whiteAround(const QImage& img, QPoint p) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const QPoint q = p + QPoint(dx, dy);
      if (img.rect().contains(q) && img.pixel(q) != qRgb(255, 255, 255)) return false;
    }
  return true;
}

// Pixels of a colour inside a rectangle.
inline int countColour(const QImage& img, const QRect& r, QRgb colour) {
  int n = 0;
  const QRect c = r & img.rect();
  for (int y = c.top(); y <= c.bottom(); ++y)
    for (int x = c.left(); x <= c.right(); ++x) n += img.pixel(x, y) == colour;
  return n;
}

}  // namespace vantrel::test
