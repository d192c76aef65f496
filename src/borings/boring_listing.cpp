#include "borings/boring_listing.h"

#include "core/basic_number.h"
#include "core/paths.h"

namespace vantrel {
namespace {

QString rightIn10(const QString& s) { return (QString(10, QLatin1Char(' ')) + s).right(10); }

// Leading and trailing blanks removed (only blanks, as the filter texts are compared).
QString trimBlanks(const QString& s) {
  qsizetype a = 0, b = s.size();
  while (a < b && s.at(a) == QLatin1Char(' ')) ++a;
  while (b > a && s.at(b - 1) == QLatin1Char(' ')) --b;
  return s.mid(a, b - a);
}

}  // namespace

LogScan scanLogs(LogFormat format, const QString& folder, const QStringList& names) {
  LogScan scan;
  scan.files_found = static_cast<int>(names.size());
  scan.entries.reserve(static_cast<size_t>(std::min<qsizetype>(names.size(), kMaxCachedLogs)));
  BoringLogHeader h;
  BorLineStore store;
  for (const QString& name : names) {
    if (static_cast<int>(scan.entries.size()) >= kMaxCachedLogs) break;
    const LogRead r = readLogHeader(format, joinPath(folder, name), h, store);
    if (r != LogRead::Read) scan.unread.push_back({name, logReadReason(r)});
    LogCacheEntry e;
    e.file_name = name;
    e.collar_elevation = val(h.collar_elevation);
    e.total_length = val(h.total_length);
    e.site_address = h.site_address;
    scan.entries.push_back(std::move(e));
  }
  return scan;
}

QString listLine(const LogCacheEntry& e) {
  QString line = (e.file_name + QString(kListNameWidth, QLatin1Char(' '))).left(kListNameWidth);
  line += QLatin1Char(' ');
  line += rightIn10(formatMask(e.collar_elevation, QStringLiteral("####0.##0")));
  line += QLatin1Char(' ');
  line += rightIn10(formatMask(e.total_length, QStringLiteral("####0.0")));
  line += QStringLiteral("  ");
  line += e.site_address;
  return line;
}

bool passesFilters(const LogCacheEntry& e, const LogFilters& f) {
  if (!f.on) return true;
  if (f.byName && !e.file_name.contains(trimBlanks(f.name))) return false;
  if (f.byElevation && !(val(f.elevationFrom) <= e.collar_elevation && e.collar_elevation <= val(f.elevationTo)))
    return false;
  if (f.byLength && !(val(f.lengthFrom) <= e.total_length && e.total_length <= val(f.lengthTo))) return false;
  if (f.byAddress && !e.site_address.contains(trimBlanks(f.address))) return false;
  return true;
}

}  // namespace vantrel
