// The drawing primitives, part three: drawings written straight into the picture's pixels
// where that gives the painter's very pixels: kept strokes (a wide line or a circle
// rasterised once, then filled as spans), a label's ink, pixel runs, and the direct-pixel
// runs of a layer.
#include "maps/primitive_parts.h"

#include <emmintrin.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <vector>

namespace vantrel {

using namespace primitive_parts;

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

// A span placed in a picture of a given row length: its first pixel's distance from the
// start point's pixel, and its length.
struct PlacedSpan {
  qsizetype offset;
  int n;
};

struct StrokeShape {
  std::vector<Span> spans;
  QRect bounds;  // relative to the start point
  // The spans placed for pictures whose rows lie `placedStride` pixels apart (the canvas at
  // hand), made on first use: a mark filled at thousands of points then does no row
  // arithmetic per span.
  mutable qsizetype placedStride = 0;
  mutable std::vector<PlacedSpan> placed;
  const std::vector<PlacedSpan>& placedFor(qsizetype stride) const {
    if (placedStride != stride) {
      placed.clear();
      placed.reserve(spans.size());
      for (const Span& sp : spans) placed.push_back({qsizetype(sp.y) * stride + sp.x0, sp.x1 - sp.x0});
      placedStride = stride;
    }
    return placed;
  }
};

// The eight pixels of each mask byte as all-ones or all-zero words.
struct ByteLanes {
  alignas(32) std::array<std::array<QRgb, 8>, 256> lanes{};
  ByteLanes() {
    for (int b = 0; b < 256; ++b)
      for (int k = 0; k < 8; ++k) lanes[static_cast<size_t>(b)][static_cast<size_t>(k)] = (b >> k) & 1 ? ~QRgb(0) : 0;
  }
};

const ByteLanes& byteLanes() {
  static const ByteLanes table;
  return table;
}

// One row of ink: the pixels [x0, x0 + n) of the mask row `m` into `d` (pixel x0's place).
void writeInkRow(QRgb* __restrict d, const uchar* __restrict m, int x0, int n, QRgb ink, const ByteLanes& table) {
  int x = x0;
  const int end = x0 + n;
  // Up to the first whole byte, pixel by pixel.
  for (; x < end && (x & 7) != 0; ++x, ++d)
    if ((m[x >> 3] >> (x & 7)) & 1) *d = ink;
  if (x >= end) return;
  // Whole bytes: each pixel keeps its value or takes the ink, as the byte's lanes select.
  const uchar* byte = m + (x >> 3);
  const uchar* const whole = m + (end >> 3);
#if defined(__SSE2__)
  const __m128i inkv = _mm_set1_epi32(static_cast<int>(ink));
  for (; byte < whole; ++byte, d += 8) {
    const __m128i* on = reinterpret_cast<const __m128i*>(table.lanes[*byte].data());
    __m128i* const q = reinterpret_cast<__m128i*>(d);
    const __m128i a = _mm_loadu_si128(q), b = _mm_loadu_si128(q + 1);
    _mm_storeu_si128(q, _mm_xor_si128(a, _mm_and_si128(_mm_xor_si128(a, inkv), _mm_load_si128(on))));
    _mm_storeu_si128(q + 1, _mm_xor_si128(b, _mm_and_si128(_mm_xor_si128(b, inkv), _mm_load_si128(on + 1))));
  }
#else
  for (; byte < whole; ++byte, d += 8) {
    const QRgb* on = table.lanes[*byte].data();
    for (int k = 0; k < 8; ++k) d[k] = (d[k] & ~on[k]) | (ink & on[k]);
  }
#endif
  // The last pixels of a byte.
  x = static_cast<int>(byte - m) * 8;
  if (x < end) {
    const unsigned last = *byte;
    for (int k = 0; k < end - x; ++k)
      if ((last >> k) & 1) d[k] = ink;
  }
}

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

#if defined(__x86_64__)
// The rows of ink where the processor has AVX2: each mask byte's lanes store the ink into
// its inked pixels alone (a masked store, which neither reads the picture nor touches the
// pixels left out), the whole bytes and the last part byte alike, the part byte's pixels
// beyond the row left out of its lanes.
__attribute__((target("avx2"))) void writeInkRowsAvx2(QRgb* d, qsizetype stride, const uchar* m, size_t rowBytes,
                                                      int x0, int n, int rows, QRgb ink, const ByteLanes& table) {
  const __m256i inkv = _mm256_set1_epi32(static_cast<int>(ink));
  const int end = x0 + n;
  const unsigned lastBits = (1u << (end & 7)) - 1;
  const __m256i* const lanes = reinterpret_cast<const __m256i*>(table.lanes.data());
  if (x0 == 0) {
    // The label's left edge on the picture (as a rule): every row starts on a whole byte,
    // and only its last byte may hold pixels beyond the picture's edge.
    const size_t bytes = static_cast<size_t>(n + 7) >> 3;
    const unsigned last = lastBits != 0 ? lastBits : 0xFFu;
    for (int r = 0; r < rows; ++r, d += stride, m += rowBytes) {
      QRgb* q = d;
      for (size_t b = 0; b + 1 < bytes; ++b, q += 8)
        _mm256_maskstore_epi32(reinterpret_cast<int*>(q), _mm256_load_si256(lanes + m[b]), inkv);
      _mm256_maskstore_epi32(reinterpret_cast<int*>(q), _mm256_load_si256(lanes + (m[bytes - 1] & last)), inkv);
    }
    return;
  }
  for (int r = 0; r < rows; ++r, d += stride, m += rowBytes) {
    QRgb* q = d;
    int x = x0;
    // Up to the first whole byte (a label cut by the picture's left edge), pixel by pixel.
    for (; x < end && (x & 7) != 0; ++x, ++q)
      if ((m[x >> 3] >> (x & 7)) & 1) *q = ink;
    if (x >= end) continue;
    const uchar* byte = m + (x >> 3);
    const uchar* const whole = m + (end >> 3);
    for (; byte < whole; ++byte, q += 8) _mm256_maskstore_epi32(reinterpret_cast<int*>(q), _mm256_load_si256(lanes + *byte), inkv);
    if (lastBits != 0) _mm256_maskstore_epi32(reinterpret_cast<int*>(q), _mm256_load_si256(lanes + (*byte & lastBits)), inkv);
  }
}

bool hasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}
#endif

}  // namespace

