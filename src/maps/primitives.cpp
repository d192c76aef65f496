#include "maps/primitives.h"

#include "core/cp932.h"

#include <QFontMetrics>
#include <QHash>
#include <QPolygon>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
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

namespace {

double g_lineWidthFactor = 1;

size_t maskRowBytes(int width) { return (static_cast<size_t>(width) + 7) / 8; }

// Nearest integer, halves to the even neighbour.
int nearest(double v) { return static_cast<int>(roundHalfEven(v)); }

// Pixel positions the primitives hand to the painter stay within this distance of the
// origin: far beyond any picture, well inside int and the painter's fixed-point range.
// Positions read from files can be anything ("3d111", infinity); they are clipped here,
// never converted as they are.
constexpr double kReach = 1 << 22;

bool withinReach(double v) { return v >= -kReach && v <= kReach; }

// Clips the segment (x1, y1)-(x2, y2) to the reachable square (Liang-Barsky); false when
// nothing of it lies inside or a position is not a number.
bool clipToReach(double& x1, double& y1, double& x2, double& y2) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return false;
  if (withinReach(x1) && withinReach(y1) && withinReach(x2) && withinReach(y2)) return true;
  // A level or upright line keeps its one coordinate exactly; far ends would otherwise
  // lose the visible part to rounding.
  if (y1 == y2 || x1 == x2) {
    if ((y1 == y2 && !withinReach(y1)) || (x1 == x2 && !withinReach(x1))) return false;
    if ((x1 < -kReach && x2 < -kReach) || (x1 > kReach && x2 > kReach)) return false;
    if ((y1 < -kReach && y2 < -kReach) || (y1 > kReach && y2 > kReach)) return false;
    x1 = std::clamp(x1, -kReach, kReach);
    x2 = std::clamp(x2, -kReach, kReach);
    y1 = std::clamp(y1, -kReach, kReach);
    y2 = std::clamp(y2, -kReach, kReach);
    return true;
  }
  const double dx = x2 - x1, dy = y2 - y1;
  if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
  double t0 = 0, t1 = 1;
  auto edge = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double t = q / p;
    if (p < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
    return true;
  };
  if (!edge(-dx, x1 + kReach) || !edge(dx, kReach - x1) || !edge(-dy, y1 + kReach) || !edge(dy, kReach - y1))
    return false;
  const double ox = x1, oy = y1;
  x1 = std::clamp(ox + t0 * dx, -kReach, kReach);
  y1 = std::clamp(oy + t0 * dy, -kReach, kReach);
  x2 = std::clamp(ox + t1 * dx, -kReach, kReach);
  y2 = std::clamp(oy + t1 * dy, -kReach, kReach);
  return true;
}

// Clips a polygon to the reachable square (Sutherland-Hodgman); empty when a position is
// not a number or nothing lies inside.
std::vector<std::pair<double, double>> clipPolygonToReach(std::vector<std::pair<double, double>> pts) {
  for (const auto& [x, y] : pts)
    if (!std::isfinite(x) || !std::isfinite(y)) return {};
  const bool inside = std::all_of(pts.begin(), pts.end(), [](const auto& v) { return withinReach(v.first) && withinReach(v.second); });
  if (inside) return pts;
  // Each edge of the square: keep the points with sign * coordinate <= kReach.
  for (int e = 0; e < 4 && !pts.empty(); ++e) {
    const bool onX = e < 2;
    const double sign = (e % 2 == 0) ? 1 : -1;
    auto in = [&](const std::pair<double, double>& v) { return sign * (onX ? v.first : v.second) <= kReach; };
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i < pts.size(); ++i) {
      const auto& a = pts[i];
      const auto& b = pts[(i + 1) % pts.size()];
      if (in(a)) out.push_back(a);
      if (in(a) != in(b)) {
        const double ca = onX ? a.first : a.second, cb = onX ? b.first : b.second;
        const double t = (sign * kReach - ca) / (cb - ca);
        out.emplace_back(a.first + t * (b.first - a.first), a.second + t * (b.second - a.second));
      }
    }
    pts = std::move(out);
  }
  for (auto& [x, y] : pts) {
    x = std::clamp(x, -kReach, kReach);
    y = std::clamp(y, -kReach, kReach);
  }
  return pts;
}

void normaliseFactor() {
  if (g_lineWidthFactor == 0 || std::isnan(g_lineWidthFactor)) g_lineWidthFactor = 1;
}

QPen makePen(int style, int px, int colour) {
  if (style == 5) return QPen(Qt::NoPen);
  Qt::PenStyle ps = Qt::SolidLine;
  // Broken styles exist only for one-pixel pens; wider pens draw solid.
  if (px <= 1) {
    switch (style) {
      case 1: ps = Qt::DashLine; break;
      case 2: ps = Qt::DotLine; break;
      case 3: ps = Qt::DashDotLine; break;
      case 4: ps = Qt::DashDotDotLine; break;
      default: break;
    }
  }
  QPen pen(gdiColor(colour), px, ps, Qt::RoundCap, Qt::RoundJoin);
  if (px <= 1) {
    pen.setWidth(1);
    pen.setCapStyle(Qt::SquareCap);
    pen.setCosmetic(true);
  }
  return pen;
}

struct GlyphInk {
  int left = 0, top = 0, width = 0, height = 0;  // relative to the pen position on LK's origin line
  std::vector<quint64> rows;  // one word a row, the lowest bit the leftmost pixel; empty: no ink
};

struct GlyphSet {
  explicit GlyphSet(const QFont& f) : metrics(f) {
    advance.fill(kUnknown);
    pairs.fill(0);
  }
  static constexpr int kUnknown = -1, kRefused = -2;
  QFontMetricsF metrics;
  std::array<int, 128> advance;  // in 1/64 pixel; kUnknown, or kRefused for a glyph drawn as before
  std::array<GlyphInk, 128> ink;
  std::array<uchar, 128 * 128> pairs;  // 0 unchecked, 1 a plain sum of advances, 2 not
};

// LK's fonts with their metrics, built once per height, width and face: building a font
// and measuring it is most of the cost of a short label.
struct LkFont {
  QFont font;
  QFontMetrics metrics;
  int ascent;
  quint64 id;
  // Each ASCII character's advance in 1/64 pixel as laid out alone, rounded up, looked up
  // on first use (-1: not yet): the room for a new label's ink is summed from them. Whole
  // pixels would fall short of a long label's width, whose last characters would then lie
  // beyond the room and be lost.
  mutable std::array<int, 128> asciiAdvance = filledAdvances();
  // The font's printable ASCII glyphs, for labels made without drawing them (made on first use).
  mutable std::unique_ptr<GlyphSet> glyphs{};

  static std::array<int, 128> filledAdvances() {
    std::array<int, 128> a{};
    a.fill(-1);
    return a;
  }
};

struct LkFontKey {
  int height, width;
  QString face;
  bool operator==(const LkFontKey&) const = default;
};

size_t qHash(const LkFontKey& k, size_t seed = 0) { return qHashMulti(seed, k.height, k.width, k.face); }

struct TextKey {
  quint64 font;
  QRgb colour;
  QString text;
  bool operator==(const TextKey&) const = default;
};

size_t qHash(const TextKey& k, size_t seed = 0) { return qHashMulti(seed, k.font, k.colour, k.text); }

struct TextKeyHash {
  size_t operator()(const TextKey& k) const { return qHash(k); }
};

bool g_shortcuts = true;

