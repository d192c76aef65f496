/*
 * Converts positions held as degrees × 100000 to and from degrees, minutes and seconds. dmsOf does
 * the splitting, with the sign kept apart. dmsTexts gives its parts to three second decimals as
 * editable texts, and dmsValue reads such texts back. dmsReadout gives two decimals for display.
 */
#include "interaction/dms.h"

#include "core/basic_number.h"

#include <cmath>

namespace vantrel {

Dms dmsOf(double v, int secondDecimals) {
  Dms d;
  d.negative = v < 0;
  const double scale = std::pow(10.0, secondDecimals);
  // Whole units of the last second decimal: rounding first lets 59.999 become a minute.
  const double units = std::round(std::fabs(v) / 100000.0 * 3600.0 * scale);
  // A non-finite value or more than 9e15 units returns d with only its sign set. Below 2^53 every
  // whole unit is an exact double.
  if (!std::isfinite(units) || units > 9.0e15) return d;
  const double perMinute = 60 * scale, perDegree = 3600 * scale;
  // Example: 3512345 at three decimals gives 126444420 units, so 35 degrees, 7 minutes and 24.42
  // seconds.
  const double deg = std::floor(units / perDegree);
  const double rest = units - deg * perDegree;
  const double min = std::floor(rest / perMinute);
  d.degrees = static_cast<int>(deg);
  d.minutes = static_cast<int>(min);
  d.seconds = (rest - min * perMinute) / scale;
  return d;
}

DmsTexts dmsTexts(double v) {
  const Dms d = dmsOf(v, 3);
  // Each non-zero part carries the minus, so -50000 gives "0", "-30", "0" and never "-0".
  auto signedText = [&](const QString& t, bool zero) { return d.negative && !zero ? QLatin1Char('-') + t : t; };
  DmsTexts t;
  t.degrees = signedText(QString::number(d.degrees), d.degrees == 0);
  t.minutes = signedText(QString::number(d.minutes), d.minutes == 0);
  t.seconds = signedText(numberText(d.seconds), d.seconds == 0);
  return t;
}

double dmsValue(QStringView degrees, QStringView minutes, QStringView seconds) {
  // This undoes dmsTexts: "35", "7", "24.42" gives 3512345.
  return (val(degrees) * 3600 + val(minutes) * 60 + val(seconds)) / 3600 * 100000;
}

QString dmsReadout(double v, const QString& word, bool japanese) {
  const Dms d = dmsOf(v, 2);
  const QString deg = formatMask(d.degrees, QStringLiteral("###"));
  const QString min = formatMask(d.minutes, QStringLiteral("#0"));
  const QString sec = formatMask(d.seconds, QStringLiteral("##0.#0"));
  if (japanese) return word + deg + QStringLiteral("度") + min + QStringLiteral("分") + sec + QStringLiteral("秒");
  return word + deg + QLatin1Char(':') + min + QLatin1Char(':') + sec;
}

}  // namespace vantrel