bool& wide_ink_rows() {
  static bool on = true;
  return on;
}

namespace primitive_parts {

// Targets the kept images are drawn onto: 32-bit pixels at the resolution the images
// are rendered at.
bool plainTarget(const QImage& t) {
  static const QImage plain(1, 1, QImage::Format_ARGB32_Premultiplied);
  static const int plainX = plain.dotsPerMeterX(), plainY = plain.dotsPerMeterY();
  const QImage::Format f = t.format();
  return (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied) &&
         t.dotsPerMeterX() == plainX && t.dotsPerMeterY() == plainY;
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
  const ByteLanes& table = byteLanes();
  const uchar* const first = mask + static_cast<size_t>(top - at.y()) * rowBytes;
#if defined(__x86_64__)
  if (hasAvx2() && wide_ink_rows()) {
    writeInkRowsAvx2(px.row(static_cast<int>(top)) + left, px.stride, first, rowBytes, x0, n,
                     static_cast<int>(bottom - top), ink, table);
    return;
  }
#endif
  for (int y = static_cast<int>(top); y < bottom; ++y)
    writeInkRow(px.row(y) + left, first + static_cast<size_t>(y - top) * rowBytes, x0, n, ink, table);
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
    QRgb* const start = px.row(at.y()) + at.x();
    for (const PlacedSpan& sp : s.placedFor(px.stride)) {
      QRgb* d = start + sp.offset;
      const int n = sp.n;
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

}  // namespace primitive_parts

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
  // The size is asked once: the image's own accessors are calls into Qt, one per pixel.
  const int width = img.width(), height = img.height();
  for (int y = 0; y < height; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    int x = 0;
    while (x < width) {
      const QRgb c = row[x];
      if (qAlpha(c) == 0) {
        ++x;
        continue;
      }
      const int x0 = x;
      while (x < width && row[x] == c) ++x;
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

}  // namespace vantrel
