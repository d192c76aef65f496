#include "core/triangle_date.h"

namespace vantrel {

namespace {
// Days since 1970-01-01 of a proleptic Gregorian date (every 16-bit year is valid).
qint64 daysFromCivil(qint64 y, qint64 m, qint64 d) {
  y -= m <= 2;
  const qint64 era = (y >= 0 ? y : y - 399) / 400;
  const qint64 yoe = y - era * 400;
  const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// A calendar date from year, month and day, normalised the way a date serial is: the month
// carries into the year, the day counts on from the first of the month.
qint64 dayNumber(qint64 year, qint64 month, qint64 day) {
  const qint64 m0 = month - 1;
  const qint64 carry = m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
  return daysFromCivil(year + carry, m0 - carry * 12 + 1, 1) + (day - 1);
}
}  // namespace

void days_between(qint16 year1, qint16 month1, qint16 day1, qint16 year2, qint16 month2, qint16 day2, qint32& days) {
  days = static_cast<qint32>(dayNumber(year2, month2, day2) - dayNumber(year1, month1, day1));
}

}  // namespace vantrel
