// The drawing primitives, part two: LK's labels. A label is drawn once per text, font and
// colour into a kept image or mask (made from the font's glyphs where Qt lays the text out
// as a plain sum of advances) and then written or painted at every later call; a label
// memo skips even the lookup for a label drawn again at every redraw.
#include "maps/primitive_parts.h"

#include "core/cp932.h"

#include <QFontMetrics>
#include <QHash>

#include <emmintrin.h>

#include <algorithm>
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

using namespace primitive_parts;

namespace {

struct GlyphInk {
  int left = 0, top = 0, width = 0, height = 0;  // relative to the pen position on LK's origin line
  std::vector<quint64> rows;  // one word a row, the lowest bit the leftmost pixel; empty: no ink
};

// A glyph's ink rectangle as its edges (relative to the pen position), for summing a text's
// without a branch: a glyph without ink has edges no text reaches, which the sums pass over.
struct GlyphBox {
  static constexpr int kNoInk = 1 << 28;
  int left = kNoInk, right = -kNoInk, top = kNoInk, bottom = -kNoInk, width = 0;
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
  std::array<GlyphBox, 128> box{};  // of each known glyph's ink
  std::array<uchar, 128 * 128> pairs;  // PairState of each pair of characters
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
  size_t hash;  // of the three above
  bool operator==(const TextKey&) const = default;
};

TextKey textKey(quint64 font, QRgb colour, const QString& text) {
  return {font, colour, text, qHashMulti(0, font, colour, text)};
}

struct TextKeyHash {
  size_t operator()(const TextKey& k) const { return k.hash; }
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

// A text asked for lately, with its kept label (the table's own entry, which stays where it
// is until the table is emptied, and the recent texts with it), or where its ink would lie
// while it was off the picture and not made (`unseen`).
struct RecentText {
  quint64 font = 0;
  QRgb colour = 0;
  QString text;
  const std::shared_ptr<const KeptText>* kept = nullptr;
  QRect unseen;
  bool is(quint64 f, QRgb c, const QString& t) const {
    if (font != f || colour != c || text.size() != t.size()) return false;
    const QChar *a = text.constData(), *b = t.constData();
    return a == b || std::memcmp(a, b, static_cast<size_t>(t.size()) * sizeof(QChar)) == 0;
  }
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
  // The last two texts asked for: a point's dip text, the same at thousands of points, comes
  // between its number labels, each new, and is found here without hashing it (nor, while
  // it lies off the picture, summing its glyphs again). `newest` is the slot of the latest.
  std::array<RecentText, 2> recent{};
  int newest = 0;
  void forgetTexts() {
    texts.clear();
    textBytes = 0;
    recent = {};
  }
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
      c.forgetTexts();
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
// advance as Qt lays the pair out and by the pixels Qt draws for the first text holding it
// (or, where that differs, for the pair repeated), against the pixels made from the glyphs.
// Any other text is drawn as before.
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
[[gnu::noinline]] bool glyphKnown(TextCaches& c, const LkFont& lf, GlyphSet& g, char16_t u) {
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
    g.box[u] = GlyphBox{gi.left, gi.left + gi.width, gi.top, gi.top + gi.height, gi.width};
  } else {
    g.box[u] = GlyphBox{};
  }
  adv = static_cast<int>(a64);
  return true;
}

// The ink's rectangle of a text whose characters are all known, from the glyphs' own at
// their pens' whole pixels (relative to LK's origin; null: no ink), and the widest glyph.
struct GlyphExtent {
  QRect ink;
  int widest = 0;
};

// The extent summed glyph by glyph from their boxes, each at its pen's whole pixel (the pens
// of a text within kGlyphTextLimit stay far from the edges of a glyph without ink).
GlyphExtent glyphExtent(const GlyphSet& g, const QString& text) {
  qint64 pen = 0;
  int left = GlyphBox::kNoInk, right = -GlyphBox::kNoInk, top = GlyphBox::kNoInk, bottom = -GlyphBox::kNoInk;
  int widest = 0;
  for (QChar ch : text) {
    const char16_t u = ch.unicode();
    const GlyphBox& b = g.box[u];
    const int x = static_cast<int>(pen >> 6);
    left = std::min(left, x + b.left);
    right = std::max(right, x + b.right);
    top = std::min(top, b.top);
    bottom = std::max(bottom, b.bottom);
    widest = std::max(widest, b.width);
    pen += g.advance[u];
  }
  if (top == GlyphBox::kNoInk) return {};
  return {QRect(left, top, right - left, bottom - top), widest};
}

// The mask of a text whose characters are all known, made from their glyphs; `extent` is
// glyphExtent's for the text, into `ti` (a label as it is first made, with no mask).
void glyphMaskInto(const GlyphSet& g, const QString& text, QRgb ink, const GlyphExtent& extent, KeptText& ti) {
  if (extent.ink.isNull()) return;
  const int left = extent.ink.left(), top = extent.ink.top();
  const int w = extent.ink.width(), h = extent.ink.height();
  const size_t rowBytes = maskRowBytes(w);
  const size_t bytes = rowBytes * static_cast<size_t>(h);
  ti.offset = QPoint(left, top);
  ti.size = QSize(w, h);
  ti.ink = ink;
  ti.uniform = true;
  qint64 pen = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Each glyph row is ORed into the mask as one 64-bit word at the byte holding its first
    // pixel, shifted by the pixel's place in that byte: a glyph up to 57 pixels wide then
    // fits the word. The mask has a spare word at its end while it is made, for the last
    // row's word.
    if (extent.widest <= 57) {
      ti.mask.resize(bytes + 8);
      uchar* const m = ti.mask.data();
      for (QChar ch : text) {
        const char16_t u = ch.unicode();
        const GlyphInk& gi = g.ink[u];
        const int dx = static_cast<int>(pen >> 6) + gi.left - left;
        pen += g.advance[u];
        if (gi.rows.empty()) continue;
        uchar* at = m + static_cast<size_t>(gi.top - top) * rowBytes + static_cast<size_t>(dx >> 3);
        const int shift = dx & 7;
        for (const quint64 bits : gi.rows) {
          quint64 word;
          std::memcpy(&word, at, sizeof word);
          word |= bits << shift;
          std::memcpy(at, &word, sizeof word);
          at += rowBytes;
        }
      }
      ti.mask.resize(bytes);
      return;
    }
  }
  // Wider glyphs: rows of words, one spare word a row for the bits a shift carries over.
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
  ti.mask.resize(bytes);
  uchar* m = ti.mask.data();
  for (size_t y = 0; y < static_cast<size_t>(h); ++y, m += rowBytes) {
    const quint64* row = acc + y * words;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(m, row, rowBytes);
    } else {
      for (size_t b = 0; b < rowBytes; ++b) m[b] = static_cast<uchar>(row[b / 8] >> (8 * (b % 8)));
    }
  }
  return;
}

