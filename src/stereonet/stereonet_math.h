#pragma once
// The stereonet's geometry and statistics, free of any drawing: directions as unit
// vectors (x north, y east, z down), the lower-hemisphere projections, Fisher statistics,
// the orientation tensor, pole-density counting and the rose diagram's bins.
#include <array>
#include <optional>
#include <vector>

namespace vantrel::stereonet {

struct Vec3 {
  double x = 0, y = 0, z = 0;  // north, east, down
};

// A line by trend (azimuth, degrees clockwise from north) and plunge (degrees down).
struct Line {
  double trend = 0, plunge = 0;
};
// A plane by dip direction and dip (degrees).
struct Plane {
  double dipDirection = 0, dip = 0;
};

Vec3 toVector(const Line& l);
// The lower-hemisphere line of a vector (an upward vector is turned over); trend 0..360.
Line toLine(Vec3 v);
Line poleOf(const Plane& p);
Plane planeOfPole(const Line& pole);
// A strike azimuth (right-hand rule: the dip lies clockwise of it) and a dip; a negative
// dip lies to the left and a dip above 90 is an overturned plane: both give the plane.
Plane planeFromStrike(double strike, double dip);
double normaliseAzimuth(double a);  // into [0, 360)

enum class Net { EqualArea, EqualAngle };

// The projected point of a lower-hemisphere line on a net of radius 1: x east, y north.
struct Point2 {
  double x = 0, y = 0;
};
Point2 project(const Line& l, Net net);
Point2 project(Vec3 v, Net net);
// The lower-hemisphere direction of a point of the unit net (nullopt outside it).
std::optional<Vec3> unproject(Point2 p, Net net);
// The great circle of a plane as `segments` + 1 points from one end of its strike to the other.
std::vector<Point2> greatCircle(const Plane& p, Net net, int segments = 90);

// Fisher statistics of directions (the lower-hemisphere vectors are first turned to the
// side of their principal axis, so a cluster across the primitive is not split).
struct FisherStats {
  int n = 0;
  Line mean;               // lower hemisphere
  double resultant = 0;    // R
  std::optional<double> kappa;  // (N - 1) / (N - R); none for N < 2, infinite when R = N
  std::optional<double> alpha95;  // degrees; none for N < 2
};
FisherStats fisher(const std::vector<Vec3>& v);

// The orientation tensor's eigenvalues (normalised, largest first) and eigenvectors.
struct Eigen {
  int n = 0;
  std::array<double, 3> value{};  // S1 >= S2 >= S3, summing to 1
  std::array<Vec3, 3> vector{};   // e1, e2, e3, unit, lower hemisphere
};
Eigen orientationTensor(const std::vector<Vec3>& v);
// Eigenvalues and eigenvectors of a symmetric 3 x 3 matrix by Jacobi rotations, largest
// first; the vectors are the columns of `vectors`.
void jacobiEigen(std::array<std::array<double, 3>, 3> m, std::array<double, 3>& values,
                 std::array<Vec3, 3>& vectors);

// Pole-density counting on a square grid over the projected net: each node inside the
// primitive counts the data within a cone (both ends of each axis) around its direction.
enum class Counting { Kamb, OnePercent };
struct DensityGrid {
  int size = 0;            // nodes per side, spanning -1..1 in x and y
  Counting method = Counting::Kamb;
  int n = 0;
  double coneCos = 1;      // cosine of the counting cone's half angle
  double sigma = 0;        // Kamb: the standard deviation of a count under no preferred orientation
  std::vector<int> count;  // row-major, y from +1 (north) down to -1; -1 outside the net
  std::vector<double> value;  // Kamb: count / sigma; 1 %: percent of the data per 1 % area
  double maxValue = 0;
  int at(int col, int row) const { return count[static_cast<size_t>(row * size + col)]; }
};
// The fraction of the hemisphere a counting cone covers: 9 / (N + 9) (Kamb: the expected
// count three standard deviations above zero) or 1 %.
double countingArea(Counting method, int n);
DensityGrid density(const std::vector<Vec3>& v, Net net, Counting method, int size);

// The rose diagram's bins: strikes (axial, 0..180) counted in bins of `binDegrees`.
std::vector<int> roseBins(const std::vector<double>& strikes, double binDegrees);

}  // namespace vantrel::stereonet
