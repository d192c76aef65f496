// The stereonet's geometry and statistics against values worked out by hand.
#include "stereonet/stereonet_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vantrel::stereonet {
namespace {

constexpr double kEps = 1e-6;

struct ProjectionCase {
  double trend, plunge;
  double areaX, areaY;    // equal area: r = sqrt(2) sin((90 - plunge) / 2)
  double angleX, angleY;  // equal angle: r = tan((90 - plunge) / 2)
};

// x = r sin(trend) (east), y = r cos(trend) (north), on a net of radius 1.
//  (90, 30):  r = sqrt2 sin 30 = 0.7071068;        tan 30 = 0.5773503
//  (45, 60):  r = sqrt2 sin 15 = 0.3660254, x = y = r / sqrt2 = 0.2588190;
//             tan 15 = 0.2679492, x = y = 0.1894687
//  (210, 45): r = sqrt2 sin 22.5 = 0.5411961, x = -r/2 = -0.2705981, y = -r cos 30 = -0.4686899;
//             tan 22.5 = 0.4142136, x = -0.2071068, y = -0.3587193
const ProjectionCase kProjections[] = {
    {123, 90, 0, 0, 0, 0},                      // vertical: the centre
    {0, 0, 0, 1, 0, 1},                         // horizontal: on the primitive
    {90, 0, 1, 0, 1, 0},
    {180, 0, 0, -1, 0, -1},
    {270, 0, -1, 0, -1, 0},
    {90, 30, 0.7071068, 0, 0.5773503, 0},
    {45, 60, 0.2588190, 0.2588190, 0.1894687, 0.1894687},
    {210, 45, -0.2705981, -0.4686899, -0.2071068, -0.3587193},
};

TEST(StereonetProjection, PositionsWorkedOutByHandOnBothNets) {
  for (const auto& c : kProjections) {
    SCOPED_TRACE(testing::Message() << c.trend << "/" << c.plunge);
    const Point2 a = project(Line{c.trend, c.plunge}, Net::EqualArea);
    EXPECT_NEAR(a.x, c.areaX, kEps);
    EXPECT_NEAR(a.y, c.areaY, kEps);
    const Point2 g = project(Line{c.trend, c.plunge}, Net::EqualAngle);
    EXPECT_NEAR(g.x, c.angleX, kEps);
    EXPECT_NEAR(g.y, c.angleY, kEps);
    // And back to the same direction.
    for (Net net : {Net::EqualArea, Net::EqualAngle}) {
      const auto v = unproject(project(Line{c.trend, c.plunge}, net), net);
      ASSERT_TRUE(v);
      const Line l = toLine(*v);
      EXPECT_NEAR(l.plunge, c.plunge, 1e-6);
      if (c.plunge < 90) {
        EXPECT_NEAR(l.trend, c.trend, 1e-6);
      }
    }
  }
  EXPECT_FALSE(unproject({0.8, 0.8}, Net::EqualArea));  // outside the primitive
}

TEST(StereonetProjection, UpwardVectorsAreTurnedToTheLowerHemisphere) {
  // Up and to the north is the same axis as down and to the south.
  const Point2 p = project(Vec3{1, 0, -1}, Net::EqualArea);
  const Point2 q = project(Line{180, 45}, Net::EqualArea);
  EXPECT_NEAR(p.x, q.x, kEps);
  EXPECT_NEAR(p.y, q.y, kEps);
}

TEST(StereonetPlanes, StrikeAndDipToDipDirectionPoleAndGreatCircle) {
  struct Case {
    double strike, dip, dipDirection, dipOut;
  } cases[] = {
      {30, 45, 120, 45},    // right-hand rule: the dip lies clockwise of the strike
      {30, -45, 300, 45},   // a dip to the left
      {30, 120, 300, 60},   // overturned past the vertical
      {350, 10, 80, 10},
      {0, 0, 90, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.strike << "/" << c.dip);
    const Plane p = planeFromStrike(c.strike, c.dip);
    EXPECT_NEAR(p.dipDirection, c.dipDirection, kEps);
    EXPECT_NEAR(p.dip, c.dipOut, kEps);
  }
  const Line pole = poleOf(Plane{120, 45});
  EXPECT_NEAR(pole.trend, 300, kEps);
  EXPECT_NEAR(pole.plunge, 45, kEps);
  // The great circle of 090/30 runs from the north point through 090/30 to the south point.
  const auto circle = greatCircle(Plane{90, 30}, Net::EqualArea, 90);
  ASSERT_EQ(circle.size(), 91u);
  EXPECT_NEAR(circle.front().x, 0, kEps);
  EXPECT_NEAR(circle.front().y, 1, kEps);
  EXPECT_NEAR(circle[45].x, 0.7071068, kEps);
  EXPECT_NEAR(circle[45].y, 0, kEps);
  EXPECT_NEAR(circle.back().x, 0, kEps);
  EXPECT_NEAR(circle.back().y, -1, kEps);
}

TEST(StereonetFisher, ExactAlpha95AndKappaOfSmallSetsWorkedByHand) {
  // Lines 090/60, 090/80, 270/80, all in the east-west vertical plane:
  //   v = (0, .5, .8660254), (0, .1736482, .9848078), (0, -.1736482, .9848078)
  //   sum = (0, .5, 2.8356410), R = sqrt(.25 + 8.0408597) = 2.8793852
  //   mean: trend 90, plunge atan(2.8356410 / .5) = 80.0 (tan 80 = 5.6712818)
  //   k = (N - 1) / (N - R) = 2 / .1206148 = 16.58
  //   cos a95 = 1 - (N - R) / R (20^(1 / (N - 1)) - 1) = 1 - .0418890 * 3.4721360 = .8545561,
  //   a95 = 31.29 (the shortcut 140 / sqrt(k N) would say 19.85)
  const std::vector<Vec3> set{toVector(Line{90, 60}), toVector(Line{90, 80}), toVector(Line{270, 80})};
  const FisherStats f = fisher(set);
  EXPECT_EQ(f.n, 3);
  EXPECT_NEAR(f.resultant, 2.8793852, 1e-6);
  EXPECT_NEAR(f.mean.trend, 90, 1e-6);
  EXPECT_NEAR(f.mean.plunge, 80, 1e-6);
  ASSERT_TRUE(f.kappa && f.alpha95);
  EXPECT_NEAR(*f.kappa, 16.5817187, 1e-6);
  EXPECT_NEAR(*f.alpha95, 31.2893406, 1e-6);

  // Four lines plunging 80 towards 000, 090, 180, 270: R = 4 sin 80 = 3.9392310,
  // k = 3 / .0607690 = 49.367, cos a95 = 1 - .0154268 (20^(1/3) - 1) gives 13.207.
  const std::vector<Vec3> ring{toVector(Line{0, 80}), toVector(Line{90, 80}), toVector(Line{180, 80}),
                               toVector(Line{270, 80})};
  const FisherStats r = fisher(ring);
  EXPECT_NEAR(r.mean.plunge, 90, 1e-6);
  EXPECT_NEAR(*r.kappa, 49.3672859, 1e-5);
  EXPECT_NEAR(*r.alpha95, 13.2066621, 1e-5);

  // Two axes 10 degrees apart across the primitive (090/05 and 270/05): one cluster
  // around the horizontal east-west axis, R = 2 cos 5 = 1.9923894, not two opposite vectors.
  const FisherStats across = fisher({toVector(Line{90, 5}), toVector(Line{270, 5})});
  EXPECT_NEAR(across.resultant, 1.9923894, 1e-6);
  EXPECT_NEAR(across.mean.plunge, 0, 1e-6);
  EXPECT_NEAR(std::fmod(across.mean.trend, 180.0), 90, 1e-6);

  // One datum has no spread to speak of; identical data an infinite k and a95 of 0.
  EXPECT_FALSE(fisher({toVector(Line{10, 20})}).kappa);
  const FisherStats same = fisher({toVector(Line{10, 20}), toVector(Line{10, 20})});
  EXPECT_TRUE(std::isinf(*same.kappa));
  EXPECT_NEAR(*same.alpha95, 0, 1e-6);
}

TEST(StereonetEigen, CylindricalFoldPolesGiveTheFoldAxisAsE3) {
  // Limbs of a fold whose axis plunges 20 towards 030: the poles of planes containing the
  // axis all lie at right angles to it, so the tensor has eigenvalue 0 along the axis.
  const Vec3 axis = toVector(Line{30, 20});
  const Vec3 u{-std::sin(30 * std::numbers::pi / 180), std::cos(30 * std::numbers::pi / 180), 0};  // horizontal, _|_ axis
  const Vec3 w{axis.y * u.z - axis.z * u.y, axis.z * u.x - axis.x * u.z, axis.x * u.y - axis.y * u.x};
  std::vector<Vec3> poles;
  for (double a : {-70.0, -50.0, -35.0, 40.0, 55.0, 75.0}) {
    const double r = a * std::numbers::pi / 180;
    poles.push_back({std::cos(r) * w.x + std::sin(r) * u.x, std::cos(r) * w.y + std::sin(r) * u.y,
                     std::cos(r) * w.z + std::sin(r) * u.z});
  }
  const Eigen e = orientationTensor(poles);
  const Line e3 = toLine(e.vector[2]);
  EXPECT_NEAR(e3.trend, 30, 1e-6);
  EXPECT_NEAR(e3.plunge, 20, 1e-6);
  EXPECT_NEAR(e.value[2], 0, 1e-9);
  EXPECT_NEAR(e.value[0] + e.value[1] + e.value[2], 1, 1e-9);
  EXPECT_GE(e.value[0], e.value[1]);

  // The same by hand: north-south striking limbs dipping 30E, 60E, 30W, 60W; the poles
  // lie in the east-west vertical plane, so e3 is the north-south horizontal axis.
  std::vector<Vec3> limbs;
  for (auto [strike, dip] : {std::pair{0.0, 30.0}, {0.0, 60.0}, {180.0, 30.0}, {180.0, 60.0}})
    limbs.push_back(toVector(poleOf(planeFromStrike(strike, dip))));
  const Line ns = toLine(orientationTensor(limbs).vector[2]);
  EXPECT_NEAR(ns.trend, 0, 1e-6);
  EXPECT_NEAR(ns.plunge, 0, 1e-6);
}

TEST(StereonetEigen, JacobiFindsTheEigenvaluesOfARotatedDiagonal) {
  // diag(3, 2, 1) turned by 30 degrees about z: [[2.75, .4330127, 0], [.4330127, 2.25, 0], [0, 0, 1]].
  std::array<std::array<double, 3>, 3> m{{{2.75, 0.4330127018922193, 0}, {0.4330127018922193, 2.25, 0}, {0, 0, 1}}};
  std::array<double, 3> values{};
  std::array<Vec3, 3> vectors{};
  jacobiEigen(m, values, vectors);
  EXPECT_NEAR(values[0], 3, 1e-12);
  EXPECT_NEAR(values[1], 2, 1e-12);
  EXPECT_NEAR(values[2], 1, 1e-12);
  EXPECT_NEAR(std::abs(vectors[0].x), std::cos(std::numbers::pi / 6), 1e-12);
  EXPECT_NEAR(std::abs(vectors[0].y), 0.5, 1e-12);
  EXPECT_NEAR(std::abs(vectors[2].z), 1, 1e-12);
}

TEST(StereonetDensity, KambCountsOnAThreeByThreeGridCountedByHand) {
  // Nine data, so the Kamb area is 9 / (9 + 9) = 1/2 of the hemisphere: a cone of 60
  // degrees (cos = .5) about each node; sigma = 3N / (N + 9) = 1.5.
  // Grid nodes inside the net: the centre (vertical) and N, E, S, W on the primitive.
  const std::vector<Vec3> data{toVector(Line{0, 80}),   toVector(Line{90, 80}),  toVector(Line{180, 80}),
                               toVector(Line{0, 0}),    toVector(Line{180, 10}), toVector(Line{90, 45}),
                               toVector(Line{90, 45}),  toVector(Line{95, 44}),  toVector(Line{85, 46})};
  const DensityGrid g = density(data, Net::EqualArea, Counting::Kamb, 3);
  EXPECT_NEAR(g.coneCos, 0.5, 1e-12);
  EXPECT_NEAR(g.sigma, 1.5, 1e-12);
  // Centre: the three at 80 and the four near 090/45 lie within 60 degrees of the vertical.
  EXPECT_EQ(g.at(1, 1), 7);
  // North and south (axial): 000/00 and 180/10; the lines at 80 are 80 degrees away.
  EXPECT_EQ(g.at(1, 0), 2);
  EXPECT_EQ(g.at(1, 2), 2);
  // East and west: the four near 090/45 (cos 45 = .71 > .5); 090/80 is 80 degrees away.
  EXPECT_EQ(g.at(2, 1), 4);
  EXPECT_EQ(g.at(0, 1), 4);
  // The corners lie outside the primitive.
  for (auto [c, r] : {std::pair{0, 0}, {2, 0}, {0, 2}, {2, 2}}) EXPECT_EQ(g.at(c, r), -1);
  EXPECT_NEAR(g.value[4], 7 / 1.5, 1e-12);
  EXPECT_NEAR(g.maxValue, 7 / 1.5, 1e-12);

  // 1 % area counting: a cone with cos = .99 (8.1 degrees); values in percent of the data.
  const DensityGrid one = density(data, Net::EqualArea, Counting::OnePercent, 3);
  EXPECT_NEAR(one.coneCos, 0.99, 1e-12);
  EXPECT_EQ(one.at(1, 0), 1);  // 000/00 only: 180/10 is 10 degrees off the north point
  EXPECT_EQ(one.at(1, 1), 0);  // the lines at 80 are 10 degrees off the vertical
  EXPECT_EQ(one.at(2, 1), 0);  // 090/45 is 45 degrees off the east point
  EXPECT_NEAR(one.value[1], 100.0 / 9, 1e-12);
}

TEST(StereonetRose, StrikesAreCountedAsAxesInTenDegreeBins) {
  const auto bins = roseBins({5, 185, 95, 179.9, -5, 360}, 10);
  ASSERT_EQ(bins.size(), 18u);
  EXPECT_EQ(bins[0], 3);   // 5, 185 and 360 (= 0)
  EXPECT_EQ(bins[9], 1);   // 95
  EXPECT_EQ(bins[17], 2);  // 179.9 and -5 (= 175)
}

}  // namespace
}  // namespace vantrel::stereonet