// Whether a drawing within `box` (device pixels), widened by `reach` on every side, lies
// wholly outside the picture, so that drawing it would change no pixel.
bool offPicture(QPainter& p, const DeviceContext& dc, const QRect& box, int reach) {
  const QImage* t = dc.target();
  if (!dc.directPixels() && (!g_shortcuts || !t || p.device() != t || !p.transform().isIdentity())) return false;
  const qint64 m = static_cast<qint64>(std::max(reach, 0)) + 2;
  return static_cast<qint64>(box.right()) + m < 0 || static_cast<qint64>(box.bottom()) + m < 0 ||
         static_cast<qint64>(box.left()) - m >= t->width() || static_cast<qint64>(box.top()) - m >= t->height();
}

QRect spanning(QPoint a, QPoint b) {
  return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// Sets the pen, brush and draw mode of one drawing and puts the painter's back after it
// (cheaper than saving and restoring the whole painter).
class Selected {
 public:
  Selected(QPainter& p, const DeviceContext& dc, const QPen& pen)
      : p_(p), pen_(p.pen()), brush_(p.brush()), mode_(p.compositionMode()) {
    dc.applyMode(p);
    p.setPen(pen);
  }
  ~Selected() {
    p_.setPen(pen_);
    p_.setBrush(brush_);
    p_.setCompositionMode(mode_);
  }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  QPainter& p_;
  QPen pen_;
  QBrush brush_;
  QPainter::CompositionMode mode_;
};
// An image new labels are drawn into, with its painter, kept from one new label to the
// next until the drawing ends (endKeptLabelDrawing): beginning a painter costs as much as
// drawing a short text. `font` and `clip` are what the painter was last given, so that a
// run of labels sets each once.
struct Scratch {
  explicit Scratch(QImage::Format f) : format(f) {}
  QImage::Format format;
  QImage image;
  std::unique_ptr<QPainter> painter;
  quint64 font = 0;
  QRect clip;
};

constexpr qsizetype kMaxFonts = 256;
constexpr qint64 kMaxKeptTextBytes = 64LL << 20;
constexpr size_t kTextBuckets = 1 << 15;

struct TextCaches {
  QHash<LkFontKey, std::shared_ptr<LkFont>> fonts;
  // Nodes of their own: a table of thousands of labels grows without moving them.
  std::unordered_map<TextKey, std::shared_ptr<const KeptText>, TextKeyHash> texts;
  qint64 textBytes = 0;
  quint64 nextFont = 1;
  // The fonts of the calls before: labels come in long runs of one font, or of two taking
  // turns (a point's number and its dip), and comparing the face's text is cheaper than
  // hashing it. `lastUsed` is the slot of the latest.
  std::array<LkFontKey, 2> lastKey{LkFontKey{0, 0, {}}, LkFontKey{0, 0, {}}};
  std::array<const LkFont*, 2> lastFont{};
  int lastUsed = 0;
  // Clear but for the text being kept (see cachedText): ASCII texts in an opaque colour go
  // to an alpha-only image (a byte a pixel to scan), every other text to a 32-bit one.
  Scratch argb{QImage::Format_ARGB32_Premultiplied}, alpha{QImage::Format_Alpha8};
};

TextCaches& textCaches() {
  thread_local TextCaches c;
  return c;
}

bool isAsciiText(const QString& s) {
  for (QChar ch : s)
    if (ch.unicode() >= 0x80) return false;
  return true;
}

// Targets the kept images are drawn onto: 32-bit pixels at the resolution the images
// are rendered at.
bool plainTarget(const QImage& t) {
  static const QImage plain(1, 1, QImage::Format_ARGB32_Premultiplied);
  static const int plainX = plain.dotsPerMeterX(), plainY = plain.dotsPerMeterY();
  const QImage::Format f = t.format();
  return (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied) &&
         t.dotsPerMeterX() == plainX && t.dotsPerMeterY() == plainY;
}

const LkFont& cachedFont(int height, int width, const QString& face) {
  TextCaches& c = textCaches();
  for (int k : {c.lastUsed, 1 - c.lastUsed}) {
    const LkFontKey& last = c.lastKey[static_cast<size_t>(k)];
    if (c.lastFont[static_cast<size_t>(k)] && last.height == height && last.width == width &&
        face.size() == last.face.size() && (face.constData() == last.face.constData() || face == last.face)) {
      c.lastUsed = k;
      return *c.lastFont[static_cast<size_t>(k)];
    }
  }
  const LkFontKey key{height, width, face};
  auto it = c.fonts.constFind(key);
  if (it == c.fonts.constEnd()) {
    if (c.fonts.size() >= kMaxFonts) {
      c.fonts.clear();
      c.texts.clear();
      c.textBytes = 0;
      c.lastFont = {};
    }
    const QFont font = lkFont(height, width, face);
    const QFontMetrics fm(font);
    it = c.fonts.insert(key, std::make_shared<LkFont>(LkFont{font, fm, fm.ascent(), c.nextFont++}));
  }
  // The fonts are held by shared pointers, so the font stays where it is while the table
  // grows. The new font takes the place of the older of the two.
  c.lastUsed = 1 - c.lastUsed;
  c.lastKey[static_cast<size_t>(c.lastUsed)] = key;
  c.lastFont[static_cast<size_t>(c.lastUsed)] = it->get();
  return *it->get();
}

// The smallest rectangle holding every pixel that is not fully transparent, in rows of
// `Pixel` (32-bit pixels, whose top byte is the alpha, or bytes of alpha alone). A row or
// a column has such a pixel when the OR of its pixels has a non-zero alpha: the ORs run
// without a branch per pixel, and the columns are ORed over the inked rows only.
template <class Pixel>
QRect inkRect(const uchar* bits, qsizetype stride, int w, int h) {
  if (w <= 0 || h <= 0) return QRect();
  auto row = [&](int y) { return reinterpret_cast<const Pixel*>(bits + y * stride); };
  auto alphaOf = [](Pixel p) { return sizeof(Pixel) == 1 ? unsigned(p) : unsigned(p) >> 24; };
  auto inked = [&](int y) {
    const Pixel* r = row(y);
    Pixel any = 0;
    for (int x = 0; x < w; ++x) any |= r[x];
    return alphaOf(any) != 0;
  };
  int top = 0;
  while (top < h && !inked(top)) ++top;
  if (top == h) return QRect();
  int bottom = h - 1;
  while (!inked(bottom)) --bottom;
  thread_local std::vector<Pixel> columns;
  columns.assign(static_cast<size_t>(w), 0);
  Pixel* const acc = columns.data();
  for (int y = top; y <= bottom; ++y) {
    const Pixel* r = row(y);
    for (int x = 0; x < w; ++x) acc[x] |= r[x];
  }
  int left = 0;
  while (alphaOf(acc[left]) == 0) ++left;
  int right = w - 1;
  while (alphaOf(acc[right]) == 0) --right;
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Draws `text` into the top-left part of a scratch image, `margin` pixels in from each
// side, clipped to that part, and returns the part and the ink's rectangle in it.
// `cut` tells that ink reaches the part's edge, where the clip may have cut it off.
struct ScratchText {
  QRect area, ink;
  int margin = 0;
  bool cut = false;
};

ScratchText drawIntoScratch(Scratch& sc, const LkFont& lf, const QString& text, const QColor& colour,
                            qint64 advance, qint64 margin, qreal shift = 0) {
  ScratchText out;
  const qint64 iw = advance + 2 * margin, ih = lf.metrics.height() + 2 * margin;
  if (iw > 4096 || ih > 4096 || advance < 0) {
    out.cut = true;
    return out;
  }
  QImage& image = sc.image;
  if (image.width() < iw || image.height() < ih) {
    sc.painter.reset();
    image = QImage(std::max<int>(image.width(), static_cast<int>(iw)), std::max<int>(image.height(), static_cast<int>(ih)),
                   sc.format);
    image.fill(0);
  }
  out.area = QRect(0, 0, static_cast<int>(iw), static_cast<int>(ih));
  out.margin = static_cast<int>(margin);
  if (!sc.painter) {
    sc.font = 0;
    sc.clip = QRect();
    sc.painter = std::make_unique<QPainter>(&image);
    sc.painter->setRenderHint(QPainter::Antialiasing, false);
    sc.painter->setRenderHint(QPainter::TextAntialiasing, false);
    sc.painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    sc.painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  QPainter& q = *sc.painter;
  if (sc.clip != out.area) {
    q.setClipRect(out.area);
    sc.clip = out.area;
  }
  if (sc.font != lf.id) {
    q.setFont(lf.font);
    sc.font = lf.id;
  }
  if (q.pen().color() != colour) q.setPen(QPen(colour));
  q.drawText(QPointF(static_cast<qreal>(margin) + shift, static_cast<qreal>(margin + lf.ascent)), text);
  out.ink = image.depth() == 8 ? inkRect<uchar>(image.constBits(), image.bytesPerLine(), out.area.width(), out.area.height())
                               : inkRect<QRgb>(image.constBits(), image.bytesPerLine(), out.area.width(), out.area.height());
  out.cut = !out.ink.isNull() && (out.ink.left() == 0 || out.ink.top() == 0 || out.ink.right() == out.area.width() - 1 ||
                                  out.ink.bottom() == out.area.height() - 1);
  return out;
}

// Clears the ink again (through constScanLine: the painter's buffer stays).
void clearScratchInk(Scratch& sc, const QRect& ink) {
  if (ink.isNull()) return;
  const int bytes = sc.image.depth() / 8;
  for (int y = ink.top(); y <= ink.bottom(); ++y)
    std::memset(const_cast<uchar*>(sc.image.constScanLine(y)) + ink.left() * bytes, 0,
                static_cast<size_t>(ink.width()) * static_cast<size_t>(bytes));
}

// The bits of the inked pixels among `n` (at most 8) alpha bytes, the lowest bit the first
// pixel; `opaque` is cleared when an inked pixel is not opaque.
unsigned alphaBits(const uchar* p, int n, bool& opaque) {
  unsigned bits = 0;
  for (int k = 0; k < n; ++k) {
    if (p[k] == 0) continue;
    opaque &= p[k] == 255;
    bits |= 1u << k;
  }
  return bits;
}

// The ink of a text drawn into `sc` as a mask of bits, when every inked pixel is opaque and
// of one colour (`ink`, the 32-bit pixel the text drawing gives); false otherwise.
bool inkMask(const Scratch& sc, const QRect& ink, const QColor& colour, KeptText& ti) {
  const size_t rowBytes = maskRowBytes(ink.width());
  ti.mask.resize(rowBytes * static_cast<size_t>(ink.height()));
  const int w = ink.width();
  if (sc.image.depth() == 8) {
    // An inked pixel must be opaque; sixteen bytes at a time where the processor can.
    bool opaque = true;
    for (int y = 0; y < ink.height(); ++y) {
      const uchar* line = sc.image.constScanLine(ink.top() + y) + ink.left();
      uchar* m = ti.mask.data() + static_cast<size_t>(y) * rowBytes;
      int x = 0;
#if defined(__SSE2__)
      const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi8(static_cast<char>(0xFF));
      for (; x + 16 <= w; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
        const unsigned inked = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) & 0xFFFFu;
        opaque &= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, full))) == inked;
        m[x >> 3] = static_cast<uchar>(inked);
        m[(x >> 3) + 1] = static_cast<uchar>(inked >> 8);
      }
#endif
      for (; x < w; x += 8) m[x >> 3] = static_cast<uchar>(alphaBits(line + x, std::min(8, w - x), opaque));
    }
    if (!opaque) {
      ti.mask = {};
      return false;
    }
    // An opaque pen drawn over transparent pixels leaves its own colour.
    ti.ink = qPremultiply(colour.rgba());
    ti.uniform = true;
    return true;
  }
  // Every inked pixel must equal the first, and be opaque.
  QRgb first = 0, differs = 0;
  for (int y = 0; y < ink.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(sc.image.constScanLine(ink.top() + y)) + ink.left();
    uchar* m = ti.mask.data() + static_cast<size_t>(y) * rowBytes;
    for (int x0 = 0; x0 < w; x0 += 8) {
      const int n = std::min(8, w - x0);
      unsigned bits = 0;
      for (int k = 0; k < n; ++k) {
        const QRgb px = row[x0 + k];
        if (px == 0) continue;
        if (first == 0) first = px;
        differs |= px ^ first;
        bits |= 1u << k;
      }
      m[x0 >> 3] = static_cast<uchar>(bits);
    }
  }
  if (differs != 0 || qAlpha(first) != 255) {
    ti.mask = {};
    return false;
  }
  ti.ink = first;
  ti.uniform = true;
  return true;
}

