/*
 * Builds the fixed-column List1 rows and the List2 lines from record file lines, and reads the
 * device's date stamps by hand. tiltrakOutRows undoes the device's declination and stores each
 * line with column 11 set to 0. tiltrakOut2Rows turns such lines back into rows, at true north
 * when asked. Both skip header lines, stop at END in column 1, and end each row with tailColumns.
 */
#include "devices/record_list.h"

#include "core/basic_number.h"
#include "core/csv.h"
#include "devices/attitude_notation.h"


namespace vantrel::tiltrak {
namespace {

QString dateColumn(const QString& field) {
  // "2008/02/28 10:15" loses its century and becomes "08/02/28 10:15", 14 characters like the
  // padded fallback.
  if (auto dt = recordDateTime(field)) return dt->toString(QStringLiteral("yyyy/MM/dd HH:mm")).mid(2);
  // A text that is no date is shown as it stands, in the column's width.
  return (field + QString(14, QLatin1Char(' '))).left(14);
}

// The columns after the plunge, shared by both displays.
QString tailColumns(const FieldArray& f) {
  // Column 11 is right-aligned in three places, and columns 20 and 18 show "-" when they are
  // empty.
  return QStringLiteral("  ") + dateColumn(f[8]) + QStringLiteral("  ") + f[9].trimmed() + QLatin1Char(' ') +
         rightAlign(f[11], 3) + QLatin1Char(' ') + (f[20].isEmpty() ? QStringLiteral("-") : f[20]) +
         QLatin1Char(' ') + (f[18].isEmpty() ? QStringLiteral("-") : f[18]);
}

// No attitude in a column: nothing in it, or the device's "-0-".
bool noLineation(const QString& lineationColumn) {
  const QString t = lineationColumn.trimmed();
  return t.isEmpty() || t == QLatin1String("-0-");
}

}  // namespace

namespace {

bool isBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// A run of `min` to `max` ASCII digits at `i` (and no digit after it) into `value`.
bool digitRun(QStringView t, qsizetype& i, int min, int max, int& value, int* length = nullptr) {
  const qsizetype from = i;
  value = 0;
  while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
    // A digit past `max` fails the run outright, so "20081/02/28" is rejected rather than read as
    // the year 2008.
    if (i - from == max) return false;
    value = value * 10 + (t[i].unicode() - u'0');
    ++i;
  }
  if (length) *length = static_cast<int>(i - from);
  return i - from >= min;
}

}  // namespace

bool parseRecordStamp(QStringView t, RecordStamp& out) {
  const qsizetype n = t.size();
  qsizetype i = 0;
  while (i < n && isBlank(t[i].unicode())) ++i;
  RecordStamp s;
  int yearLength = 0;
  // Each separator may be "/" or "-" on its own, so "2008-02/28" is accepted. The comma operator
  // advances i only on a match.
  const auto separator = [&] { return i < n && (t[i] == u'/' || t[i] == u'-') && (++i, true); };
  if (!digitRun(t, i, 2, 4, s.year, &yearLength) || !separator() || !digitRun(t, i, 1, 2, s.month) || !separator() ||
      !digitRun(t, i, 1, 2, s.day))
    return false;
  // "08" becomes 2008 and "75" becomes 1975, while a three-digit year is kept as it stands.
  if (yearLength == 2) s.year += s.year < 50 ? 2000 : 1900;
  const qsizetype dateEnd = i;
  while (i < n && isBlank(t[i].unicode())) ++i;
  // If i is still dateEnd, no blank followed the day, so text such as "2008/02/28T10:15" fails.
  if (i < n) {
    // Blanks, then h:m with an optional :s, then only blanks.
    if (i == dateEnd || !digitRun(t, i, 1, 2, s.hour) || i >= n || t[i] != u':' || !digitRun(t, ++i, 1, 2, s.minute))
      return false;
    if (i < n && t[i] == u':' && !digitRun(t, ++i, 1, 2, s.second)) return false;
    while (i < n && isBlank(t[i].unicode())) ++i;
    if (i < n) return false;
  }
  // Ranges are checked only here, so 31 February or 25:00 fails. A date alone gives the time
  // 00:00:00.
  if (!QDate::isValid(s.year, s.month, s.day) || !QTime::isValid(s.hour, s.minute, s.second)) return false;
  out = s;
  return true;
}

std::optional<QDateTime> recordDateTime(const QString& text) {
  RecordStamp s;
  if (!parseRecordStamp(text, s)) return std::nullopt;
  // The device's clock is one fixed zone: the machine's zone and its clock changes play no part.
  return QDateTime(QDate(s.year, s.month, s.day), QTime(s.hour, s.minute, s.second), Qt::UTC);
}

bool isRecordHeader(const QString& line) {
  const QString first = line.section(QLatin1Char(','), 0, 0);
  return first.contains(QStringLiteral("計測")) || first.contains(QLatin1String("IDNO"));
}

