// The pixels of a survey-like map: a lattice of points, each with a strike-and-dip mark, a
// dip text and its own number label, and fault planes between neighbouring points, drawn
// over a patterned ground and panned in whole and half pixel steps (many marks, labels
// and planes crossing the picture's edges). The drawing a pan makes is pinned twice: to
// the painter's own drawing of the same calls, and to checksums of the pictures as the
// layers drew them before their drawing was made faster.
#include "points/point_drawing.h"

#include "interaction/fault_planes.h"
#include "maps/map_canvas.h"
#include "maps/primitives.h"

#include "drawing_support.h"
#include "points/point_table.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

using namespace vantrel;
using namespace vantrel::test;

namespace {

constexpr int kCols = 26, kRows = 19;

PointTable latticeTable() {
  PointTable t;
  const char* dips[] = {"45W", "30E", "0", "60", "12S", "80N", "5"};
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      const int n = r * kCols + c;
      PointEntry e;
      e.boundary = 1;
      // A little uneven, so that the marks' ends round differently from point to point.
      e.x = -80 + c * 46.5 + (n % 3) * 0.37;
      e.y = -60 + r * 41.25 + (n % 5) * 0.21;
      e.symbol = "○";
      e.size = 2;
      e.strike = QString("N%1%2").arg(n * 7 % 90).arg(n % 2 ? "E" : "W");
      e.dip = dips[n % 7];
      e.mark = {static_cast<double>(n * 37 % 256), static_cast<double>(n * 11 % 200), 40};
      e.number = QString("2612%1*%2").arg(n, 4, 10, QLatin1Char('0')).arg(n % 9 + 1);
      e.f19 = "1";  // corrected: no declination
      if (n % 17 == 0) {
        e.target = "線構造";
        e.f22 = "N20W";
        e.f23 = "15";
      }
      static_cast<PointEntry&>(t.at(t.append())) = e;
    }
  return t;
}

FaultPlanes latticePlanes() {
  FaultPlanes planes;
  for (int k = 0; k < 120; ++k) {
    const int i = (k * 7) % ((kRows - 1) * kCols - 1) + 1;  // 1-based, as the file names points
    FaultPlane p;
    p.red = k * 53 % 256;
    p.green = 100;
    p.blue = 200;
    p.n = k % 4 == 0 ? 4 : 3;
    p.corners = {QString::number(i), QString::number(i + 1), QString::number(i + kCols),
                 k % 4 == 0 ? QString::number(i + kCols + 1) : QString()};
    if (k % 4 == 0) std::swap(p.corners[2], p.corners[3]);  // a ring: i, i+1, i+cols+1, i+cols
    planes.planes.push_back(p);
  }
  return planes;
}

// FNV-1a over the pixels' colours, row by row.
quint64 checksum(const QImage& img) {
  quint64 h = 1469598103934665603ull;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y) & 0xFFFFFFu;
      for (int b = 0; b < 3; ++b) {
        h ^= (p >> (8 * b)) & 0xFFu;
        h *= 1099511628211ull;
      }
    }
  return h;
}

// The pans of the test in twips (15 a pixel): some steps move the picture by half pixels.
constexpr std::array<double, 6> kPans = {0, 1500, -1507.5, 3015, 52.5, -4500};

// Each pan's picture: the planes, then the point layer, over a patterned ground, with the
// readings and label memos kept from one pan to the next as the main window keeps them.
std::vector<QImage> panned(bool shortcuts) {
  drawing_shortcuts() = shortcuts;
  PointTable table = latticeTable();
  const FaultPlanes planes = latticePlanes();
  PointReadingCache readings;
  std::vector<QImage> out;
  for (double pan : kPans) {
    MapCanvas canvas;
    canvas.ensureImageSize(QSize(640, 480));
    canvas.Cls();
    const QSize size = canvas.image().size();
    QPainter* ground = canvas.hDC().painter();
    for (int y = 0; y < size.height(); y += 5)
      for (int x = (y / 5) % 3 * 7; x < size.width(); x += 21)
        ground->fillRect(QRect(x, y, 7, 5), QColor(200, 230 - x % 40, 180 + y % 50));
    MapView view = metreView();
    view.pan_x = pan;
    view.pan_y = -pan / 3;
    const PointPosition position = [&](int i) -> std::optional<QPointF> {
      if (i < 1 || i > table.count()) return std::nullopt;
      const PointEntry& e = table.entries()[static_cast<size_t>(i - 1)];
      return QPointF(e.x, e.y);
    };
    heimen_out(canvas, view, planes, position);
    PointLayerSettings settings;
    settings.Check2 = true;
    settings.Check5 = true;
    settings.sectionX1 = -40;
    settings.sectionY1 = 20;
    settings.sectionX2 = 500;
    settings.sectionY2 = 300;
    PointLayerServices services;
    services.declination = [](double, double) { return std::optional<double>(0); };
    services.readings = &readings;
    chiten_out(canvas.hDC(), view, table, settings, services);
    canvas.hDC().end();
    out.push_back(canvas.snapshot());
  }
  drawing_shortcuts() = true;
  return out;
}

}  // namespace

TEST(SurveyLayerPixels, PansDrawWhatThePainterDraws) {
  const std::vector<QImage> painter = panned(false);
  const std::vector<QImage> fast = panned(true);
  ASSERT_EQ(painter.size(), fast.size());
  for (size_t i = 0; i < painter.size(); ++i) {
    int differing = 0;
    for (int y = 0; y < painter[i].height(); ++y)
      for (int x = 0; x < painter[i].width(); ++x) differing += painter[i].pixel(x, y) != fast[i].pixel(x, y);
    EXPECT_EQ(differing, 0) << "pan " << i;
  }
}

// The checksums of the pictures as drawn before the pan was made faster (fonts and Qt of
// the build machine).
TEST(SurveyLayerPixels, PansDrawTheSamePixelsAsBefore) {
  const std::vector<QImage> fast = panned(true);
  const std::array<quint64, kPans.size()> before = {14827043971043959453ull, 14412970479676796318ull,
                                                    5405923456217380618ull,  4435311515469719210ull,
                                                    6654284524119839913ull,  5860541850244597231ull};
  for (size_t i = 0; i < fast.size(); ++i) {
    EXPECT_NE(fast[i], whiteImage(fast[i].width(), fast[i].height()));
    EXPECT_EQ(checksum(fast[i]), before[i]) << "pan " << i;
  }
}
