#include "maps/primitives.h"

#include "core/cp932.h"

#include <QFontMetrics>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

double g_lineWidthFactor = 1;

// Nearest integer, halves to the even neighbour.
int nearest(double v) { return static_cast<int>(std::nearbyint(v)); }

void normaliseFactor() {
  if (g_lineWidthFactor == 0 || std::isnan(g_lineWidthFactor)) g_lineWidthFactor = 1;
}

QPen makePen(int style, int px, int colour) {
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

}  // namespace

double& line_width_factor() { return g_lineWidthFactor; }

QPen linePen(int style, int px, int colour) { return makePen(style, px, colour); }

int linePenWidth(int width) {
  normaliseFactor();
  return std::max(1, nearest(width * g_lineWidthFactor * 1.2));
}

int circlePenWidth(int width) {
  normaliseFactor();
  return std::max(1, nearest(width * g_lineWidthFactor * 0.6));
}

void ld(DeviceContext& dc, float x1, float y1, float x2, float y2, int style, int& width, int colour) {
  normaliseFactor();
  if (width < 1) width = 1;
  const double f = dc.displayFactor();
  const QPoint a(nearest(x1 * f), nearest(y1 * f));
  const QPoint b(nearest(x2 * f), nearest(y2 * f));
  QPainter* p = dc.painter();
  if (!p) return;
  p->save();
  dc.applyMode(*p);
  p->setPen(makePen(style, linePenWidth(width), colour));
  p->drawLine(a, b);
  p->restore();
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
    return static_cast<int>(std::floor(static_cast<double>(s) + 0.5));
  };
  int left = edge(x - rr), top = edge(y - rr), right = edge(x + rr), bottom = edge(y + rr);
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
  p->save();
  dc.applyMode(*p);
  p->setPen(makePen(0, circlePenWidth(width), colour));
  if (fill == 1) p->setBrush(QBrush(gdiColor(colour)));
  // The box's right and bottom edges lie outside the ellipse, as for the chord of GDI.
  // (An integer rectangle of width w covers w + 1 pixels.)
  p->drawEllipse(QRect(left, top, right - 1 - left, bottom - 1 - top));
  p->restore();
}

void lc(DeviceContext& dc, float x, float y, float r, const int& width, const int& style, int colour, int fill) {
  int w = width, s = style;
  lc(dc, x, y, r, w, s, colour, fill);
}

QFont lkFont(int pixelHeight, int averageWidth, const QString& face) {
  QFont font(face);
  font.setStyleStrategy(QFont::NoAntialias);
  font.setWeight(QFont::Bold);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  // A height of 0 asks for the default size; a negative one is a character height.
  const int px = pixelHeight == 0 ? 12 : std::abs(pixelHeight);
  font.setPixelSize(std::max(1, px));
  if (averageWidth > 0) {
    const int natural = QFontMetrics(font).averageCharWidth();
    if (natural > 0) font.setStretch(std::clamp(averageWidth * 100 / natural, 1, 4000));
  }
  return font;
}

void LK(DeviceContext& dc, int x, int y, int w, int h, int angle, int colour, const QString& text, QString& face) {
  if (face.isEmpty()) face = QStringLiteral("ＭＳ ゴシック");
  const double f = dc.displayFactor();
  const int px = nearest(x * f), py = nearest(y * f);
  const int height = nearest(h * 1.05 * f);
  const int width = nearest(w * f / 2);
  QPainter* p = dc.painter();
  if (!p) return;
  const QFont font = lkFont(height, width, face);
  // Characters the code page lacks are drawn as '?', as the system's text output does.
  const QString shown = fromCp932(toCp932(text));
  p->save();
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  p->setFont(font);
  p->translate(px, py);
  if (angle != 0) p->rotate(-static_cast<double>(angle));
  const QFontMetrics fm(font);
  if (dc.opaqueText()) p->fillRect(QRect(0, 0, fm.horizontalAdvance(shown), fm.height()), dc.backColor());
  p->setPen(QPen(gdiColor(colour)));
  p->drawText(QPoint(0, fm.ascent()), shown);
  p->restore();
  dc.setTextColor(gdiColor(colour));
}

void LK(DeviceContext& dc, int x, int y, int w, int h, int angle, int colour, const QString& text,
        const QString& face) {
  QString fc = face;
  LK(dc, x, y, w, h, angle, colour, text, fc);
}

void LPAT(DeviceContext& dc, int n, std::span<const float> xs, std::span<const float> ys, int style, int& width,
          int colour) {
  normaliseFactor();
  if (width < 1) width = 1;
  const int avail = static_cast<int>(std::min(xs.size(), ys.size())) - 1;
  n = std::min({n, avail, kMaxPolygonVertices});
  if (n < 1) return;
  const double f = dc.displayFactor();
  QPolygon poly(n);
  for (int i = 1; i <= n; ++i) {
    poly[i - 1] = QPoint(static_cast<int>(std::floor(xs[static_cast<size_t>(i)] * f + 0.5)),
                         static_cast<int>(std::floor(ys[static_cast<size_t>(i)] * f + 0.5)));
  }
  QPainter* p = dc.painter();
  if (!p) return;
  p->save();
  dc.applyMode(*p);
  p->setPen(makePen(style, linePenWidth(width), colour));
  p->setBrush(QBrush(gdiColor(colour)));
  p->drawPolygon(poly, dc.fillRule());
  p->restore();
}

void LPAT(DeviceContext& dc, int n, std::span<const float> xs, std::span<const float> ys, int style,
          const int& width, int colour) {
  int w = width;
  LPAT(dc, n, xs, ys, style, w, colour);
}

}  // namespace vantrel
