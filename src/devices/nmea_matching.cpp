#include "devices/nmea_matching.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/csv.h"
#include "core/textfile.h"
#include "core/triangle_date.h"
#include "devices/record_list.h"

#include <QDate>

#include <cmath>
#include <limits>

namespace vantrel::tiltrak {
namespace {

// A fix's date ddmmyy and time hhmmss(.ss) as a receiver writes them: digits, and a day,
// hour, minute and second that exist. Anything else would be counted as another moment.
// Read by hand, one per fix of a day's log; a final line feed is let pass, as it always was.
bool fixTimeReadable(QStringView date, QStringView time) {
  const auto digits = [](QStringView t, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i)
      if (t[i] < u'0' || t[i] > u'9') return false;
    return true;
  };
  const auto number = [](QStringView t, qsizetype at) { return (t[at].unicode() - u'0') * 10 + (t[at + 1].unicode() - u'0'); };
  if (date.endsWith(u'\n')) date.chop(1);
  if (time.endsWith(u'\n')) time.chop(1);
  if (date.size() != 6 || !digits(date, 0, 6)) return false;
  if (!QDate::isValid(2000 + number(date, 4), number(date, 2), number(date, 0))) return false;
  if (time.size() < 6 || !digits(time, 0, 6)) return false;
  if (time.size() > 6 && (time[6] != u'.' || !digits(time, 7, time.size()))) return false;
  // Seconds such as 59.99999999999999999 read as 60.
  return number(time, 0) < 24 && number(time, 2) < 60 && (number(time, 4) < 59 || time.mid(4).toDouble() < 60);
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

namespace {

// One NMEA sentence appended to a byte buffer: the checksum is taken while appending, as
// withNmeaChecksum takes it (every character after the '$', low seven bits), and the text
// goes in as code page 932, as writeLines would write it.
class SentenceWriter {
 public:
  explicit SentenceWriter(QByteArray& out) : out_(out) {}
  void start(const char* head) {
    sum_ = 0;
    out_ += '$';
    ascii(head + 1);
  }
  void ascii(const char* text) {
    for (; *text; ++text) put(*text);
  }
  void put(char c) {
    sum_ ^= static_cast<unsigned char>(c);
    out_ += c;
  }
  void field(QStringView text) {
    const char16_t* u = text.utf16();
    const qsizetype n = text.size();
    unsigned sum = 0;
    bool plain = true;
    for (qsizetype i = 0; i < n; ++i) {
      sum ^= u[i] & 0x7Fu;
      plain = plain && u[i] < 0x80;
    }
    sum_ ^= sum;
    if (!plain) {
      appendCp932(out_, text);
      return;
    }
    const qsizetype at = out_.size();
    out_.resize(at + n);
    char* o = out_.data() + at;
    for (qsizetype i = 0; i < n; ++i) o[i] = static_cast<char>(u[i]);
  }
  void two(int v) {
    put(static_cast<char>('0' + v / 10));
    put(static_cast<char>('0' + v % 10));
  }
  void end() {
    static const char hex[] = "0123456789ABCDEF";
    const unsigned sum = sum_;
    out_ += '*';
    out_ += hex[(sum >> 4) & 0xF];
    out_ += hex[sum & 0xF];
    out_ += "\r\n";
  }

