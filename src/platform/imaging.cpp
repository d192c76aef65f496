/*
 * Image operations on a working form that is Indexed8 or RGB32: loading within the default limits,
 * cutting rectangles and polygons, resizing, warping a quadrilateral onto a rectangle, reducing to
 * a palette of 256 and writing BMP bytes. resize, reduceTo256 and bmpBytes first pass their input
 * through toWorkingFormat, so boxReduce, replicate and the BMP writer only see rows of one or four
 * bytes a pixel. Where a result reaches past the source, the caller's fill colour stands in for
 * the missing pixels. A null image or std::nullopt marks input that cannot be used or memory that
 * cannot be had.
 */
#include "platform/imaging.h"

#include "platform/image_io.h"
#include "core/textfile.h"

#include <QHash>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace vantrel::imaging {

namespace {

// Little-endian writers for the BMP header fields, whatever the host's byte order.
void put16(uchar* p, quint16 v) { qToLittleEndian<quint16>(v, p); }
void put32(uchar* p, quint32 v) { qToLittleEndian<quint32>(v, p); }

// The palette entry of `colour` in an Indexed8 picture, added when missing and there is
// room; -1 when the palette is full without it.
int paletteEntry(QImage& img, QRgb colour) {
  // Only the RGB bits are compared, so an entry that differs from `colour` only in alpha is
  // reused; a new entry is stored opaque.
  QList<QRgb> table = img.colorTable();
  for (int i = 0; i < table.size(); ++i)
    if ((table[i] & 0xFFFFFFu) == (colour & 0xFFFFFFu)) return i;
  if (table.size() >= 256) return -1;
  table.append(colour | 0xFF000000u);
  img.setColorTable(table);
  return static_cast<int>(table.size() - 1);
}

// Colour of every palette entry as RGB32 (missing entries black).
std::array<QRgb, 256> paletteOf(const QImage& img) {
  // Entries past the table's end stay opaque black, so an index the table lacks still reads as a
  // colour; table entries are forced opaque.
  std::array<QRgb, 256> p{};
  p.fill(0xFF000000u);
  const QList<QRgb> table = img.colorTable();
  for (int i = 0; i < std::min<qsizetype>(256, table.size()); ++i) p[i] = table[i] | 0xFF000000u;
  return p;
}

bool onSegment(const QPointF& p, const QPointF& a, const QPointF& b) {
  // The cross product is compared against a tolerance scaled by the segment's length, so long
  // edges are not judged more strictly than short ones; a zero-length segment keeps the floor of
  // 1e-9 and then the box test passes only its own point.
  const double cross = (b.x() - a.x()) * (p.y() - a.y()) - (b.y() - a.y()) * (p.x() - a.x());
  if (std::abs(cross) > 1e-9 * std::max(1.0, std::hypot(b.x() - a.x(), b.y() - a.y()))) return false;
  return p.x() >= std::min(a.x(), b.x()) && p.x() <= std::max(a.x(), b.x()) && p.y() >= std::min(a.y(), b.y()) &&
         p.y() <= std::max(a.y(), b.y());
}

// Box average of an RGB32 or Indexed8 source by whole factors fx, fy into RGB32.
QImage boxReduce(const QImage& src, int fx, int fy, const QSize& size) {
  // A failed allocation gives a null image, returned as it is.
  QImage out(size, QImage::Format_RGB32);
  if (out.isNull()) return out;
  const bool indexed = src.format() == QImage::Format_Indexed8;
  const std::array<QRgb, 256> pal = indexed ? paletteOf(src) : std::array<QRgb, 256>{};
  // n pixels fall in each box; adding half rounds to nearest, e.g. fx = fy = 2 with reds 1, 2, 3,
  // 4 gives (10 + 2) / 4 = 3.
  const int n = fx * fy;
  const int half = n / 2;
  // Per-column sums for one output row of boxes; each holds at most 255 * n.
  std::vector<quint32> r(size.width()), g(size.width()), b(size.width());
  for (int oy = 0; oy < size.height(); ++oy) {
    std::fill(r.begin(), r.end(), 0u);
    std::fill(g.begin(), g.end(), 0u);
    std::fill(b.begin(), b.end(), 0u);
    for (int k = 0; k < fy; ++k) {
      // Needs the source to be exactly size.height() * fy rows high and size.width() * fx wide,
      // which resize ensures by its divisibility tests.
      const int sy = oy * fy + k;
      if (indexed) {
        const uchar* line = src.constScanLine(sy);
        for (int ox = 0; ox < size.width(); ++ox) {
          const uchar* p = line + ox * fx;
          quint32 rr = 0, gg = 0, bb = 0;
          for (int j = 0; j < fx; ++j) {
            const QRgb c = pal[p[j]];
            rr += qRed(c);
            gg += qGreen(c);
            bb += qBlue(c);
          }
          r[ox] += rr;
          g[ox] += gg;
          b[ox] += bb;
        }
      } else {
        const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(sy));
        for (int ox = 0; ox < size.width(); ++ox) {
          const QRgb* p = line + ox * fx;
          quint32 rr = 0, gg = 0, bb = 0;
          for (int j = 0; j < fx; ++j) {
            // Channels are read straight from the 32-bit value, so any alpha byte is ignored.
            rr += (p[j] >> 16) & 0xFF;
            gg += (p[j] >> 8) & 0xFF;
            bb += p[j] & 0xFF;
          }
          r[ox] += rr;
          g[ox] += gg;
          b[ox] += bb;
        }
      }
    }
    QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(oy));
    for (int ox = 0; ox < size.width(); ++ox)
      o[ox] = qRgb((r[ox] + half) / n, (g[ox] + half) / n, (b[ox] + half) / n);
  }
  return out;
}

