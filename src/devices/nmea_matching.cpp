#include "devices/nmea_matching.h"

#include "core/basic_number.h"
#include "core/csv.h"
#include "core/textfile.h"
#include "core/triangle_date.h"
#include "devices/record_list.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace vantrel::tiltrak {
namespace {

QString padFive(const QString& text) {
  const qsizetype dot = text.indexOf(QLatin1Char('.'));
  const QString whole = dot < 0 ? text : text.left(dot);
  return (QStringLiteral("00000") + whole).right(5) + (dot < 0 ? QString() : text.mid(dot));
}

// A fix's date ddmmyy and time hhmmss(.ss) as a receiver writes them: digits, and a day,
// hour, minute and second that exist. Anything else would be counted as another moment.
bool fixTimeReadable(const QString& date, const QString& time) {
  static const QRegularExpression dateRe(QStringLiteral("^\\d{6}$"));
  static const QRegularExpression timeRe(QStringLiteral("^(\\d{2})(\\d{2})(\\d{2}(?:\\.\\d*)?)$"));
  if (!dateRe.match(date).hasMatch()) return false;
  if (!QDate(2000 + date.mid(4, 2).toInt(), date.mid(2, 2).toInt(), date.mid(0, 2).toInt()).isValid()) return false;
  const auto m = timeRe.match(time);
  return m.hasMatch() && m.captured(1).toInt() < 24 && m.captured(2).toInt() < 60 && m.captured(3).toDouble() < 60;
}

}  // namespace

std::optional<qint32> timeCount(int year, int month, int day, double hour, double minute, double second) {
  // The date parts pass through 16 bits; the count itself spans 1938 to 2074.
  const auto in16 = [](int v) { return v >= -32768 && v <= 32767; };
  if (!in16(year) || !in16(month) || !in16(day)) return std::nullopt;
  qint32 days = 0;
  days_between(2006, 1, 1, static_cast<qint16>(year), static_cast<qint16>(month), static_cast<qint16>(day), days);
  const double sum = std::nearbyint(static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second);
  if (!(sum >= std::numeric_limits<qint32>::min() && sum <= std::numeric_limits<qint32>::max())) return std::nullopt;
  return static_cast<qint32>(sum);
}

std::optional<qint32> recordTimeCount(const QString& column8) {
  const auto dt = recordDateTime(column8);
  if (!dt) return std::nullopt;
  return timeCount(dt->date().year(), dt->date().month(), dt->date().day(), dt->time().hour(), dt->time().minute(),
                   dt->time().second());
}

void GpsFixTable::addLines(const QStringList& lines, double offsetHours) {
  RmcFix rmc;
  for (const QString& line : lines) {
    if (static_cast<int>(fixes_.size()) >= kLimit) return;
    if (!parseGprmc(line, rmc)) {
      // Only a $GPRMC line whose checksum does not fit is refused here; other sentences
      // are none of this table's business.
      if (line.startsWith(QLatin1String("$GPRMC,")) || line.startsWith(QLatin1String("$GPRMC*"))) ++dropped_.checksum;
      continue;
    }
    if (!fixTimeReadable(rmc.date, rmc.time)) {
      // A void fix (a receiver still without a position often writes no date) gives no
      // position anyway; a valid one left out is told.
      if (rmc.valid()) ++dropped_.badTime;
      continue;
    }
    const double hour = val(rmc.time.mid(0, 2)) + offsetHours;
    const double minute = val(rmc.time.mid(2, 2));
    const double second = val(rmc.time.mid(4));
    const int year = 2000 + static_cast<int>(val(rmc.date.mid(4, 2)));
    const int month = static_cast<int>(val(rmc.date.mid(2, 2)));
    const int day = static_cast<int>(val(rmc.date.mid(0, 2)));
    // A fix whose time the count cannot hold matches no record.
    if (const auto count = timeCount(year, month, day, hour, minute, second)) fixes_.push_back({*count, rmc});
    else if (rmc.valid()) ++dropped_.badTime;
  }
}

