/*
 * Computes the pixel rectangle a rubber-band line covers, so a caller can repaint only that area.
 * Also paints the bands from the referenced controls over the canvas, turning twips into pixels
 * with kTwipsPerPixel.
 */
#include "interaction/rubber_bands.h"

#include "platform/twips.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vantrel {

QRect linePixels(const LineControl& l, int penWidth) {
  // The margin is the pen width plus 2 pixels. The ends are sorted so a reversed line gives the
  // same rectangle, and floor and ceil round outward.
  const double m = penWidth + 2;
  const double x1 = std::min(l.x1, l.x2) / kTwipsPerPixel, x2 = std::max(l.x1, l.x2) / kTwipsPerPixel;
  const double y1 = std::min(l.y1, l.y2) / kTwipsPerPixel, y2 = std::max(l.y1, l.y2) / kTwipsPerPixel;
  return QRect(QPoint(static_cast<int>(std::floor(x1 - m)), static_cast<int>(std::floor(y1 - m))),
               QPoint(static_cast<int>(std::ceil(x2 + m)), static_cast<int>(std::ceil(y2 + m))));
}

// The rectangle is treated as its diagonal from top-left to bottom-right.
QRect rectPixels(double left, double top, double width, double height, int penWidth) {
  LineControl l;
  l.x1 = left;
  l.y1 = top;
  l.x2 = left + width;
  l.y2 = top + height;
  return linePixels(l, penWidth);
}

void RubberLineOverlay::paintOverlay(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, false);
  auto draw = [&p](const LineControl& l, const QColor& c, int width) {
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(l.x1, l.y1) / kTwipsPerPixel, QPointF(l.x2, l.y2) / kTwipsPerPixel);
  };
  // Kakomi segments go first so the section line is painted over them.
  for (const LineControl& l : kakomi_)
    if (l.visible) draw(l, l.borderColor, 2);
  if (danmen_.visible) draw(danmen_, QColor(255, 0, 0), 3);
}

}  // namespace vantrel
