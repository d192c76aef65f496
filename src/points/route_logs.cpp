#include "points/route_logs.h"

#include "core/basic_number.h"
#include "core/csv.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "maps/primitives.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cmath>

namespace vantrel {

namespace {

QString listFile(const QString& dataFolder, const char* name) {
  return joinPath(findCaseInsensitive(dataFolder, QStringLiteral("chisou_men")), QString::fromLatin1(name));
}

QStringList listLines(const QString& path) {
  if (!fileExists(path)) return {};
  return readLines(path).value_or(QStringList());
}

int hexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  return -1;
}

}  // namespace

double nmeaCoordinate(const QString& field) {
  const qsizetype p = field.indexOf(QLatin1Char('.'));
  const QString whole = p < 0 ? field : field.left(p);
  const QString fraction = p < 0 ? QString() : field.mid(p);
  const QString s = (QStringLiteral("00000") + whole).right(5);
  const double degrees = val(s.left(3));
  const double minutes = val(s.mid(3, 2) + fraction);
  return (degrees + minutes / 60.0) * 100000.0;
}

bool nmeaChecksumAcceptable(const QString& sentence) {
  const qsizetype star = sentence.lastIndexOf(QLatin1Char('*'));
  if (star < 0) return true;
  const qsizetype start = sentence.startsWith(QLatin1Char('$')) ? 1 : 0;
  const QString given = sentence.mid(star + 1).trimmed();
  if (given.size() != 2) return false;
  const int hi = hexDigit(given.at(0)), lo = hexDigit(given.at(1));
  if (hi < 0 || lo < 0) return false;
  unsigned sum = 0;
  for (qsizetype i = start; i < star; ++i) {
    const char16_t u = sentence.at(i).unicode();
    if (u > 0x7F) return false;  // NMEA sentences are ASCII
    sum ^= u;
  }
  return sum == static_cast<unsigned>(hi * 16 + lo);
}

namespace {

// The reading of one sentence with the caller's field table (kept over a whole log).
bool parseGpggaWith(const QString& sentence, RoutePoint& out, FieldArray& f) {
  if (!sentence.startsWith(QLatin1String("$GPGGA,")) && sentence != QLatin1String("$GPGGA")) return false;
  csv_split(sentence, f);
  if (f[1] != QLatin1String("$GPGGA")) return false;
  const QString lat = f[3].trimmed();
  const QString lon = f[5].trimmed();
  if (lat.isEmpty() || lon.isEmpty()) return false;
  if (!nmeaChecksumAcceptable(sentence)) return false;
  out.y = nmeaCoordinate(lat);
  out.x = nmeaCoordinate(lon);
  if (f[4].trimmed() == QLatin1String("S")) out.y = -out.y;
  if (f[6].trimmed() == QLatin1String("W")) out.x = -out.x;
  return true;
}

}  // namespace

bool parseGpgga(const QString& sentence, RoutePoint& out) {
  FieldArray f(30);
  return parseGpggaWith(sentence, out, f);
}

bool parseGprmc(const QString& sentence, RmcFix& out) {
  if (!sentence.startsWith(QLatin1String("$GPRMC,")) && sentence != QLatin1String("$GPRMC")) return false;
  FieldArray f(100);
  csv_split(sentence, f);
  if (f[1] != QLatin1String("$GPRMC")) return false;
  if (!nmeaChecksumAcceptable(sentence)) return false;
  // The checksum closes the last field.
  for (int i = 1; i <= f.upper(); ++i) {
    const qsizetype star = f[i].indexOf(QLatin1Char('*'));
    if (star >= 0) f[i] = f[i].left(star);
  }
  out = RmcFix{f[2], f[3], f[4], f[5], f[6], f[7], f[10]};
  return true;
}

QString withNmeaChecksum(const QString& sentence) {
  unsigned sum = 0;
  for (qsizetype i = sentence.startsWith(QLatin1Char('$')) ? 1 : 0; i < sentence.size(); ++i)
    sum ^= sentence.at(i).unicode() & 0x7F;
  return sentence + QStringLiteral("*%1").arg(sum, 2, 16, QLatin1Char('0')).toUpper();
}

RouteTrack parseMobrixRoute(const QStringList& lines) {
  RouteTrack t;
  t.reserve(static_cast<size_t>(lines.size()));
  FieldArray f(30);
  for (const QString& line : lines) {
    csv_split(line, f);
    t.push_back({val(f[1]) * 100000.0 / 3600.0, val(f[2]) * 100000.0 / 3600.0, val(f[3])});
  }
  return t;
}

RouteTrack parseNmeaLog(const QStringList& lines) {
  RouteTrack t;
  RoutePoint p;
  FieldArray f(30);
  for (const QString& line : lines) {
    if (!parseGpggaWith(line, p, f)) continue;
    p.flag = t.empty() ? 0 : 1;
    t.push_back(p);
  }
  return t;
}