// Each source pixel repeated fx times across and fy times down; the format is kept.
QImage replicate(const QImage& src, int fx, int fy, const QSize& size) {
  // Indexed8 keeps its palette, so replicated indices still mean the same colours.
  QImage out(size, src.format());
  if (out.isNull()) return out;
  if (src.format() == QImage::Format_Indexed8) out.setColorTable(src.colorTable());
  const int bpp = src.format() == QImage::Format_Indexed8 ? 1 : 4;
  for (int sy = 0; sy < src.height(); ++sy) {
    // Only the first of the fy output rows is built pixel by pixel; the others are copied from it
    // below.
    uchar* first = out.scanLine(sy * fy);
    if (bpp == 1) {
      const uchar* s = src.constScanLine(sy);
      for (int x = 0; x < src.width(); ++x)
        for (int j = 0; j < fx; ++j) first[x * fx + j] = s[x];
    } else {
      const QRgb* s = reinterpret_cast<const QRgb*>(src.constScanLine(sy));
      QRgb* d = reinterpret_cast<QRgb*>(first);
      for (int x = 0; x < src.width(); ++x)
        for (int j = 0; j < fx; ++j) d[x * fx + j] = s[x];
    }
    // size.width() equals src.width() * fx here, so each copy is exactly one output row.
    for (int k = 1; k < fy; ++k) std::memcpy(out.scanLine(sy * fy + k), first, static_cast<size_t>(size.width()) * bpp);
  }
  return out;
}

}  // namespace

// Indexed8 and RGB32 come back as given; one-bit pictures are widened to Indexed8; any picture
// with alpha is painted over a kWhite background, so transparency is flattened onto that colour;
// everything else becomes RGB32.
QImage toWorkingFormat(const QImage& image) {
  if (image.isNull()) return {};
  switch (image.format()) {
    case QImage::Format_Indexed8:
    case QImage::Format_RGB32:
      return image;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
      return image.convertToFormat(QImage::Format_Indexed8);
    default:
      break;
  }
  if (image.hasAlphaChannel()) {
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(kWhite);
    QPainter p(&out);
    p.drawImage(0, 0, image);
    return out;
  }
  return image.convertToFormat(QImage::Format_RGB32);
}

