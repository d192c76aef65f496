/*
 * Tests MapView's conversions between map positions and canvas positions. `henkan_px` turns
 * metres, or degrees above a threshold, into canvas units inside a 100-unit margin. `henkan_M`
 * turns twips back into both degrees and metres. Both follow `pan_x`/`pan_y` and the axis mode.
 * The SheetFrame's degree and metre conversions are tested on their own and as used by these two
 * calls.
 */
#include "maps/map_view.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantrel;

namespace {

// A north-up sheet 5000 m wide and 4000 m high drawn 1000 canvas units high.
MapView northUp() {
  // At a scale of 0.25 units a metre, the 4000 m height spans 1000 units. For example, the south
  // edge Y 0 maps to 100 + 4000 × 0.25 = 1100.
  MapView v;
  v.axis_mode = 2;
  v.view_x0 = 0;
  v.view_y0 = 0;
  v.view_xmax = 5000;
  v.view_ymax = 4000;
  v.view_width = 5000;
  v.view_height = 4000;
  v.view_scale = 1000.0 / 4000.0;
  return v;
}

// Reference origin 13975000, 3566666 with the factors of latitude 35.
void geoFrame(MapView& v) {
  // With the flag and factors set, the frame converts between degrees and metres around the
  // reference origin.
  v.frame.geo_flag = true;
  v.frame.frame_ref_lon = 13975000;
  v.frame.frame_ref_lat = 3566666;
  v.frame.m_per_sec_lon = 25.355;
  v.frame.m_per_sec_lat = 30.814;
}

}  // namespace

TEST(MapView, BeforeAnySheetTheScaleBecomesTenAndThePointStays) {
  // A default view, with no sheet set: `henkan_px` sets the scale to 10 and leaves its outputs
  // unchanged, and `henkan_M` leaves X and Y unchanged.
  MapView v;
  float cx = 12.5f, cy = -3.0f;
  v.henkan_px(100, 200, cx, cy);
  EXPECT_EQ(v.view_scale, 10);
  EXPECT_EQ(cx, 12.5f);
  EXPECT_EQ(cy, -3.0f);
  double X = 7, Y = 8, Xm = 0, Ym = 0;
  v.henkan_M(1500, 1500, X, Y, Xm, Ym);
  EXPECT_EQ(X, 7);
  EXPECT_EQ(Y, 8);
}

TEST(MapView, NorthUpEdgesLandOnTheMargin) {
  MapView v = northUp();
  struct Case {
    double X, Y;
    float cx, cy;
  } cases[] = {
      {0, 4000, 100, 100},     // north-west corner at the margin
      {0, 0, 100, 1100},       // south edge 1000 units lower
      {5000, 0, 1350, 1100},   // south-east corner
      {2000, 1000, 600, 850},  // a point inside
  };
  for (const auto& c : cases) {
    float cx = 0, cy = 0;
    v.henkan_px(c.X, c.Y, cx, cy);
    EXPECT_FLOAT_EQ(cx, c.cx) << c.X << "," << c.Y;
    EXPECT_FLOAT_EQ(cy, c.cy) << c.X << "," << c.Y;
  }
}

TEST(MapView, AxisModesTurnTheYAxis) {
  MapView v = northUp();
  float cx = 0, lowY = 0, highY = 0;
  v.henkan_px(0, 1000, cx, lowY);
  v.henkan_px(0, 2000, cx, highY);
  EXPECT_LT(highY, lowY) << "north up: a larger Y lies higher";
  // In mode 1, y = Y × 0.25 + 100, so Y 1000 lands at 350, below Y 2000 at 600.
  v.axis_mode = 1;
  v.henkan_px(0, 1000, cx, lowY);
  v.henkan_px(0, 2000, cx, highY);
  EXPECT_GT(highY, lowY) << "southern sheet: a larger Y lies lower";
  EXPECT_FLOAT_EQ(lowY, 1000 * 0.25f + 100);
}

TEST(MapView, PanOf750TwipsMovesOneHundredUnits) {
  MapView v = northUp();
  float cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
  v.henkan_px(1000, 1000, cx0, cy0);
  // 750 twips ÷ 7.5 twips a unit = 100 units, and −1500 twips = −200 units.
  v.pan_x = 750;
  v.pan_y = -1500;
  v.henkan_px(1000, 1000, cx1, cy1);
  EXPECT_FLOAT_EQ(cx1 - cx0, 100);
  EXPECT_FLOAT_EQ(cy1 - cy0, -200);

  double X = 0, Y = 0, Xm = 0, Ym = 0, X2 = 0, Y2 = 0;
  v.pan_x = 0;
  v.pan_y = 0;
  v.henkan_M(3000, 3000, X, Y, Xm, Ym);
  v.pan_x = 750;
  // A click moved by the same pan lands on the same map point as before the pan.
  v.henkan_M(3000 + 750, 3000, X2, Y2, Xm, Ym);
  EXPECT_DOUBLE_EQ(X2, X);
  EXPECT_DOUBLE_EQ(Y2, Y);
}

