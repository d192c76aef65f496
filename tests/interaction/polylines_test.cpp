/*
 * Tests for sen_out, which draws an open polyline, and kakomi_out, which fills an enclosure and
 * then draws its outline without the closing edge. Both take 1-based vertex arrays and a count,
 * and map them through a plain view onto a white image. The tests cover pen width and colour,
 * counts below two or larger than the arrays, the draw mode that ANDs colours with what lies
 * below, and a picture checked against a stored reference.
 */
#include "interaction/polylines.h"

#include "maps/primitives.h"
#include "support/reference_image.h"

#include <QImage>

#include <gtest/gtest.h>

#include <vector>

using namespace vantrel;

namespace {
// Colours are 0x00BBGGRR, so kRed reads back as qRgb(255, 0, 0) and kBlue as qRgb(0, 0, 255).
constexpr int kRed = 0x0000FF, kBlack = 0, kBlue = 0xFF0000;
const QRgb kWhite = qRgb(255, 255, 255);

// Metres straight onto the canvas: canvas unit = metre + 100, pixel = half of it.
MapView plainView() {
  MapView v;
  v.view_scale = 1;
  v.axis_mode = 1;
  return v;
}

struct Vertices {
  std::vector<double> X{0}, Y{0};  // index 0 unused
  Vertices(std::initializer_list<std::pair<double, double>> pts) {
    for (auto [x, y] : pts) {
      X.push_back(x);
      Y.push_back(y);
    }
  }
  // Counts the vertices without slot 0, so {(0,0),(40,0)} gives 2.
  int n() const { return static_cast<int>(X.size()) - 1; }
};

QImage blank() {
  QImage img(100, 100, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}
}  // namespace

TEST(SenOut, OpenPolylineInTheGivenWidthAndColour) {
  QImage img = blank();
  DeviceContext dc(&img);
  MapView view = plainView();
  const Vertices v{{0, 0}, {40, 0}, {40, 40}};  // pixels (50,50) (70,50) (70,70)
  sen_out(dc, view, v.n(), v.X, v.Y, 3, kRed);
  dc.end();
  EXPECT_EQ(img.pixel(60, 50), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(70, 60), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(60, 60), kWhite) << "the last vertex is not joined to the first";
  // Width 3 is a 4-pixel pen: two pixels either side of the line's pixel edge.
  EXPECT_EQ(img.pixel(60, 48), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(60, 51), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(60, 47), kWhite);
  EXPECT_EQ(img.pixel(60, 52), kWhite);
}

TEST(SenOut, FewerThanTwoVerticesDrawNothingAndArraysBoundN) {
  // Zero, one and a negative count each leave the image equal to a fresh blank one.
  for (int n : {0, 1, -3}) {
    QImage img = blank();
    DeviceContext dc(&img);
    MapView view = plainView();
    const Vertices v{{0, 0}, {40, 0}};
    sen_out(dc, view, n, v.X, v.Y, 2, kRed);
    kakomi_out(dc, view, n, v.X, v.Y, kRed, kBlack);
    dc.end();
    EXPECT_EQ(img, blank()) << n;
  }
  // A count larger than the arrays draws what the arrays hold.
  QImage img = blank();
  DeviceContext dc(&img);
  MapView view = plainView();
  const Vertices v{{0, 0}, {40, 0}};
  // The arrays hold two vertices, so only the segment from pixel (50,50) to (70,50) appears.
  sen_out(dc, view, 500, v.X, v.Y, 2, kRed);
  dc.end();
  EXPECT_EQ(img.pixel(60, 50), qRgb(255, 0, 0));
}

TEST(SenOut, EveryVertexBeyondAHundredIsDrawn) {
  QImage img = blank();
  DeviceContext dc(&img);
  MapView view = plainView();
  // Empty braces leave only slot 0; the loop adds 150 zigzag vertices with pixel x 20 or 10 and
  // pixel y 0 up to 74.5.
  Vertices v{};
  for (int i = 0; i < 150; ++i) {
    v.X.push_back(i % 2 ? -80 : -60);
    v.Y.push_back(-100 + i);
  }
  v.X.push_back(60);  // vertex 151: a last long segment eastwards
  v.Y.push_back(49);
  // Vertex 150 sits at pixel (10, 74.5) and vertex 151 at (80, 74.5). Pixel (60, 74) lies only on
  // that last segment, so it is inked only if drawing runs past the hundredth vertex.
  sen_out(dc, view, v.n(), v.X, v.Y, 1, kRed);
  dc.end();
  EXPECT_EQ(img.pixel(60, 74), qRgb(255, 0, 0));
}

TEST(KakomiOut, FillThenOpenOutline) {
  QImage img = blank();
  DeviceContext dc(&img);
  MapView view = plainView();
  const Vertices v{{-60, -60}, {40, -60}, {40, 40}};  // pixels (20,20) (70,20) (70,70)
  kakomi_out(dc, view, v.n(), v.X, v.Y, kRed, kBlack);
  dc.end();
  EXPECT_EQ(img.pixel(45, 20), qRgb(0, 0, 0)) << "edge 1-2 in the outline colour";
  EXPECT_EQ(img.pixel(70, 45), qRgb(0, 0, 0)) << "edge 2-3 in the outline colour";
  EXPECT_EQ(img.pixel(45, 45), qRgb(255, 0, 0)) << "edge 3-1 only in the fill colour";
  EXPECT_EQ(img.pixel(60, 35), qRgb(255, 0, 0)) << "interior";
  EXPECT_EQ(img.pixel(30, 60), kWhite) << "outside";
}

TEST(KakomiOut, TwoVerticesShowOneOutlineSegment) {
  QImage img = blank();
  DeviceContext dc(&img);
  MapView view = plainView();
  const Vertices v{{-60, -60}, {40, -60}};
  kakomi_out(dc, view, v.n(), v.X, v.Y, kRed, kBlue);
  dc.end();
  EXPECT_EQ(img.pixel(45, 20), qRgb(0, 0, 255));
  // Two vertices enclose no area, so only the segment is drawn and the pixel below it stays white.
  EXPECT_EQ(img.pixel(45, 30), kWhite);
}

TEST(KakomiOut, MaskPenLetsTheMapShowThrough) {
  QImage img = blank();
  img.fill(qRgb(200, 200, 0));
  DeviceContext dc(&img);
  dc.setDrawMode(kDrawMaskPen);
  MapView view = plainView();
  const Vertices v{{-60, -60}, {40, -60}, {40, 40}};
  // Yellow AND red leaves 0x0000FF, red; the mask pen ANDs it with (200,200,0), giving (200,0,0)
  // inside the triangle.
  kakomi_out(dc, view, v.n(), v.X, v.Y, 0x00FFFF /*yellow*/ & 0x0000FF /*red*/, kBlack);
  dc.end();
  EXPECT_EQ(img.pixel(60, 35), qRgb(200, 0, 0));
}

// A line, an enclosure and an enclosure drawn see-through over a coloured patch.
TEST(Polylines, ReferencePicture) {
  QImage img(120, 60, QImage::Format_RGB32);
  img.fill(Qt::white);
  // The green patch under the third enclosure shows how the mask pen mixes with map colours.
  for (int y = 10; y < 50; ++y)
    for (int x = 80; x < 115; ++x) img.setPixel(x, y, qRgb(160, 220, 160));
  DeviceContext dc(&img);
  MapView view = plainView();
  const Vertices line{{-90, -80}, {-40, -20}, {-70, 0}, {-20, -60}};
  sen_out(dc, view, line.n(), line.X, line.Y, 3, kRed);
  const Vertices area{{-10, -80}, {50, -70}, {40, 0}, {0, -20}};
  kakomi_out(dc, view, area.n(), area.X, area.Y, 0x00C0FF, kBlue);
  // Only the third enclosure is drawn in mask mode; the first two use the default copy pen.
  dc.setDrawMode(kDrawMaskPen);
  const Vertices seen{{60, -90}, {120, -80}, {110, 0}, {70, -20}};
  kakomi_out(dc, view, seen.n(), seen.X, seen.Y, 0x00C0FF, kBlue);
  dc.end();
  // The image is enlarged four times before it is compared with the stored reference picture.
  EXPECT_TRUE(test::matchesReference(test::enlarged(img, 4), VANTREL_TEST_DATA "/polylines.png"));
}