// Loads within the default ImageLimits; a null working image after a successful read is taken to
// be a failed allocation.
Loaded load(const QString& path) {
  Loaded out;
  LoadedImage li = loadImageWithin(path, ImageLimits{});
  switch (li.result) {
    case ImageLoad::Loaded:
      out.image = toWorkingFormat(li.image);
      if (out.image.isNull()) out.error = QStringLiteral("out of memory");
      break;
    case ImageLoad::TooLarge:
      out.error = QStringLiteral("too large (%1 x %2)").arg(li.claimed.width()).arg(li.claimed.height());
      break;
    case ImageLoad::Unreadable:
    case ImageLoad::OtherFormat:  // a file's reader takes every format it knows
      out.error = li.error.isEmpty() ? QStringLiteral("not a readable image") : li.error;
      break;
  }
  return out;
}

QImage cutRect(const QImage& source, const QRect& rect, QRgb fill) {
  if (rect.isEmpty() || source.isNull()) return {};
  const QRect inside = rect.intersected(source.rect());
  if (inside == rect) return source.copy(rect);  // shares nothing, copies the rows once

  // A local handle, so the RGB32 conversion below replaces only this copy, never the caller's
  // image.
  QImage src = source;
  QImage out;
  if (src.format() == QImage::Format_Indexed8) {
    out = QImage(rect.size(), QImage::Format_Indexed8);
    out.setColorTable(src.colorTable());
    // The fill must be a palette entry; when a 256-entry palette lacks it, paletteEntry gives -1
    // and both source and result fall back to RGB32 so that the byte copy below stays one format.
    const int entry = paletteEntry(out, fill);
    if (entry >= 0) {
      out.fill(static_cast<uint>(entry));
    } else {
      src = src.convertToFormat(QImage::Format_RGB32);
      out = QImage();
    }
  }
  // Also reached for every source that is not Indexed8.
  if (out.isNull()) {
    out = QImage(rect.size(), QImage::Format_RGB32);
    if (out.isNull()) return out;
    out.fill(fill);
  }
  // A rectangle wholly outside the source comes back as nothing but fill.
  if (inside.isEmpty()) return out;
  const int bpp = out.format() == QImage::Format_Indexed8 ? 1 : 4;
  // Rows are copied byte for byte, one byte a pixel for Indexed8 and four otherwise; e.g. rect
  // left -2 on a source 3 wide gives inside left 0, width 3, written 2 pixels into each output
  // row.
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    std::memcpy(out.scanLine(y - rect.top()) + static_cast<size_t>(inside.left() - rect.left()) * bpp,
                src.constScanLine(y) + static_cast<size_t>(inside.left()) * bpp,
                static_cast<size_t>(inside.width()) * bpp);
  return out;
}

std::optional<QImage> cutPolygon(const QImage& source, const QPolygon& corners, QRgb fill) {
  if (corners.size() < 3 || source.isNull()) return std::nullopt;
  const QRect box = corners.boundingRect();  // inclusive of the corner pixels
  if (box.width() < 1 || box.height() < 1) return std::nullopt;

  // Four corners where each shares x or y with the next form an axis-aligned rectangle, cut
  // directly with the source's format kept.
  bool rectangle = corners.size() == 4;
  for (int i = 0; rectangle && i < 4; ++i) {
    const QPoint a = corners[i], b = corners[(i + 1) % 4];
    rectangle = a.x() == b.x() || a.y() == b.y();
  }
  if (rectangle) {
    QImage img = cutRect(source, box, fill);
    if (img.isNull()) return std::nullopt;
    return img;
  }

  // Other shapes are cut to their box in RGB32, then each pixel outside the polygon is set to
  // fill.
  QImage img = cutRect(source, box, fill).convertToFormat(QImage::Format_RGB32);
  if (img.isNull()) return std::nullopt;
  const QPolygonF poly(corners);
  for (int y = 0; y < box.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < box.width(); ++x) {
      const QPointF p(box.left() + x, box.top() + y);
      // Pixel centres lie on integer coordinates; the odd-even test can leave out points on the
      // outline, so those are kept by the edge test, at a cost of one test per corner for each
      // outside pixel.
      if (poly.containsPoint(p, Qt::OddEvenFill)) continue;
      bool edge = false;
      for (int i = 0; i < poly.size() && !edge; ++i) edge = onSegment(p, poly[i], poly[(i + 1) % poly.size()]);
      if (!edge) line[x] = fill;
    }
  }
  return img;
}

