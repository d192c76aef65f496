// The route files of the field terminal and the NMEA logs, parsed and drawn.
#include "fuzz_target.h"

#include "core/cp932.h"
#include "maps/device_context.h"
#include "maps/map_view.h"
#include "points/route_logs.h"

#include <QImage>
#include <QRegularExpression>
#include <QStringList>

#include <memory>

using namespace vantrel;

// CR LF is tried before a lone CR or LF, so a CR LF ending makes one break and not an empty line
// between two. Both parsers then read the same list of lines.
VANTREL_FUZZ_TARGET(route_logs) {
  fuzz::setUp();
  const QString text = fromCp932(fuzz::bytesOf(data, size));
  const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  auto route = std::make_shared<const RouteTrack>(parseMobrixRoute(lines));
  auto nmea = std::make_shared<const RouteTrack>(parseNmeaLog(lines));
  for (const QString& line : lines) {
    RmcFix fix;
    // withNmeaChecksum is only given lines that parseGprmc accepted as a fix.
    if (parseGprmc(line, fix)) withNmeaChecksum(line);
  }

  QImage img(160, 160, QImage::Format_RGB32);
  img.fill(Qt::white);
  DeviceContext dc(&img);
  MapView view = fuzz::geographicView();
  // Each track is drawn on its own, in its own colour, over a geographic view of the 160 by 160
  // image.
  drawRouteTracks(dc, view, {route}, 2, kRouteColour);
  drawRouteTracks(dc, view, {nmea}, 3, kNmeaColour);
  dc.end();
  return 0;
}
