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
  dc_.end();
  return image_.copy();
}

void MapCanvas::ensureImageSize(const QSize& size) {
  const QSize want(std::max(size.width(), image_.width()), std::max(size.height(), image_.height()));
  if (!image_.isNull() && want == image_.size()) return;
  dc_.end();
  QImage grown(want, QImage::Format_RGB32);
  grown.fill(backColor_);
  if (!image_.isNull()) {
    QPainter p(&grown);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, image_);
  }
  image_ = std::move(grown);
  dc_.setTarget(&image_);
}

void MapCanvas::Cls() {
  // A canvas resized while hidden has had no resize event yet.
  ensureImageSize(size());
  dc_.end();
  image_.fill(backColor_);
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