// Cases in order: same size returns the working copy; whole factors down box-average into RGB32;
// whole factors up repeat pixels and keep the format; anything else is smooth-scaled. E.g. 600 x
// 400 to 200 x 100 averages 3 x 4 boxes, to 1200 x 800 repeats 2 x 2, to 300 x 800 is
// smooth-scaled.
QImage resize(const QImage& source, const QSize& size) {
  if (source.isNull() || size.isEmpty()) return {};
  const QImage src = toWorkingFormat(source);
  const int w = src.width(), h = src.height();
  if (size == src.size()) return src;
  if (w % size.width() == 0 && h % size.height() == 0) return boxReduce(src, w / size.width(), h / size.height(), size);
  if (size.width() % w == 0 && size.height() % h == 0) return replicate(src, size.width() / w, size.height() / h, size);
  // The result is converted once more so that it is RGB32 whatever format scaled() hands back.
  return src.convertToFormat(QImage::Format_RGB32)
      .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_RGB32);
}

// Corners go round in order (0-1 top, 3-2 bottom, 0-3 left, 1-2 right); opposite sides are
// averaged and one is added because both end pixels count, e.g. a 100 x 50 rectangle of corners
// gives 101 x 51.
QSize quadSize(const std::array<QPointF, 4>& c) {
  auto len = [](const QPointF& a, const QPointF& b) { return std::hypot(b.x() - a.x(), b.y() - a.y()); };
  const double w = (len(c[0], c[1]) + len(c[3], c[2])) / 2.0;
  const double h = (len(c[0], c[3]) + len(c[1], c[2])) / 2.0;
  return QSize(static_cast<int>(std::lround(w)) + 1, static_cast<int>(std::lround(h)) + 1);
}

