#include "interaction/symbols.h"

#include "maps/primitives.h"

#include <QPolygon>
#include <QRectF>

#include <algorithm>
#include <array>
#include <cmath>

namespace vantrel {

namespace {

enum class Shape {
  None,
  DoubleCircle,
  Circle,
  Cross,
  Triangle,
  Square,
  Rhombus,
  InvertedTriangle,
  Disc,
  FilledTriangle,
  FilledSquare,
  FilledRhombus,
  FilledInvertedTriangle,
  Plus,
  Y,
};

struct Named {
  const char16_t* name;
  Shape shape;
};

constexpr std::array<Named, 24> kNames = {{
    {u"◎", Shape::DoubleCircle},
    {u"○", Shape::Circle},
    {u"circle", Shape::Circle},
    {u"×", Shape::Cross},
    {u"△", Shape::Triangle},
    {u"triangle", Shape::Triangle},
    {u"□", Shape::Square},
    {u"square", Shape::Square},
    {u"◇", Shape::Rhombus},
    {u"rhombic", Shape::Rhombus},
    {u"▽", Shape::InvertedTriangle},
    {u"inverted triangle", Shape::InvertedTriangle},
    {u"●", Shape::Disc},
    {u"filled circle", Shape::Disc},
    {u"▲", Shape::FilledTriangle},
    {u"filled triangle", Shape::FilledTriangle},
    {u"■", Shape::FilledSquare},
    {u"filled square", Shape::FilledSquare},
    {u"◆", Shape::FilledRhombus},
    {u"filled rhombic", Shape::FilledRhombus},
    {u"▼", Shape::FilledInvertedTriangle},
    {u"filled inverted triangle", Shape::FilledInvertedTriangle},
    {u"＋", Shape::Plus},
    {u"Y", Shape::Y},
}};

Shape shapeOf(const QString& name) {
  if (name.isEmpty()) return Shape::None;
  for (const Named& n : kNames)
    if (name == QStringView(n.name)) return n.shape;
  return Shape::None;
}

// Nearest whole number, halves to even; values beyond the int range (from outlandish
// numbers in a file) are held at its ends.
int nearest(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(std::nearbyint(v), -2147483647.0, 2147483647.0));
}

// Half-sizes beyond this (canvas units, far larger than any screen) are not drawn: the
// size comes from the point file, and the filled shapes loop once per unit of it.
constexpr double kMaxHalfSize = 1e6;

// The pieces of the symbols, each in the symbol's pen (solid, width 2).
struct Pen {
  DeviceContext& dc;
  int colour;
  int width = 2;
  // The picture in canvas units, widened by the pen, for skipping pieces that cannot
  // touch it (large filled symbols draw many nested outlines).
  QRectF reach;

  Pen(DeviceContext& d, int c) : dc(d), colour(c) {
    const double f = dc.displayFactor();
    const QImage* img = dc.target();
    if (img && f > 0) {
      const double m = (linePenWidth(width) + 2) / f;
      reach = QRectF(-m, -m, img->width() / f + 2 * m, img->height() / f + 2 * m);
    }
  }
  bool misses(double x1, double y1, double x2, double y2) const {
    if (reach.isNull()) return false;
    return std::max(x1, x2) < reach.left() || std::min(x1, x2) > reach.right() || std::max(y1, y2) < reach.top() ||
           std::min(y1, y2) > reach.bottom();
  }
  void line(double x1, double y1, double x2, double y2) {
    if (misses(x1, y1, x2, y2)) return;
    ld(dc, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2), 0, width,
       colour);
  }
  void triangleUp(double x, double y, double r) {
    line(x - r, y + r, x, y - r);
    line(x, y - r, x + r, y + r);
    line(x - r, y + r, x + r, y + r);
  }
  void rhombus(double x, double y, double d) {
    line(x, y - d, x - d, y);
    line(x - d, y, x, y + d);
    line(x, y + d, x + d, y);
    line(x + d, y, x, y - d);
  }
  void triangleDown(double x, double y, double j, double h) {
    line(x - j, y - j, x, y + j);
    line(x, y + h, x + j, y - j);
    line(x + j, y - j, x - j, y - j);
  }
  void box(double x, double y, double s) {
    if (misses(x - s, y - s, x + s, y + s) ||
        (reach.isValid() && x - s < reach.left() && x + s > reach.right() && y - s < reach.top() && y + s > reach.bottom()))
      return;
    LBOX(dc, static_cast<float>(x - s), static_cast<float>(y - s), static_cast<float>(x + s),
         static_cast<float>(y + s), 0, width, colour);
  }
};

}  // namespace