// The text drawn once into a clear image with the drawing of LK (no anti-aliasing, the
// colour as its pen, the origin on whole pixels); nullopt when the text is too large.
// Every text is drawn into the top-left part of a kept scratch image by a painter kept
// while the drawing lasts, and only its ink is cleared afterwards, so a label costs its own
// pixels rather than a fresh image and painter.
std::optional<KeptText> renderedText(TextCaches& c, const LkFont& lf, const QString& text, const QColor& colour,
                                     bool alphaOnly) {
  const int h = lf.metrics.height();
  // Room for the text without laying it out twice: an ASCII character takes its own
  // advance, any other no more than the font's widest or a line's height (a fallback face's
  // ideographs).
  const int wide = std::max(lf.metrics.maxWidth(), h);
  qint64 advance64 = 0;
  for (QChar ch : text) {
    const char16_t u = ch.unicode();
    if (u >= 128) {
      advance64 += qint64(wide) * 64;
      continue;
    }
    // A tab or line break is laid out by rules of its own: such a text is drawn directly.
    if (u < 0x20 || u == 0x7F) return std::nullopt;
    int& a = lf.asciiAdvance[u];
    if (a < 0)
      a = static_cast<int>(std::clamp(std::ceil(QFontMetricsF(lf.font).horizontalAdvance(QString(ch)) * 64), 0.0, 1048576.0));
    advance64 += a;
  }
  const qint64 advance = (advance64 + 63) / 64;
  Scratch& sc = alphaOnly ? c.alpha : c.argb;
  // A narrow margin first (the label's pixels are scanned for its ink, so the room costs
  // time); ink reaching its edge, which kerning or a glyph reaching out of its line can
  // make, is drawn again with a margin of half a line and four pixels, and ink reaching
  // even that edge is drawn directly at every drawing. The clip never cuts kept ink.
  ScratchText drawn = drawIntoScratch(sc, lf, text, colour, advance, std::max(h, 1) / 8 + 2);
  if (drawn.cut) {
    clearScratchInk(sc, drawn.ink);
    drawn = drawIntoScratch(sc, lf, text, colour, advance, std::max(h, 1) / 2 + 4);
    if (drawn.cut) {
      clearScratchInk(sc, drawn.ink);
      return std::nullopt;
    }
  }
  const QRect& ink = drawn.ink;
  KeptText ti;
  if (!ink.isNull()) {
    ti.offset = ink.topLeft() - QPoint(drawn.margin, drawn.margin);
    ti.size = ink.size();
    if (!inkMask(sc, ink, colour, ti)) {
      if (alphaOnly) {
        // Ink of more than one strength: kept as a picture, drawn again in 32 bits.
        clearScratchInk(sc, ink);
        return renderedText(c, lf, text, colour, false);
      }
      ti.image = sc.image.copy(ink);
    }
  }
  clearScratchInk(sc, ink);
  return ti;
}

