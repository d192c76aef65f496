#pragma once
// Window geometry given in twips: 15 twips make one pixel.
#include <QLabel>
#include <QRect>
#include <QWidget>

#include <algorithm>

namespace vantrel {

constexpr int kTwipsPerPixel = 15;
inline int twipsToPx(double twips) { return static_cast<int>(twips / kTwipsPerPixel + (twips >= 0 ? 0.5 : -0.5)); }
inline int pxToTwips(double px) { return static_cast<int>(px * kTwipsPerPixel + (px >= 0 ? 0.5 : -0.5)); }

// Places `w` at left/top with width/height, all in twips.
inline void placeTwips(QWidget* w, double left, double top, double width, double height) {
  w->setGeometry(twipsToPx(left), twipsToPx(top), twipsToPx(width), twipsToPx(height));
}

// A label named `name` showing `text`, placed in twips.
inline QLabel* twipsLabel(QWidget* parent, const QString& name, const QString& text, double left, double top,
                          double width, double height) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  placeTwips(l, left, top, width, height);
  return l;
}

// Moves a floating panel so that it lies wholly inside its parent (its top left corner
// first, when the panel is larger than the parent), so that no part opens off the window.
inline void keepInsideParent(QWidget* w) {
  const QWidget* parent = w ? w->parentWidget() : nullptr;
  // A window not shown yet has no size of its own to keep to.
  if (!parent || !parent->isVisible()) return;
  int x = w->x(), y = w->y();
  x = std::max(0, std::min(x, parent->width() - w->width()));
  y = std::max(0, std::min(y, parent->height() - w->height()));
  if (x != w->x() || y != w->y()) w->move(x, y);
}

}  // namespace vantrel
