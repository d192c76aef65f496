#pragma once
// Window geometry given in twips: 15 twips make one pixel.
#include <QRect>
#include <QWidget>

namespace vantrel {

constexpr int kTwipsPerPixel = 15;
inline int twipsToPx(double twips) { return static_cast<int>(twips / kTwipsPerPixel + (twips >= 0 ? 0.5 : -0.5)); }
inline int pxToTwips(double px) { return static_cast<int>(px * kTwipsPerPixel + (px >= 0 ? 0.5 : -0.5)); }

// Places `w` at left/top with width/height, all in twips.
inline void placeTwips(QWidget* w, double left, double top, double width, double height) {
  w->setGeometry(twipsToPx(left), twipsToPx(top), twipsToPx(width), twipsToPx(height));
}

}  // namespace vantrel