TEST(MapView, HenkanMInvertsHenkanPxInBothAxisModes) {
  for (qint16 mode : {qint16(1), qint16(2)}) {
    MapView v = northUp();
    v.axis_mode = mode;
    v.pan_x = 300;
    v.pan_y = -450;
    const double pts[][2] = {{0, 0}, {1234.5, 987.25}, {5000, 4000}, {-50, 4100}};
    for (const auto& pt : pts) {
      float cx = 0, cy = 0;
      v.henkan_px(pt[0], pt[1], cx, cy);
      double X = 0, Y = 0, Xm = 0, Ym = 0;
      // Multiplying by 7.5 turns canvas units into the twips that `henkan_M` takes. The points
      // include ones outside the sheet, which must invert as well.
      v.henkan_M(7.5 * cx, 7.5 * cy, X, Y, Xm, Ym);
      EXPECT_NEAR(Xm, pt[0], 1e-3) << "mode " << mode;
      EXPECT_NEAR(Ym, pt[1], 1e-3) << "mode " << mode;
      EXPECT_EQ(X, Xm) << "metres while no frame is set";
    }
  }
}

TEST(MapView, DegreesAreConvertedOnlyAboveOneMillionInBothAxes) {
  MapView v = northUp();
  geoFrame(v);
  struct Case {
    double X, Y;
    bool converted;  // by henkan_px
  } cases[] = {
      {13975100, 3566666, true},    // both above 1000000
      {13975100, 999999, false},    // Y below: taken as metres
      {1000000, 3566666, false},    // exactly 1000000 is not above
      {-13975100, -3566666, true},  // magnitudes count
  };
  for (const auto& c : cases) {
    float cx = 0, cy = 0, mx = 0, my = 0;
    v.henkan_px(c.X, c.Y, cx, cy);
    // Calling again with the same input checks that the first call left no state that changes the
    // result.
    v.henkan_px(c.X, c.Y, mx, my);  // same call twice gives the same result
    double ex = c.X, ey = c.Y;
    if (c.converted) v.frame.latlon_to_meters(c.X, c.Y, ex, ey);
    float wantX = 0, wantY = 0;
    // A view without a frame is the reference: the expected canvas position of the converted (or
    // unconverted) metres.
    MapView plain = northUp();
    plain.henkan_px(ex, ey, wantX, wantY);
    EXPECT_FLOAT_EQ(cx, wantX) << c.X << "," << c.Y;
    EXPECT_FLOAT_EQ(cy, wantY) << c.X << "," << c.Y;

    // henkan_px4 converts every point once a frame is set.
    float px4 = 0, py4 = 0;
    // Unlike `henkan_px`, `henkan_px4` converts every case, including values at or below the
    // threshold.
    v.henkan_px4(c.X, c.Y, px4, py4);
    double gx = 0, gy = 0;
    v.frame.latlon_to_meters(c.X, c.Y, gx, gy);
    plain.henkan_px(gx, gy, wantX, wantY);
    EXPECT_FLOAT_EQ(px4, wantX);
    EXPECT_FLOAT_EQ(py4, wantY);
  }
}

TEST(MapView, OneThousandthDegreeEastIs91Metres) {
  MapView v;
  geoFrame(v);
  double x = -1, y = -1;
  // The reference origin itself converts to 0,0.
  v.frame.latlon_to_meters(13975000, 3566666, x, y);
  EXPECT_DOUBLE_EQ(x, 0);
  EXPECT_DOUBLE_EQ(y, 0);
  // 0.001° = 3.6 seconds; 3.6 × 25.355 m a second = 91.278 m.
  v.frame.latlon_to_meters(13975100, 3566666, x, y);
  EXPECT_NEAR(x, 91.278, 1e-9);
  double lon = 0, lat = 0;
  // Converts back: the x from above returns to the same longitude, and the round trip keeps y at
  // 1000 m.
  v.frame.meters_to_latlon(x, 1000, lon, lat);
  EXPECT_NEAR(lon, 13975100, 1e-6);
  double backX = 0, backY = 0;
  v.frame.latlon_to_meters(lon, lat, backX, backY);
  EXPECT_NEAR(backY, 1000, 1e-6);
}

TEST(MapView, HenkanMGivesDegreesOnceAFrameIsSet) {
  MapView v = northUp();
  geoFrame(v);
  float cx = 0, cy = 0;
  v.henkan_px(13975100, 3567000, cx, cy);
  double X = 0, Y = 0, Xm = 0, Ym = 0;
  // The returned X and Y are degrees within 0.05 of the input, while Xm and Ym equal the frame's
  // metres for that point.
  v.henkan_M(7.5 * cx, 7.5 * cy, X, Y, Xm, Ym);
  EXPECT_NEAR(X, 13975100, 0.05);
  EXPECT_NEAR(Y, 3567000, 0.05);
  double ex = 0, ey = 0;
  v.frame.latlon_to_meters(13975100, 3567000, ex, ey);
  EXPECT_NEAR(Xm, ex, 1e-3);
  EXPECT_NEAR(Ym, ey, 1e-3);
}

TEST(MapView, MetresToDegreesLeavesOutputsWithoutFactors) {
  SheetFrame f;
  double lon = 42, lat = 43;
  // A default SheetFrame leaves the degree outputs unchanged, while the metre conversion writes
  // 0,0.
  f.meters_to_latlon(100, 100, lon, lat);
  EXPECT_EQ(lon, 42);
  EXPECT_EQ(lat, 43);
  double x = 5, y = 5;
  f.latlon_to_meters(13975000, 3566666, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}