// Labels made from glyphs. Drawing a text costs Qt a layout and a drawing per label, and a
// survey shows thousands of new labels at its first drawing. Without anti-aliasing each
// glyph's pixels are the same wherever it stands; Qt places the glyph at the whole pixel
// below its pen position (the sum of the advances before it, in 1/64 pixel). So a label of
// printable ASCII characters is made by ORing its glyphs' masks, each drawn by Qt once per
// font, at those places, when the characters' pairs are known to be laid out as a plain sum
// of advances: no kerning and no ligature. Each pair is checked once per font, by its
// advance as Qt lays the pair out and by the pixels Qt draws for the pair repeated, against
// the pixels made from the glyphs. Any other text is drawn as before.
constexpr int kGlyphWidthLimit = 64;   // a glyph's ink fits a row word
constexpr qint64 kGlyphTextLimit = 2048 << 6;  // longer texts are drawn as before

bool printable(char16_t u) { return u >= 0x20 && u <= 0x7E; }

// The mask of `text` as Qt draws it into the alpha scratch with a wide margin: the mask,
// its place relative to the pen's start and its size; false when the ink is cut or of
// more than one strength.
bool drawnMask(TextCaches& c, const LkFont& lf, const QString& text, qint64 advance, KeptText& out, qreal shift = 0) {
  const int h = lf.metrics.height();
  const ScratchText drawn =
      drawIntoScratch(c.alpha, lf, text, QColor(Qt::black), advance, std::max(h, 1) / 2 + 4, shift);
  bool ok = !drawn.cut;
  if (ok && !drawn.ink.isNull()) {
    out.offset = drawn.ink.topLeft() - QPoint(drawn.margin, drawn.margin);
    out.size = drawn.ink.size();
    ok = inkMask(c.alpha, drawn.ink, QColor(Qt::black), out);
  }
  clearScratchInk(c.alpha, drawn.ink);
  return ok;
}

// Looks at a character's glyph once: its advance, and its ink as Qt draws it alone.
bool glyphKnown(TextCaches& c, const LkFont& lf, GlyphSet& g, char16_t u) {
  int& adv = g.advance[u];
  if (adv != GlyphSet::kUnknown) return adv >= 0;
  adv = GlyphSet::kRefused;
  const qreal a64 = g.metrics.horizontalAdvance(QString(QChar(u))) * 64;
  if (!(a64 >= 0 && a64 <= 1 << 16) || a64 != std::floor(a64)) return false;
  KeptText drawn;
  if (!drawnMask(c, lf, QString(QChar(u)), static_cast<qint64>(a64) / 64 + 1, drawn)) return false;
  // The glyph must have the same pixels at every fraction of a pixel (a font drawn at
  // sub-pixel positions has not): drawn again at a few.
  for (const int sixtyFourths : {5, 16, 32, 48, 59}) {
    KeptText moved;
    if (!drawnMask(c, lf, QString(QChar(u)), static_cast<qint64>(a64) / 64 + 2, moved, sixtyFourths / 64.0) ||
        moved.offset != drawn.offset || moved.size != drawn.size || moved.mask != drawn.mask)
      return false;
  }
  GlyphInk& gi = g.ink[u];
  gi = GlyphInk{};
  if (!drawn.mask.empty()) {
    if (drawn.size.width() > kGlyphWidthLimit) return false;
    gi.left = drawn.offset.x();
    gi.top = drawn.offset.y();
    gi.width = drawn.size.width();
    gi.height = drawn.size.height();
    const size_t rowBytes = maskRowBytes(gi.width);
    gi.rows.assign(static_cast<size_t>(gi.height), 0);
    for (size_t y = 0; y < gi.rows.size(); ++y)
      for (size_t b = 0; b < rowBytes; ++b) gi.rows[y] |= quint64(drawn.mask[y * rowBytes + b]) << (8 * b);
  }
  adv = static_cast<int>(a64);
  return true;
}

// The mask of a text whose characters are all known, made from their glyphs.
KeptText glyphMask(const GlyphSet& g, const QString& text, QRgb ink) {
  // The ink's rectangle from the glyphs' own, at their pens' whole pixels.
  qint64 pen = 0;
  int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
  for (QChar ch : text) {
    const char16_t u = ch.unicode();
    const GlyphInk& gi = g.ink[u];
    const int x = static_cast<int>(pen >> 6) + gi.left;
    pen += g.advance[u];
    if (gi.rows.empty()) continue;
    left = std::min(left, x);
    right = std::max(right, x + gi.width);
    top = std::min(top, gi.top);
    bottom = std::max(bottom, gi.top + gi.height);
  }
  KeptText ti;
  if (left == INT_MAX) return ti;
  const int w = right - left, h = bottom - top;
  if constexpr (std::endian::native == std::endian::little) {
    // A label up to 128 pixels wide (a survey's numbers): each mask row is gathered in one
    // 128-bit word, every glyph row ORed in at its pixel, and the words' bytes copied out;
    // one register-wide row keeps a glyph from waiting on the stores of the glyph before.
    constexpr int kGatheredRows = 64;
    if (w <= 128 && h <= kGatheredRows) {
      using Row = unsigned __int128;
      Row rows[kGatheredRows];
      std::fill(rows, rows + h, Row(0));
      pen = 0;
      for (QChar ch : text) {
        const char16_t u = ch.unicode();
        const GlyphInk& gi = g.ink[u];
        const int dx = static_cast<int>(pen >> 6) + gi.left - left;
        pen += g.advance[u];
        if (gi.rows.empty()) continue;
        Row* at = rows + (gi.top - top);
        for (const quint64 bits : gi.rows) *at++ |= Row(bits) << dx;
      }
      const size_t rowBytes = maskRowBytes(w);
      ti.mask.resize(rowBytes * static_cast<size_t>(h));
      for (int y = 0; y < h; ++y) std::memcpy(ti.mask.data() + static_cast<size_t>(y) * rowBytes, &rows[y], rowBytes);
      ti.offset = QPoint(left, top);
      ti.size = QSize(w, h);
      ti.ink = ink;
      ti.uniform = true;
      return ti;
    }
  }
  // Wider or taller labels: rows of words, one spare word a row for the bits a shift
  // carries over.
  const size_t words = static_cast<size_t>(w) / 64 + 2;
  const size_t cells = words * static_cast<size_t>(h);
  quint64 local[256];
  thread_local std::vector<quint64> large;
  quint64* acc = local;
  if (cells > std::size(local)) {
    large.assign(cells, 0);
    acc = large.data();
  } else {
    std::fill_n(acc, cells, quint64(0));
  }
  pen = 0;
  for (QChar ch : text) {
    const char16_t u = ch.unicode();
    const GlyphInk& gi = g.ink[u];
    const int dx = static_cast<int>(pen >> 6) + gi.left - left;
    pen += g.advance[u];
    if (gi.rows.empty()) continue;
    const int shift = dx % 64;
    quint64* row = acc + static_cast<size_t>(gi.top - top) * words + static_cast<size_t>(dx) / 64;
    for (const quint64 bits : gi.rows) {
      row[0] |= bits << shift;
      if (shift != 0) row[1] |= bits >> (64 - shift);
      row += words;
    }
  }
  const size_t rowBytes = maskRowBytes(w);
  ti.mask.resize(rowBytes * static_cast<size_t>(h));
  uchar* m = ti.mask.data();
  for (size_t y = 0; y < static_cast<size_t>(h); ++y, m += rowBytes) {
    const quint64* row = acc + y * words;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(m, row, rowBytes);
    } else {
      for (size_t b = 0; b < rowBytes; ++b) m[b] = static_cast<uchar>(row[b / 8] >> (8 * (b % 8)));
    }
  }
  ti.offset = QPoint(left, top);
  ti.size = QSize(w, h);
  ti.ink = ink;
  ti.uniform = true;
  return ti;
}

