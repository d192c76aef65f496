// Segment intersection and point in polygon, with the decimal round trip of coordinates.
#include "sections/plane_geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

using namespace vantrel;

namespace {

// The two segments in the order KOUTEN takes them: the first runs from (x1, y1) to (x2, y2), the
// second from (x3, y3) to (x4, y4).
struct Seg {
  double x1, y1, x2, y2, x3, y3, x4, y4;
};

struct Crossing {
  double X, Y;
  int flag;
  // The eight coordinates as KOUTEN left them. KOUTEN takes them by reference, and the tests below
  // expect them rounded whenever a crossing is computed.
  Seg after;
};

Crossing kouten(Seg s) {
  Crossing c{};
  // Starting at 7, which is neither 0 nor 1, so every flag check sees a value that KOUTEN wrote
  // rather than a leftover.
  qint16 flag = 7;
  KOUTEN(s.x1, s.y1, s.x2, s.y2, s.x3, s.y3, s.x4, s.y4, c.X, c.Y, flag);
  c.flag = flag;
  c.after = s;
  return c;
}

bool sameSeg(const Seg& a, const Seg& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.x3 == b.x3 && a.y3 == b.y3 &&
         a.x4 == b.x4 && a.y4 == b.y4;
}

// Returns handan's answer for (px, py): 1 for inside, 0 for outside. The vertices go into arrays
// indexed from 1, and the check fails if handan changes them.
int inside(const std::vector<std::array<double, 2>>& poly, double px, double py) {
  std::vector<double> xs(1, 0.0), ys(1, 0.0);  // index 0 unused
  for (const auto& v : poly) {
    xs.push_back(v[0]);
    ys.push_back(v[1]);
  }
  const auto xs0 = xs, ys0 = ys;
  // Starting at 9 for the same reason as the flag in kouten: a returned 0 or 1 must come from
  // handan.
  qint16 r = 9;
  handan(static_cast<int>(poly.size()), xs, ys, px, py, r);
  EXPECT_EQ(xs, xs0);
  EXPECT_EQ(ys, ys0);
  return r;
}

// Closed: the last vertex repeats the first, so the left edge is part of the chain, which
// OpenAndClosedChains depends on.
const std::vector<std::array<double, 2>> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};

}  // namespace

// Rounding keeps at most 15 significant digits and 11 decimal places. For example,
// 1.234567890123456 is cut by the decimal limit to 1.23456789012, and 123456.123456789012 by the
// digit limit to 123456.123456789. Likewise -4e-12 becomes 0 and 6e-12 becomes 1e-11.
TEST(DecimalRoundTrip, FifteenDigitsAndElevenDecimals) {
  struct Case {
    double in, out;
  };
  const Case cases[] = {
      {1.234567890123456, 1.23456789012},
      {123456.123456789012, 123456.123456789},
      {0.30000000000000004, 0.3},
      {5, 5},
      {-2.5, -2.5},
      {1e24, 1e24},
      {-0.000000000004, 0},
      {0.000000000006, 0.00000000001},
      {98765432109876.54, 98765432109876.5},
  };
  for (const Case& c : cases) EXPECT_EQ(decimal_round_trip(c.in), c.out) << c.in;
}

// Flag 1 means the crossing lies on both segments. When the lines meet outside either segment the
// flag is 0, but X and Y still hold where the lines meet, for example (5, 0) in the fourth case.
TEST(Kouten, Crossings) {
  struct Case {
    const char* why;
    Seg s;
    double X, Y;
    int flag;
  };
  const Case cases[] = {
      {"an X", {0, 0, 10, 10, 0, 10, 10, 0}, 5, 5, 1},
      {"shared end", {0, 0, 10, 0, 10, 0, 10, 10}, 10, 0, 1},
      {"T shape", {0, 0, 10, 0, 5, 0, 5, 10}, 5, 0, 1},
      {"lines cross outside the first segment", {0, 0, 1, 0, 5, -1, 5, 1}, 5, 0, 0},
      {"vertical and horizontal", {5, -10, 5, 10, -10, 2, 10, 2}, 5, 2, 1},
      {"outside the second segment", {0, 0, 10, 10, 20, 0, 30, -10}, 10, 10, 0},
  };
  for (const Case& c : cases) {
    const Crossing r = kouten(c.s);
    EXPECT_EQ(r.X, c.X) << c.why;
    EXPECT_EQ(r.Y, c.Y) << c.why;
    EXPECT_EQ(r.flag, c.flag) << c.why;
  }
}

// When there is no single crossing point (parallel or collinear segments, or a segment that is a
// point), X and Y come back as -9999 and the flag as 0. The inputs are left unrounded.
TEST(Kouten, NoCrossingPointLeavesTheCoordinatesAlone) {
  const Seg cases[] = {
      {0, 0, 10, 0, 0, 1, 10, 1},                          // parallel
      {0, 0, 10, 0, 5, 0, 15, 0},                          // collinear, overlapping
      {1.234567890123456, 2, 1.234567890123456, 2, 0, 0, 5, 5},  // first segment a point
      {0, 0, 5, 5, 3.3000000000000003, 1, 3.3000000000000003, 1},  // second segment a point
  };
  for (const Seg& s : cases) {
    const Crossing r = kouten(s);
    EXPECT_EQ(r.X, -9999);
    EXPECT_EQ(r.Y, -9999);
    EXPECT_EQ(r.flag, 0);
    EXPECT_TRUE(sameSeg(r.after, s)) << "not rounded";
  }
}