int GpsFixTable::read(const QStringList& paths, double offsetHours) {
  clear();
  for (const QString& path : paths) {
    if (!fileExists(path)) continue;
    if (auto lines = readLines(path)) addLines(*lines, offsetHours);
  }
  return static_cast<int>(fixes_.size());
}

int GpsFixTable::match(qint32 t) const {
  for (size_t i = 0; i < fixes_.size(); ++i) {
    const GpsFix& f = fixes_[i];
    if (!f.rmc.valid()) continue;
    if (std::abs(static_cast<qint64>(f.count) - t) < 16) return static_cast<int>(i);
  }
  return -1;
}

QStringList matchRecordLines(const QStringList& fileLines, const GpsFixTable& fixes, int* matched, int* undated) {
  QStringList out;
  int n = 0, noTime = 0;
  FieldArray f(100);
  for (const QString& line : fileLines) {
    if (isRecordHeader(line)) continue;
    csv_split(line, f);
    if (f[1] == QLatin1String("END")) break;
    const auto t = recordTimeCount(f[8]);
    if (!t) ++noTime;
    const int j = t ? fixes.match(*t) : -1;
    if (j < 0) {
      out << line;
      continue;
    }
    const RmcFix& r = fixes.fixes()[static_cast<size_t>(j)].rmc;
    f[18] = r.lat;
    f[19] = r.ns;
    f[20] = r.lon;
    f[21] = r.ew;
    QStringList cols;
    for (int i = 1; i <= 21; ++i) cols << f[i];
    out << cols.join(QLatin1Char(','));
    ++n;
  }
  if (matched) *matched = n;
  if (undated) *undated = noTime;
  return out;
}

NmeaExport nmeaExport(const QStringList& listLines, double offsetHours, double cameraSeconds) {
  NmeaExport e;
  QStringList body;
  FieldArray f(100);
  QString firstTime, firstLat, firstLon, firstNs, firstEw, firstDate;
  for (const QString& line : listLines) {
    const int n = csv_split(line, f);
    if (n <= 4) continue;
    // "-" stands for the device's void GPS status: no position to write.
    if (f[18].trimmed().isEmpty() || f[19].trimmed().isEmpty() || f[18].trimmed() == QLatin1String("-")) {
      ++e.unpositioned;
      continue;
    }
    const auto dt = recordDateTime(f[8]);
    if (!dt) {
      ++e.undated;
      continue;
    }
    const QDateTime utc = dt->addSecs(static_cast<qint64>(std::llround(cameraSeconds - offsetHours * 3600.0)));
    const QString time = utc.toString(QStringLiteral("HHmmss")) + QStringLiteral(".00");
    const QString date = utc.toString(QStringLiteral("ddMMyy"));
    if (e.exported == 0) {
      firstTime = utc.toString(QStringLiteral("HHmm")) + QStringLiteral("00.00");
      firstLat = padFive(f[18]) + QStringLiteral("01");
      firstLon = padFive(f[20]) + QStringLiteral("01");
      firstNs = f[19];
      firstEw = f[21];
      firstDate = date;
    }
    ++e.exported;
    body << withNmeaChecksum(QStringLiteral("$GPGGA,%1,%2,%3,%4,%5,1,08,,,M,,M,,").arg(time, f[18], f[19], f[20], f[21]));
    body << withNmeaChecksum(
        QStringLiteral("$GPRMC,%1,A,%2,%3,%4,%5,0.00,0,%6,,").arg(time, f[18], f[19], f[20], f[21], date));
  }
  if (e.exported == 0) return e;
  e.lines << QStringLiteral("@Sonygps/ver1.0/wgs-84");
  e.lines << withNmeaChecksum(
      QStringLiteral("$GPGGA,%1,%2,%3,%4,%5,1,08,,,M,,M,,").arg(firstTime, firstLat, firstNs, firstLon, firstEw));
  e.lines << withNmeaChecksum(QStringLiteral("$GPRMC,%1,A,%2,%3,%4,%5,0.00,0,%6,,")
                                  .arg(firstTime, firstLat, firstNs, firstLon, firstEw, firstDate));
  e.lines += body;
  return e;
}

}  // namespace vantrel::tiltrak
