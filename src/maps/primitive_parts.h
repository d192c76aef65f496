#pragma once
// What the three files of the drawing primitives share: primitives.cpp (lines, circles and
// polygons, the pens and the clipping), primitive_labels.cpp (LK's labels, kept per text,
// font and colour) and primitive_pixels.cpp (drawings written straight into the picture's
// pixels: kept strokes, label ink, pixel runs). For those three files only.
#include "maps/primitives.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QSize>

#include <vector>

namespace vantrel {

// Rendered labels: the ink of a text in one font and colour, placed relative to LK's
// origin. Glyphs are drawn without anti-aliasing, so every pixel of the image is either
// the full colour or untouched, and drawing the image over the canvas gives the very
// pixels that drawing the text gives.
struct KeptText {
  QImage image;  // null: the text leaves no ink, or it is kept as a mask (below)
  QPoint offset;
  QSize size;  // of the ink's rectangle
  // When every inked pixel is the same opaque value: which pixels of the ink's rectangle
  // are inked, row by row, one bit each (the lowest bit first; rows start on whole bytes),
  // so a label is written straight into the canvas instead of drawing an image; the image
  // itself is then not kept.
  std::vector<uchar> mask;
  QRgb ink = 0;
  bool uniform = false;
};

namespace primitive_parts {

// drawing_shortcuts(): whether the primitives take their shortcuts.
extern bool g_shortcuts;

inline size_t maskRowBytes(int width) { return (static_cast<size_t>(width) + 7) / 8; }

// Nearest integer, halves to the even neighbour.
inline int nearest(double v) { return static_cast<int>(roundHalfEven(v)); }

// Targets the kept images are drawn onto: 32-bit pixels at the resolution the images
// are rendered at.
bool plainTarget(const QImage& t);

// The pen the primitives select for a Windows pen style, a width in pixels and a colour.
QPen makePen(int style, int px, int colour);

// Whether a label's ink can be written into the canvas (not another device, a transform or
// a clip); writeInkInto writes it there at `at` (the mask's top left) as drawing its opaque
// pixels would.
bool inkTarget(QPainter& p, const DeviceContext& dc);
void writeInkInto(const QImage& t, const uchar* mask, QSize size, QRgb ink, QPoint at);
// The label's ink as an image, for painting where it cannot be written straight in.
QImage inkImage(const KeptText& ti);

struct StrokeKey {
  int kind;  // 0 line, 1 open circle, 2 filled circle
  int pen, w, h;
  bool operator==(const StrokeKey&) const = default;
};

inline size_t qHash(const StrokeKey& k, size_t seed = 0) { return qHashMulti(seed, k.kind, k.pen, k.w, k.h); }

// Fills the kept shape at `at` as the painter would draw it; false when the shape is not
// kept for such a drawing (the caller then draws it itself).
bool drawKeptStroke(QPainter& p, const DeviceContext& dc, const StrokeKey& key, QPoint at, int colour);

}  // namespace primitive_parts
}  // namespace vantrel
