#pragma once
// Orientation and point-in-triangle tests for the redraw, and the day count between dates.
#include <QtGlobal>

namespace vantrel {

namespace Global_sub {
// Where P lies against the directed line A->B: 1 left, -1 right, 2 on the segment (ends
// included), 0 on the line outside the segment.
// Inline: the fault-plane clip tests every grid node near a plane, and the edges' own
// differences then come out of its loops.
inline qint16 ccw_hantei(double ax, double ay, double bx, double by, double px, double py) {
  const double dx1 = bx - ax, dy1 = by - ay;
  const double dx2 = px - ax, dy2 = py - ay;
  if (dx2 * dy1 < dx1 * dy2) return 1;
  if (dx2 * dy1 > dx1 * dy2) return -1;
  if (dx1 * dx2 >= 0 && dy1 * dy2 >= 0 && dx2 * dx2 + dy2 * dy2 <= dx1 * dx1 + dy1 * dy1) return 2;
  return 0;
}
// 1 when P lies inside the triangle ABC or on an edge (corners in either turning direction).
inline qint16 tri_naigai(double px, double py, double ax, double ay, double bx, double by, double cx, double cy) {
  const qint16 c1 = ccw_hantei(ax, ay, bx, by, px, py);
  const qint16 c2 = ccw_hantei(bx, by, cx, cy, px, py);
  const qint16 c3 = ccw_hantei(cx, cy, ax, ay, px, py);
  if ((c1 == 1 && c2 == 1 && c3 == 1) || (c1 == -1 && c2 == -1 && c3 == -1)) return 1;
  if (c1 == 2 || c2 == 2 || c3 == 2) return 1;
  return 0;
}
}  // namespace Global_sub

// Days from the first date to the second (negative when it is earlier). Month and day out
// of range roll over as a calendar date does (month 13 is January of the next year, day 0
// the last day of the month before).
void days_between(qint16 year1, qint16 month1, qint16 day1, qint16 year2, qint16 month2, qint16 day2, qint32& days);

}  // namespace vantrel
