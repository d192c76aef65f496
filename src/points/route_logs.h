#pragma once
// Route logs drawn under the survey points: the field terminal's route files listed in
// keiro_out.dat and NMEA 0183 logs listed in keiro_out2.dat, both in <data>/chisou_men.
// Parsed logs are kept while their files are unchanged, so a redraw only checks the files.
#include "maps/device_context.h"
#include "maps/map_view.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantrel {

// One position of a route: X longitude and Y latitude in degrees x 100000; a flag of 0
// starts a new track, any other value joins the point to the one before it.
struct RoutePoint {
  double x = 0;
  double y = 0;
  double flag = 0;
};
using RouteTrack = std::vector<RoutePoint>;

// An NMEA coordinate field (ddmm.mmmm or dddmm.mmmm) in degrees x 100000, hemisphere not
// applied. A field without a decimal point is taken as whole minutes.
double nmeaCoordinate(const QString& field);
// False only when the sentence carries a checksum ("*hh" after the data) that is malformed
// or does not match the exclusive-or of the characters between "$" and "*".
bool nmeaChecksumAcceptable(const QString& sentence);
// The position of a "$GPGGA" sentence with its hemisphere letters applied (S and W
// negative); false for any other line, an empty position or a wrong checksum.
bool parseGpgga(const QString& sentence, RoutePoint& out);

// One "$GPRMC" fix as its sentence holds it: time hhmmss(.ss), status letter, latitude
// and longitude texts with their letters, date ddmmyy.
struct RmcFix {
  QString time, status, lat, ns, lon, ew, date;
  bool valid() const { return status == QLatin1String("A"); }
};
// False for any other line (the first field must be exactly "$GPRMC") or a wrong checksum.
bool parseGprmc(const QString& sentence, RmcFix& out);
// The sentence with its checksum "*hh" appended.
QString withNmeaChecksum(const QString& sentence);

// One route file of the field terminal: every line is a point (an empty line too):
// longitude and latitude in seconds of arc and the continue flag.
RouteTrack parseMobrixRoute(const QStringList& lines);
// One NMEA log as one track: the first accepted position has flag 0, the others 1.
RouteTrack parseNmeaLog(const QStringList& lines);

// The route files that keiro_out.dat names and that are regular files of length above 0
// in <data>/chisou_men/gps. Names that are not one plain file name are skipped.
QStringList mobrixRouteFiles(const QString& dataFolder);
// The NMEA logs that keiro_out2.dat names and that are regular files of length above 0.
QStringList nmeaLogFiles(const QString& dataFolder);

// Parsed logs by path, reused while the file's identity, size and times are unchanged.
class RouteLogCache {
 public:
  enum class Kind { Mobrix, Nmea };
  // The parsed log; an empty track when the file cannot be read.
  std::shared_ptr<const RouteTrack> get(const QString& path, Kind kind);
  // Drops every entry not named in these lists.
  void retainOnly(const QStringList& mobrix, const QStringList& nmea);
  std::size_t size() const { return entries_.size(); }
  // How many times a file was parsed (tests and benchmarks look at it).
  std::size_t parseCount() const { return parses_; }

 private:
  struct Stamp {
    std::uint64_t dev = 0, ino = 0;
    std::int64_t size = -1, mtimeNs = 0, ctimeNs = 0;
    bool operator==(const Stamp&) const = default;
  };
  struct Entry {
    Stamp stamp;
    std::shared_ptr<const RouteTrack> track;
  };
  static bool stampOf(const QString& path, Stamp& out);
  static std::string keyOf(const QString& path, Kind kind);
  std::unordered_map<std::string, Entry> entries_;
  std::size_t parses_ = 0;
};

// The cache the map's redraws share.
RouteLogCache& routeLogCache();

// The logs of both passes as one redraw sees them, in list order. The route files form one
// sequence (a file's first point joins the last point of the file before unless its flag
// is 0); each NMEA log starts with flag 0, so it is a track of its own.
struct RouteLogs {
  std::vector<std::shared_ptr<const RouteTrack>> mobrix;
  std::vector<std::shared_ptr<const RouteTrack>> nmea;
};
RouteLogs loadRouteLogs(const QString& dataFolder, RouteLogCache& cache);

// Magenta RGB(255, 0, 255) and red RGB(255, 0, 0) as colour values.
constexpr int kRouteColour = 0xFF00FF;
constexpr int kNmeaColour = 0x0000FF;

// Draws a sequence of tracks: a segment from each point whose flag is not 0 back to the
// point before it (the last point of the previous track for a track's first point).
void drawRouteTracks(DeviceContext& dc, MapView& view, const std::vector<std::shared_ptr<const RouteTrack>>& tracks,
                     int width, int colour);
// The route logs of the point layer: the route files (width 2, magenta), then the NMEA logs
// (width 3, red), through the current view.
void drawRouteLogs(DeviceContext& dc, MapView& view, const QString& dataFolder, RouteLogCache& cache);

}  // namespace vantrel