// Whether the pair a, b is laid out as a plain sum of advances and its glyphs' masks give
// Qt's pixels (checked once per font and pair).
bool pairPlain(TextCaches& c, const LkFont& lf, GlyphSet& g, char16_t a, char16_t b) {
  uchar& known = g.pairs[static_cast<size_t>(a) * 128 + b];
  if (known != 0) return known == 1;
  known = 2;
  const QString two = QString(QChar(a)) + QChar(b);
  if (g.metrics.horizontalAdvance(two) * 64 != g.advance[a] + g.advance[b]) return false;
  // Repeated, the glyphs stand at many fractions of a pixel.
  const QString run = two.repeated(16);
  KeptText drawn;
  if (!drawnMask(c, lf, run, 16 * (qint64(g.advance[a]) + g.advance[b]) / 64 + 2, drawn)) return false;
  const KeptText made = glyphMask(g, run, 0);
  if (made.offset != drawn.offset || made.size != drawn.size || made.mask != drawn.mask) return false;
  known = 1;
  return true;
}

// A new label made from its glyphs, when every character is a known glyph and every pair
// plain; nullopt for a text to draw as before.
std::optional<KeptText> glyphText(TextCaches& c, const LkFont& lf, const QString& text, const QColor& colour) {
  if (text.isEmpty()) return std::nullopt;
  if (!lf.glyphs) lf.glyphs = std::make_unique<GlyphSet>(lf.font);
  GlyphSet& g = *lf.glyphs;
  qint64 pen = 0;
  char16_t before = 0;
  for (QChar ch : text) {
    const char16_t u = ch.unicode();
    if (!printable(u) || !glyphKnown(c, lf, g, u)) return std::nullopt;
    if (before != 0 && !pairPlain(c, lf, g, before, u)) return std::nullopt;
    pen += g.advance[u];
    if (pen > kGlyphTextLimit) return std::nullopt;
    before = u;
  }
  return glyphMask(g, text, qPremultiply(colour.rgba()));
}

std::shared_ptr<const KeptText> cachedText(const LkFont& lf, const QString& text, const QColor& colour) {
  TextCaches& c = textCaches();
  // Room for a survey's labels at once: growing the table walks every node again.
  if (c.texts.bucket_count() < kTextBuckets) c.texts.reserve(kTextBuckets);
  // One look into the table: the place is taken now and filled once the text is drawn.
  auto [it, added] = c.texts.try_emplace(TextKey{lf.id, colour.rgb(), text});
  if (!added) return it->second;
  const bool alphaOnly = colour.alpha() == 255 && isAsciiText(text);
  std::optional<KeptText> ti = alphaOnly && g_shortcuts ? glyphText(c, lf, text, colour) : std::nullopt;
  if (!ti) ti = renderedText(c, lf, text, colour, alphaOnly);
  if (!ti) {
    c.texts.erase(it);
    return nullptr;
  }
  const qint64 bytes = ti->image.sizeInBytes() + 64 + text.size() * 2 + static_cast<qint64>(ti->mask.size());
  if (c.textBytes + bytes > kMaxKeptTextBytes) {
    std::shared_ptr<const KeptText> kept = std::make_shared<const KeptText>(std::move(*ti));
    c.texts.clear();
    c.textBytes = bytes;
    return c.texts.emplace(TextKey{lf.id, colour.rgb(), text}, std::move(kept)).first->second;
  }
  c.textBytes += bytes;
  it->second = std::make_shared<const KeptText>(std::move(*ti));
  return it->second;
}

}  // namespace

void endKeptLabelDrawing() {
  TextCaches& c = textCaches();
  c.argb.painter.reset();
  c.alpha.painter.reset();
}

