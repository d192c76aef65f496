#pragma once
// The rubber bands of the map mouse modes that are lines: the section line danmen_sen and
// the segments kakomi of line and area input. Their ends are twips of the canvas; they are
// painted over the canvas picture, never into it.
#include "maps/map_canvas.h"

#include <QColor>
#include <QRect>

#include <array>

namespace vantrel {

// A line control over the map canvas (ends in twips of the canvas).
struct LineControl {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  QColor borderColor = QColor(0, 0, 255);
  bool visible = false;
};

constexpr int kKakomiCount = 150;  // kakomi(0..149)
// The most vertices line input takes: as many as a point line keeps when it is saved.
constexpr int kLineInputVertices = 137;
using KakomiArray = std::array<LineControl, kKakomiCount>;

// The pixels a line or rectangle of the given pen width covers, with a margin.
QRect linePixels(const LineControl& l, int penWidth);
QRect rectPixels(double left, double top, double width, double height, int penWidth);

// Paints danmen_sen (red, 3 pixels) and the visible kakomi segments (2 pixels, each in its
// own colour).
class RubberLineOverlay : public CanvasOverlay {
 public:
  RubberLineOverlay(const LineControl& danmen, const KakomiArray& kakomi) : danmen_(danmen), kakomi_(kakomi) {}
  void paintOverlay(QPainter& p) override;

 private:
  const LineControl& danmen_;
  const KakomiArray& kakomi_;
};

}  // namespace vantrel
