#pragma once
// Orientation and point-in-triangle tests for the redraw, and the day count between dates.
#include <QtGlobal>

namespace vantrel {

namespace Global_sub {
// Where P lies against the directed line A->B: 1 left, -1 right, 2 on the segment (ends
// included), 0 on the line outside the segment.
qint16 ccw_hantei(double ax, double ay, double bx, double by, double px, double py);
// 1 when P lies inside the triangle ABC or on an edge (corners in either turning direction).
qint16 tri_naigai(double px, double py, double ax, double ay, double bx, double by, double cx, double cy);
}  // namespace Global_sub

// Days from the first date to the second (negative when it is earlier). Month and day out
// of range roll over as a calendar date does (month 13 is January of the next year, day 0
// the last day of the month before).
void days_between(qint16 year1, qint16 month1, qint16 day1, qint16 year2, qint16 month2, qint16 day2, qint32& days);

}  // namespace vantrel