KeptText glyphMask(const GlyphSet& g, const QString& text, QRgb ink, const GlyphExtent& extent) {
  KeptText ti;
  glyphMaskInto(g, text, ink, extent, ti);
  return ti;
}

// A pair of characters in a GlyphSet: unchecked; laid out as a plain sum of advances with
// its glyphs' masks giving Qt's pixels; not; or laid out as a plain sum, its pixels not yet
// checked (they are checked with the first text that needs the pair).
enum PairState : uchar { kPairUnchecked = 0, kPairPlain = 1, kPairNot = 2, kPairAdvancePlain = 3 };

// Whether the pair a, b is laid out as a plain sum of advances (the pair's advance as Qt
// lays it out, checked once per font and pair): its new state.
[[gnu::noinline]] uchar pairAdvance(GlyphSet& g, char16_t a, char16_t b) {
  uchar& known = g.pairs[static_cast<size_t>(a) * 128 + b];
  const QString two = QString(QChar(a)) + QChar(b);
  known = g.metrics.horizontalAdvance(two) * 64 == g.advance[a] + g.advance[b] ? kPairAdvancePlain : kPairNot;
  return known;
}

bool sameMask(const KeptText& a, const KeptText& b) {
  return a.offset == b.offset && a.size == b.size && a.mask == b.mask;
}