 private:
  QByteArray& out_;
  unsigned sum_ = 0;
};

// A moment of the export: the record's time moved to UTC.
struct Moment {
  int year, month, day, hour, minute, second;
};

// The record's time plus `shift` seconds, by whole date arithmetic. False when the result
// leaves years 1 to 9999, where the text of QDateTime is left to say it.
bool shifted(const RecordStamp& s, qint64 shift, Moment& out) {
  constexpr qint64 kBound = qint64(1) << 40;  // far past year 9999 either way, far from overflow
  if (shift > kBound || shift < -kBound) return false;
  const qint64 seconds = QDate(s.year, s.month, s.day).toJulianDay() * 86400 + s.hour * 3600 + s.minute * 60 +
                         s.second + shift;
  const qint64 days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  const qint64 inDay = seconds - days * 86400;
  const QDate d = QDate::fromJulianDay(days);
  if (!d.isValid() || d.year() < 1 || d.year() > 9999) return false;
  out = {d.year(), d.month(), d.day(), static_cast<int>(inDay / 3600), static_cast<int>(inDay / 60 % 60),
         static_cast<int>(inDay % 60)};
  return true;
}

// Fields 8 and 18 to 21 of a line as csv_split into 100 fields cuts them, and whether the
// line holds more than four fields.
bool exportFields(QStringView line, QStringView (&f)[22]) {
  for (auto& v : f) v = {};
  qsizetype from = 0;
  int i = 1;
  for (; i <= 21; ++i) {
    qsizetype comma = line.indexOf(u',', from);
    const bool last = comma < 0;
    if (last) comma = line.size();
    f[i] = line.mid(from, comma - from);
    from = comma + 1;
    if (last) break;
  }
  // i fields were cut (22 when there are more); an empty line has none.
  return !line.isEmpty() && i > 4;
}

QString padFive(QStringView text) {
  const qsizetype dot = text.indexOf(u'.');
  const QStringView whole = dot < 0 ? text : text.left(dot);
  QString out = whole.size() >= 5 ? QString() : QString(5 - whole.size(), u'0');
  out += whole.right(5);
  if (dot >= 0) out += text.mid(dot);
  return out;
}

}  // namespace

NmeaExport nmeaExport(const QStringList& listLines, double offsetHours, double cameraSeconds) {
  NmeaExport e;
  QByteArray& out = e.bytes;
  out.reserve(listLines.size() * 150 + 256);
  SentenceWriter w(out);
  const qint64 shift = static_cast<qint64>(std::llround(cameraSeconds - offsetHours * 3600.0));
  QStringView f[22];
  for (const QString& line : listLines) {
    if (!exportFields(line, f)) continue;
    // "-" stands for the device's void GPS status: no position to write.
    const QStringView lat = f[18].trimmed();
    if (lat.isEmpty() || f[19].trimmed().isEmpty() || lat == QLatin1String("-")) {
      ++e.unpositioned;
      continue;
    }
    RecordStamp stamp;
    if (!parseRecordStamp(f[8], stamp)) {
      ++e.undated;
      continue;
    }
    Moment m{};
    QString slowTime, slowDate;  // only for a moment outside years 1 to 9999
    const bool fast = shifted(stamp, shift, m);
    if (!fast) {
      const QDateTime utc =
          QDateTime(QDate(stamp.year, stamp.month, stamp.day), QTime(stamp.hour, stamp.minute, stamp.second), Qt::UTC)
              .addSecs(shift);
      slowTime = utc.toString(QStringLiteral("HHmmss"));
      slowDate = utc.toString(QStringLiteral("ddMMyy"));
    }
    const auto time = [&] {
      if (fast) {
        w.two(m.hour);
        w.two(m.minute);
        w.two(m.second);
      } else {
        w.field(slowTime);
      }
      w.ascii(".00");
    };
    const auto date = [&] {
      if (fast) {
        w.two(m.day);
        w.two(m.month);
        w.two(m.year % 100);
      } else {
        w.field(slowDate);
      }
    };
    if (e.exported == 0) {
      // The first line, and a first point at the whole minute with its position padded.
      out += "@Sonygps/ver1.0/wgs-84\r\n";
      const QString firstLat = padFive(f[18]) + QStringLiteral("01");
      const QString firstLon = padFive(f[20]) + QStringLiteral("01");
      const auto firstTime = [&] {
        if (fast) {
          w.two(m.hour);
          w.two(m.minute);
        } else {
          w.field(slowTime.left(4));
        }
        w.ascii("00.00");
      };
      const auto firstPosition = [&] {
        w.field(firstLat);
        w.put(',');
        w.field(f[19]);
        w.put(',');
        w.field(firstLon);
        w.put(',');
        w.field(f[21]);
      };
      w.start("$GPGGA,");
      firstTime();
      w.put(',');
      firstPosition();
      w.ascii(",1,08,,,M,,M,,");
      w.end();
      w.start("$GPRMC,");
      firstTime();
      w.ascii(",A,");
      firstPosition();
      w.ascii(",0.00,0,");
      date();
      w.ascii(",,");
      w.end();
    }
    ++e.exported;
    const auto position = [&] {
      w.field(f[18]);
      w.put(',');
      w.field(f[19]);
      w.put(',');
      w.field(f[20]);
      w.put(',');
      w.field(f[21]);
    };
    w.start("$GPGGA,");
    time();
    w.put(',');
    position();
    w.ascii(",1,08,,,M,,M,,");
    w.end();
    w.start("$GPRMC,");
    time();
    w.ascii(",A,");
    position();
    w.ascii(",0.00,0,");
    date();
    w.ascii(",,");
    w.end();
  }
  return e;
}

}  // namespace vantrel::tiltrak