void LBOX(DeviceContext& dc, float x1, float y1, float x2, float y2, int style, int& width, int colour) {
  if (width < 1) width = 1;
  const double f = dc.displayFactor();
  const QPoint a(nearest(x1 * f), nearest(y1 * f));
  const QPoint b(nearest(x2 * f), nearest(y2 * f));
  const QPolygon outline({a, QPoint(b.x(), a.y()), b, QPoint(a.x(), b.y()), a});
  QPainter* p = dc.painter();
  if (!p) return;
  // Only the pen, brush and draw mode change: putting back just those is far cheaper
  // than saving the whole painter.
  const QPen pen = p->pen();
  const QBrush brush = p->brush();
  const QPainter::CompositionMode mode = p->compositionMode();
  dc.applyMode(*p);
  p->setPen(linePen(style, linePenWidth(width), colour));
  p->setBrush(Qt::NoBrush);
  p->drawPolyline(outline);
  p->setPen(pen);
  p->setBrush(brush);
  p->setCompositionMode(mode);
}

bool isSymbolName(const QString& name) { return shapeOf(name) != Shape::None; }

void kigou_out(DeviceContext& dc, float x, float y, int colour, int& width, float size, const QString& name,
               double displaySize) {
  width = 2;
  const Shape shape = shapeOf(name);
  if (shape == Shape::None) return;
  const float r = size / 2 * 10;
  if (!std::isfinite(r) || std::abs(r) > kMaxHalfSize) return;
  const double cx = x, cy = y, rr = r;
  Pen pen(dc, colour);
  // The open circles take their pen from the display size: 3 times it, at least 2.
  const int circleWidth = std::max(2, nearest(displaySize * 3));
  switch (shape) {
    case Shape::DoubleCircle:
      lc(dc, x, y, r, circleWidth, 0, colour, 0);
      lc(dc, x, y, r / 2, circleWidth, 0, colour, 0);
      break;
    case Shape::Circle:
      lc(dc, x, y, r, circleWidth, 0, colour, 0);
      break;
    case Shape::Cross:
      pen.line(cx - rr, cy - rr, cx + rr, cy + rr);
      pen.line(cx + rr, cy - rr, cx - rr, cy + rr);
      break;
    case Shape::Triangle:
      pen.triangleUp(cx, cy, rr);
      break;
    case Shape::Square:
      pen.box(cx, cy, rr);
      break;
    case Shape::Rhombus:
      pen.rhombus(cx, cy, 1.3 * rr);
      break;
    case Shape::InvertedTriangle:
      pen.triangleDown(cx, cy, rr, std::floor(rr + 0.5));
      break;
    case Shape::Disc:
      lc(dc, x, y, r, 1, 0, colour, 1);
      break;
    // The filled shapes are nested outlines shrinking by one unit at a time; with the
    // width of 2 they overlap into a solid shape.
    case Shape::FilledTriangle:
      for (double j = 1.2 * rr; j >= 1; j -= 1) pen.triangleUp(cx, cy, j);
      break;
    case Shape::FilledSquare:
      for (double j = rr; j >= 1; j -= 1) pen.box(cx, cy, j);
      break;
    case Shape::FilledRhombus:
      for (double j = 1.3 * rr; j >= 1; j -= 1) pen.rhombus(cx, cy, j);
      break;
    case Shape::FilledInvertedTriangle: {
      const double h = std::floor(rr + 0.5);
      for (double j = rr; j >= 1; j -= 1) pen.triangleDown(cx, cy, j, h);
      break;
    }
    case Shape::Plus:
      pen.line(cx, cy - rr, cx, cy + rr);
      pen.line(cx + rr, cy, cx - rr, cy);
      break;
    case Shape::Y:
      pen.line(cx - rr, cy - rr, cx, cy);
      pen.line(cx, cy, cx + rr, cy - rr);
      pen.line(cx, cy, cx, cy + rr);
      break;
    case Shape::None:
      break;
  }
}

}  // namespace vantrel
