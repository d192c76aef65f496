#include "core/triangle_date.h"


namespace vantrel {

namespace Global_sub {

qint16 ccw_hantei(double ax, double ay, double bx, double by, double px, double py) {
  const double dx1 = bx - ax, dy1 = by - ay;
  const double dx2 = px - ax, dy2 = py - ay;
  if (dx2 * dy1 < dx1 * dy2) return 1;
  if (dx2 * dy1 > dx1 * dy2) return -1;
  if (dx1 * dx2 >= 0 && dy1 * dy2 >= 0 && dx2 * dx2 + dy2 * dy2 <= dx1 * dx1 + dy1 * dy1) return 2;
  return 0;
}

qint16 tri_naigai(double px, double py, double ax, double ay, double bx, double by, double cx, double cy) {
  const qint16 c1 = ccw_hantei(ax, ay, bx, by, px, py);
  const qint16 c2 = ccw_hantei(bx, by, cx, cy, px, py);
  const qint16 c3 = ccw_hantei(cx, cy, ax, ay, px, py);
  if ((c1 == 1 && c2 == 1 && c3 == 1) || (c1 == -1 && c2 == -1 && c3 == -1)) return 1;
  if (c1 == 2 || c2 == 2 || c3 == 2) return 1;
  return 0;
}

}  // namespace Global_sub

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