// Output pixel (0, 0) maps onto corners[0] and (W, H) onto corners[2], sampled bilinearly; a size
// below 2 would make W or H zero and the target rectangle degenerate.
std::optional<QImage> warpQuad(const QImage& source, const std::array<QPointF, 4>& corners, const QSize& size,
                               QRgb fill) {
  if (source.isNull() || size.width() < 2 || size.height() < 2) return std::nullopt;
  const QPolygonF quad({corners[0], corners[1], corners[2], corners[3]});
  // A proper quadrilateral turns the same way at every corner.
  int sign = 0;
  for (int i = 0; i < 4; ++i) {
    const QPointF a = quad[i], b = quad[(i + 1) % 4], c = quad[(i + 2) % 4];
    const double cross = (b.x() - a.x()) * (c.y() - b.y()) - (b.y() - a.y()) * (c.x() - b.x());
    const int s = cross > 1e-9 ? 1 : cross < -1e-9 ? -1 : 0;
    if (s == 0 || (sign != 0 && s != sign)) return std::nullopt;
    sign = s;
  }
  // Output corners land on the last pixel, not past it, which fits quadSize's added one.
  const double W = size.width() - 1, H = size.height() - 1;
  const QPolygonF rect({QPointF(0, 0), QPointF(W, 0), QPointF(W, H), QPointF(0, H)});
  QTransform t;
  if (!QTransform::quadToQuad(rect, quad, t)) return std::nullopt;

  const QImage src = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
  QImage out(size, QImage::Format_RGB32);
  if (out.isNull()) return std::nullopt;
  const int sw = src.width(), sh = src.height();
  // Neighbours past the source's edge read as fill, so border pixels blend toward it.
  auto at = [&](int x, int y) -> QRgb {
    if (x < 0 || y < 0 || x >= sw || y >= sh) return fill;
    return reinterpret_cast<const QRgb*>(src.constScanLine(y))[x];
  };
  // Rows are independent: a whole sheet is shared out in bands over the cores.
  uchar* const bits = out.bits();  // detached once here, before any worker starts
  const qsizetype stride = out.bytesPerLine();
  // Each worker writes only its own rows of the shared buffer and only reads the rest, so no lock
  // is needed.
  auto rows = [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(bits + stride * y);
      for (int x = 0; x < size.width(); ++x) {
        const QPointF p = t.map(QPointF(x, y));
        // Only points whose 2 x 2 neighbourhood touches the source are sampled; e.g. x = -0.5
        // gives x0 = -1 and fx = 0.5, half fill and half column 0.
        if (!(p.x() > -1.0 && p.y() > -1.0 && p.x() < sw && p.y() < sh)) {
          line[x] = fill;
          continue;
        }
        const int x0 = static_cast<int>(std::floor(p.x())), y0 = static_cast<int>(std::floor(p.y()));
        const double fx = p.x() - x0, fy = p.y() - y0;
        const QRgb c00 = at(x0, y0), c10 = at(x0 + 1, y0), c01 = at(x0, y0 + 1), c11 = at(x0 + 1, y0 + 1);
        // Bilinear mix of one channel, `ch` being qRed, qGreen or qBlue; the result is opaque.
        auto mix = [&](int (*ch)(QRgb)) {
          const double top = ch(c00) * (1 - fx) + ch(c10) * fx;
          const double bottom = ch(c01) * (1 - fx) + ch(c11) * fx;
          return static_cast<int>(std::lround(top * (1 - fy) + bottom * fy));
        };
        line[x] = qRgb(mix(qRed), mix(qGreen), mix(qBlue));
      }
    }
  };
  const qint64 pixels = qint64(size.width()) * size.height();
  // Below 250000 pixels one band; otherwise one per core, clamped to 1..16 (hardware_concurrency
  // may report 0). E.g. 1000 x 1000 on 8 cores: bands of 125 rows, band 0 run on this thread.
  const int bands = pixels < 250000 ? 1 : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
  std::vector<std::thread> workers;
  const int h = size.height();
  // Boundaries h * b / bands meet end to end and together cover rows 0..h.
  for (int b = 1; b < bands; ++b) workers.emplace_back(rows, h * b / bands, h * (b + 1) / bands);
  rows(0, h / bands);
  // Every worker must finish before return: rows captures locals by reference.
  for (std::thread& w : workers) w.join();
  return out;
}

// Up to 256 distinct colours give an exact palette in order of first appearance; the 257th
// abandons the work and returns Qt's dithered conversion of the whole picture.
QImage reduceTo256(const QImage& source) {
  if (source.isNull()) return {};
  const QImage src = toWorkingFormat(source);
  if (src.format() == QImage::Format_Indexed8) return src;
  QHash<QRgb, int> index;
  QList<QRgb> table;
  QImage out(src.size(), QImage::Format_Indexed8);
  if (out.isNull()) return out;
  for (int y = 0; y < src.height(); ++y) {
    const QRgb* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    uchar* d = out.scanLine(y);
    for (int x = 0; x < src.width(); ++x) {
      // Alpha is forced so that colours equal in RGB share one entry.
      const QRgb c = s[x] | 0xFF000000u;
      auto it = index.constFind(c);
      if (it == index.constEnd()) {
        if (table.size() == 256)
          return src.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither | Qt::PreferDither);
        it = index.insert(c, static_cast<int>(table.size()));
        table.append(c);
      }
      d[x] = static_cast<uchar>(it.value());
    }
  }
  // The table is set only at the end, once every index has been handed out.
  out.setColorTable(table);
  return out;
}