// Whether the glyphs' masks give Qt's pixels for the pair a, b repeated (its glyphs then
// stand at many fractions of a pixel).
bool pairPixelsPlain(TextCaches& c, const LkFont& lf, const GlyphSet& g, char16_t a, char16_t b) {
  const QString run = (QString(QChar(a)) + QChar(b)).repeated(16);
  KeptText drawn;
  if (!drawnMask(c, lf, run, 16 * (qint64(g.advance[a]) + g.advance[b]) / 64 + 2, drawn)) return false;
  return sameMask(glyphMask(g, run, 0, glyphExtent(g, run)), drawn);
}

// Checks the pixels of the pairs of `run` (`pen` its advance in 1/64 pixel) that are laid
// out as plain sums but not yet checked: Qt's drawing of the run against its glyphs' masks
// checks all of them with one drawing (a drawing costs Qt about as much for one character
// as for a dozen). Where the two differ, each such pair is checked alone. True when the run
// is drawn as its glyphs' masks.
bool runPairsPlain(TextCaches& c, const LkFont& lf, GlyphSet& g, const QString& run, qint64 pen) {
  KeptText drawn;
  const bool whole =
      drawnMask(c, lf, run, pen / 64 + 2, drawn) && sameMask(glyphMask(g, run, 0, glyphExtent(g, run)), drawn);
  bool plain = whole;
  for (qsizetype i = 1; i < run.size(); ++i) {
    const char16_t a = run[i - 1].unicode(), b = run[i].unicode();
    uchar& known = g.pairs[static_cast<size_t>(a) * 128 + b];
    if (known == kPairAdvancePlain) known = whole || pairPixelsPlain(c, lf, g, a, b) ? kPairPlain : kPairNot;
    plain &= known == kPairPlain;
  }
  return plain;
}

// A font whose labels use a few glyphs (a survey's digits) has every pair among its known
// glyphs checked at once: their advances one by one, their pixels in runs that hold each
// pair laid out as a plain sum (a run is cut where two neighbours are not), a few drawings
// in all instead of one for each label that brings a new pair.
constexpr int kPairBatchGlyphs = 16;
constexpr qint64 kPairRunLimit = 1024 << 6;

void checkPairsAmong(TextCaches& c, const LkFont& lf, GlyphSet& g, const char16_t* known, int n) {
  auto state = [&g](char16_t a, char16_t b) -> uchar& { return g.pairs[static_cast<size_t>(a) * 128 + b]; };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (state(known[i], known[j]) == kPairUnchecked) pairAdvance(g, known[i], known[j]);
  QString run;
  qint64 pen = 0;
  auto flush = [&] {
    if (run.size() >= 2) runPairsPlain(c, lf, g, run, pen);
    run.clear();
    pen = 0;
  };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const char16_t a = known[i], b = known[j];
      if (state(a, b) != kPairAdvancePlain) continue;
      if (!run.isEmpty()) {
        const char16_t last = run.back().unicode();
        if (last != a && (state(last, a) == kPairNot || pen > kPairRunLimit)) flush();
      }
      if (run.isEmpty() || run.back().unicode() != a) {
        run += QChar(a);
        pen += g.advance[a];
      }
      run += QChar(b);
      pen += g.advance[b];
    }
  flush();
}

