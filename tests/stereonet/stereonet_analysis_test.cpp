// Rotation, unfolding, fabric shape, the beta diagram and contour lines against values
// worked out by hand or counted datum by datum.
#include "stereonet/stereonet_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <vector>

namespace vantrel::stereonet {
namespace {

// Two lines as the same axis: trend within `tol` (ignored when vertical) and plunge.
void expectLine(const Line& got, double trend, double plunge, double tol = 0.01) {
  EXPECT_NEAR(got.plunge, plunge, tol);
  if (plunge < 90 - tol) {
    double d = std::fmod(std::abs(got.trend - trend), 360.0);
    EXPECT_NEAR(std::min(d, 360 - d), 0, tol) << got.trend << " against " << trend;
  }
}

struct RotationCase {
  Line datum, axis;
  double angle;
  Line expected;
};
// Right-hand rule about the axis pointing down its plunge (x north, y east, z down):
//  - about the vertical, north turns to east (clockwise seen from above);
//  - about the north axis, down turns to west, so 000/45 turns to 315/00 by 90;
//  - about the north axis by 90, east turns straight down;
//  - a datum on the axis stays where it is.
const RotationCase kRotations[] = {
    {{0, 0}, {0, 90}, 90, {90, 0}},
    {{45, 30}, {0, 90}, -45, {0, 30}},
    {{0, 45}, {0, 0}, 90, {315, 0}},
    {{90, 0}, {0, 0}, 90, {0, 90}},
    {{120, 35}, {120, 35}, 73, {120, 35}},
    // turned to exactly horizontal (a bed of 020/40's dip line unfolded): it keeps its end
    {{110, 40}, {20, 0}, -40, {110, 0}},
};

TEST(StereonetRotation, TurnsByTheRightHandRuleAboutTheAxis) {
  for (const auto& c : kRotations) {
    SCOPED_TRACE(testing::Message() << c.datum.trend << "/" << c.datum.plunge << " about " << c.axis.trend << "/"
                                    << c.axis.plunge << " by " << c.angle);
    expectLine(toLine(rotate(toVector(c.datum), c.axis, c.angle)), c.expected.trend, c.expected.plunge);
  }
}

TEST(StereonetRotation, UnfoldingABedOf030Dip40) {
  // The bed strikes 030 and dips 40 towards 120: its pole is 300/50.
  const Plane bed = planeFromStrike(30, 40);
  expectLine(toLine(unfold(toVector(poleOf(bed)), 30, 40)), 0, 90);
  // Its dip line 120/40 comes to 120/00; its strike line stays.
  expectLine(toLine(unfold(toVector(Line{120, 40}), 30, 40)), 120, 0);
  expectLine(toLine(unfold(toVector(Line{30, 0}), 30, 40)), 30, 0);
  // A lineation on the bed pitching 30 from the strike towards the dip: the horizontal
  // part cos 30 (cos 30, sin 30) + sin 30 cos 40 (cos 120, sin 120) = (0.5585, 0.7647),
  // trend atan2 = 53.86, plunge asin(sin 30 sin 40) = 18.75. Unfolded it lies flat at its
  // true trend, 30 from the strike: 060/00.
  expectLine(toLine(unfold(toVector(Line{53.8586547984586, 18.7472372510375}), 30, 40)), 60, 0);
  // A flat bed needs no turn.
  expectLine(toLine(unfold(toVector(Line{77, 21}), 140, 0)), 77, 21);
}

struct FabricCase {
  std::array<double, 3> s;
  std::optional<double> K, C;
  double P, G, R;
};
// K = ln(S1/S2) / ln(S2/S3), C = ln(S1/S3), P = S1 - S2, G = 2 (S2 - S3), R = 3 S3.
//  (.6, .3, .1): K = ln 2 / ln 3 = 0.630930, C = ln 6 = 1.791759.
//  (.5, .25, .25): K divides by ln 1 = 0, none; C = ln 2.
//  one direction (1, 0, 0) and a girdle (.5, .5, 0): no C, no K.
//  uniform (1/3 each): C = 0, K none.
const FabricCase kFabrics[] = {
    {{0.6, 0.3, 0.1}, 0.630930, 1.791759, 0.3, 0.4, 0.3},
    {{0.5, 0.25, 0.25}, std::nullopt, 0.693147, 0.25, 0, 0.75},
    {{1, 0, 0}, std::nullopt, std::nullopt, 1, 0, 0},
    {{0.5, 0.5, 0}, std::nullopt, std::nullopt, 0, 1, 0},
    {{1.0 / 3, 1.0 / 3, 1.0 / 3}, std::nullopt, 0, 0, 0, 1},
};

TEST(StereonetFabric, WoodcockAndVollmerFromEigenvaluesWorkedByHand) {
  for (const auto& c : kFabrics) {
    SCOPED_TRACE(testing::Message() << c.s[0] << "," << c.s[1] << "," << c.s[2]);
    const Fabric f = fabric(c.s);
    ASSERT_EQ(f.K.has_value(), c.K.has_value());
    if (c.K) {
      EXPECT_NEAR(*f.K, *c.K, 1e-6);
    }
    ASSERT_EQ(f.C.has_value(), c.C.has_value());
    if (c.C) {
      EXPECT_NEAR(*f.C, *c.C, 1e-6);
    }
    EXPECT_NEAR(f.P, c.P, 1e-12);
    EXPECT_NEAR(f.G, c.G, 1e-12);
    EXPECT_NEAR(f.R, c.R, 1e-12);
  }
  // Six data north, three east, one down: the tensor is diag(.6, .3, .1).
  std::vector<Vec3> data(6, Vec3{1, 0, 0});
  data.insert(data.end(), 3, Vec3{0, 1, 0});
  data.push_back({0, 0, 1});
  const Eigen e = orientationTensor(data);
  EXPECT_NEAR(e.value[0], 0.6, 1e-12);
  EXPECT_NEAR(e.value[1], 0.3, 1e-12);
  EXPECT_NEAR(e.value[2], 0.1, 1e-12);
  EXPECT_TRUE(axisDefined(e, 0));
  EXPECT_TRUE(axisDefined(e, 2));
  // One datum: e1 is the datum, e2 and e3 are any two lines across it.
  const Eigen one = orientationTensor({toVector(Line{10, 20})});
  EXPECT_TRUE(axisDefined(one, 0));
  EXPECT_FALSE(axisDefined(one, 2));
  // A uniform girdle in the horizontal: e1 undefined, e3 the vertical.
  const Eigen girdle = orientationTensor({Vec3{1, 0, 0}, Vec3{0, 1, 0}});
  EXPECT_FALSE(axisDefined(girdle, 0));
  EXPECT_TRUE(axisDefined(girdle, 2));
}

TEST(StereonetBeta, TheIntersectionsOfACylindricalFoldAreItsAxis) {
  // Limbs of a fold about 030/20: each plane holds the axis, its pole turned about it from
  // a line normal to the axis (120/00 is 90 degrees from 030/20).
  const Line axis{30, 20};
  std::vector<Plane> planes;
  for (double a : {-60.0, -35.0, -10.0, 15.0, 40.0, 70.0})
    planes.push_back(planeOfPole(toLine(rotate(toVector(Line{120, 0}), axis, a))));
  const std::vector<Vec3> beta = betaIntersections(planes);
  EXPECT_EQ(beta.size(), 15u);  // 6 x 5 / 2 pairs
  for (const Vec3& v : beta) expectLine(toLine(v), 30, 20, 1e-6);
  const FoldAxis f = foldAxis(planes);
  EXPECT_EQ(f.n, 15);
  ASSERT_TRUE(f.axis.has_value());
  expectLine(*f.axis, 30, 20, 1e-6);
  ASSERT_TRUE(f.cone.has_value());
  EXPECT_NEAR(*f.cone, 0, 1e-3);
  // A plane repeated is no intersection; one plane gives no axis.
  planes.push_back(planes.front());
  EXPECT_EQ(betaIntersections(planes).size(), 15u + 6u - 1u);
  EXPECT_EQ(foldAxis({planes.front()}).n, 0);
}

// The cone is a 95 % cone: over many folds of a dozen measured limbs, each limb's pole off
// by a few degrees, it holds the true axis nineteen times in twenty (90 % allowed for the
// draw). The intersections of a dozen planes are not that many observations.
TEST(StereonetBeta, TheFoldAxisConeHoldsTheTrueAxisNineteenTimesInTwenty) {
  std::mt19937 rng(20261214u);
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (rng() / 4294967296.0); };
  auto normal = [&](double sd) {
    const double u = 1.0 - rng() / 4294967296.0, v = rng() / 4294967296.0;
    return sd * std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
  };
  auto dotOf = [](const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  constexpr int kFolds = 200, kPlanes = 12;
  int held = 0;
  for (int fold = 0; fold < kFolds; ++fold) {
    const Line axis{uniform(0, 360), uniform(5, 60)};
    // A horizontal line normal to the axis, the pole of a vertical limb.
    const Line across{normaliseAzimuth(axis.trend + 90), 0};
    std::vector<Plane> planes;
    for (int k = 0; k < kPlanes; ++k) {
      const Vec3 pole = rotate(toVector(across), axis, uniform(-80, 80));
      // Off by a turn about a line at right angles to the pole.
      const Vec3 side = rotate(toVector(axis), toLine(pole), uniform(0, 360));
      planes.push_back(planeOfPole(toLine(rotate(pole, toLine(side), normal(8)))));
    }
    const FoldAxis f = foldAxis(planes);
    ASSERT_TRUE(f.axis.has_value() && f.cone.has_value()) << fold;
    const double off = std::acos(std::min(1.0, std::abs(dotOf(toVector(*f.axis), toVector(axis))))) * 180 / M_PI;
    held += off <= *f.cone;
  }
  EXPECT_GE(held, kFolds * 9 / 10);
}

// The highest level may be the grid's largest value itself: it is listed, and its line
// goes round through the nodes that reach it.
TEST(StereonetDensity, ALevelEqualToTheLargestValueIsListedAndDrawn) {
  struct Case {
    Counting method;
    double top;
    std::vector<double> levels;
  } cases[] = {{Counting::Kamb, 4, {2, 4}}, {Counting::OnePercent, 3, {1, 2, 3}}, {Counting::Kamb, 3.5, {2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.top);
    // 5 x 5 nodes, all inside; a 2 x 2 plateau at the top value, 0 around it.
    DensityGrid g;
    g.size = 5;
    g.method = c.method;
    g.count.assign(25, 0);
    g.value.assign(25, 0.0);
    for (int r : {1, 2})
      for (int col : {1, 2}) g.value[static_cast<size_t>(r * 5 + col)] = c.top;
    g.maxValue = c.top;
    EXPECT_EQ(autoLevels(g), c.levels);
    const auto lines = contourLines(g, c.top);
    ASSERT_EQ(lines.size(), 1u);
    // Closed: one crossing on each of the plateau's eight edges to the ground around it.
    EXPECT_EQ(lines[0].size(), 9u);
    EXPECT_NEAR(std::hypot(lines[0].front().x - lines[0].back().x, lines[0].front().y - lines[0].back().y), 0, 1e-12);
  }
}

TEST(StereonetDensity, KambSigmaAndExponentialWeightsWorkedByHand) {
  // Four data with a cone of 2 sigma: area 4 / (4 + 4) = 1/2, cos = .5.
  const std::vector<Vec3> four(4, Vec3{0, 0, 1});
  const DensityGrid k2 = density(four, Net::EqualArea, Counting::Kamb, 3, 2.0);
  EXPECT_NEAR(k2.coneCos, 0.5, 1e-12);
  EXPECT_NEAR(k2.sigma, 1.0, 1e-12);  // sqrt(4 x .5 x .5)
  EXPECT_EQ(k2.at(1, 1), 4);
  // One vertical datum, exponential at 3 sigma: f = 2 (1 + 1/9) = 20/9, the weights'
  // sigma sqrt(1 x (10/9 - 1)) / f = 0.15. At the datum the weight is 1: 6.667; on the
  // primitive, 90 degrees off, exp(-20/9) = 0.10837: 0.7225.
  const DensityGrid e = density({Vec3{0, 0, 1}}, Net::EqualArea, Counting::Kamb, 3, 3.0, true);
  EXPECT_NEAR(e.value[4], 6.666667, 1e-5);
  for (size_t i : {1u, 3u, 5u, 7u}) EXPECT_NEAR(e.value[i], 0.722453, 1e-5);
}

TEST(StereonetContours, LinesCrossTheEdgesWhoseCountsStraddleTheLevel) {
  // A cluster about 120/40 and a scatter; the lines at each level must lie on grid edges
  // whose two nodes, counted datum by datum, lie on either side of the level.
  std::vector<Vec3> data;
  unsigned seed = 77;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) / 16777216.0;
  };
  for (int i = 0; i < 60; ++i) data.push_back(toVector(Line{120 + (next() - 0.5) * 30, 40 + (next() - 0.5) * 20}));
  for (int i = 0; i < 40; ++i) data.push_back(toVector(Line{next() * 360, next() * 90}));
  const int G = 31;
  const DensityGrid g = density(data, Net::EqualArea, Counting::Kamb, G);
  auto counted = [&](int col, int row) {
    const auto dir = unproject({-1.0 + 2.0 * col / (G - 1), 1.0 - 2.0 * row / (G - 1)}, Net::EqualArea);
    int c = 0;
    for (const Vec3& v : data) c += std::abs(dir->x * v.x + dir->y * v.y + dir->z * v.z) >= g.coneCos;
    return c / g.sigma;
  };
  const std::vector<double> levels = autoLevels(g);
  ASSERT_FALSE(levels.empty());
  for (double level : levels) {
    SCOPED_TRACE(level);
    const auto lines = contourLines(g, level);
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines)
      for (const Point2& p : line) {
        const double col = (p.x + 1) / 2 * (G - 1), row = (1 - p.y) / 2 * (G - 1);
        const bool onRow = std::abs(row - std::round(row)) < 1e-9;
        ASSERT_TRUE(onRow || std::abs(col - std::round(col)) < 1e-9) << p.x << "," << p.y;
        const int c0 = onRow ? static_cast<int>(std::floor(col)) : static_cast<int>(std::round(col));
        const int r0 = onRow ? static_cast<int>(std::round(row)) : static_cast<int>(std::floor(row));
        const int c1 = onRow ? std::min(c0 + 1, G - 1) : c0, r1 = onRow ? r0 : std::min(r0 + 1, G - 1);
        const double a = counted(c0, r0), b = counted(c1, r1);
        EXPECT_LE((a - level) * (b - level), 1e-9) << a << " and " << b;
      }
  }
  // The highest level rings the cluster: a closed line around the projection of 120/40.
  const auto top = contourLines(g, levels.front());
  const Point2 centre = project(Line{120, 40}, Net::EqualArea);
  bool ringed = false;
  for (const auto& line : top) {
    if (line.size() < 4 || std::hypot(line.front().x - line.back().x, line.front().y - line.back().y) > 1e-9) continue;
    // Crossings of a ray east from the centre: odd inside.
    int crossings = 0;
    for (size_t i = 1; i < line.size(); ++i) {
      const Point2 &p = line[i - 1], &q = line[i];
      if ((p.y > centre.y) != (q.y > centre.y) && centre.x < p.x + (centre.y - p.y) / (q.y - p.y) * (q.x - p.x))
        ++crossings;
    }
    ringed = ringed || crossings % 2 == 1;
  }
  EXPECT_TRUE(ringed);
}

}  // namespace
}  // namespace vantrel::stereonet
