#include "maps/map_canvas.h"

#include "platform/twips.h"

#include <QMouseEvent>
#include <QPaintEvent>

#include <algorithm>

namespace vantrel {

namespace {

int vbButton(Qt::MouseButtons b) {
  int v = 0;
  if (b & Qt::LeftButton) v |= 1;
  if (b & Qt::RightButton) v |= 2;
  if (b & Qt::MiddleButton) v |= 4;
  return v;
}

int vbShift(Qt::KeyboardModifiers m) {
  int v = 0;
  if (m & Qt::ShiftModifier) v |= 1;
  if (m & Qt::ControlModifier) v |= 2;
  if (m & Qt::AltModifier) v |= 4;
  return v;
}

}  // namespace

MapCanvas::MapCanvas(QWidget* parent) : QWidget(parent), dc_(nullptr) {
  setObjectName(QStringLiteral("Picture1"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  ensureImageSize(QSize(1, 1));
}

MapCanvas::~MapCanvas() { dc_.end(); }

QImage MapCanvas::snapshot() {
  grow();
  dc_.end();
  return image_.copy();
}

void MapCanvas::ensureImageSize(const QSize& size) {
  if (image_.isNull()) {
    image_ = QImage(size.expandedTo(QSize(0, 0)), QImage::Format_RGB32);
    image_.fill(backColor_);
    dc_.setTarget(&image_);
    return;
  }
  const QSize have = grownSize_.isEmpty() ? image_.size() : grownSize_;
  const QSize want = have.expandedTo(size);
  if (want == have) return;
  // Two growths in different back colours keep their own colours.
  if (!grownSize_.isEmpty() && grownColor_ != backColor_) grow();
  grownSize_ = want;
  grownColor_ = backColor_;
  // Once the picture has been drawn on or read, it grows at once as the window does.
  if (inUse_) grow();
}

void MapCanvas::grow() {
  inUse_ = true;
  if (grownSize_.isEmpty()) return;
  dc_.end();
  QImage grown(grownSize_, QImage::Format_RGB32);
  grown.fill(grownColor_);
  {
    QPainter p(&grown);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, image_);
  }
  grownSize_ = QSize();
  image_ = std::move(grown);
  dc_.setTarget(&image_);
}

void MapCanvas::Cls() {
  // A canvas resized while hidden has had no resize event yet.
  ensureImageSize(size());
  grow();
  dc_.end();
  image_.fill(backColor_);
  update();
}

void MapCanvas::Cls(const QRegion& keep) {
  if (keep.isEmpty()) {
    Cls();
    return;
  }
  ensureImageSize(size());
  grow();
  dc_.end();
  if (image_.depth() != 32) {
    image_.fill(backColor_);
    update();
    return;
  }
  // The pixel the whole clear writes, so that the parts cleared match it exactly.
  QImage one(1, 1, image_.format());
  one.fill(backColor_);
  const QRgb pixel = reinterpret_cast<const QRgb*>(one.constScanLine(0))[0];
  const QRegion rest = QRegion(image_.rect()).subtracted(keep);
  for (const QRect& r : rest) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
      std::fill(row + r.left(), row + r.left() + r.width(), pixel);
    }
  }
  update();
}

void MapCanvas::Refresh() {
  dc_.end();
  update();
}

void MapCanvas::setBusy(bool busy) {
  busy_ = busy;
  if (busy) setCursor(Qt::BusyCursor);
  else unsetCursor();
}

void MapCanvas::addOverlay(CanvasOverlay* o) {
  if (o && std::find(overlays_.begin(), overlays_.end(), o) == overlays_.end()) overlays_.push_back(o);
  update();
}

void MapCanvas::removeOverlay(CanvasOverlay* o) {
  overlays_.erase(std::remove(overlays_.begin(), overlays_.end(), o), overlays_.end());
  update();
}

void MapCanvas::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.setClipRegion(e->region());
  p.fillRect(rect(), backColor_);
  // A growth not made yet shows as the picture it will make: its colour, opaque as in
  // the picture, with the present picture at the top left.
  if (!grownSize_.isEmpty()) p.fillRect(QRect(QPoint(0, 0), grownSize_), QColor::fromRgb(grownColor_.rgb()));
  p.drawImage(0, 0, image_);
  for (CanvasOverlay* o : overlays_) {
    p.save();
    o->paintOverlay(p);
    p.restore();
  }
}

void MapCanvas::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  ensureImageSize(size());
}

void MapCanvas::mousePressEvent(QMouseEvent* e) {
  const QPointF pos = e->position();
  emit MouseDown(vbButton(e->button()), vbShift(e->modifiers()), pos.x() * kTwipsPerPixel,
                 pos.y() * kTwipsPerPixel);
}

void MapCanvas::mouseMoveEvent(QMouseEvent* e) {
  const QPointF pos = e->position();
  emit MouseMove(vbButton(e->buttons()), vbShift(e->modifiers()), pos.x() * kTwipsPerPixel,
                 pos.y() * kTwipsPerPixel);
}

void MapCanvas::mouseReleaseEvent(QMouseEvent* e) {
  const QPointF pos = e->position();
  emit MouseUp(vbButton(e->button()), vbShift(e->modifiers()), pos.x() * kTwipsPerPixel,
               pos.y() * kTwipsPerPixel);
}

}  // namespace vantrel