// The pixels of the pairs of `text` not yet checked (`pen` its advance in 1/64 pixel): with
// every pair among the font's known glyphs when they are few, else by drawing the text
// itself where its glyphs stand on whole pixels (a text that Qt draws otherwise is then
// drawn as before), else each new pair alone. True when the text is made from its glyphs.
[[gnu::noinline]] bool textPairsPlain(TextCaches& c, const LkFont& lf, GlyphSet& g, const QString& text, qint64 pen) {
  std::array<char16_t, kPairBatchGlyphs> known{};
  int n = 0;
  for (char16_t u = 0x20; u <= 0x7E && n <= kPairBatchGlyphs; ++u)
    if (g.advance[u] >= 0) {
      if (n < kPairBatchGlyphs) known[static_cast<size_t>(n)] = u;
      ++n;
    }
  if (n <= kPairBatchGlyphs) {
    // The runs hold every pair, their glyphs at many fractions of a pixel.
    checkPairsAmong(c, lf, g, known.data(), n);
    for (qsizetype i = 1; i < text.size(); ++i)
      if (g.pairs[static_cast<size_t>(text[i - 1].unicode()) * 128 + text[i].unicode()] != kPairPlain) return false;
    return true;
  }
  // The text's own drawing shows each pair at one fraction of a pixel: enough where every
  // advance is a whole pixel (each glyph then stands on a whole pixel wherever it is). Where
  // one is not, Qt may draw a pair otherwise at another fraction, so each new pair is checked
  // alone, repeated (at many fractions).
  if (std::all_of(text.cbegin(), text.cend(), [&g](QChar ch) { return g.advance[ch.unicode()] % 64 == 0; }))
    return runPairsPlain(c, lf, g, text, pen);
  bool plain = true;
  for (qsizetype i = 1; i < text.size(); ++i) {
    const char16_t a = text[i - 1].unicode(), b = text[i].unicode();
    uchar& state = g.pairs[static_cast<size_t>(a) * 128 + b];
    if (state == kPairAdvancePlain) state = pairPixelsPlain(c, lf, g, a, b) ? kPairPlain : kPairNot;
    plain &= state == kPairPlain;
  }
  return plain;
}

// Where a new label's ink would be seen: the picture's size and LK's origin on it, when
// its ink is written straight into the picture (`known`).
struct Seen {
  bool known = false;
  QPoint origin;
  QSize picture;
  // Whether ink at `ink` (relative to the origin) lies on the picture, as writeInkInto cuts it.
  bool shows(const QRect& ink) const {
    if (!known || ink.isNull()) return true;
    const qint64 x0 = qint64(origin.x()) + ink.left(), y0 = qint64(origin.y()) + ink.top();
    return x0 + ink.width() > 0 && y0 + ink.height() > 0 && x0 < picture.width() && y0 < picture.height();
  }
};

// A new label made from its glyphs, when every character is a known glyph and every pair
// plain, made where it is kept; null for a text to draw as before, or for one whose ink lies
// wholly off the picture (`unseen`, the ink's rectangle): such a label is made when it comes
// into sight.
std::shared_ptr<const KeptText> glyphText(TextCaches& c, const LkFont& lf, const QString& text, const QColor& colour,
                                  const Seen& seen, QRect& unseen) {
  if (text.isEmpty()) return nullptr;
  if (!lf.glyphs) lf.glyphs = std::make_unique<GlyphSet>(lf.font);
  GlyphSet& g = *lf.glyphs;
  // First the characters and pairs, looked up in the tables (a glyph or pair seen for the
  // first time is learnt out of line), then the ink's rectangle in a loop of its own, which
  // calls nothing.
  qint64 pen = 0;
  char16_t before = 0;
  bool unsure = false;  // a pair whose pixels are not yet checked
  for (QChar ch : text) {
    const char16_t u = ch.unicode();
    if (!printable(u)) return nullptr;
    const int advance = g.advance[u];
    if (advance == GlyphSet::kUnknown ? !glyphKnown(c, lf, g, u) : advance < 0) return nullptr;
    if (before != 0) {
      uchar pair = g.pairs[static_cast<size_t>(before) * 128 + u];
      if (pair == kPairUnchecked) pair = pairAdvance(g, before, u);
      if (pair == kPairNot) return nullptr;
      unsure |= pair == kPairAdvancePlain;
    }
    pen += g.advance[u];
    if (pen > kGlyphTextLimit) return nullptr;
    before = u;
  }
  if (unsure && !textPairsPlain(c, lf, g, text, pen)) return nullptr;
  const GlyphExtent extent = glyphExtent(g, text);
  if (!seen.shows(extent.ink)) {
    unseen = extent.ink;
    return nullptr;
  }
  auto made = std::make_shared<KeptText>();
  glyphMaskInto(g, text, qPremultiply(colour.rgba()), extent, *made);
  return made;
}

