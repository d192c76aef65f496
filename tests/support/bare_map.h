#pragma once
// A white square canvas with map metres drawn straight onto it (scale 1, no sheet) and the
// point layer's settings of a plain drawing: where a test has the map draw points alone.
#include "maps/device_context.h"
#include "maps/map_view.h"
#include "points/point_drawing.h"

#include <QImage>

namespace vantrel::test {

struct BareMap {
  QImage img;
  DeviceContext dc;
  MapView view;
  PointLayerSettings settings;

  explicit BareMap(int side) : img(whiteSquare(side)), dc(&img) {
    view.view_scale = 1;
    view.axis_mode = 1;
    settings.sectionX1 = settings.sectionX2 = settings.sectionY1 = settings.sectionY2 = -1000;
  }

 private:
  static QImage whiteSquare(int side) {
    QImage i(side, side, QImage::Format_RGB32);
    i.fill(Qt::white);
    return i;
  }
};

}  // namespace vantrel::test
