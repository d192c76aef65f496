#pragma once
// Plane geometry of the map: segment intersection and point in polygon. Coordinates are
// compared after a decimal round trip (15 significant digits, at most 11 decimals), so
// values that agree to 15 digits count as equal.
#include <QtGlobal>

#include <vector>

namespace vantrel {

// The decimal round trip every compared coordinate goes through.
double decimal_round_trip(double v);

// Crossing of the lines through (x1,y1)-(x2,y2) and (x3,y3)-(x4,y4). X and Y get the
// crossing point, or -9999 when a segment is a single point or the lines are parallel.
// flag is 1 when the crossing lies on both segments (ends included), else 0. When a crossing
// point is computed the eight coordinates are replaced by their round trips. Throws
// std::overflow_error when the arithmetic leaves the double range.
void KOUTEN(double& x1, double& y1, double& x2, double& y2, double& x3, double& y3, double& x4, double& y4,
            double& X, double& Y, qint16& flag);

// 1 when (px, py) counts as inside the chain of vertices 1..n (no closing edge is added:
// repeat the first vertex as vertex n), else 0. xs and ys are read at indices 1..n; an
// index outside them throws std::out_of_range.
void handan(int n, const std::vector<double>& xs, const std::vector<double>& ys, double px, double py,
            qint16& result);

}  // namespace vantrel
