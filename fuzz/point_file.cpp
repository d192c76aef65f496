// The point file reader (chisoumen_read, parsePointLine) and the point layer drawn from
// what it read, on a geographic and on a metre view; every record read, written as the
// point panel's save writes it and read again, writes the same line.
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
  loadReportMessage(table.report);

  // Read, written as a save writes it and read again: the same record. The save's form
  // rounds X and Y to two decimals and prints numbers in their print form, so the record is
  // compared as the line it writes; a text that would break the line's fields is refused
  // by every writer and left out here.
  QStringList first, again;
  for (const PointEntry& e : table.entries()) {
    if (fieldBreakingText(e) != 0) continue;
    const QString line = formatPointLine(e);
    const ParsedPoint back = parsePointLine(line);
    first << line;
    again << (back.loss == LineLoss::None ? formatPointLine(back.rec) : QStringLiteral("lost: ") + line);
  }
  fuzz::requireSame("point_file", QStringLiteral("point line"), first, again);

  MapView metres;
  metres.view_scale = 1;
  metres.axis_mode = 1;
  drawLayer(table, metres);

  const MapView geo = fuzz::geographicView();
  drawLayer(table, geo);
  return 0;
}
