#pragma once
// The stereonet's geometry and statistics, free of any drawing: directions as unit
// vectors (x north, y east, z down), the lower-hemisphere projections, Fisher statistics,
// the orientation tensor, pole-density counting and the rose diagram's bins.
#include <QString>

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
  bool operator==(const Line&) const = default;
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
// With `kambSigma` s the Kamb cone holds s^2 / (N + s^2) of the hemisphere (9 / (N + 9) at 3).
double countingArea(Counting method, int n, double kambSigma = 3.0);
// `exponential`: each datum weighs exp(f (|cos| - 1)), f = 2 (1 + N / s^2), instead of
// counting 1 inside the cone; the value is the sum over its standard deviation under no
// preferred orientation, sqrt(N (f / 2 - 1)) / f, so it reads in the same sigmas.
DensityGrid density(const std::vector<Vec3>& v, Net net, Counting method, int size, double kambSigma = 3.0,
                    bool exponential = false);

// The lines where the grid's value crosses `level` (marching squares over the nodes inside
// the net, crossings interpolated along the cells' edges), joined into polylines.
std::vector<std::vector<Point2>> contourLines(const DensityGrid& g, double level);
// Levels for contour lines: 2 sigma (Kamb) or 1 % always first, as the usual lowest contour,
// then steps of as much up to the grid's largest value, the step doubled until there are at
// most seven levels in all.
std::vector<double> autoLevels(const DensityGrid& g);

// `v` turned by `angle` degrees about `axis` (right-hand rule about the axis pointing down
// its plunge: seen from above, a positive turn about a vertical axis is clockwise).
Vec3 rotate(Vec3 v, const Line& axis, double angle);
// The turn about a bed's strike line (right-hand rule) that brings the bed to horizontal.
Vec3 unfold(Vec3 v, double strike, double dip);

// Fabric shape and strength from the normalised eigenvalues S1 >= S2 >= S3: Woodcock
// K = ln(S1/S2) / ln(S2/S3) and C = ln(S1/S3) (none where a ratio is undefined or K divides
// by zero), Vollmer P = S1 - S2, G = 2 (S2 - S3), R = 3 S3.
struct Fabric {
  std::optional<double> K, C;
  double P = 0, G = 0, R = 0;
};
Fabric fabric(const std::array<double, 3>& s);
// Whether the eigenvector of S1 (axis 0) or S3 (axis 2) is defined: its eigenvalue differs
// from its neighbour's.
bool axisDefined(const Eigen& e, int axis);

// The beta diagram: the intersection line of every pair of planes (pairs closer than 1
// degree to parallel left out), and the fold axis as their principal axis (the largest
// eigenvector of their orientation tensor) with a confidence cone from their own spread.
std::vector<Vec3> betaIntersections(const std::vector<Plane>& planes);
// The pairs grow with the square of the planes: at most `most` planes, taken evenly.
inline constexpr size_t kBetaMostPlanes = 300;
std::vector<Plane> betaSample(const std::vector<Plane>& planes, size_t most = kBetaMostPlanes);
// The fewest planes that get a fold axis. Chosen by simulation: of sets of planes with no
// preferred orientation, those that get an axis by the rules of `foldAxis` stay at or below
// 5 % from four planes on (1.4 to 2.0 % of 4,000 sets of each size from four to ten planes,
// 2.2 to 3.2 % from twelve to 300); three planes never get one (Bingham's test cannot reject
// with two axes' worth of spread), and their reason is said as this number.
inline constexpr int kBetaLeastPlanes = 4;
// A cone wider than this holds too many directions to name an axis by (the random sets above
// are held at their rate by it together with Bingham's test).
inline constexpr double kBetaWidestCone = 30.0;
// The cone's small-fold factor on Hotelling's variance, 1 + 2.5 / (N - 3): the terms of each
// plane are themselves estimated from its few pairs, so a fold of few planes spreads more than
// Hotelling's cone of N independent terms allows. Calibrated on simulated folds (beds scattered
// about 15 degrees round their limbs, interlimb 70 and 100 degrees, 3,000 folds a size): the cone
// then holds the true axis in 94 to 96 % from `kBetaFullCoverPlanes` planes up (the factor
// is 1.07 at 40 planes, 1.01 at 300); Hotelling's alone held 91 to 93 % at 10 planes, 86 % at 6. Below that
// it holds fewer (about 89 % at 6 planes, 93 to 95 % at 8), which the legend says.
double betaSmallFoldFactor(int planes);
// From this many planes the cone holds the true axis 95 % of the time (within the simulation's
// spread) for folds whose beds scatter up to about 15 degrees about their limbs.
inline constexpr int kBetaFullCoverPlanes = 10;
struct FoldAxis {
  enum class Absent { No, FewPlanes, NoCluster, WideCone };
  int n = 0;       // intersections used
  int planes = 0;  // planes they come from
  int sampledFrom = 0;  // the source's planes when `planes` is a sample of them, else 0
  std::optional<Line> axis;    // none with fewer than `kBetaLeastPlanes` planes, where the pairs do
                               // not cluster or where the cone is wider than `kBetaWidestCone`
  std::optional<double> cone;  // the 95 % cone's larger half-angle, degrees
  std::optional<double> coneMin;  // its smaller half-angle
  Vec3 major, minor;  // unit directions, normal to the axis, of the two half-angles
  Absent absent = Absent::No;  // why there is no axis
};
FoldAxis foldAxis(const std::vector<Plane>& planes);
// The fold axis of a source's planes: of a sample of them past `kBetaMostPlanes`, and says so.
FoldAxis sourceFoldAxis(const std::vector<Plane>& planes);

// The rim of the fold axis's cone, in runs of points that break where it crosses the primitive.
std::vector<std::vector<Point2>> foldAxisCone(const FoldAxis& f, Net net, int segments = 120);

// The rose diagram's bins: strikes (axial, 0..180) counted in bins of `binDegrees`.
std::vector<int> roseBins(const std::vector<double>& strikes, double binDegrees);

// "a/b" or "a/b/c" (a turn, a bedding, a cone typed as text) as `count` finite numbers; none
// when the text holds another count or anything else.
std::optional<std::vector<double>> slashNumbers(const QString& text, int count);

}  // namespace vantrel::stereonet
