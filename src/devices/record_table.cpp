/*
 * Turns the received answer into the record table. Each line longer than six characters, up to
 * kTableLineLimit, becomes a 22-column row under the Japanese header. Each row undoes the device's
 * declination, adds true-north columns by the declination box's text, and moves the GPS fields to
 * columns 18 to 21. buildRecordTable keeps the raw answer in TMP.TMP before it writes the table.
 */
#include "devices/record_table.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/csv.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "state/program_language.h"
#include "core/textfile.h"
#include "devices/attitude_notation.h"

namespace vantrel::tiltrak {

QString headerJapanese() {
  return QStringLiteral(
      "IDNO,計測モード,走向,傾斜,ﾛｰﾙ角,線構造方位,ﾌﾟﾗﾝｼﾞ角,年月日時分秒,記号,偏角表示(0が有),Tiltrak偏角,"
      "真北走向,傾斜,ﾛｰﾙ角,真北線構造方位,ﾌﾟﾗﾝｼﾞ角,計算偏角,経度,経度記号,緯度,緯度記号");
}

QString headerEnglish() {
  return QStringLiteral(
      "IDNO,Measure mODE,Strike,Dip,Role,Lineation Strike,Plunge,yy/mm/dd hh:mi:sec,Mark,Declination(0:on),"
      "TiltrakDeclination,TrueNorth,Dip,Role,TrueNorth Lineation Strike,Plunge,Declination,  ,Longitude, ,Latitude");
}

// mid(5) drops "IDNO,", so this header differs only in its first column name.
QString headerMatched() { return QStringLiteral("計測NO,") + headerJapanese().mid(5); }

QString headerFor(const QString& languageMode) {
  return languageOfWord(languageMode) == QLatin1String("English") ? headerEnglish() : headerJapanese();
}

QStringList keptLines(const QString& received) {
  QStringList out;
  for (const QString& line : splitLines(received)) {
    // Short lines and blank lines are left out, and the limit counts only the lines that are kept.
    if (line.size() <= 6) continue;
    if (out.size() >= kTableLineLimit) break;
    out << line;
  }
  return out;
}

QString recordTableRow(const QString& line, const QString& declinationText) {
  FieldArray f(500);
  csv_split(line, f);
  const double d = val(declinationText);
  const double g = val(f[11]);
  if (g != 0) {
    QString s, t;
    henkaku_hyouji_henkan(f[3], f[4], -g, s, t);
    f[3] = s;
    f[4] = t;
  }
  QString trueStrike, trueDip;
  // The true-north plane is taken from the strike and dip after the device's declination g has
  // been undone.
  henkaku_hyouji_henkan(f[3], f[4], d, trueStrike, trueDip);
  for (int i = 18; i <= 21; ++i) f[i].clear();
  const QString status = QString(f[12]).remove(QLatin1Char(' '));
  if (status == QLatin1String("A")) {
    // Status A copies columns 13 to 16 into 18 to 21, V fills them with "-", and any other status
    // leaves them empty. This must come before columns 12 to 16 are overwritten below.
    for (int i = 0; i < 4; ++i) f[18 + i] = f[13 + i];
  } else if (status == QLatin1String("V")) {
    for (int i = 18; i <= 21; ++i) f[i] = QStringLiteral("-");
  }
  f[12] = trueStrike;
  f[13] = trueDip;
  f[14] = f[5];
  if (f[6] == QLatin1String("0")) f[6].clear();
  const QString twoBlanks = QStringLiteral("  ");
  // Only mode L carries a lineation; every other mode gets two blanks in its four columns.
  if (f[2] != QLatin1String("L")) {
    f[6] = f[7] = f[15] = f[16] = twoBlanks;
  } else {
    QString a = f[6], p = f[7];
    if (g != 0) {
      QString a2, p2;
      sen_henkaku_hyouji_henkan(a, p, -g, a2, p2);
      a = a2;
      p = p2;
      f[6] = a;
      f[11] = QStringLiteral("0");
    }
    QString a3, p3;
    sen_henkaku_hyouji_henkan(a, p, d, a3, p3);
    f[15] = a3;
    f[16] = p3;
  }
  f[17] = declinationText;
  f[11] = QStringLiteral("0");
  QString row;
  for (int i = 1; i <= 21; ++i) row += f[i] + QLatin1Char(',');
  // Column 22 repeats the declination text.
  return row + declinationText;
}

QStringList recordTable(const QString& received, const QString& declinationText) {
  QStringList rows{headerJapanese()};
  for (const QString& line : keptLines(received)) rows << recordTableRow(line, declinationText);
  return rows;
}

bool buildRecordTable(const QByteArray& received, const QString& declinationText, QString* error) {
  // The received text is kept as it came; a failure here does not stop the table.
  writeBytes(receivedPath(), received + "\r\n");
  return writeLines(tablePath(), recordTable(fromCp932(received), declinationText), error);
}

QString rawLogPath() { return findCaseInsensitive(programFolder(), QStringLiteral("Tiltrak.tmp")); }
// Exactly TMP.TMP: the shapefile export's tmp.tmp is its own file, never overwritten here.
QString receivedPath() { return programFile(QStringLiteral("TMP.TMP")); }
QString tablePath() { return findCaseInsensitive(programFolder(), QStringLiteral("TMP2.TMP")); }

}  // namespace vantrel::tiltrak
