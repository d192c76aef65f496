#pragma once
// A drawing context over a persistent image, the stand-in for a window's device context:
// it keeps the selected pen, brush and font, the draw mode (raster operation), the text
// background mode and the polygon fill mode, and paints without anti-aliasing so every
// colour lands exactly.
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <memory>

namespace vantrel {

// Draw modes by their Windows numbers.
enum DrawMode : int {
  kDrawNot = 6,         // inverts what lies below
  kDrawXorPen = 7,
  kDrawMaskPen = 9,     // pen AND what lies below
  kDrawNotXorPen = 10,  // NOT (pen XOR what lies below)
  kDrawCopyPen = 13,    // the pen overwrites what lies below
};

// A colour value 0x00BBGGRR (red in the low byte) as a colour.
QColor gdiColor(int value);
// The same colour as the opaque 32-bit pixel the painter draws (gdiColor(value).rgb()).
inline QRgb gdiRgb(int value) {
  const auto v = static_cast<unsigned>(value);
  return 0xFF000000u | ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
}
// The other way round.
int gdiValue(const QColor& c);

class DeviceContext {
 public:
  explicit DeviceContext(QImage* target = nullptr);
  ~DeviceContext();
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  // Ends painting on the old target and draws on `target` from now on (nullptr: none).
  void setTarget(QImage* target);
  QImage* target() const { return target_; }
  // The painter on the target, begun on first use with the context's state; nullptr
  // when there is no target to paint on.
  QPainter* painter();
  // Ends painting; the next drawing begins again. Called before the image is resized.
  void end();

  int drawMode() const { return drawMode_; }
  void setDrawMode(int mode);

  // The selected objects. The primitives select their own, draw, and put these back.
  const QPen& pen() const { return pen_; }
  const QBrush& brush() const { return brush_; }
  const QFont& font() const { return font_; }
  void setPen(const QPen& p);
  void setBrush(const QBrush& b);
  void setFont(const QFont& f);
  QColor textColor() const { return textColor_; }
  void setTextColor(const QColor& c) { textColor_ = c; }
  bool opaqueText() const { return opaqueText_; }
  void setOpaqueText(bool on) { opaqueText_ = on; }
  QColor backColor() const { return backColor_; }
  void setBackColor(const QColor& c) { backColor_ = c; }
  Qt::FillRule fillRule() const { return fillRule_; }
  void setFillRule(Qt::FillRule r) { fillRule_ = r; }

  // Device pixels per canvas unit used by the primitives.
  double displayFactor() const { return displayFactor_; }
  void setDisplayFactor(double f) { displayFactor_ = f; }

  // Applies the draw mode to `p` (used by the primitives before each drawing).
  void applyMode(QPainter& p) const;
  // Set by beginDirectPixels (maps/primitives.h): the picture was found fit for writing
  // straight into, and only primitives draw until it is cleared.
  bool directPixels() const { return directPixels_; }
  void setDirectPixels(bool on) { directPixels_ = on; }

 private:
  QImage* target_ = nullptr;
  std::unique_ptr<QPainter> painter_;
  int drawMode_ = kDrawCopyPen;
  double displayFactor_ = 0.5;
  QPen pen_;
  QBrush brush_;
  QFont font_;
  QColor textColor_ = Qt::black;
  QColor backColor_ = Qt::white;
  bool opaqueText_ = false;
  bool directPixels_ = false;
  Qt::FillRule fillRule_ = Qt::OddEvenFill;  // the alternate mode of a fresh context
};

}  // namespace vantrel