// "7" with width 3 gives "  7", and "1234" gives "234".
QString rightAlign(const QString& text, int width) { return (QString(width, QLatin1Char(' ')) + text).right(width); }

RecordList tiltrakOutRows(const QStringList& fileLines) {
  RecordList out;
  FieldArray f(500);
  for (const QString& line : fileLines) {
    if (isRecordHeader(line)) continue;
    csv_split(line, f);
    if (f[1] == QLatin1String("END")) break;
    const QString id = rightAlign(f[1], 3), mode = rightAlign(f[2], 3);
    // A lineation of "0" with no plunge means none, and the roll column is then blanked as well.
    if (f[6].trimmed() == QLatin1String("0") && f[7].trimmed().isEmpty()) f[5].clear();
    const double g = val(f[11]);
    if (g != 0) {
      QString s, t;
      henkaku_hyouji_henkan(f[3], f[4], -g, s, t);
      f[3] = s;
      f[4] = t;
      if (!f[6].trimmed().isEmpty() && !f[7].trimmed().isEmpty()) {
        QString a, p;
        sen_henkaku_hyouji_henkan(f[6], f[7], -g, a, p);
        f[6] = a;
        f[7] = p;
      }
      // The stored line then holds strike, dip and lineation at magnetic north, with a device
      // declination of 0.
      f[11] = QStringLiteral("0");
    }
    const QString strike = rightAlign(f[3], 6), dip = rightAlign(f[4], 6), roll = rightAlign(f[5], 4);
    // Compass letters are cut from the plunge at their first place, so "30N" becomes "30", and the
    // List2 line keeps it that way.
    for (const char* letter : {"E", "W", "S", "N"}) {
      const qsizetype at = f[7].indexOf(QLatin1String(letter));
      if (at >= 0) f[7] = f[7].left(at);
    }
    QString lin = rightAlign(f[6], 3), plunge = rightAlign(f[7], 3);
    if (noLineation(f[6])) lin = plunge = QString(3, QLatin1Char(' '));
    out.rows << id + mode + strike + dip + roll + QStringLiteral("   ") + lin + plunge + tailColumns(f);
    QString l;
    for (int i = 1; i <= 21; ++i) l += f[i] + QLatin1Char(',');
    // Columns 1 to 21 each end in a comma and column 22 closes the line.
    out.lines << l + f[22];
  }
  return out;
}

QStringList tiltrakOut2Rows(const QStringList& lines, bool trueNorth, const QString& declinationText) {
  QStringList rows;
  FieldArray f(500);
  for (const QString& line : lines) {
    if (isRecordHeader(line)) continue;
    csv_split(line, f);
    if (f[1] == QLatin1String("END")) break;
    const QString id = rightAlign(f[1], 3), mode = rightAlign(f[2], 3);
    // In this pass the roll is blanked when it is "0" and no lineation is given.
    if (f[6].trimmed().isEmpty() && f[5].trimmed() == QLatin1String("0")) f[5].clear();
    QString strike = rightAlign(f[3], 6), dip = rightAlign(f[4], 6), roll = rightAlign(f[5], 4);
    QString lin = rightAlign(f[6], 4), plunge = rightAlign(f[7], 3);
    if (!trueNorth && noLineation(lin)) {
      lin = QString(4, QLatin1Char(' '));
      plunge = QString(3, QLatin1Char(' '));
    }
    if (trueNorth) {
      const double d = val(declinationText);
      QString s, t;
      // A record without a plane ("-0-" or nothing) has no strike to turn: read as a number
      // it would show a plane of strike d and dip 0 that was never measured.
      if (!noLineation(strike)) {
        henkaku_hyouji_henkan(strike, dip, d, s, t);
        // True-north values carry a "T": strike "123" shows as "  T123", and a lineation of "45"
        // shows as " T45" in its four places.
        strike = (QStringLiteral("     T") + s).right(6);
        dip = rightAlign(t, 6);
      }
      if (!noLineation(lin)) {
        QString a, p;
        sen_henkaku_hyouji_henkan(lin, plunge, d, a, p);
        if (p.endsWith(QLatin1Char('S')) || p.endsWith(QLatin1Char('N')) || p.endsWith(QLatin1Char('E')) ||
            p.endsWith(QLatin1Char('W')))
          p.chop(1);
        lin = (QStringLiteral("     T") + a).right(4);
        plunge = rightAlign(p, 3);
      }
      // Blanks the columns of records without a lineation, which were left unturned above.
      if (noLineation(lin)) {
        lin = QString(4, QLatin1Char(' '));
        plunge = QString(3, QLatin1Char(' '));
      }
    }
    rows << id + mode + strike + dip + roll + QStringLiteral("   ") + lin + plunge + tailColumns(f);
  }
  return rows;
}

}  // namespace vantrel::tiltrak
