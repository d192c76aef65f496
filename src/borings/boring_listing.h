#pragma once
// The listing of the boring logs of a folder: each log read once into a cache, the fixed
// list line of a log, and the filters that pick lines from the cache.
#include "borings/boring_header.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vantrel {

// Logs the cache holds; a folder with more lists the first ones and says so.
constexpr int kMaxCachedLogs = 50000;

struct LogCacheEntry {
  QString file_name;  // without folder
  double collar_elevation = 0;
  double total_length = 0;
  QString site_address;
};

// A log the scan could not read, with the reason.
struct SkippedLog {
  QString file_name;
  QString reason;
};

struct LogScan {
  int files_found = 0;  // every file of the pattern, also beyond the cache's room
  std::vector<LogCacheEntry> entries;
  std::vector<SkippedLog> unread;  // listed all the same, with empty values
};

// Reads the logs `names` of `folder` once each, in that order, each from an empty header.
LogScan scanLogs(LogFormat format, const QString& folder, const QStringList& names);

// The `n` bytes of code page 932 text at `in` as the whole read searches them once decoded,
// written to `out` (room for `n`): CR LF and CR left out, a lead byte that its next byte
// cannot complete as '?' (it decodes as one bad character), a lead byte cut at the end
// left out. Returns the count written.
qsizetype joinCp932Lines(const char* in, qsizetype n, char* out);

// The line of `List1` for one cached log: the name in 22 characters, the elevation in
// "####0.##0" and the length in "####0.0", each right-aligned in 10, then the address.
QString listLine(const LogCacheEntry& e);
// Width of the name column; the registration takes the name back from it.
constexpr int kListNameWidth = 22;

// The filter frame's settings as texts, as the controls hold them.
struct LogFilters {
  bool on = false;                       // Check1
  bool byName = false, byElevation = false, byLength = false, byAddress = false;  // Check2..5
  QString name;                          // Text2
  QString elevationFrom, elevationTo;    // Text3, Text4
  QString lengthFrom, lengthTo;          // Text5, Text6
  QString address;                       // Text7
};

bool passesFilters(const LogCacheEntry& e, const LogFilters& f);

}  // namespace vantrel
