#include "interaction/symbols.h"

#include "maps/primitives.h"
#include "support/reference_image.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vantrel;

namespace {
constexpr int kRed = 0x0000FF;  // 0x00BBGGRR
const QRgb kWhite = qRgb(255, 255, 255);

QImage blank(int w = 48, int h = 48) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

// One symbol centred on canvas units (cx, cy), which are pixels (cx / 2, cy / 2).
QImage symbol(const QString& name, float size = 2, double displaySize = 1, double factor = 0.5) {
  const float cx = 24 / factor, cy = 24 / factor;
  QImage img = blank();
  DeviceContext dc(&img);
  dc.setDisplayFactor(factor);
  int width = 7;
  kigou_out(dc, cx, cy, kRed, width, size, name, displaySize);
  dc.end();
  EXPECT_EQ(width, 2) << "the caller's width becomes 2";
  return img;
}

bool inked(const QImage& img, int x, int y) { return img.pixel(x, y) != kWhite; }

QRect inkBox(const QImage& img) {
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (inked(img, x, y)) box |= QRect(x, y, 1, 1);
  return box;
}

bool allWhite(const QImage& img) { return inkBox(img).isNull(); }

int nearest(double v) { return static_cast<int>(std::nearbyint(v)); }
}  // namespace

// Every line symbol reaches its Part's extent from the centre: a 2-pixel pen on a line at
// pixel coordinate c covers pixels c - 1 and c, so an extent e (pixels) gives the ink box
// [24 - e - 1, 24 + e].
TEST(Symbols, ShapesReachTheirExtentsAndFillOrNot) {
  struct Case {
    QString name, english;
    double reach;       // in multiples of the half-size r
    bool filledCentre;  // the centre pixel is inked
  };
  const std::vector<Case> cases = {
      {"×", "", 1, true},          {"△", "triangle", 1, false},          {"□", "square", 1, false},
      {"◇", "rhombic", 1.3, false}, {"▽", "inverted triangle", 1, false}, {"▲", "filled triangle", 1.2, true},
      {"■", "filled square", 1, true}, {"◆", "filled rhombic", 1.3, true}, {"▼", "filled inverted triangle", 1, true},
      {"＋", "", 1, true},          {"Y", "", 1, true},
  };
  for (float size : {2.0f, 4.0f}) {
    const double r = size / 2 * 10;  // canvas units
    for (const auto& c : cases) {
      const std::string what = c.name.toStdString() + " size " + std::to_string(size);
      const QImage img = symbol(c.name, size);
      const int lo = nearest((48 - c.reach * r) * 0.5), hi = nearest((48 + c.reach * r) * 0.5);
      EXPECT_EQ(inkBox(img), QRect(QPoint(lo - 1, lo - 1), QPoint(hi, hi))) << what;
      EXPECT_EQ(inked(img, 24, 24) || inked(img, 23, 23), c.filledCentre) << what;
      if (!c.english.isEmpty()) {
        EXPECT_EQ(symbol(c.english, size), img) << c.english.toStdString();
      }
    }
  }
}

TEST(Symbols, CirclesAndTheirPen) {
  // Open circles: a ring of radius r (5 pixels) with an empty centre; "◎" adds a ring of
  // half that radius.
  const QImage circle = symbol("○");
  EXPECT_EQ(symbol("circle"), circle);
  EXPECT_FALSE(inked(circle, 24, 24));
  EXPECT_TRUE(inked(circle, 19, 23) || inked(circle, 19, 24));
  EXPECT_TRUE(inked(circle, 28, 23) || inked(circle, 28, 24));
  const QImage dbl = symbol("◎");
  EXPECT_FALSE(inked(dbl, 24, 24));
  EXPECT_TRUE(inked(dbl, 22, 24) || inked(dbl, 21, 24));
  EXPECT_EQ(inkBox(dbl), inkBox(circle));
  const QImage disc = symbol("●");
  EXPECT_EQ(symbol("filled circle"), disc);
  EXPECT_TRUE(inked(disc, 24, 24));
  EXPECT_TRUE(inkBox(circle).contains(inkBox(disc)));

  // The ring's thickness follows the display size: w = 3 x display size, at least 2,
  // and the circle pen is w x 0.6 pixels.
  auto thickness = [](const QImage& img) {
    int n = 0;
    for (int x = 0; x < 24; ++x) n += inked(img, x, 24);
    return n;
  };
  for (double display : {0.3, 0.5, 1.0, 3.0}) {
    const int w = std::max(2, nearest(display * 3));
    EXPECT_EQ(thickness(symbol("○", 4, display)), circlePenWidth(w)) << display;
  }
  EXPECT_LT(thickness(symbol("○", 4, 0.5)), thickness(symbol("○", 4, 3.0)));
}

