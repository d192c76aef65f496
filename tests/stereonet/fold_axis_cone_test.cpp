// The fold axis's 95 % cone, tried as a structural geologist would: on simulated folds of
// several sizes and interlimb angles it holds the true axis in 95 % of them, and planes of no
// preferred orientation seldom get an axis at all, however few they are.
#include "stereonet/stereonet_math.h"
#include "stereonet/stereonet_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace vantrel::stereonet {
namespace {

// Draws from a fixed seed, the same on every machine (no library distribution).
struct ConeDraws {
  std::mt19937 engine;
  double uniform() { return (engine() + 0.5) / 4294967296.0; }
  double normal() {
    return std::sqrt(-2 * std::log(uniform())) * std::cos(2 * std::numbers::pi * uniform());
  }
  Vec3 direction() {
    const Vec3 v{normal(), normal(), normal()};
    const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / n, v.y / n, v.z / n};
  }
};

Vec3 coneCross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double coneDot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 coneUnit(const Vec3& v) {
  const double n = std::sqrt(coneDot(v, v));
  return {v.x / n, v.y / n, v.z / n};
}
Vec3 coneAlong(const Vec3& a, double ca, const Vec3& b, double cb) {
  return {a.x * ca + b.x * cb, a.y * ca + b.y * cb, a.z * ca + b.z * cb};
}

// A fold of `n` beds about `axis`: two limbs whose planes meet at `interlimb` degrees, each
// bed's pole scattered about its limb's by a Fisher distribution of concentration `kappa`
// (30: about 15 degrees).
std::vector<Plane> simulatedFold(ConeDraws& d, const Vec3& axis, int n, double interlimb, double kappa) {
  const Vec3 e = coneUnit(coneCross(axis, std::abs(axis.z) < 0.99 ? Vec3{0, 0, 1} : Vec3{1, 0, 0}));
  const Vec3 f = coneCross(axis, e);
  const double half = (180 - interlimb) / 2 * std::numbers::pi / 180;
  std::vector<Plane> out;
  for (int i = 0; i < n; ++i) {
    const double a = d.uniform() < 0.5 ? -half : half;
    const Vec3 limb = coneAlong(e, std::cos(a), f, std::sin(a));
    // The Fisher angle off the limb's pole, in a direction all round it.
    const double off = std::acos(1 + std::log(1 - d.uniform() * (1 - std::exp(-2 * kappa))) / kappa);
    const double round = 2 * std::numbers::pi * d.uniform();
    const Vec3 q = coneUnit(coneCross(limb, Vec3{0.3, 0.5, 0.8})), r = coneCross(limb, q);
    const Vec3 side = coneAlong(q, std::cos(round), r, std::sin(round));
    out.push_back(planeOfPole(toLine(coneAlong(limb, std::cos(off), side, std::sin(off)))));
  }
  return out;
}

// Whether `truth` lies inside the elliptical cone, its rim as the net draws it.
bool coneHolds(const FoldAxis& f, Vec3 truth) {
  const Vec3 u = toVector(*f.axis);
  double c = coneDot(truth, u);
  if (c < 0) truth = {-truth.x, -truth.y, -truth.z}, c = -c;
  const double p = coneDot(truth, f.major) / c, q = coneDot(truth, f.minor) / c;
  const double tp = std::tan(*f.cone * std::numbers::pi / 180), tq = std::tan(*f.coneMin * std::numbers::pi / 180);
  return p * p / (tp * tp) + q * q / std::max(tq * tq, 1e-300) <= 1;
}

TEST(FoldAxisCone, HoldsTheTrueAxisOfNineteenFoldsInTwenty) {
  struct Case {
    int beds;
    double interlimb;
    int folds;
  };
  // 1,200 folds: the coverage's own spread is then 0.6 %, so 93 to 97 % tells a 95 % cone
  // from one of 92 % or 98 %.
  // (The largest folds, whose pairs cost the most, are the fewest.)
  const Case cases[] = {{40, 70, 300}, {40, 100, 300}, {120, 70, 200}, {120, 100, 200}, {300, 70, 100}, {300, 100, 100}};
  ConeDraws d{std::mt19937(20260601u)};
  int held = 0, folds = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.beds << " beds, interlimb " << c.interlimb);
    int here = 0;
    for (int k = 0; k < c.folds; ++k) {
      Vec3 axis = d.direction();
      if (axis.z < 0) axis = {-axis.x, -axis.y, -axis.z};
      const FoldAxis f = foldAxis(simulatedFold(d, axis, c.beds, c.interlimb, 30));
      ASSERT_TRUE(f.axis && f.cone && f.coneMin) << "a fold of " << c.beds << " beds has an axis";
      here += coneHolds(f, axis);
    }
    // Each case alone: a cone as wide as the pairs counted as planes, or as narrow as the pairs
    // counted as independent, is off by more than the draw.
    EXPECT_GE(here, c.folds * 88 / 100);
    EXPECT_LE(here, c.folds * 995 / 1000);
    held += here;
    folds += c.folds;
  }
  const double coverage = 100.0 * held / folds;
  EXPECT_GE(coverage, 93.0);
  EXPECT_LE(coverage, 97.0);
}

