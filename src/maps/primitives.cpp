// The drawing primitives, part one: lines (ld), circles (lc) and polygons (LPAT), the pens
// they select and the clipping of positions to the reachable square. The labels (LK) are in
// primitive_labels.cpp, the writing straight into pixels in primitive_pixels.cpp.
#include "maps/primitive_parts.h"

#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantrel {

using namespace primitive_parts;

bool primitive_parts::g_shortcuts = true;

namespace {

double g_lineWidthFactor = 1;

// Pixel positions the primitives hand to the painter stay within this distance of the
// origin: far beyond any picture, well inside int and the painter's fixed-point range.
// Positions read from files can be anything ("3d111", infinity); they are clipped here,
// never converted as they are.
constexpr double kReach = 1 << 22;

bool withinReach(double v) { return v >= -kReach && v <= kReach; }

// Clips the segment (x1, y1)-(x2, y2) to the reachable square (Liang-Barsky); false when
// nothing of it lies inside or a position is not a number.
bool clipToReach(double& x1, double& y1, double& x2, double& y2) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return false;
  if (withinReach(x1) && withinReach(y1) && withinReach(x2) && withinReach(y2)) return true;
  // A level or upright line keeps its one coordinate exactly; far ends would otherwise
  // lose the visible part to rounding.
  if (y1 == y2 || x1 == x2) {
    if ((y1 == y2 && !withinReach(y1)) || (x1 == x2 && !withinReach(x1))) return false;
    if ((x1 < -kReach && x2 < -kReach) || (x1 > kReach && x2 > kReach)) return false;
    if ((y1 < -kReach && y2 < -kReach) || (y1 > kReach && y2 > kReach)) return false;
    x1 = std::clamp(x1, -kReach, kReach);
    x2 = std::clamp(x2, -kReach, kReach);
    y1 = std::clamp(y1, -kReach, kReach);
    y2 = std::clamp(y2, -kReach, kReach);
    return true;
  }
  const double dx = x2 - x1, dy = y2 - y1;
  if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
  double t0 = 0, t1 = 1;
  auto edge = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double t = q / p;
    if (p < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
    return true;
  };
  if (!edge(-dx, x1 + kReach) || !edge(dx, kReach - x1) || !edge(-dy, y1 + kReach) || !edge(dy, kReach - y1))
    return false;
  const double ox = x1, oy = y1;
  x1 = std::clamp(ox + t0 * dx, -kReach, kReach);
  y1 = std::clamp(oy + t0 * dy, -kReach, kReach);
  x2 = std::clamp(ox + t1 * dx, -kReach, kReach);
  y2 = std::clamp(oy + t1 * dy, -kReach, kReach);
  return true;
}

// Clips a polygon to the reachable square (Sutherland-Hodgman); empty when a position is
// not a number or nothing lies inside.
std::vector<std::pair<double, double>> clipPolygonToReach(std::vector<std::pair<double, double>> pts) {
  for (const auto& [x, y] : pts)
    if (!std::isfinite(x) || !std::isfinite(y)) return {};
  const bool inside = std::all_of(pts.begin(), pts.end(), [](const auto& v) { return withinReach(v.first) && withinReach(v.second); });
  if (inside) return pts;
  // Each edge of the square: keep the points with sign * coordinate <= kReach.
  for (int e = 0; e < 4 && !pts.empty(); ++e) {
    const bool onX = e < 2;
    const double sign = (e % 2 == 0) ? 1 : -1;
    auto in = [&](const std::pair<double, double>& v) { return sign * (onX ? v.first : v.second) <= kReach; };
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i < pts.size(); ++i) {
      const auto& a = pts[i];
      const auto& b = pts[(i + 1) % pts.size()];
      if (in(a)) out.push_back(a);
      if (in(a) != in(b)) {
        const double ca = onX ? a.first : a.second, cb = onX ? b.first : b.second;
        const double t = (sign * kReach - ca) / (cb - ca);
        out.emplace_back(a.first + t * (b.first - a.first), a.second + t * (b.second - a.second));
      }
    }
    pts = std::move(out);
  }
  for (auto& [x, y] : pts) {
    x = std::clamp(x, -kReach, kReach);
    y = std::clamp(y, -kReach, kReach);
  }
  return pts;
}

