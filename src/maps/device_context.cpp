/*
 * Translates 0x00BBGGRR colour values to and from QColor. It opens a painter on the target only
 * when drawing first needs one, loaded with the stored pen, brush and font. It also maps the
 * Windows draw mode numbers to Qt composition modes.
 */
#include "maps/device_context.h"

#include "maps/primitives.h"

namespace vantrel {

QColor gdiColor(int value) {
  // Working unsigned keeps the shifts defined for negative values; the top byte is ignored. For
  // example 0x00102030 gives red 0x30, green 0x20, blue 0x10.
  const auto v = static_cast<unsigned>(value);
  return QColor(static_cast<int>(v & 0xFFu), static_cast<int>((v >> 8) & 0xFFu), static_cast<int>((v >> 16) & 0xFFu));
}

int gdiValue(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

DeviceContext::DeviceContext(QImage* target) : target_(target) {
  pen_ = QPen(Qt::black, 1);
  // A cosmetic pen stays one pixel wide whatever transform is set.
  pen_.setCosmetic(true);
  brush_ = Qt::NoBrush;
}

DeviceContext::~DeviceContext() { end(); }

void DeviceContext::setTarget(QImage* target) {
  // Painting on the old image is ended before the pointer changes, and the direct-pixels flag is
  // dropped because it described the old picture.
  end();
  target_ = target;
  directPixels_ = false;
}

QPainter* DeviceContext::painter() {
  if (painter_) return painter_.get();
  if (!target_ || target_->isNull()) return nullptr;
  painter_ = std::make_unique<QPainter>();
  // If begin fails the painter is discarded, so a later call tries again instead of using an
  // inactive painter.
  if (!painter_->begin(target_)) {
    painter_.reset();
    return nullptr;
  }
  painter_->setRenderHint(QPainter::Antialiasing, false);
  painter_->setRenderHint(QPainter::TextAntialiasing, false);
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
  // A fresh painter starts with defaults, so the context's stored selections are applied to it.
  painter_->setPen(pen_);
  painter_->setBrush(brush_);
  painter_->setFont(font_);
  return painter_.get();
}

void DeviceContext::end() {
  endKeptLabelDrawing();
  if (painter_) {
    painter_->end();
    painter_.reset();
  }
}

void DeviceContext::setDrawMode(int mode) { drawMode_ = mode; }

void DeviceContext::setPen(const QPen& p) {
  pen_ = p;
  // The value is stored even with no painter open, so the next painter() starts with it.
  if (painter_) painter_->setPen(p);
}

void DeviceContext::setBrush(const QBrush& b) {
  brush_ = b;
  if (painter_) painter_->setBrush(b);
}

void DeviceContext::setFont(const QFont& f) {
  font_ = f;
  if (painter_) painter_->setFont(f);
}

void DeviceContext::applyMode(QPainter& p) const {
  switch (drawMode_) {
    case kDrawNot: p.setCompositionMode(QPainter::RasterOp_NotDestination); break;
    case kDrawXorPen: p.setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    case kDrawMaskPen: p.setCompositionMode(QPainter::RasterOp_SourceAndDestination); break;
    case kDrawNotXorPen: p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination); break;
    // Any other number, kDrawCopyPen included, draws normally over what lies below.
    default: p.setCompositionMode(QPainter::CompositionMode_SourceOver); break;
  }
}

}  // namespace vantrel
