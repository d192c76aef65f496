#pragma once
// The drawing primitives of the map canvas: a line (ld), a circle (lc), a text (LK) and a
// filled polygon (LPAT). Coordinates are canvas units, multiplied by the display factor
// (0.5) into pixels. Each call selects its own pen, brush or font, draws, and puts back
// what the context held. Colours are 0x00BBGGRR values; styles are Windows pen styles
// (0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none).
//
// Arguments that the primitives correct (a width below 1 becomes 1, lc's style becomes 0,
// an empty font name becomes "ＭＳ ゴシック") are written back when the caller passes a
// variable; the overloads with const references take literals and write nothing back.
#include "maps/device_context.h"

#include <QColor>
#include <QString>

#include <cmath>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace vantrel {

// Multiplies every pen width; 0 is taken as 1 (and set to 1) by ld, lc and LPAT.
double& line_width_factor();

// The largest vertex count LPAT draws.
constexpr int kMaxPolygonVertices = 3000;

// Pen width in pixels of a line or polygon and of a circle for a given width.
int linePenWidth(int width);
int circlePenWidth(int width);
// The pen the primitives select for a Windows pen style, a width in pixels and a colour
// (for drawers of their own kind, such as the box outline of the point symbols).
QPen linePen(int style, int px, int colour);

// std::nearbyint in the default rounding mode (halves to even) without the library call, which
// the build's processor baseline (no rounding instruction) makes at every position of every
// mark: adding 2^52 to a smaller magnitude leaves no fraction bits, so the addition itself
// rounds to the nearest whole number, halves to the even one.
inline double roundHalfEven(double v) {
  constexpr double kTwo52 = 4503599627370496.0;
  const double a = std::fabs(v);
  if (!(a < kTwo52)) return v;  // whole already, or no number
  return std::copysign((a + kTwo52) - kTwo52, v);
}

void ld(DeviceContext& dc, float x1, float y1, float x2, float y2, int style, int& width, int colour);
void ld(DeviceContext& dc, float x1, float y1, float x2, float y2, int style, const int& width, int colour);

void lc(DeviceContext& dc, float x, float y, float r, int& width, int& style, int colour, int fill);
void lc(DeviceContext& dc, float x, float y, float r, const int& width, const int& style, int colour, int fill);

void LK(DeviceContext& dc, int x, int y, int w, int h, int angle, int colour, const QString& text, QString& face);
void LK(DeviceContext& dc, int x, int y, int w, int h, int angle, int colour, const QString& text,
        const QString& face = QString());

// A label's rendered ink, kept by LK per text, font and colour.
struct KeptText;
// What LK remembers of the last label drawn through it, so that a label drawn again at
// every redraw (a point's number) skips the lookup of its text among all kept labels.
struct LabelMemo {
  quint64 font = 0;
  QRgb colour = 0;
  // A new label that lay wholly off the picture is not made: `unseen` then says so, and
  // left, top, width and height are where its ink would lie.
  bool unseen = false;
  QString text;
  std::shared_ptr<const KeptText> kept;
  // Copied from a one-colour kept label, so that it is drawn without reaching for `kept`:
  // its mask of inked pixels (null for other labels), the mask's place relative to LK's
  // origin and its size, and the ink.
  const unsigned char* mask = nullptr;
  int left = 0, top = 0, width = 0, height = 0;
  QRgb ink = 0;
  // The font's pixel height and width and the colour value LK was called with, so that a
  // label drawn again as remembered needs neither its font nor its colour looked up (the
  // text colour it leaves is `colour`, opaque).
  int fontHeight = -1, fontWidth = -1, colourValue = -1;
};
// Ends the painter LK keeps for making new labels; a drawing context calls it when its
// drawing ends.
void endKeptLabelDrawing();

// LK in the default face, remembering the label in `memo`.
void LK(DeviceContext& dc, int x, int y, int w, int h, int angle, int colour, const QString& text, LabelMemo& memo);

// xs and ys are used at indices 1..n (index 0 is not read); n is bounded by the arrays and
// by kMaxPolygonVertices.
void LPAT(DeviceContext& dc, int n, std::span<const float> xs, std::span<const float> ys, int style, int& width,
          int colour);
void LPAT(DeviceContext& dc, int n, std::span<const float> xs, std::span<const float> ys, int style,
          const int& width, int colour);

// The pixels a small drawing of primitives sets in copy mode, as runs of one colour along
// rows, relative to an origin. With whole-pixel coordinates and no anti-aliasing a drawing
// moved by whole pixels sets the same pixels moved likewise, so a caller that draws the
// same shape again and again (a fault plane at every pan) keeps its runs and writes them.
struct PixelRun {
  int y, x0, x1;  // x1 exclusive
  QRgb colour;
};
using PixelRuns = std::vector<PixelRun>;
// Runs `draw` on a clear picture of `size` pixels with the display factor and fill rule of
// `like`, in copy mode, and returns the pixels it set as runs relative to `origin`.
PixelRuns recordPixels(const DeviceContext& like, QSize size, QPoint origin,
                       const std::function<void(DeviceContext&)>& draw);
// Whether runs written within `box` (pixels) give what the context's painter would draw:
// the shortcuts are on, the context draws in copy mode on its own plain 32-bit picture
// without transform, clip or anti-aliasing, and `box` lies inside the picture.
bool runsFit(DeviceContext& dc, const QRect& box);
// Writes the runs with their origin at `at` (after runsFit said yes for their box).
void writeRuns(DeviceContext& dc, const PixelRuns& runs, QPoint at);

// A run of primitive calls on one context (the point layer's marks and labels): the
// picture is checked once for writing straight into its pixels (the painter on the
// context's own plain 32-bit picture, not shared, without transform, clip or
// anti-aliasing), instead of at every call. Until endDirectPixels only the primitives
// (and drawers that put the painter back as they found it) may draw on the context; a
// drawing of another kind ends the run first and begins it again after. False when the
// picture is not fit: the primitives then check at every call as before.
bool beginDirectPixels(DeviceContext& dc);
void endDirectPixels(DeviceContext& dc);

// The font LK selects: its height and average character width in pixels and its face.
QFont lkFont(int pixelHeight, int averageWidth, const QString& face);

// Whether the primitives take their shortcuts (on by default; the same pixels as without):
// a line or circle wholly off the picture is not drawn, a wide line or a circle inside the
// picture is filled from the pixels it covered when first drawn (copy and mask pens), and LK
// draws an unrotated text from its rendered image, kept per text, font and colour.
bool& drawing_shortcuts();
// Whether a label's ink is written with the processor's widest vectors where it has them
// (on by default; the same pixels as the plain writer, which tests try with it off).
bool& wide_ink_rows();

}  // namespace vantrel