namespace {

// A plain 32-bit picture's rows, for writing spans of pixels straight into it. Writing
// through constBits keeps the painter's buffer (the caller checked that the image is not
// shared).
struct Pixels {
  QRgb* base;
  qsizetype stride;  // in pixels
  QRgb* row(int y) const { return base + y * stride; }
};

Pixels pixelsOf(const QImage& t) {
  return {reinterpret_cast<QRgb*>(const_cast<uchar*>(t.constBits())), t.bytesPerLine() / qsizetype(sizeof(QRgb))};
}

// Kept strokes: the pixels a wide line or a circle covers, as spans relative to its
// start point. With whole-pixel coordinates and no anti-aliasing, a drawing moved by whole
// pixels covers the same pixels moved likewise, so a mark drawn at thousands of points is
// rasterised once and its spans are then filled in the pen's colour.
struct Span {
  int y, x0, x1;  // x1 exclusive
};

struct StrokeShape {
  std::vector<Span> spans;
  QRect bounds;  // relative to the start point
};

struct StrokeKey {
  int kind;  // 0 line, 1 open circle, 2 filled circle
  int pen, w, h;
  bool operator==(const StrokeKey&) const = default;
};

// The eight pixels of each mask byte as all-ones or all-zero words.
struct ByteLanes {
  std::array<std::array<QRgb, 8>, 256> lanes{};
  ByteLanes() {
    for (int b = 0; b < 256; ++b)
      for (int k = 0; k < 8; ++k) lanes[static_cast<size_t>(b)][static_cast<size_t>(k)] = (b >> k) & 1 ? ~QRgb(0) : 0;
  }
};

// One row of ink: the pixels [x0, x0 + n) of the mask row `m` into `d` (pixel x0's place).
void writeInkRow(QRgb* __restrict d, const uchar* __restrict m, int x0, int n, QRgb ink) {
  static const ByteLanes table;
  int x = x0;
  const int end = x0 + n;
  // Up to the first whole byte, pixel by pixel.
  for (; x < end && (x & 7) != 0; ++x, ++d)
    if ((m[x >> 3] >> (x & 7)) & 1) *d = ink;
  // Whole bytes: a select over eight pixels that the compiler makes a few vector operations.
  for (; x + 8 <= end; x += 8, d += 8) {
    const uchar b = m[x >> 3];
    const QRgb* on = table.lanes[b].data();
    for (int k = 0; k < 8; ++k) d[k] = (d[k] & ~on[k]) | (ink & on[k]);
  }
  for (; x < end; ++x, ++d)
    if ((m[x >> 3] >> (x & 7)) & 1) *d = ink;
}

// Writes a label's ink into the canvas at `at` (the mask's top left), as drawing its
// opaque pixels over the canvas would; false when the painter or the place needs the
// painter's own drawing (another device, a transform or clip).
bool inkTarget(QPainter& p, const DeviceContext& dc) {
  QImage* t = dc.target();
  if (!t || p.device() != t || !t->isDetached()) return false;
  if (t->format() != QImage::Format_RGB32 && t->format() != QImage::Format_ARGB32_Premultiplied) return false;
  return p.deviceTransform().isIdentity() && !p.hasClipping();
}

// The ink written into the picture (after inkTarget said yes).
void writeInkInto(const QImage& t, const uchar* mask, QSize size, QRgb ink, QPoint at) {
  // Only the part on the picture is written, as the painter clips to it.
  const qint64 left = std::max<qint64>(at.x(), 0), top = std::max<qint64>(at.y(), 0);
  const qint64 right = std::min<qint64>(qint64(at.x()) + size.width(), t.width());
  const qint64 bottom = std::min<qint64>(qint64(at.y()) + size.height(), t.height());
  if (left >= right || top >= bottom) return;
  const Pixels px = pixelsOf(t);
  const size_t rowBytes = maskRowBytes(size.width());
  const int x0 = static_cast<int>(left - at.x()), n = static_cast<int>(right - left);
  for (int y = static_cast<int>(top); y < bottom; ++y)
    writeInkRow(px.row(y) + left, mask + static_cast<size_t>(y - at.y()) * rowBytes, x0, n, ink);
}

bool writeInk(QPainter& p, const DeviceContext& dc, const uchar* mask, QSize size, QRgb ink, QPoint at) {
  if (!inkTarget(p, dc)) return false;
  writeInkInto(*dc.target(), mask, size, ink, at);
  return true;
}

// The label's ink as an image, for painting where it cannot be written straight in.
QImage inkImage(const KeptText& ti) {
  if (!ti.uniform) return ti.image;
  QImage img(ti.size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  const size_t rowBytes = maskRowBytes(ti.size.width());
  for (int y = 0; y < ti.size.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    const uchar* m = ti.mask.data() + static_cast<size_t>(y) * rowBytes;
    for (int x = 0; x < ti.size.width(); ++x)
      if ((m[x >> 3] >> (x & 7)) & 1) row[x] = ti.ink;
  }
  return img;
}

size_t qHash(const StrokeKey& k, size_t seed = 0) { return qHashMulti(seed, k.kind, k.pen, k.w, k.h); }

constexpr int kMaxStrokeExtent = 512;
constexpr int kMaxStrokePen = 64;
constexpr qsizetype kMaxStrokes = 4096;

QHash<StrokeKey, StrokeShape>& strokeCache() {
  thread_local QHash<StrokeKey, StrokeShape> c;
  return c;
}

// The painter draws on the context's own plain 32-bit picture with no transform, clip or
// anti-aliasing, in a draw mode the spans can reproduce.
bool strokeTarget(QPainter& p, const DeviceContext& dc) {
  if (dc.directPixels()) return dc.drawMode() == kDrawCopyPen || dc.drawMode() == kDrawMaskPen;
  QImage* t = dc.target();
  if (!g_shortcuts || !t || p.device() != t || !t->isDetached()) return false;
  if (t->format() != QImage::Format_RGB32 && t->format() != QImage::Format_ARGB32_Premultiplied) return false;
  if (dc.drawMode() != kDrawCopyPen && dc.drawMode() != kDrawMaskPen) return false;
  return p.deviceTransform().isIdentity() && !p.hasClipping() && !p.testRenderHint(QPainter::Antialiasing);
}

// The last shapes found, for the marks of a point, which ask for the same few shapes point
// after point; an addition to the table (which may move its entries) forgets them.
struct RecentStrokes {
  static constexpr int kSize = 4;
  std::array<StrokeKey, kSize> keys{};
  std::array<const StrokeShape*, kSize> shapes{};
  int next = 0;
  void forget() { shapes.fill(nullptr); }
};

RecentStrokes& recentStrokes() {
  thread_local RecentStrokes r;
  return r;
}

// The shape drawn once into a clear image, origin at the start point.
const StrokeShape& strokeShape(const StrokeKey& key) {
  RecentStrokes& recent = recentStrokes();
  for (int i = 0; i < RecentStrokes::kSize; ++i)
    if (recent.shapes[static_cast<size_t>(i)] && recent.keys[static_cast<size_t>(i)] == key)
      return *recent.shapes[static_cast<size_t>(i)];
  auto& c = strokeCache();
  auto remember = [&recent, &key](const StrokeShape& shape) -> const StrokeShape& {
    recent.keys[static_cast<size_t>(recent.next)] = key;
    recent.shapes[static_cast<size_t>(recent.next)] = &shape;
    recent.next = (recent.next + 1) % RecentStrokes::kSize;
    return shape;
  };
  auto it = c.constFind(key);
  if (it != c.constEnd()) return remember(*it);
  recent.forget();
  if (c.size() >= kMaxStrokes) c.clear();
  const int m = key.pen + 4;
  const QPoint origin(m + std::max(0, -key.w), m + std::max(0, -key.h));
  QImage img(std::abs(key.w) + 2 * m + 1, std::abs(key.h) + 2 * m + 1, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter q(&img);
    q.setRenderHint(QPainter::Antialiasing, false);
    q.setCompositionMode(QPainter::CompositionMode_SourceOver);
    q.setPen(makePen(0, key.pen, 0xFFFFFF));
    if (key.kind == 0) {
      q.drawLine(origin, origin + QPoint(key.w, key.h));
    } else {
      if (key.kind == 2) q.setBrush(QBrush(Qt::white));
      q.drawEllipse(QRect(origin.x(), origin.y(), key.w, key.h));
    }
  }
  StrokeShape s;
  for (int y = 0; y < img.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    int x = 0;
    while (x < img.width()) {
      if (qAlpha(row[x]) == 0) {
        ++x;
        continue;
      }
      const int x0 = x;
      while (x < img.width() && qAlpha(row[x]) != 0) ++x;
      s.spans.push_back({y - origin.y(), x0 - origin.x(), x - origin.x()});
      s.bounds |= QRect(x0 - origin.x(), y - origin.y(), x - x0, 1);
    }
  }
  return remember(*c.insert(key, std::move(s)));
}

// Fills the kept shape at `at` as the painter would draw it; false when the shape is not
// kept for such a drawing (the caller then draws it itself).
bool drawKeptStroke(QPainter& p, const DeviceContext& dc, const StrokeKey& key, QPoint at, int colour) {
  if (std::abs(key.w) > kMaxStrokeExtent || std::abs(key.h) > kMaxStrokeExtent || key.pen > kMaxStrokePen) return false;
  if (!strokeTarget(p, dc)) return false;
  QImage& t = *dc.target();
  const int reach = key.pen + 4;
  // The box of the drawing and its reach, wholly inside the picture or not.
  const qint64 bx0 = qint64(std::min(at.x(), at.x() + key.w)) - reach, bx1 = qint64(std::max(at.x(), at.x() + key.w)) + reach;
  const qint64 by0 = qint64(std::min(at.y(), at.y() + key.h)) - reach, by1 = qint64(std::max(at.y(), at.y() + key.h)) + reach;
  const bool inside = bx0 >= 0 && by0 >= 0 && bx1 < t.width() && by1 < t.height();
  // A one-pixel line crossing the picture's edge is cut by the painter at the edge and
  // drawn from there, which may move its pixels; a wide pen's shape is filled row by row
  // and the edge only cuts those rows, so its kept spans are cut the same way.
  if (!inside && key.pen < 2) return false;
  const StrokeShape& s = strokeShape(key);
  const QRgb c = gdiRgb(colour);
  const bool mask = dc.drawMode() == kDrawMaskPen;
  const Pixels px = pixelsOf(t);
  if (inside && !mask) {
    // A narrow pen's spans are a few pixels each: four stores inside the span cover any
    // span of one to four pixels without a branch on its length.
    for (const Span& sp : s.spans) {
      QRgb* d = px.row(at.y() + sp.y) + at.x() + sp.x0;
      const int n = sp.x1 - sp.x0;
      if (n <= 4) {
        d[0] = c;
        d[n > 1 ? 1 : 0] = c;
        d[n > 2 ? n - 2 : 0] = c;
        d[n - 1] = c;
      } else {
        std::fill(d, d + n, c);
      }
    }
    return true;
  }
  const int width = t.width(), height = t.height();
  for (const Span& sp : s.spans) {
    const int y = at.y() + sp.y;
    int x0 = at.x() + sp.x0, x1 = at.x() + sp.x1;
    if (!inside) {
      if (y < 0 || y >= height) continue;
      x0 = std::max(x0, 0);
      x1 = std::min(x1, width);
      if (x0 >= x1) continue;
    }
    QRgb* d = px.row(y) + x0;
    QRgb* e = px.row(y) + x1;
    if (mask)
      for (; d < e; ++d) *d &= c;
    else
      std::fill(d, e, c);
  }
  return true;
}

}  // namespace

bool beginDirectPixels(DeviceContext& dc) {
  dc.setDirectPixels(false);
  QPainter* p = dc.painter();
  const bool fit = p && g_shortcuts && inkTarget(*p, dc) && p->transform().isIdentity() &&
                   !p->testRenderHint(QPainter::Antialiasing) && plainTarget(*dc.target());
  dc.setDirectPixels(fit);
  return fit;
}

void endDirectPixels(DeviceContext& dc) { dc.setDirectPixels(false); }

PixelRuns recordPixels(const DeviceContext& like, QSize size, QPoint origin,
                       const std::function<void(DeviceContext&)>& draw) {
  PixelRuns runs;
  if (size.isEmpty()) return runs;
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    DeviceContext dc(&img);
    dc.setDisplayFactor(like.displayFactor());
    dc.setFillRule(like.fillRule());
    dc.setDrawMode(kDrawCopyPen);
    draw(dc);
    dc.end();
  }
  for (int y = 0; y < img.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    int x = 0;
    while (x < img.width()) {
      const QRgb c = row[x];
      if (qAlpha(c) == 0) {
        ++x;
        continue;
      }
      const int x0 = x;
      while (x < img.width() && row[x] == c) ++x;
      runs.push_back({y - origin.y(), x0 - origin.x(), x - origin.x(), c});
    }
  }
  return runs;
}