TEST(Symbols, NamesOutsideTheListDrawNothing) {
  for (const QString name : {"", "Circle", "CIRCLE", "範囲", "Area", "線", "Line", "文字", "囲み", "o", "+"})
    EXPECT_TRUE(allWhite(symbol(name))) << name.toStdString();
  EXPECT_FALSE(isSymbolName("Circle"));
  EXPECT_TRUE(isSymbolName("filled inverted triangle"));
}

TEST(Symbols, FilledShapesStartingBelowOneDrawNothing) {
  // size 0.18: r = 0.9, 1.2 r = 1.08, 1.3 r = 1.17: the square and the inverted triangle
  // start below 1; the filled triangle and rhombus still run once.
  EXPECT_TRUE(allWhite(symbol("■", 0.18f)));
  EXPECT_TRUE(allWhite(symbol("▼", 0.18f)));
  EXPECT_FALSE(allWhite(symbol("▲", 0.18f)));
  EXPECT_FALSE(allWhite(symbol("◆", 0.18f)));
  // size 0.15: r = 0.75, 1.2 r = 0.9, 1.3 r = 0.975: none of the filled shapes runs, the
  // outlines still draw (seen at display factor 1, where they span two pixels).
  for (const QString n : {"■", "▲", "◆", "▼"}) EXPECT_TRUE(allWhite(symbol(n, 0.15f, 1, 1))) << n.toStdString();
  for (const QString n : {"□", "△", "◇", "▽", "×"})
    EXPECT_FALSE(allWhite(symbol(n, 0.15f, 1, 1))) << n.toStdString();
}

TEST(Symbols, InvertedTriangleRightEdgeStartsAtRoundedHalfSize) {
  // size 2.5: r = 12.5 and h = 13, so the right edge starts half a unit below the apex
  // of the left edge; drawn at display factor 1 the two apex ends differ by one pixel.
  QImage img = blank(64, 64);
  DeviceContext dc(&img);
  dc.setDisplayFactor(1);
  int width = 0;
  kigou_out(dc, 30, 30, kRed, width, 2.5f, "▽", 1);
  dc.end();
  const QRect box = inkBox(img);
  EXPECT_EQ(box.bottom(), 30 + 13);  // the right edge's start at y + h; the left ends at 42.5
}

TEST(Symbols, HugeSizesStayBounded) {
  // A filled square far larger than the picture covers all of it; beyond the largest
  // half-size nothing is drawn.
  const QImage big = symbol("■", 100000);
  EXPECT_EQ(inkBox(big), QRect(0, 0, 48, 48));
  EXPECT_TRUE(allWhite(symbol("■", 1e7f)));
  EXPECT_TRUE(allWhite(symbol("◆", INFINITY)));
  EXPECT_TRUE(allWhite(symbol("▲", NAN)));
}

TEST(Symbols, MaskPenDarkensWhatLiesBelow) {
  QImage img = blank();
  img.fill(qRgb(0, 255, 255));
  DeviceContext dc(&img);
  dc.setDrawMode(kDrawMaskPen);
  int width = 2;
  kigou_out(dc, 48, 48, 0x00FF00 /*green*/ | 0x0000FF /*red*/, width, 2, "■", 1);
  dc.end();
  EXPECT_EQ(img.pixel(24, 24), qRgb(0, 255, 0));   // cyan AND yellow
  EXPECT_EQ(img.pixel(2, 2), qRgb(0, 255, 255));   // untouched
}

TEST(Lbox, OutlineAndWidth) {
  QImage img = blank();
  DeviceContext dc(&img);
  int width = 0;
  LBOX(dc, 10, 20, 60, 40, 0, width, kRed);
  dc.end();
  EXPECT_EQ(width, 1);
  // One-pixel pen: the rectangle (5, 10) - (30, 20) in pixels, hollow.
  EXPECT_EQ(inkBox(img), QRect(QPoint(5, 10), QPoint(30, 20)));
  EXPECT_TRUE(inked(img, 5, 15));
  EXPECT_TRUE(inked(img, 30, 15));
  EXPECT_TRUE(inked(img, 17, 10));
  EXPECT_TRUE(inked(img, 17, 20));
  EXPECT_FALSE(inked(img, 17, 15));
}

// All fourteen symbols in a row at size 2, then the filled ones at size 3: a picture a
// person can check against the shapes' names.
TEST(Symbols, ReferencePicture) {
  const QStringList names = {"◎", "○", "×", "△", "□", "◇", "▽", "●", "▲", "■", "◆", "▼", "＋", "Y"};
  QImage img(14 * 20, 44, QImage::Format_RGB32);
  img.fill(Qt::white);
  DeviceContext dc(&img);
  int width = 2;
  for (int i = 0; i < names.size(); ++i) {
    kigou_out(dc, 20 + 40 * i, 20, kRed, width, 2, names[i], 1);
    kigou_out(dc, 20 + 40 * i, 64, 0xFF0000 /*blue*/, width, 3, names[i], 1);
  }
  dc.end();
  EXPECT_TRUE(test::matchesReference(test::enlarged(img, 4), VANTREL_TEST_DATA "/symbols.png"));
}
