#include "borings/boring_listing.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/paths.h"

#include <QFile>
#include <QFileInfo>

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

// Bytes of an exchange file read first for its listing values; its header comes first
// and takes about 1.5 kB, while the layer data after it may run to megabytes.
constexpr qint64 kHeadBytes = 2048;

// What the first part of an exchange file gave: the listing's values, a datum that is no
// code, or nothing sure (the whole read decides).
enum class HeadListing { Listed, BadDatum, WholeRead };

// The listing's three values from the first part of an exchange file, searched as the
// whole text would be: a value found whole in a leading part of the text is the value the
// whole text gives. The datum is judged first, as the whole read does. WholeRead, with `h`
// unspecified, when the part does not hold the datum and all three values, or the file is
// one the whole read must judge (missing, empty, too large, unreadable).
HeadListing listingValuesFromHead(const QString& path, BoringLogHeader& h) {
  const QFileInfo fi(path);
  if (!fi.isFile() || fi.size() <= 0 || fi.size() > kMaxLogBytes) return HeadListing::WholeRead;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return HeadListing::WholeRead;
  const QByteArray head = f.read(std::min(fi.size(), kHeadBytes));
  if (head.isEmpty()) return HeadListing::WholeRead;
  // The part decodes as the whole does up to its last character, which a cut may have
  // split; no value ending before it can differ.
  QString text = fromCp932(head);
  text.remove(QStringLiteral("\r\n"));
  text.remove(QLatin1Char('\r'));
  const std::vector<QString> datum = xml_tag_value(text, QStringLiteral("測地系"), 1);
  if (datum.empty()) return HeadListing::WholeRead;
  if (!xmlDatumCode(datum.front())) return HeadListing::BadDatum;
  static const QString names[] = {QStringLiteral("調査位置住所"), QStringLiteral("孔口標高"), QStringLiteral("総掘進長")};
  QString values[3];
  for (int i = 0; i < 3; ++i) {
    std::vector<QString> v = xml_tag_value(text, names[i], 1);
    if (v.empty()) return HeadListing::WholeRead;
    values[i] = std::move(v.front());
  }
  h = BoringLogHeader{};
  h.site_address = std::move(values[0]);
  h.collar_elevation = std::move(values[1]);
  h.total_length = std::move(values[2]);
  return HeadListing::Listed;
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
    const QString path = joinPath(folder, name);
    LogRead r = LogRead::Read;
    switch (format == LogFormat::Xml ? listingValuesFromHead(path, h) : HeadListing::WholeRead) {
      case HeadListing::Listed: break;
      case HeadListing::BadDatum:
        h = BoringLogHeader{};
        r = LogRead::BadDatum;
        break;
      case HeadListing::WholeRead: r = readLogHeader(format, path, h, store); break;
    }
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