void normaliseFactor() {
  if (g_lineWidthFactor == 0 || std::isnan(g_lineWidthFactor)) g_lineWidthFactor = 1;
}

}  // namespace

QPen primitive_parts::makePen(int style, int px, int colour) {
  if (style == 5) return QPen(Qt::NoPen);
  Qt::PenStyle ps = Qt::SolidLine;
  // Broken styles exist only for one-pixel pens; wider pens draw solid.
  if (px <= 1) {
    switch (style) {
      case 1: ps = Qt::DashLine; break;
      case 2: ps = Qt::DotLine; break;
      case 3: ps = Qt::DashDotLine; break;
      case 4: ps = Qt::DashDotDotLine; break;
      default: break;
    }
  }
  QPen pen(gdiColor(colour), px, ps, Qt::RoundCap, Qt::RoundJoin);
  if (px <= 1) {
    pen.setWidth(1);
    pen.setCapStyle(Qt::SquareCap);
    pen.setCosmetic(true);
  }
  return pen;
}

namespace {

// Whether a drawing within `box` (device pixels), widened by `reach` on every side, lies
// wholly outside the picture, so that drawing it would change no pixel.
bool offPicture(QPainter& p, const DeviceContext& dc, const QRect& box, int reach) {
  const QImage* t = dc.target();
  if (!dc.directPixels() && (!g_shortcuts || !t || p.device() != t || !p.transform().isIdentity())) return false;
  const qint64 m = static_cast<qint64>(std::max(reach, 0)) + 2;
  return static_cast<qint64>(box.right()) + m < 0 || static_cast<qint64>(box.bottom()) + m < 0 ||
         static_cast<qint64>(box.left()) - m >= t->width() || static_cast<qint64>(box.top()) - m >= t->height();
}

QRect spanning(QPoint a, QPoint b) {
  return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// Sets the pen, brush and draw mode of one drawing and puts the painter's back after it
// (cheaper than saving and restoring the whole painter).
class Selected {
 public:
  Selected(QPainter& p, const DeviceContext& dc, const QPen& pen)
      : p_(p), pen_(p.pen()), brush_(p.brush()), mode_(p.compositionMode()) {
    dc.applyMode(p);
    p.setPen(pen);
  }
  ~Selected() {
    p_.setPen(pen_);
    p_.setBrush(brush_);
    p_.setCompositionMode(mode_);
  }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  QPainter& p_;
  QPen pen_;
  QBrush brush_;
  QPainter::CompositionMode mode_;
};

}  // namespace

double& line_width_factor() { return g_lineWidthFactor; }

QPen linePen(int style, int px, int colour) { return makePen(style, px, colour); }

namespace {
// A width read from a file can be any int: a pen wider than the reachable square draws
// nothing more, so the width is held there before it becomes an int again.
int penWidthOf(double w) { return w >= 1 ? nearest(std::min(w, kReach)) : 1; }
}  // namespace

int linePenWidth(int width) {
  normaliseFactor();
  return penWidthOf(width * g_lineWidthFactor * 1.2);
}

int circlePenWidth(int width) {
  normaliseFactor();
  return penWidthOf(width * g_lineWidthFactor * 0.6);
}

void ld(DeviceContext& dc, float x1, float y1, float x2, float y2, int style, int& width, int colour) {
  normaliseFactor();
  if (width < 1) width = 1;
  const double f = dc.displayFactor();
  double ax = x1 * f, ay = y1 * f, bx = x2 * f, by = y2 * f;
  if (!clipToReach(ax, ay, bx, by)) return;
  const QPoint a(nearest(ax), nearest(ay));
  const QPoint b(nearest(bx), nearest(by));
  QPainter* p = dc.painter();
  if (!p) return;
  const int penWidth = linePenWidth(width);
  if (offPicture(*p, dc, spanning(a, b), penWidth)) return;
  // One-pixel pens take the painter's own fast line; wider ones are kept.
  if (penWidth >= 2 && style != 5 && drawKeptStroke(*p, dc, {0, penWidth, b.x() - a.x(), b.y() - a.y()}, a, colour))
    return;
  Selected sel(*p, dc, makePen(style, penWidth, colour));
  p->drawLine(a, b);
}

void ld(DeviceContext& dc, float x1, float y1, float x2, float y2, int style, const int& width, int colour) {
  int w = width;
  ld(dc, x1, y1, x2, y2, style, w, colour);
}

void lc(DeviceContext& dc, float x, float y, float r, int& width, int& style, int colour, int fill) {
  normaliseFactor();
  const float rr = r < 0.2f ? 0.2f : r;
  if (width < 1) width = 1;
  const double f = dc.displayFactor();
  auto edge = [f](float v) {
    const float s = static_cast<float>(static_cast<double>(v) * f);
    return std::floor(static_cast<double>(s) + 0.5);
  };
  // A circle reaching beyond any picture by millions of pixels (or at no number at all)
  // is not drawn.
  const double el = edge(x - rr), et = edge(y - rr), er = edge(x + rr), eb = edge(y + rr);
  if (!withinReach(el) || !withinReach(et) || !withinReach(er) || !withinReach(eb)) {
    style = 0;
    return;
  }
  int left = static_cast<int>(el), top = static_cast<int>(et), right = static_cast<int>(er),
      bottom = static_cast<int>(eb);
  const int xm = nearest((left + right) / 2.0);
  if (right - left < 2) {
    left = xm - 1;
    right = xm + 1;
  }
  if (bottom - top < 2) {
    const int ym = nearest((top + bottom) / 2.0);
    top = ym - 1;
    bottom = ym + 1;
  }
  style = 0;
  QPainter* p = dc.painter();
  if (!p) return;
  const int penWidth = circlePenWidth(width);
  // The box's right and bottom edges lie outside the ellipse, as for the chord of GDI.
  // (An integer rectangle of width w covers w + 1 pixels.)
  const QRect box(left, top, right - 1 - left, bottom - 1 - top);
  if (offPicture(*p, dc, spanning(QPoint(left, top), QPoint(right, bottom)), penWidth)) return;
  // A pen wider than half the circle makes an outline the painter rounds differently from
  // place to place; only roomier circles are kept.
  if (std::min(box.width(), box.height()) >= 2 * penWidth &&
      drawKeptStroke(*p, dc, {fill == 1 ? 2 : 1, penWidth, box.width(), box.height()}, box.topLeft(), colour))
    return;
  Selected sel(*p, dc, makePen(0, penWidth, colour));
  if (fill == 1) p->setBrush(QBrush(gdiColor(colour)));
  p->drawEllipse(box);
}

void lc(DeviceContext& dc, float x, float y, float r, const int& width, const int& style, int colour, int fill) {
  int w = width, s = style;
  lc(dc, x, y, r, w, s, colour, fill);
}

bool& drawing_shortcuts() { return g_shortcuts; }

void LPAT(DeviceContext& dc, int n, std::span<const float> xs, std::span<const float> ys, int style, int& width,
          int colour) {
  normaliseFactor();
  if (width < 1) width = 1;
  const int avail = static_cast<int>(std::min(xs.size(), ys.size())) - 1;
  n = std::min({n, avail, kMaxPolygonVertices});
  if (n < 1) return;
  const double f = dc.displayFactor();
  std::vector<std::pair<double, double>> pts;
  pts.reserve(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i)
    pts.emplace_back(std::floor(xs[static_cast<size_t>(i)] * f + 0.5), std::floor(ys[static_cast<size_t>(i)] * f + 0.5));
  pts = clipPolygonToReach(std::move(pts));
  if (pts.empty()) return;
  QPolygon poly(static_cast<int>(pts.size()));
  for (size_t i = 0; i < pts.size(); ++i)
    poly[static_cast<int>(i)] = QPoint(static_cast<int>(pts[i].first), static_cast<int>(pts[i].second));
  QPainter* p = dc.painter();
  if (!p) return;
  const int penWidth = linePenWidth(width);
  // A polygon wholly off the picture (a fault plane beyond the view) changes no pixel.
  if (offPicture(*p, dc, poly.boundingRect(), penWidth)) return;
  Selected sel(*p, dc, makePen(style, penWidth, colour));
  p->setBrush(QBrush(gdiColor(colour)));
  p->drawPolygon(poly, dc.fillRule());
}

void LPAT(DeviceContext& dc, int n, std::span<const float> xs, std::span<const float> ys, int style,
          const int& width, int colour) {
  int w = width;
  LPAT(dc, n, xs, ys, style, w, colour);
}

}  // namespace vantrel
