/*
 * Sets the default sizes and colour of the map markers and paints the visible ones over the canvas
 * picture, turning twips into pixels through kTwipsPerPixel. The section lines go first, then the
 * section marks, the click marker and the cut-out frame, so each later kind paints over the
 * earlier ones.
 */
#include "maps/map_markers.h"

#include "platform/twips.h"

namespace vantrel {

MapMarkers::MapMarkers() {
  for (auto* marks : {&L1, &L2, &L3})
    for (CanvasShape& s : *marks) s.width = s.height = 105;
  Shape2.width = Shape2.height = 150;
  Shape8.color = QColor(0, 0, 255);
}

namespace {
QRectF pixels(const CanvasShape& s) {
  return QRectF(s.left / kTwipsPerPixel, s.top / kTwipsPerPixel, s.width / kTwipsPerPixel, s.height / kTwipsPerPixel);
}
}  // namespace

void MarkerOverlay::paintOverlay(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, false);
  // With no brush, the click marker and the cut-out frame are drawn as outlines only; fillRect
  // below fills the marks with their own colour whatever the brush is.
  p.setBrush(Qt::NoBrush);
  for (const CanvasLine& l : m_.danmensen) {
    if (!l.visible) continue;
    p.setPen(QPen(l.color, 2));
    p.drawLine(QPointF(l.x1, l.y1) / kTwipsPerPixel, QPointF(l.x2, l.y2) / kTwipsPerPixel);
  }
  for (const auto* marks : {&m_.L1, &m_.L2, &m_.L3})
    for (const CanvasShape& s : *marks) {
      if (!s.visible) continue;
      p.fillRect(pixels(s), s.color);
    }
  if (m_.Shape2.visible) {
    p.setPen(QPen(m_.Shape2.color, 1));
    p.drawEllipse(pixels(m_.Shape2));
  }
  if (m_.Shape8.visible) {
    p.setPen(QPen(m_.Shape8.color, 1));
    p.drawRect(pixels(m_.Shape8));
  }
}

}  // namespace vantrel