namespace vantrel::stereonet {
namespace {

TEST(StereonetDensity, ManyDataGiveTheSameCountsAsCountingEveryDatum) {
  // Enough data for the small cones to look only near each node; the counts must be those
  // of testing every datum, on both nets, including axes near the primitive on either side.
  std::vector<Vec3> data;
  unsigned seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) / 16777216.0;
  };
  for (int i = 0; i < 3000; ++i) {
    const double trend = next() * 360, plunge = i % 3 ? next() * 90 : next() * 4;  // a third near horizontal
    data.push_back(toVector(Line{trend, plunge}));
  }
  for (Net net : {Net::EqualArea, Net::EqualAngle})
    for (Counting method : {Counting::Kamb, Counting::OnePercent}) {
      const DensityGrid g = density(data, net, method, 41);
      int checked = 0;
      for (int row = 0; row < g.size; ++row)
        for (int col = 0; col < g.size; ++col) {
          const auto dir = unproject({-1.0 + 2.0 * col / 40, 1.0 - 2.0 * row / 40}, net);
          if (!dir) continue;
          int c = 0;
          for (const Vec3& v : data) c += std::abs(dir->x * v.x + dir->y * v.y + dir->z * v.z) >= g.coneCos;
          ASSERT_EQ(g.at(col, row), c) << col << "," << row;
          ++checked;
        }
      EXPECT_GT(checked, 1200);
    }
}

}  // namespace
}  // namespace vantrel::stereonet
