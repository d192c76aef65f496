/*
 * Turns List2 record lines, read by csv_split into a 100-field array indexed from 1, into what the
 * clinometer window writes. These are record file lines with true-north columns, spreadsheet rows
 * of 17 columns, and tab-separated stereonet lines with a mark and colours. Each function splits
 * its line afresh, and declinations arrive as text read with val. Attitudes go through the
 * attitude_notation conversions, which get copies wherever the record's own columns must stay as
 * read.
 */
#include "devices/record_exports.h"

#include "core/basic_number.h"
#include "core/csv.h"
#include "devices/attitude_notation.h"

#include <array>

namespace vantrel::tiltrak {

QString fileNumber(const QString& listRow) {
  // "12 " becomes "12", then "00012", then "012", while "1234" keeps only "123".
  return (QStringLiteral("000") + listRow.left(3).remove(QLatin1Char(' '))).right(3);
}

QString recordFileName(const QDateTime& when, const QString& first, const QString& last) {
  return when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QLatin1Char('_') + first + QLatin1Char('-') + last +
         QStringLiteral(".csv");
}

QString savedRecordLine(const QString& listLine, const QString& declinationText) {
  FieldArray f(100);
  csv_split(listLine, f);
  const double d = val(declinationText);
  // The conversions tidy the texts they are given (blanks, letter case): they get copies, so
  // the record's own columns are saved as they were read.
  QString strike = f[3], dip = f[4];
  QString s, t;
  // Columns 12 and 13 get the plane turned by d, and column 14 repeats the roll of column 5.
  henkaku_hyouji_henkan(strike, dip, d, s, t);
  f[12] = s;
  f[13] = t;
  f[14] = f[5];
  f[15].clear();
  f[16].clear();
  // A lineation with only one of its two parts is dropped whole, so columns 6 and 7 are either
  // both filled or both empty.
  if (f[6].trimmed().isEmpty() || f[7].trimmed().isEmpty()) {
    f[6].clear();
    f[7].clear();
  }
  if (!f[6].trimmed().isEmpty() && !f[7].trimmed().isEmpty() && f[6] != QLatin1String("-0-")) {
    QString a, p, trend = f[6], plunge = f[7];
    sen_henkaku_hyouji_henkan(trend, plunge, d, a, p);
    f[15] = a;
    f[16] = plunge;
  }
  f[17] = declinationText;
  QStringList cols;
  // Columns 18 to 21 are copied as read, so a matched position stays in the saved line.
  for (int i = 1; i <= 21; ++i) cols << f[i];
  return cols.join(QLatin1Char(','));
}

QString spreadsheetHeader(bool english) {
  return english ? QStringLiteral("NO,MeasureMode,Strike,Dip,Lineation Strike,Lineation Dip,Azimuth,Strike,,Dip,,"
                                  "Lineation Azimuth,Lineation Strike,,Lineation Dip,Declination,Comment")
                 : QStringLiteral("NO,計測モード,面走向,面傾斜,線走向,線傾斜,面走向基準,面走向値,面走向方位,面傾斜,"
                                  "面傾斜方向,線走向基準,線走向値,線走向方位,線傾斜,偏角,コメント");
}

QString spreadsheetLine(const QString& listLine, bool trueNorth, const QString& declinationText) {
  FieldArray f(100);
  csv_split(listLine, f);
  const double d = val(declinationText);
  std::array<QString, 18> c;
  c[1] = f[1];
  c[2] = f[2];
  // A lineation measured alone has no plane: its plane columns stay empty, as the
  // lineation columns of a plane do, rather than holding a plane of 0/0.
  const QString strike = f[3].trimmed();
  if (!strike.isEmpty() && strike != QLatin1String("-0-")) {
    QString s = f[3], t = f[4];
    if (trueNorth) {
      QString s2, t2;
      henkaku_hyouji_henkan(s, t, d, s2, t2);
      s = s2;
      t = t2;
    }
    double az = 0, angle = 0;
    kakudo_henkan(s, t, az, angle);
    c[3] = formatMask(az, QStringLiteral("#####0"));
    c[4] = formatMask(angle, QStringLiteral("#####0"));
    const QuadrantText q = soukou_henkan(az, angle);
    c[8] = q.angle;
    c[7] = q.first;
    c[9] = q.last;
    c[10] = q.dip;
    c[11] = q.side;
  }
  // An azimuth of "0" counts as no lineation here, as it does in hasAttitude.
  if (f[6] == QLatin1String("0")) f[6].clear();
  const QString lin = f[6].trimmed();
  if (lin != QLatin1String("-0-") && !lin.isEmpty()) {
    QString a = f[6], p = f[7];
    if (trueNorth) {
      QString a2, p2;
      sen_henkaku_hyouji_henkan(a, p, d, a2, p2);
      a = a2;
      p = p2;
    }
    double laz = 0, lpl = 0;
    sen_kakudo_henkan(a, p, laz, lpl);
    c[5] = formatMask(laz, QStringLiteral("#####0"));
    c[6] = formatMask(lpl, QStringLiteral("#####0"));
    const QuadrantText l = sen_soukou_henkan(laz, lpl);
    c[13] = l.angle;
    c[12] = l.first;
    c[14] = l.last;
    c[15] = l.dip;
  }
  // The declination column shows what was applied: d for true north, 0 for magnetic.
  const double applied = trueNorth ? d : 0;
  QString line;
  for (int i = 1; i <= 15; ++i) line += c[i] + QLatin1Char(',');
  line += printForm(applied) + QLatin1Char(',');
  // The comment column joins the number padded to three digits, column 8 and column 9; an id of
  // "7" gives "007".
  line += formatMask(val(f[1]), QStringLiteral("#000")) + QLatin1Char(' ') + f[8] + QLatin1Char(' ') + f[9];
  return line;
}

QString stereonetMark(const QString& t) {
  static const std::pair<const char*, const char*> marks[] = {{"＋", "Cross"}, {"×", "DCross"},   {"●", "Circle"},
                                                              {"■", "Rect"},  {"◆", "Spade"},     {"▲", "Triangle"},
                                                              {"▼", "RTriangle"}, {"★", "Star"}};
  for (const auto& [text, name] : marks)
    if (t == QString::fromUtf8(text)) return QLatin1String(name);
  return {};
}

QString stereonetColour(const QColor& c) {
  return QStringLiteral("RGB[%1,%2,%3]").arg(c.red()).arg(c.green()).arg(c.blue());
}

int fieldCount(const QString& listLine) {
  FieldArray f(100);
  // Only csv_split's count is used; the fields are discarded.
  return csv_split(listLine, f);
}

bool hasAttitude(const QString& listLine, bool lineation) {
  FieldArray f(100);
  csv_split(listLine, f);
  const QString t = f[lineation ? 6 : 3].trimmed();
  return !t.isEmpty() && t != QLatin1String("-0-") && !(lineation && t == QLatin1String("0"));
}

QString stereonetLine(const QString& listLine, bool lineation, const QString& markText, const QString& sizeText,
                      const QColor& fill, const QColor& frame) {
  FieldArray f(100);
  csv_split(listLine, f);
  double a = 0, b = 0;
  // A lineation takes its two numbers from columns 6 and 7, a plane from columns 3 and 4, and
  // these become the first two fields.
  if (lineation) sen_kakudo_henkan(f[6], f[7], a, b);
  else kakudo_henkan(f[3], f[4], a, b);
  const QString label = formatMask(val(f[1]), QStringLiteral("#000")) + QLatin1Char(' ') + f[2] + QLatin1Char(' ') +
                        f[8] + QLatin1Char(' ') + f[9];
  // The braces open before the mark name and close after the frame colour, so fields 5 to 12 form
  // one group. The size is doubled, so "3" gives "6".
  const QStringList fields{numberText(a),
                           numberText(b),
                           QStringLiteral("L"),
                           label,
                           QLatin1Char('{') + stereonetMark(markText),
                           formatMask(2 * val(sizeText), QStringLiteral("###")),
                           QStringLiteral("-1"),
                           QStringLiteral("4"),
                           QStringLiteral("0"),
                           QStringLiteral("-1"),
                           stereonetColour(fill),
                           stereonetColour(frame) + QLatin1Char('}')};
  return fields.join(QLatin1Char('\t'));
}

}  // namespace vantrel::tiltrak