bool runsFit(DeviceContext& dc, const QRect& box) {
  if (dc.drawMode() != kDrawCopyPen) return false;
  QPainter* p = dc.painter();
  if (!p || !strokeTarget(*p, dc)) return false;
  return dc.target()->rect().contains(box);
}

void writeRuns(DeviceContext& dc, const PixelRuns& runs, QPoint at) {
  const Pixels px = pixelsOf(*dc.target());
  for (const PixelRun& r : runs) {
    QRgb* row = px.row(at.y() + r.y) + at.x();
    // An opaque colour drawn in copy mode leaves itself, whatever lay below.
    std::fill(row + r.x0, row + r.x1, r.colour);
  }
}

double& line_width_factor() { return g_lineWidthFactor; }

QPen linePen(int style, int px, int colour) { return makePen(style, px, colour); }

namespace {
// A width read from a file can be any int: a pen wider than the reachable square draws
// nothing more, so the width is held there before it becomes an int again.
int penWidthOf(double w) { return w >= 1 ? nearest(std::min(w, kReach)) : 1; }
}  // namespace

int linePenWidth(int width) {
  normaliseFactor();
  return penWidthOf(width * g_lineWidthFactor * 1.2);
}

int circlePenWidth(int width) {
  normaliseFactor();
  return penWidthOf(width * g_lineWidthFactor * 0.6);
}

void ld(DeviceContext& dc, float x1, float y1, float x2, float y2, int style, int& width, int colour) {
  normaliseFactor();
  if (width < 1) width = 1;
  const double f = dc.displayFactor();
  double ax = x1 * f, ay = y1 * f, bx = x2 * f, by = y2 * f;
  if (!clipToReach(ax, ay, bx, by)) return;
  const QPoint a(nearest(ax), nearest(ay));
  const QPoint b(nearest(bx), nearest(by));
  QPainter* p = dc.painter();
  if (!p) return;
  const int penWidth = linePenWidth(width);
  if (offPicture(*p, dc, spanning(a, b), penWidth)) return;
  // One-pixel pens take the painter's own fast line; wider ones are kept.
  if (penWidth >= 2 && style != 5 && drawKeptStroke(*p, dc, {0, penWidth, b.x() - a.x(), b.y() - a.y()}, a, colour))
    return;
  Selected sel(*p, dc, makePen(style, penWidth, colour));
  p->drawLine(a, b);
}

void ld(DeviceContext& dc, float x1, float y1, float x2, float y2, int style, const int& width, int colour) {
  int w = width;
  ld(dc, x1, y1, x2, y2, style, w, colour);
}

void lc(DeviceContext& dc, float x, float y, float r, int& width, int& style, int colour, int fill) {
  normaliseFactor();
  const float rr = r < 0.2f ? 0.2f : r;
  if (width < 1) width = 1;
  const double f = dc.displayFactor();
  auto edge = [f](float v) {
    const float s = static_cast<float>(static_cast<double>(v) * f);
    return std::floor(static_cast<double>(s) + 0.5);
  };
  // A circle reaching beyond any picture by millions of pixels (or at no number at all)
  // is not drawn.
  const double el = edge(x - rr), et = edge(y - rr), er = edge(x + rr), eb = edge(y + rr);
  if (!withinReach(el) || !withinReach(et) || !withinReach(er) || !withinReach(eb)) {
    style = 0;
    return;
  }
  int left = static_cast<int>(el), top = static_cast<int>(et), right = static_cast<int>(er),
      bottom = static_cast<int>(eb);
  const int xm = nearest((left + right) / 2.0);
  if (right - left < 2) {
    left = xm - 1;
    right = xm + 1;
  }
  if (bottom - top < 2) {
    const int ym = nearest((top + bottom) / 2.0);
    top = ym - 1;
    bottom = ym + 1;
  }
  style = 0;
  QPainter* p = dc.painter();
  if (!p) return;
  const int penWidth = circlePenWidth(width);
  // The box's right and bottom edges lie outside the ellipse, as for the chord of GDI.
  // (An integer rectangle of width w covers w + 1 pixels.)
  const QRect box(left, top, right - 1 - left, bottom - 1 - top);
  if (offPicture(*p, dc, spanning(QPoint(left, top), QPoint(right, bottom)), penWidth)) return;
  // A pen wider than half the circle makes an outline the painter rounds differently from
  // place to place; only roomier circles are kept.
  if (std::min(box.width(), box.height()) >= 2 * penWidth &&
      drawKeptStroke(*p, dc, {fill == 1 ? 2 : 1, penWidth, box.width(), box.height()}, box.topLeft(), colour))
    return;
  Selected sel(*p, dc, makePen(0, penWidth, colour));
  if (fill == 1) p->setBrush(QBrush(gdiColor(colour)));
  p->drawEllipse(box);
}