// A computed crossing rounds all eight inputs in place, and X is already a fixed point of
// decimal_round_trip.
TEST(Kouten, CoordinatesComeBackRoundedWhenACrossingIsComputed) {
  const Crossing r = kouten({1.234567890123456, 0, 10, 10, 0, 10, 123456.123456789012, -5});
  EXPECT_EQ(r.after.x1, 1.23456789012);
  EXPECT_EQ(r.after.x4, 123456.123456789);
  EXPECT_EQ(r.after.y2, 10);
  EXPECT_EQ(r.X, decimal_round_trip(r.X));
}

// x2 = 0.1 + 0.2 and the computed crossing 0.30000000000000004 both round to 0.3. The crossing
// then sits exactly on the end of the first segment, and the flag of 1 shows it counts as on the
// segment.
TEST(Kouten, RoundingDecidesTheEnds) {
  // The crossing is computed as 0.30000000000000004; the segment ends at 0.3.
  Seg s{0.1, 0, 0.1 + 0.2, 0, 0.30000000000000004, -1, 0.30000000000000004, 1};
  ASSERT_NE(0.1 + 0.2, 0.3);
  const Crossing r = kouten(s);
  EXPECT_EQ(r.X, 0.3);
  EXPECT_EQ(r.after.x2, 0.3);
  EXPECT_EQ(r.flag, 1);
}

// Coordinates of 1e200 make KOUTEN throw instead of reporting a crossing.
TEST(Kouten, OverflowIsAnErrorNotAResult) {
  double x1 = 0, y1 = 0, x2 = 1e200, y2 = 1e200, x3 = 0, y3 = 1, x4 = 1, y4 = 0, X = 0, Y = 0;
  qint16 flag = 0;
  EXPECT_THROW(KOUTEN(x1, y1, x2, y2, x3, y3, x4, y4, X, Y, flag), std::overflow_error);
}

// On the square, the bottom, left and right edges and the corner (0, 0) count as inside, while the
// top edge at (5, 10) counts as outside.
TEST(Handan, Square) {
  struct Case {
    double px, py;
    int expected;
  };
  const Case cases[] = {
      {5, 5, 1}, {15, 5, 0}, {-5, 5, 0},
      {5, 0, 1}, {0, 5, 1},  {10, 5, 1},  // edges count as inside ...
      {5, 10, 0},                         // ... except the top one
      {0, 0, 1}, {5, -5, 0}, {20, 10, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(inside(kSquare, c.px, c.py), c.expected) << c.px << " " << c.py;
}

TEST(Handan, LeftEdgeIsDecidedInTheSecondPass) {
  // First pass for (0, 5): the crossing at the point itself and the right edge, two.
  std::vector<double> xs{0, 0, 10, 10, 0, 0}, ys{0, 0, 0, 10, 10, 0};
  int firstPass = 0;
  for (int i = 2; i <= 5; ++i) {
    double x1 = 0, y1 = 5, x2 = 1e24, y2 = 5, x3 = xs[i - 1], y3 = ys[i - 1], x4 = xs[i], y4 = ys[i], X, Y;
    qint16 f = 0;
    KOUTEN(x1, y1, x2, y2, x3, y3, x4, y4, X, Y, f);
    // A crossing that lands on the edge's end vertex (x4, y4) is skipped, so a vertex shared by
    // two edges is counted by only one of them.
    if (f == 1 && !(X == x4 && Y == y4)) ++firstPass;
  }
  EXPECT_EQ(firstPass, 2);
  // Two crossings would mean outside by parity, yet handan returns 1, so the first pass alone does
  // not decide this point.
  EXPECT_EQ(inside(kSquare, 0, 5), 1);
}

TEST(Handan, VerticesCountOnce) {
  const std::vector<std::array<double, 2>> diamond = {{0, -10}, {10, 0}, {0, 10}, {-10, 0}, {0, -10}};
  EXPECT_EQ(inside(diamond, 0, 0), 1) << "the ray passes the vertex (10, 0) once";
  EXPECT_EQ(inside(diamond, -20, 0), 0) << "two vertex crossings";
  const std::vector<std::array<double, 2>> triangle = {{0, 0}, {10, 5}, {20, 0}, {0, 0}};
  EXPECT_EQ(inside(triangle, -5, 5), 1) << "a ray that only touches a vertex counts one crossing";
}

// The ray from (-5, 5) runs toward +x. The open chain has no left edge, so the ray crosses only
// the right edge: one crossing, inside. Closing the square adds the left edge for two crossings,
// outside. Empty and single-vertex chains give 0.
TEST(Handan, OpenAndClosedChains) {
  const std::vector<std::array<double, 2>> open = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_EQ(inside(open, -5, 5), 1);
  EXPECT_EQ(inside(kSquare, -5, 5), 0);
  EXPECT_EQ(inside({}, 0, 0), 0);
  EXPECT_EQ(inside({{0, 0}}, 0, 0), 0);
}

// A count of 5 reaches past three-element arrays, and handan reports this with out_of_range.
TEST(Handan, IndexOutsideTheArraysIsAnError) {
  std::vector<double> xs{0, 0, 10}, ys{0, 0, 0};
  qint16 r = 0;
  EXPECT_THROW(handan(5, xs, ys, 1, 1, r), std::out_of_range);
}
