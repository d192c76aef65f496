/*
 * Carries clinometer records into a point table and then into the point file on disk.
 * registerRecords updates every own starred entry whose label matches a record's ID, or else
 * appends a point at the record's GPS position. registerIntoPointFile runs it inside the keeper's
 * change of the file, on a table read from that same file. It writes back only the lines whose
 * bytes changed, plus the new points at the end. Entries from other files and reserved entries are
 * never touched.
 */
#include "devices/registration.h"

#include "points/point_file_keeper.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/csv.h"

namespace vantrel::tiltrak {
namespace {

// Entries read from the point file itself (source 0) and not reserved. Only these are updated, or
// count as an existing point at a position.
bool ownEntry(const PointEntry& e) { return e.source == 0 && !e.reserved; }

void setLineation(PointRecord& p, const ClinoRecord& r) {
  // Both columns are cleared first, so a record without lineation also wipes an old one.
  p.f22.clear();
  p.f23.clear();
  // Plane rows carry blanks in the lineation columns: no lineation, as "-0-".
  if (r.lineation != QLatin1String("-0-") && !r.lineation.trimmed().isEmpty()) {
    p.f22 = r.lineation;
    p.f23 = r.plunge;
  }
}

// An entry whose line holds more than the table keeps is written back from its line: the
// changed fields are put into that line, the rest of it stays.
void patchRaw(PointEntry& p) {
  // Columns are 0-based here, so f19 goes to item 18 and f21 to f23 go to items 20 to 22. The line
  // is padded to 24 items so that a short line still takes every field.
  QStringList items = fromCp932(p.raw).split(QLatin1Char(','));
  while (items.size() < 24) items << QString();
  items[6] = p.strike;
  items[7] = p.dip;
  items[18] = p.f19;
  items[20] = p.f21;
  items[21] = p.f22;
  items[22] = p.f23;
  p.raw = toCp932(items.join(QLatin1Char(',')));
}

}  // namespace

double positionAngle(const QString& text, int degreeDigits) {
  const double degrees = val(text.left(degreeDigits));
  const double minutes = val(text.mid(degreeDigits));
  // Example: "3540.5000" with 2 degree digits is 35 degrees and 40.5 minutes. That gives (126000 +
  // 2430) / 3600 = 35.675 degrees, stored as 3567500.
  return (degrees * 3600 + minutes * 60) / 3600 * 100000;
}

std::optional<ClinoRecord> recordFromListLine(const QString& line) {
  FieldArray f(30);
  // List columns used: 1 ID, 3 and 4 strike and dip, 6 and 7 lineation and plunge, 8 date and
  // time, 11 device declination, and 18 to 21 latitude, N/S, longitude, E/W.
  if (csv_split(line, f) <= 4) return std::nullopt;
  ClinoRecord r;
  r.id = val(f[1]);
  r.strike = f[3];
  r.dip = f[4];
  r.lineation = f[6];
  r.plunge = f[7];
  r.deviceDeclination = val(f[11]);
  r.dateTime = f[8];
  // Both position texts need at least two characters; otherwise lon and lat keep the no-position
  // value.
  if (f[20].size() >= 2 && f[18].size() >= 2) {
    double lon = positionAngle(f[20], 3), lat = positionAngle(f[18], 2);
    if (f[21] == QLatin1String("W")) lon = -lon;
    if (f[19] == QLatin1String("S")) lat = -lat;
    r.lon = val(formatMask(lon, QStringLiteral("######0.#0")));
    r.lat = val(formatMask(lat, QStringLiteral("######0.#0")));
  }
  return r;
}

RegistrationResult registerRecords(PointTable& table, const std::vector<ClinoRecord>& records) {
  RegistrationResult res;
  for (const ClinoRecord& r : records) {
    int updated = 0;
    // Scans from the last entry to the first and updates every matching entry, not only the first
    // one found.
    for (int k = table.count(); k >= 1; --k) {
      PointEntry& p = table.at(k);
      if (!ownEntry(p) || !p.number.contains(QLatin1Char('*')) || val(p.label) != r.id) continue;
      ++updated;
      p.strike = r.strike;
      p.dip = r.dip;
      // Field 19 only flags that the device applied a declination of its own.
      p.f19 = r.deviceDeclination != 0 ? QStringLiteral("1") : QString();
      p.f21 = r.dateTime;
      setLineation(p, r);
      if (p.keepRaw) patchRaw(p);
    }
    res.written += updated;
    if (updated > 0) continue;
    // Any negative coordinate leaves the record unplaced: the no-position value, but also a real
    // position west or south.
    if (r.lon < 0 || r.lat < 0) {
      ++res.unplaced;
      continue;
    }
    bool there = false;
    // A record whose position already holds an own point adds nothing and is counted nowhere.
    for (int k = table.count(); k >= 1 && !there; --k) {
      const PointEntry& p = table.at(k);
      there = ownEntry(p) && p.x == r.lon && p.y == r.lat;
    }
    if (there) continue;
    const int n = table.append();
    // append gives 0 when the table is full; the records after this one are then not looked at.
    if (n == 0) {
      res.full = true;
      break;
    }
    PointEntry& p = table.at(n);
    p.boundary = 1;
    p.x = r.lon;
    p.y = r.lat;
    p.strike = r.strike;
    p.dip = r.dip;
    p.f21 = r.dateTime;
    setLineation(p, r);
    // On a new point a lineation without plunge is dropped; an updated point keeps it.
    if (p.f23.isEmpty()) p.f22.clear();
    p.size = 0;
    ++res.written;
    ++res.added;
    res.addedAt.emplace_back(r.lon, r.lat);
  }
  return res;
}

namespace {

// The line a point is written as: kept whole when the table could not read all of it.
QByteArray pointLineBytes(const PointEntry& e) {
  if (e.keepRaw) return e.raw;
  QByteArray out;
  appendPointLine(out, e);
  return out;
}

}  // namespace

KeeperResult registerIntoPointFile(const QString& path, const std::vector<ClinoRecord>& records,
                                   RegistrationResult& result, PointLoadReport& report) {
  return changePointFile(path, [&](PointFileLines& f) {
    // The table of the very bytes the keeper read: its line numbers are the lines' places.
    PointTable table;
    chisoumen_read(table, 1, {path});
    report = table.report;
    // Returning false here changes nothing; report tells the caller that the file was too large.
    if (table.report.overLimit) return false;
    std::vector<QByteArray> before;
    before.reserve(static_cast<size_t>(table.count()));
    // The bytes of each entry before registration, indexed as at(k) minus one, show which lines
    // the registration changed.
    for (const PointEntry& e : table.entries()) before.push_back(pointLineBytes(e));
    result = registerRecords(table, records);
    for (int k = 1; k <= table.count(); ++k) {
      const PointEntry& e = table.at(k);
      // Entries without a file line are the points registerRecords appended.
      if (e.fileLine < 0) {
        f.append(pointLineBytes(e));
        continue;
      }
      const QByteArray now = pointLineBytes(e);
      // Only changed lines within the file's line count are replaced, so every other line keeps
      // its exact bytes.
      if (now != before[static_cast<size_t>(k - 1)] && e.fileLine < static_cast<qsizetype>(f.lines.size()))
        f.lines[static_cast<size_t>(e.fileLine)] = now;
    }
    // True only when a point was updated or added.
    return result.written > 0;
  });
}

}  // namespace vantrel::tiltrak