// Puts the text in the older of the recent slots.
void rememberText(TextCaches& c, quint64 font, QRgb colour, const QString& text,
                  const std::shared_ptr<const KeptText>* kept, const QRect& unseen) {
  c.newest = 1 - c.newest;
  RecentText& r = c.recent[static_cast<size_t>(c.newest)];
  r.font = font;
  r.colour = colour;
  r.text = text;
  r.kept = kept;
  r.unseen = unseen;
}

// The label kept for the text, font and colour, made now when new; null for a text the
// painter draws itself, and for a new label that lies off the picture (`unseen` is then
// its ink's rectangle, else null).
std::shared_ptr<const KeptText> cachedText(const LkFont& lf, const QString& text, bool ascii, const QColor& colour,
                                           QRgb rgb, const Seen& seen, QRect& unseen) {
  TextCaches& c = textCaches();
  RecentText* cameIntoSight = nullptr;
  for (int k : {c.newest, 1 - c.newest}) {
    RecentText& r = c.recent[static_cast<size_t>(k)];
    if (r.is(lf.id, rgb, text)) {
      c.newest = k;
      if (r.kept) return *r.kept;
      if (!seen.shows(r.unseen)) {
        unseen = r.unseen;
        return nullptr;
      }
      cameIntoSight = &r;  // made below
      break;
    }
  }
  // Room for a survey's labels at once: growing the table walks every node again.
  if (c.texts.bucket_count() < kTextBuckets) c.texts.reserve(kTextBuckets);
  // The key carries its hash: a new label looks the table up twice, before and after it is made.
  TextKey key = textKey(lf.id, rgb, text);
  if (auto it = c.texts.find(key); it != c.texts.end()) {
    // Found again (a new label is not put among the recent ones: a survey's number labels
    // are all new, and only its dip texts come again).
    rememberText(c, lf.id, rgb, text, &it->second, QRect());
    return it->second;
  }
  const bool alphaOnly = colour.alpha() == 255 && ascii;
  std::shared_ptr<const KeptText> ti;
  if (alphaOnly && g_shortcuts) {
    ti = glyphText(c, lf, text, colour, seen, unseen);
    if (!unseen.isNull()) {
      if (!cameIntoSight) rememberText(c, lf.id, rgb, text, nullptr, unseen);
      return nullptr;
    }
  }
  if (!ti) {
    std::optional<KeptText> drawn = renderedText(c, lf, text, colour, alphaOnly);
    if (!drawn) return nullptr;
    ti = std::make_shared<const KeptText>(std::move(*drawn));
  }
  const qint64 bytes = ti->image.sizeInBytes() + 64 + text.size() * 2 + static_cast<qint64>(ti->mask.size());
  if (c.textBytes + bytes > kMaxKeptTextBytes) {
    c.forgetTexts();
    cameIntoSight = nullptr;
  }
  c.textBytes += bytes;
  const std::shared_ptr<const KeptText>& made =
      c.texts.emplace(std::move(key), std::move(ti)).first->second;
  if (cameIntoSight) cameIntoSight->kept = &made;
  return made;
}

}  // namespace