// Small folds, the size a field day gives: from `kBetaFullCoverPlanes` planes the cone holds the
// true axis 19 times in 20 (within the draw's spread), below it less, as the legend says. Hotelling's
// cone alone (no small-fold factor), or without the N / (N - 1) of the planes' variance, falls short
// at 10 planes.
TEST(FoldAxisCone, SmallFoldsHoldTheTrueAxisAsTheLegendSays) {
  struct Case {
    int beds;
    int folds;
    double least, most;  // per cent of the folds given an axis
  };
  // About 2,400 of 4,000 ten-plane folds get an axis (the rest too scattered for a cone within
  // 30 degrees): the coverage's spread is then 0.45 %. Six planes: about 470 of 6,000, 1.4 %.
  const Case cases[] = {{10, 4000, 94.0, 96.5}, {6, 6000, 84.0, 95.0}};
  ConeDraws d{std::mt19937(20260602u)};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.beds << " beds");
    int held = 0, axes = 0;
    for (int k = 0; k < c.folds; ++k) {
      Vec3 axis = d.direction();
      if (axis.z < 0) axis = {-axis.x, -axis.y, -axis.z};
      const FoldAxis f = foldAxis(simulatedFold(d, axis, c.beds, k % 2 ? 70 : 100, 30));
      if (!f.axis) continue;
      ++axes;
      held += coneHolds(f, axis);
    }
    ASSERT_GT(axes, c.folds / 40);
    const double coverage = 100.0 * held / axes;
    EXPECT_GE(coverage, c.least) << held << " of " << axes;
    EXPECT_LE(coverage, c.most) << held << " of " << axes;
    // The legend says where the cone holds 95 %.
    FoldAxis one;
    for (int k = 0; k < 50 && !one.axis; ++k) one = foldAxis(simulatedFold(d, {0.6, 0, 0.8}, c.beds, 90, 100));
    ASSERT_TRUE(one.axis);
    const bool said = foldAxisText(one, true).contains(QStringLiteral("95 % only from %1 planes").arg(kBetaFullCoverPlanes));
    EXPECT_EQ(said, c.beds < kBetaFullCoverPlanes) << foldAxisText(one, true).toStdString();
  }
}

// A fold whose cone would pass 30 degrees gets no axis and says why: in the legend, the
// statistics line and the table. Scattered beds (about 25 degrees) of a few planes give such
// cones often; no axis given has a wider one.
TEST(FoldAxisCone, AConeWiderThanThirtyDegreesIsNoAxisAndSaysWhy) {
  ConeDraws d{std::mt19937(11u)};
  int wide = 0;
  for (int k = 0; k < 400; ++k) {
    Vec3 axis = d.direction();
    if (axis.z < 0) axis = {-axis.x, -axis.y, -axis.z};
    const FoldAxis f = foldAxis(simulatedFold(d, axis, 6 + k % 5, 80, 10));
    if (f.axis) {
      ASSERT_TRUE(f.cone);
      EXPECT_LE(*f.cone, kBetaWidestCone);
      continue;
    }
    if (f.absent != FoldAxis::Absent::WideCone) continue;
    ++wide;
    EXPECT_FALSE(f.cone || f.coneMin);
    EXPECT_EQ(betaWhy(f), QStringLiteral("cone_wider_than_30_degrees"));
    EXPECT_EQ(foldAxisText(f, true), QStringLiteral("the 95 % cone would be wider than 30°: no axis"));
    EXPECT_EQ(foldAxisText(f, false), QStringLiteral("95 % 信頼円が 30° より広く, 軸はありません"));
  }
  EXPECT_GE(wide, 40);
}

// Planes of no preferred orientation: how often a set of them gets an axis, by its size. Below
// the fewest planes for an axis none does; from there on at most one set in twenty (a test at
// 5 %), where three to eight planes used to get one in six to one in ten.
TEST(FoldAxisCone, RandomPlanesSeldomGetAnAxis) {
  ConeDraws d{std::mt19937(7u)};
  for (int n : {3, 4, 5, 6, 8, 10, 12, 20, 40}) {
    SCOPED_TRACE(n);
    const int sets = 500;
    int axes = 0;
    for (int k = 0; k < sets; ++k) {
      std::vector<Plane> planes;
      for (int i = 0; i < n; ++i) planes.push_back(planeOfPole(toLine(d.direction())));
      const FoldAxis f = foldAxis(planes);
      axes += f.axis.has_value();
      EXPECT_EQ(f.axis.has_value(), f.cone.has_value());
      if (n < kBetaLeastPlanes) {
        EXPECT_EQ(f.absent, FoldAxis::Absent::FewPlanes);
      }
    }
    if (n < kBetaLeastPlanes) {
      EXPECT_EQ(axes, 0);
    }
    EXPECT_LE(axes, sets / 20);
  }
}

}  // namespace
}  // namespace vantrel::stereonet