void lc(DeviceContext& dc, float x, float y, float r, const int& width, const int& style, int colour, int fill) {
  int w = width, s = style;
  lc(dc, x, y, r, w, s, colour, fill);
}

QFont lkFont(int pixelHeight, int averageWidth, const QString& face) {
  QFont font(face);
  font.setStyleStrategy(QFont::NoAntialias);
  font.setWeight(QFont::Bold);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  // A height of 0 asks for the default size; a negative one is a character height.
  const int px = pixelHeight == 0 ? 12 : std::abs(pixelHeight);
  font.setPixelSize(std::max(1, px));
  if (averageWidth > 0) {
    const int natural = QFontMetrics(font).averageCharWidth();
    if (natural > 0) font.setStretch(std::clamp(averageWidth * 100 / natural, 1, 4000));
  }
  return font;
}

bool& drawing_shortcuts() { return g_shortcuts; }

namespace {

void drawLabel(DeviceContext& dc, int x, int y, int w, int h, int angle, int colour, const QString& text,
               QString& face, LabelMemo* memo) {
  if (face.isEmpty()) face = QStringLiteral("ＭＳ ゴシック");
  const double f = dc.displayFactor();
  const int px = nearest(x * f), py = nearest(y * f);
  const int height = nearest(h * 1.05 * f);
  const int width = nearest(w * f / 2);
  QPainter* p = dc.painter();
  if (!p) return;
  // The label drawn before through this memo, again: its ink is written as it was kept.
  if (memo && memo->mask && g_shortcuts && angle == 0 && !dc.opaqueText() && memo->fontHeight == height &&
      memo->fontWidth == width && memo->colourValue == colour && memo->text.size() == text.size() &&
      (memo->text.constData() == text.constData() || memo->text == text) &&
      (dc.directPixels() || (inkTarget(*p, dc) && p->transform().isIdentity() && plainTarget(*dc.target())))) {
    writeInkInto(*dc.target(), memo->mask, QSize(memo->width, memo->height), memo->ink,
                 QPoint(px + memo->left, py + memo->top));
    dc.setTextColor(memo->textColour);
    return;
  }
  const LkFont& lf = cachedFont(height, width, face);
  const QColor c = gdiColor(colour);
  const bool kept = g_shortcuts && angle == 0 && p->transform().isIdentity() && p->device() == dc.target() &&
                    plainTarget(*dc.target());
  const bool remembered = kept && memo && memo->kept && memo->font == lf.id && memo->colour == c.rgb() &&
                          memo->text.size() == text.size() &&
                          (memo->text.constData() == text.constData() || memo->text == text);
  // Characters the code page lacks are drawn as '?', as the system's text output does.
  QString shown;
  if (!remembered || dc.opaqueText()) shown = isAsciiText(text) ? text : fromCp932(toCp932(text));
  if (dc.opaqueText()) {
    // The painter's own transform (none, as a rule) applies to the box as before.
    p->save();
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->translate(px, py);
    if (angle != 0) p->rotate(-static_cast<double>(angle));
    p->fillRect(QRect(0, 0, lf.metrics.horizontalAdvance(shown), lf.metrics.height()), dc.backColor());
    p->restore();
  }
  if (remembered && memo->mask &&
      writeInk(*p, dc, memo->mask, QSize(memo->width, memo->height), memo->ink, QPoint(px + memo->left, py + memo->top))) {
    dc.setTextColor(c);
    return;
  }
  std::shared_ptr<const KeptText> found;
  const KeptText* ti = nullptr;
  if (remembered) {
    ti = memo->kept.get();
  } else if (kept) {
    found = cachedText(lf, shown, c);
    ti = found.get();
    if (memo && found) {
      *memo = LabelMemo{};
      memo->font = lf.id;
      memo->colour = c.rgb();
      memo->text = text;
      memo->kept = found;
      if (found->uniform) {
        memo->mask = found->mask.data();
        memo->left = found->offset.x();
        memo->top = found->offset.y();
        memo->width = found->size.width();
        memo->height = found->size.height();
        memo->ink = found->ink;
        // Only for LK's default face: the memo's own calls name no other.
        if (face == QStringLiteral("ＭＳ ゴシック")) {
          memo->fontHeight = height;
          memo->fontWidth = width;
          memo->colourValue = colour;
          memo->textColour = c;
        }
      }
    }
  }
  if (ti && ti->uniform && writeInk(*p, dc, ti->mask.data(), ti->size, ti->ink, QPoint(px, py) + ti->offset)) {
    // written straight into the canvas
  } else if (ti) {
    if (!ti->size.isEmpty()) {
      const QPainter::CompositionMode mode = p->compositionMode();
      p->setCompositionMode(QPainter::CompositionMode_SourceOver);
      p->drawImage(QPoint(px + ti->offset.x(), py + ti->offset.y()), inkImage(*ti));
      p->setCompositionMode(mode);
    }
  } else {
    p->save();
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->setFont(lf.font);
    p->translate(px, py);
    if (angle != 0) p->rotate(-static_cast<double>(angle));
    p->setPen(QPen(c));
    p->drawText(QPoint(0, lf.ascent), shown);
    p->restore();
  }
  dc.setTextColor(c);
}

}  // namespace

void LK(DeviceContext& dc, int x, int y, int w, int h, int angle, int colour, const QString& text, QString& face) {
  drawLabel(dc, x, y, w, h, angle, colour, text, face, nullptr);
}

void LK(DeviceContext& dc, int x, int y, int w, int h, int angle, int colour, const QString& text,
        const QString& face) {
  QString fc = face;
  drawLabel(dc, x, y, w, h, angle, colour, text, fc, nullptr);
}

void LK(DeviceContext& dc, int x, int y, int w, int h, int angle, int colour, const QString& text,
        LabelMemo& memo) {
  QString fc;
  drawLabel(dc, x, y, w, h, angle, colour, text, fc, &memo);
}

void LPAT(DeviceContext& dc, int n, std::span<const float> xs, std::span<const float> ys, int style, int& width,
          int colour) {
  normaliseFactor();
  if (width < 1) width = 1;
  const int avail = static_cast<int>(std::min(xs.size(), ys.size())) - 1;
  n = std::min({n, avail, kMaxPolygonVertices});
  if (n < 1) return;
  const double f = dc.displayFactor();
  std::vector<std::pair<double, double>> pts;
  pts.reserve(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i)
    pts.emplace_back(std::floor(xs[static_cast<size_t>(i)] * f + 0.5), std::floor(ys[static_cast<size_t>(i)] * f + 0.5));
  pts = clipPolygonToReach(std::move(pts));
  if (pts.empty()) return;
  QPolygon poly(static_cast<int>(pts.size()));
  for (size_t i = 0; i < pts.size(); ++i)
    poly[static_cast<int>(i)] = QPoint(static_cast<int>(pts[i].first), static_cast<int>(pts[i].second));
  QPainter* p = dc.painter();
  if (!p) return;
  const int penWidth = linePenWidth(width);
  // A polygon wholly off the picture (a fault plane beyond the view) changes no pixel.
  if (offPicture(*p, dc, poly.boundingRect(), penWidth)) return;
  Selected sel(*p, dc, makePen(style, penWidth, colour));
  p->setBrush(QBrush(gdiColor(colour)));
  p->drawPolygon(poly, dc.fillRule());
}

void LPAT(DeviceContext& dc, int n, std::span<const float> xs, std::span<const float> ys, int style,
          const int& width, int colour) {
  int w = width;
  LPAT(dc, n, xs, ys, style, w, colour);
}

}  // namespace vantrel