void endKeptLabelDrawing() {
  TextCaches& c = textCaches();
  c.argb.painter.reset();
  c.alpha.painter.reset();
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

namespace {

// Sets every field of a memo (a fresh LabelMemo assigned over it would be built and torn
// down at every new label). The memo's calls are in LK's default face alone, so its font's
// height and width and the colour value always stand for the font and colour.
void setMemo(LabelMemo& m, quint64 font, QRgb colour, const QString& text, bool unseen,
             std::shared_ptr<const KeptText>&& kept, const unsigned char* mask, const QRect& ink, QRgb inkColour,
             int fontHeight, int fontWidth, int colourValue) {
  m.font = font;
  m.colour = colour;
  m.unseen = unseen;
  m.text = text;
  m.kept = std::move(kept);
  m.mask = mask;
  m.left = ink.left();
  m.top = ink.top();
  m.width = ink.width();
  m.height = ink.height();
  m.ink = inkColour;
  m.fontHeight = fontHeight;
  m.fontWidth = fontWidth;
  m.colourValue = colourValue;
}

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
    dc.setTextColor(QColor(qRed(memo->colour), qGreen(memo->colour), qBlue(memo->colour)));
    return;
  }
  // The label asked for through this memo before, not made then as it lay off the picture,
  // and off it still.
  if (memo && memo->unseen && g_shortcuts && angle == 0 && !dc.opaqueText() && memo->fontHeight == height &&
      memo->fontWidth == width && memo->colourValue == colour && memo->text.size() == text.size() &&
      (memo->text.constData() == text.constData() || memo->text == text) &&
      (dc.directPixels() || (inkTarget(*p, dc) && p->transform().isIdentity() && plainTarget(*dc.target()))) &&
      !Seen{true, QPoint(px, py), dc.target()->size()}.shows(QRect(memo->left, memo->top, memo->width, memo->height))) {
    dc.setTextColor(QColor(qRed(memo->colour), qGreen(memo->colour), qBlue(memo->colour)));
    return;
  }
  const LkFont& lf = cachedFont(height, width, face);
  const QColor c = gdiColor(colour);
  // A run of direct pixels (beginDirectPixels) has checked the picture and the painter once
  // for all its labels.
  const bool onPixels = dc.directPixels();
  const bool kept = g_shortcuts && angle == 0 &&
                    (onPixels || (p->transform().isIdentity() && p->device() == dc.target() && plainTarget(*dc.target())));
  const QRgb rgb = c.rgb();
  const bool remembered = kept && memo && memo->kept && memo->font == lf.id && memo->colour == rgb &&
                          memo->text.size() == text.size() &&
                          (memo->text.constData() == text.constData() || memo->text == text);
  // Characters the code page lacks are drawn as '?', as the system's text output does.
  QString shown;
  bool shownAscii = false;
  if (!remembered || dc.opaqueText()) {
    shownAscii = isAsciiText(text);
    if (!shownAscii) {
      shown = fromCp932(toCp932(text));
      shownAscii = isAsciiText(shown);
    } else {
      shown = text;
    }
  }
  if (dc.opaqueText()) {
    // The painter's own transform (none, as a rule) applies to the box as before.
    p->save();
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->translate(px, py);
    if (angle != 0) p->rotate(-static_cast<double>(angle));
    p->fillRect(QRect(0, 0, lf.metrics.horizontalAdvance(shown), lf.metrics.height()), dc.backColor());
    p->restore();
  }
  // Kept ink is written straight into the picture where the painter would only copy it.
  const bool direct = kept && (onPixels || inkTarget(*p, dc));
  if (remembered && memo->mask && direct) {
    writeInkInto(*dc.target(), memo->mask, QSize(memo->width, memo->height), memo->ink,
                 QPoint(px + memo->left, py + memo->top));
    dc.setTextColor(c);
    return;
  }
  std::shared_ptr<const KeptText> found;
  const KeptText* ti = nullptr;
  if (remembered) {
    ti = memo->kept.get();
  } else if (kept) {
    Seen seen;
    if (direct) seen = {true, QPoint(px, py), dc.target()->size()};
    QRect unseen;
    found = cachedText(lf, shown, shownAscii, c, rgb, seen, unseen);
    if (!unseen.isNull()) {
      // Remembered as not made, with where its ink would lie: a redraw that leaves it off
      // the picture then costs no more than one that finds it made.
      if (memo) setMemo(*memo, lf.id, rgb, text, true, nullptr, nullptr, unseen, 0, height, width, colour);
      dc.setTextColor(c);
      return;
    }
    ti = found.get();
    if (memo && found) {
      const bool uniform = found->uniform;
      const unsigned char* mask = uniform ? found->mask.data() : nullptr;
      const QRect ink = uniform ? QRect(found->offset, found->size) : QRect(0, 0, 0, 0);
      const QRgb inkColour = uniform ? found->ink : 0;
      // The font and colour values only with a mask: only such a memo is drawn again from them.
      setMemo(*memo, lf.id, rgb, text, false, std::move(found), mask, ink, inkColour, uniform ? height : -1,
              uniform ? width : -1, uniform ? colour : -1);
    }
  }
  if (ti && ti->uniform && direct) {
    writeInkInto(*dc.target(), ti->mask.data(), ti->size, ti->ink, QPoint(px, py) + ti->offset);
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

}  // namespace vantrel
