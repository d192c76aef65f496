/*
 * Decides whether a point lies inside a vertex chain by counting where a horizontal ray crosses
 * its edges. KOUTEN finds each crossing by Cramer's rule and rounds it and its inputs before the
 * on-segment test. handan runs one pass of KOUTEN calls and, on an even count, a second pass from
 * a shifted start.
 */
#include "sections/plane_geometry.h"

#include "core/basic_number.h"

#include <cmath>
#include <stdexcept>

namespace vantrel {
namespace {

void checkFinite(double v) {
  if (!std::isfinite(v)) throw std::overflow_error("KOUTEN: arithmetic overflow");
}

bool between(double v, double a, double b) { return (a <= v && v <= b) || (b <= v && v <= a); }

}  // namespace

double decimal_round_trip(double v) {
  // Integers below 10^15 come back unchanged; skip the text for them.
  if (v == std::trunc(v) && std::fabs(v) < 1e15) return v;
  return val(formatMask(v, QStringLiteral("###########0.##########0")));
}

void KOUTEN(double& x1, double& y1, double& x2, double& y2, double& x3, double& y3, double& x4, double& y4,
            double& X, double& Y, qint16& flag) {
  X = -9999;
  Y = -9999;
  flag = 0;
  const double dx1 = x2 - x1, dy1 = y2 - y1;
  const double len1 = dx1 * dx1 + dy1 * dy1;
  checkFinite(len1);
  // !(len1 > 0) also returns on a NaN length, leaving the -9999 markers.
  if (!(len1 > 0)) return;
  const double dx2 = x4 - x3, dy2 = y4 - y3;
  const double len2 = dx2 * dx2 + dy2 * dy2;
  checkFinite(len2);
  if (!(len2 > 0)) return;
  const double a1 = -dy1, b1 = dx1, c1 = x1 * y2 - y1 * x2;
  const double a2 = -dy2, b2 = dx2, c2 = x3 * y4 - y3 * x4;
  const double det = a1 * b2 - a2 * b1;
  checkFinite(det);
  checkFinite(c1);
  checkFinite(c2);
  if (!(std::fabs(det) > 0)) return;
  // The lines are a*x + b*y + c = 0; for example (0,0)-(2,2) and (0,2)-(2,0) give det -8 and c2
  // -4, so cx = cy = 1.
  const double cx = (c2 * b1 - b2 * c1) / det;
  const double cy = (a2 * c1 - a1 * c2) / det;
  checkFinite(cx);
  checkFinite(cy);
  X = decimal_round_trip(cx);
  Y = decimal_round_trip(cy);
  // The inputs are rounded too, so a crossing that rounds onto an endpoint still passes the
  // inclusive between tests.
  for (double* v : {&x1, &y1, &x2, &y2, &x3, &y3, &x4, &y4}) *v = decimal_round_trip(*v);
  flag = (between(X, x1, x2) && between(Y, y1, y2) && between(X, x3, x4) && between(Y, y3, y4)) ? 1 : 0;
}

void handan(int n, const std::vector<double>& xs, const std::vector<double>& ys, double px, double py,
            qint16& result) {
  result = 0;
  auto countCrossings = [&](double startX, double startY) {
    // The ray's start copies live for the whole pass and keep what KOUTEN rounded them to.
    double rx = startX, ry = startY;
    int count = 0;
    for (int i = 2; i <= n; ++i) {
      // The edge ends are fresh copies for each edge, so KOUTEN's rounding never reaches xs or ys.
      double ex = px + 1e24, ey = py;
      double ax = xs.at(static_cast<size_t>(i - 1)), ay = ys.at(static_cast<size_t>(i - 1));
      double bx = xs.at(static_cast<size_t>(i)), by = ys.at(static_cast<size_t>(i));
      double X = 0, Y = 0;
      qint16 flag = 0;
      KOUTEN(rx, ry, ex, ey, ax, ay, bx, by, X, Y, flag);
      // A crossing at an edge's end vertex counts as the start of the next edge.
      if (flag == 1 && X == bx && Y == by) flag = 0;
      if (flag == 1) ++count;
    }
    return count;
  };
  if (countCrossings(px, py) % 2 == 1) {
    result = 1;
    return;
  }
  // An even count can come from a ray that grazes a vertex; a start shifted by 0.0001 gives one
  // more chance at an odd count.
  if (countCrossings(px + 0.0001, py + 0.0001) % 2 == 1) result = 1;
}

}  // namespace vantrel
