// The point file reader (chisoumen_read, parsePointLine) and the point layer drawn from
// what it read, on a geographic and on a metre view.
#include "fuzz_target.h"

#include "maps/device_context.h"
#include "maps/map_view.h"
#include "points/point_drawing.h"
#include "points/point_record.h"
#include "points/point_table.h"
#include "points/route_logs.h"

#include <QImage>

#include <optional>

using namespace vantrel;

namespace {

void drawLayer(PointTable& table, MapView view) {
  QImage img(160, 160, QImage::Format_RGB32);
  img.fill(Qt::white);
  DeviceContext dc(&img);
  PointLayerSettings s;
  s.Check2 = true;  // number labels too
  s.sectionX1 = s.sectionY1 = 0;
  s.sectionX2 = s.sectionY2 = 100;
  PointLayerServices services;
  services.declination = [](double, double) { return std::optional<double>(-7.5); };
  RouteLogCache routes;
  services.routes = &routes;
  chiten_out(dc, view, table, s, services);
  dc.end();
}

}  // namespace

VANTREL_FUZZ_TARGET(point_file) {
  fuzz::setUp();
  const QByteArray bytes = fuzz::bytesOf(data, size);
  const QString path = fuzz::writeInput(QStringLiteral("data/chisou_men/fuzz.csv"), bytes);
  PointTable table;
  chisoumen_read(table, 1, {path});
  for (const PointEntry& e : table.entries()) formatPointLine(e);
  loadReportMessage(table.report);

  MapView metres;
  metres.view_scale = 1;
  metres.axis_mode = 1;
  drawLayer(table, metres);

  const MapView geo = fuzz::geographicView();
  drawLayer(table, geo);
  return 0;
}