// A 40-byte info header with an 8-bit palette or 24-bit pixels, rows stored bottom-up and padded
// to four bytes.
QByteArray bmpBytes(const QImage& image) {
  if (image.isNull()) return {};
  const QImage img = toWorkingFormat(image);
  const bool indexed = img.format() == QImage::Format_Indexed8;
  const int w = img.width(), h = img.height();
  // At least one palette entry is written, even for an empty colour table.
  const int colours = indexed ? static_cast<int>(std::min<qsizetype>(256, std::max<qsizetype>(1, img.colorCount()))) : 0;
  const qint64 rowBytes = indexed ? w : static_cast<qint64>(w) * 3;
  // Rounded up to four bytes, e.g. 5 pixels at 24 bits: 15 bytes become 16.
  const qint64 stride = (rowBytes + 3) / 4 * 4;
  // 14-byte file header, 40-byte info header, 4 bytes a palette entry: 256 colours put the pixels
  // at 1078.
  const qint64 offset = 14 + 40 + colours * 4;
  const qint64 total = offset + stride * h;
  // Past 2^31 - 1 bytes an empty array is returned, which saveBmp reports as an empty image.
  if (total > 0x7FFFFFFF) return {};
  // Zeroed, so the reserved fields, compression (none), palette padding bytes and row padding stay
  // zero.
  QByteArray out(static_cast<qsizetype>(total), '\0');
  uchar* b = reinterpret_cast<uchar*>(out.data());
  b[0] = 'B';
  b[1] = 'M';
  put32(b + 2, static_cast<quint32>(total));
  put32(b + 10, static_cast<quint32>(offset));
  put32(b + 14, 40);
  put32(b + 18, static_cast<quint32>(w));
  // A positive height means bottom-up rows, hence the flipped row order below.
  put32(b + 22, static_cast<quint32>(h));
  put16(b + 26, 1);
  put16(b + 28, indexed ? 8 : 24);
  put32(b + 34, static_cast<quint32>(stride * h));
  put32(b + 38, 2835);  // 72 dpi, as Qt writes it
  put32(b + 42, 2835);
  // Number of colours used, matching the palette entries written.
  put32(b + 46, static_cast<quint32>(colours));
  if (indexed) {
    const QList<QRgb> table = img.colorTable();
    for (int i = 0; i < colours; ++i) {
      // Entries past the table's end are written black.
      const QRgb c = i < table.size() ? table[i] : 0;
      b[54 + i * 4] = static_cast<uchar>(qBlue(c));
      b[54 + i * 4 + 1] = static_cast<uchar>(qGreen(c));
      b[54 + i * 4 + 2] = static_cast<uchar>(qRed(c));
    }
  }
  for (int y = 0; y < h; ++y) {
    uchar* row = b + offset + (h - 1 - y) * stride;
    if (indexed) {
      std::memcpy(row, img.constScanLine(y), static_cast<size_t>(w));
    } else {
      const QRgb* s = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      for (int x = 0; x < w; ++x) {
        // BMP stores blue, green, red.
        row[x * 3] = static_cast<uchar>(s[x] & 0xFF);
        row[x * 3 + 1] = static_cast<uchar>((s[x] >> 8) & 0xFF);
        row[x * 3 + 2] = static_cast<uchar>((s[x] >> 16) & 0xFF);
      }
    }
  }
  return out;
}

bool saveBmp(const QImage& image, const QString& path, QString* error) {
  const QByteArray bytes = bmpBytes(image);
  // An empty result from bmpBytes stands for a null image or one too large for a BMP.
  if (bytes.isEmpty()) {
    if (error) *error = QStringLiteral("empty image");
    return false;
  }
  return writeBytes(path, bytes, error);
}

}  // namespace vantrel::imaging