QStringList mobrixRouteFiles(const QString& dataFolder) {
  QStringList out;
  const QString gps = joinPath(findCaseInsensitive(dataFolder, QStringLiteral("chisou_men")), QStringLiteral("gps"));
  for (const QString& name : listLines(listFile(dataFolder, "keiro_out.dat"))) {
    // The list holds bare names of files in the route folder; anything else would reach
    // outside it.
    if (!isSafeComponent(name)) continue;
    // A list written on a system that ignores letter case may name the log in other case.
    const QString path = findCaseInsensitive(gps, name);
    if (fileExists(path)) out << path;
  }
  return out;
}

QStringList nmeaLogFiles(const QString& dataFolder) {
  QStringList out;
  for (const QString& line : listLines(listFile(dataFolder, "keiro_out2.dat"))) {
    // A list from the other system holds "D:\survey\logs\walk.nmea": its drive is dropped
    // and the log looked for beneath the data folder, as for a point's link.
    QString path = localPath(line, dataFolder);
    if (path.isEmpty()) continue;
    if (!fileExists(path)) {
      const QFileInfo named(path);
      path = findCaseInsensitive(named.path(), named.fileName());
    }
    if (fileExists(path)) out << path;
  }
  return out;
}

bool RouteLogCache::stampOf(const QString& path, Stamp& out) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out.dev = static_cast<std::uint64_t>(st.st_dev);
  out.ino = static_cast<std::uint64_t>(st.st_ino);
  out.size = static_cast<std::int64_t>(st.st_size);
  out.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  out.ctimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

std::shared_ptr<const RouteTrack> RouteLogCache::get(const QString& path, Kind kind) {
  static const auto empty = std::make_shared<const RouteTrack>();
  Stamp stamp;
  const std::string key = keyOf(path, kind);
  if (!stampOf(path, stamp)) {
    entries_.erase(key);
    return empty;
  }
  auto it = entries_.find(key);
  if (it != entries_.end() && it->second.stamp == stamp) return it->second.track;
  const QStringList lines = readLines(path).value_or(QStringList());
  ++parses_;
  auto track = std::make_shared<const RouteTrack>(kind == Kind::Mobrix ? parseMobrixRoute(lines)
                                                                        : parseNmeaLog(lines));
  // A file changed while it was read keeps no entry, so the next redraw reads it again.
  Stamp after;
  if (stampOf(path, after) && after == stamp) entries_[key] = Entry{stamp, track};
  else entries_.erase(key);
  return track;
}

std::string RouteLogCache::keyOf(const QString& path, Kind kind) {
  // Appended, not prefixed with operator+: GCC 12's release build warns (-Wrestrict) on
  // the inlined insert of a literal in front of a moved string.
  std::string key(1, kind == Kind::Mobrix ? 'M' : 'N');
  key += QFile::encodeName(path).toStdString();
  return key;
}

void RouteLogCache::retainOnly(const QStringList& mobrix, const QStringList& nmea) {
  std::unordered_map<std::string, Entry> kept;
  auto keep = [&](const QStringList& paths, Kind kind) {
    for (const QString& p : paths) {
      auto it = entries_.find(keyOf(p, kind));
      if (it != entries_.end()) kept.insert(*it);
    }
  };
  keep(mobrix, Kind::Mobrix);
  keep(nmea, Kind::Nmea);
  entries_.swap(kept);
}

RouteLogCache& routeLogCache() {
  static RouteLogCache cache;
  return cache;
}

RouteLogs loadRouteLogs(const QString& dataFolder, RouteLogCache& cache) {
  RouteLogs logs;
  const QStringList mobrix = mobrixRouteFiles(dataFolder);
  const QStringList nmea = nmeaLogFiles(dataFolder);
  for (const QString& p : mobrix) logs.mobrix.push_back(cache.get(p, RouteLogCache::Kind::Mobrix));
  for (const QString& p : nmea) logs.nmea.push_back(cache.get(p, RouteLogCache::Kind::Nmea));
  cache.retainOnly(mobrix, nmea);
  return logs;
}

void drawRouteTracks(DeviceContext& dc, MapView& view, const std::vector<std::shared_ptr<const RouteTrack>>& tracks,
                     int width, int colour) {
  const double f = dc.displayFactor();
  auto device = [f](float v) { return std::nearbyint(static_cast<double>(v) * f); };
  bool havePrevious = false;
  float prevX = 0, prevY = 0;
  for (const auto& track : tracks) {
    for (const RoutePoint& p : *track) {
      // Each point is converted once; both ends of a segment come out as they would
      // converted at the segment.
      float cx = 0, cy = 0;
      view.henkan_px(p.x, p.y, cx, cy);
      // A fix in the same device pixel as the one before makes a segment of no length,
      // which draws nothing; a day at 1 Hz is mostly such steps.
      if (havePrevious && p.flag != 0 && (device(cx) != device(prevX) || device(cy) != device(prevY)))
        ld(dc, prevX, prevY, cx, cy, 0, width, colour);
      prevX = cx;
      prevY = cy;
      havePrevious = true;
    }
  }
}

void drawRouteLogs(DeviceContext& dc, MapView& view, const QString& dataFolder, RouteLogCache& cache) {
  const RouteLogs logs = loadRouteLogs(dataFolder, cache);
  drawRouteTracks(dc, view, logs.mobrix, 2, kRouteColour);
  drawRouteTracks(dc, view, logs.nmea, 3, kNmeaColour);
}

}  // namespace vantrel
