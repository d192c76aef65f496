#include "platform/bmp_read.h"

#include "core/textfile.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <sys/mman.h>

namespace vantrel {

// The row conversions load pixels as little-endian words.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr qint64 kFileHeader = 14;
constexpr quint32 kRgb = 0;
constexpr quint32 kBitFields = 3;
// The rows read at a time from a file.
constexpr qint64 kChunkBytes = 96 * 1024;

quint16 u16(const uchar* p) { return static_cast<quint16>(p[0] | (p[1] << 8)); }
quint32 u32(const uchar* p) {
  return static_cast<quint32>(p[0]) | (static_cast<quint32>(p[1]) << 8) | (static_cast<quint32>(p[2]) << 16) |
         (static_cast<quint32>(p[3]) << 24);
}
qint32 i32(const uchar* p) { return static_cast<qint32>(u32(p)); }

BmpCheck fail(BmpCheck c, QString* error, const QString& why) {
  if (error) *error = why;
  return c;
}

// Three bytes blue, green, red per pixel into 0xffRRGGBB; four pixels from three words.
void bgrRow(const uchar* s, QRgb* d, int w) {
  int x = 0;
  for (; x + 4 <= w; x += 4, s += 12) {
    quint32 a, b, c;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + 4, 4);
    std::memcpy(&c, s + 8, 4);
    d[x] = 0xFF000000u | (a & 0xFFFFFFu);
    d[x + 1] = 0xFF000000u | (a >> 24) | ((b & 0xFFFFu) << 8);
    d[x + 2] = 0xFF000000u | (b >> 16) | ((c & 0xFFu) << 16);
    d[x + 3] = 0xFF000000u | (c >> 8);
  }
  for (; x < w; ++x, s += 3) d[x] = 0xFF000000u | s[0] | (static_cast<quint32>(s[1]) << 8) | (static_cast<quint32>(s[2]) << 16);
}

// Four bytes per pixel; the fourth is padding, so the picture is opaque.
void bgrxRow(const uchar* s, QRgb* d, int w) {
  for (int x = 0; x < w; ++x, s += 4) {
    quint32 v;
    std::memcpy(&v, s, 4);
    d[x] = v | 0xFF000000u;
  }
}

// Two pixels per byte, the high nibble first; the row's padding bytes are cleared.
void nibbleRow(const uchar* s, uchar* d, int w, qint64 bytesPerLine) {
  int x = 0;
  for (; x + 2 <= w; x += 2, ++s) {
    d[x] = static_cast<uchar>(*s >> 4);
    d[x + 1] = static_cast<uchar>(*s & 0x0F);
  }
  if (x < w) d[x++] = static_cast<uchar>(*s >> 4);
  std::memset(d + x, 0, static_cast<size_t>(bytesPerLine - x));
}

}  // namespace

BmpCheck checkBmp(const uchar* head, qint64 headLen, qint64 fileSize, const ImageLimits& limits, BmpLayout* layout,
                  QString* error) {
  BmpLayout l;
  headLen = std::min(headLen, fileSize);
  if (headLen < 2 || head[0] != 'B' || head[1] != 'M') return BmpCheck::Other;
  if (headLen < kFileHeader + 4) return fail(BmpCheck::Broken, error, QStringLiteral("truncated BMP header"));
  const quint32 infoSize = u32(head + 14);
  // Old (12-byte) and unusual headers are Qt's.
  if (infoSize != 40 && infoSize != 64 && infoSize != 108 && infoSize != 124) return BmpCheck::Other;
  if (headLen < kFileHeader + infoSize) return fail(BmpCheck::Broken, error, QStringLiteral("truncated BMP header"));

  const qint32 width = i32(head + 18);
  const qint32 height = i32(head + 22);
  const quint16 planes = u16(head + 26);
  const quint16 bits = u16(head + 28);
  const quint32 compression = u32(head + 30);
  const quint32 coloursUsed = u32(head + 46);
  qint64 pos = kFileHeader + infoSize;  // where the bit masks or the colour table start

  if (planes != 1) return BmpCheck::Other;
  if (compression == kRgb) {
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return BmpCheck::Other;
    // A version 4 or 5 header may give 32-bit pixels an alpha channel.
    if (bits == 32 && infoSize >= 108) {
      const quint32 alphaMask = u32(head + 66);
      if (alphaMask != 0 && alphaMask != 0xFF000000u && alphaMask != 0x000000FFu) return BmpCheck::Other;
      l.alpha = alphaMask == 0xFF000000u;
    }
  } else if (compression == kBitFields && bits == 32 && infoSize != 64) {
    // Only the masks of the plain layout: blue, green, red and perhaps alpha in whole bytes.
    quint32 red, green, blue, alphaMask = 0;
    if (infoSize >= 108) {
      red = u32(head + 54), green = u32(head + 58), blue = u32(head + 62), alphaMask = u32(head + 66);
    } else {
      if (headLen < pos + 12) return fail(BmpCheck::Broken, error, QStringLiteral("truncated BMP header"));
      red = u32(head + pos), green = u32(head + pos + 4), blue = u32(head + pos + 8);
      pos += 12;
    }
    if (red != 0x00FF0000u || green != 0x0000FF00u || blue != 0x000000FFu) return BmpCheck::Other;
    if (alphaMask != 0 && alphaMask != 0xFF000000u) return BmpCheck::Other;
    l.alpha = alphaMask != 0;
  } else {
    return BmpCheck::Other;  // run-length encoded, 16-bit and the rest
  }

  if (width <= 0) return fail(BmpCheck::Broken, error, QStringLiteral("BMP width %1 is not above zero").arg(width));
  if (height == 0 || height == INT_MIN)
    return fail(BmpCheck::Broken, error, QStringLiteral("BMP height %1 is not usable").arg(height));
  l.width = width;
  l.height = height < 0 ? -height : height;
  l.topDown = height < 0;
  l.bits = bits;
  l.dotsPerMeterX = i32(head + 38);
  l.dotsPerMeterY = i32(head + 42);
  if (layout) *layout = l;
  if (!limits.allows(l.width, l.height))
    return fail(BmpCheck::TooLarge, error, QStringLiteral("%1 x %2").arg(l.width).arg(l.height));

  if (bits <= 8) {
    const quint32 colours = coloursUsed ? coloursUsed : (1u << bits);
    if (colours > 256) return fail(BmpCheck::Broken, error, QStringLiteral("BMP colour table of %1 entries").arg(colours));
    l.colours = static_cast<int>(colours);
    l.paletteAt = pos;
    pos += 4LL * l.colours;
  }
  // An offset inside the headers or the colour table is ignored, as Qt does.
  l.pixelsAt = std::max<qint64>(pos, u32(head + 10));
  l.stride = ((static_cast<qint64>(l.width) * l.bits + 31) / 32) * 4;
  if (layout) *layout = l;
  if (pos > fileSize) return fail(BmpCheck::Broken, error, QStringLiteral("BMP colour table past the end of the file"));
  if (l.pixelsAt >= fileSize)
    return fail(BmpCheck::Broken, error, QStringLiteral("BMP pixel offset %1 past the end of the file").arg(l.pixelsAt));
  if (l.end() > fileSize)
    return fail(BmpCheck::Broken, error,
                QStringLiteral("BMP file is truncated: %1 bytes, %2 needed").arg(fileSize).arg(l.end()));
  return BmpCheck::Plain;
}

namespace {

constexpr qint64 kHugePage = 2 * 1024 * 1024;

void freeBuffer(void* p) { std::free(p); }

// A picture of `bpl` bytes a row. A large one is backed by memory that the kernel may map in
// 2 MB pages: the first touch of a 70 MB picture in 4 kB pages costs far more than decoding
// it. Only the whole 2 MB pages inside the picture are offered, so its last part stays in
// 4 kB pages and no picture holds up to 2 MB beyond its pixels. Small pictures take Qt's
// own allocation.
QImage allocatePicture(int w, int h, qint64 bpl, QImage::Format format) {
  const qint64 bytes = bpl * h;
  if (bytes < 2 * kHugePage) return QImage(w, h, format);
  const auto rounded = static_cast<size_t>((bytes + kHugePage - 1) / kHugePage * kHugePage);
  auto* data = static_cast<uchar*>(std::aligned_alloc(static_cast<size_t>(kHugePage), rounded));
  if (!data) return {};
#ifdef MADV_HUGEPAGE
  const auto whole = static_cast<size_t>(bytes / kHugePage * kHugePage);
  madvise(data, whole, MADV_HUGEPAGE);
#endif
  QImage img(data, w, h, bpl, format, freeBuffer, data);
  if (img.isNull()) std::free(data);
  return img;
}

// Qt's bytes per row for the picture formats used here.
qint64 pictureBytesPerLine(const BmpLayout& l) {
  switch (l.bits) {
    case 1:
      return l.stride;
    case 4:
    case 8:
      return (static_cast<qint64>(l.width) + 3) / 4 * 4;
    case 24:
      if (l.packed24) return (static_cast<qint64>(l.width) * 3 + 3) / 4 * 4;
      return static_cast<qint64>(l.width) * 4;
    default:
      return static_cast<qint64>(l.width) * 4;
  }
}

// The picture with its colour table; `palette` holds the file's 4 * colours table bytes.
// `invert` tells whether the rows of a 1-bit picture are stored inverted.
QImage preparePicture(const BmpLayout& l, const uchar* palette, bool* invert, QString* error) {
  QImage::Format format;
  switch (l.bits) {
    case 1:
      format = QImage::Format_Mono;
      break;
    case 4:
    case 8:
      format = QImage::Format_Indexed8;
      break;
    case 24:
      format = l.packed24 ? QImage::Format_RGB888 : QImage::Format_RGB32;
      break;
    default:
      format = l.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
      break;
  }
  QImage img = allocatePicture(l.width, l.height, pictureBytesPerLine(l), format);
  if (img.isNull()) {
    if (error) *error = QStringLiteral("not enough memory for a %1 x %2 picture").arg(l.width).arg(l.height);
    return {};
  }
  img.setDotsPerMeterX(l.dotsPerMeterX);
  img.setDotsPerMeterY(l.dotsPerMeterY);
  *invert = false;
  if (l.colours > 0) {
    QList<QRgb> table(l.colours);
    const uchar* p = palette;
    for (int i = 0; i < l.colours; ++i, p += 4) table[i] = qRgb(p[2], p[1], p[0]);
    // Qt's reader keeps the lighter colour of a two-colour picture at index 0.
    if (l.bits == 1 && l.colours == 2 && qGray(table[0]) < qGray(table[1])) {
      std::swap(table[0], table[1]);
      *invert = true;
    }
    img.setColorTable(table);
  }
  return img;
}

// Converts `count` stored rows (each l.stride bytes, in file order from stored row `first`).
void convertRows(const BmpLayout& l, const uchar* rows, int first, int count, bool invert, QImage& img) {
  const qint64 bpl = img.bytesPerLine();
  // The same as the stride for 1 and 8 bits; never more is read from a row.
  const size_t rowCopy = static_cast<size_t>(std::min(bpl, l.stride));
  uchar* const bits = img.bits();
  for (int k = 0; k < count; ++k) {
    const int i = first + k;
    const uchar* s = rows + static_cast<qint64>(k) * l.stride;
    uchar* d = bits + bpl * (l.topDown ? i : l.height - 1 - i);
    switch (l.bits) {
      case 1:
        if (invert) {
          for (size_t j = 0; j < rowCopy; ++j) d[j] = static_cast<uchar>(~s[j]);
        } else {
          std::memcpy(d, s, rowCopy);
        }
        break;
      case 4:
        nibbleRow(s, d, l.width, bpl);
        break;
      case 8:
        std::memcpy(d, s, rowCopy);
        break;
      case 24:
        if (l.packed24) {
          for (int x = 0; x < l.width; ++x, s += 3, d += 3) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
          }
        } else {
          bgrRow(s, reinterpret_cast<QRgb*>(d), l.width);
        }
        break;
      default:
        if (l.alpha)
          std::memcpy(d, s, static_cast<size_t>(l.width) * 4);
        else
          bgrxRow(s, reinterpret_cast<QRgb*>(d), l.width);
        break;
    }
  }
}

}  // namespace

QImage decodeBmpPixels(const uchar* data, qint64 len, const BmpLayout& l, QString* error) {
  if (len < l.end() || l.width <= 0 || l.height <= 0) {
    if (error) *error = QStringLiteral("BMP file is truncated");
    return {};
  }
  bool invert = false;
  QImage img = preparePicture(l, data + l.paletteAt, &invert, error);
  if (!img.isNull()) convertRows(l, data + l.pixelsAt, 0, l.height, invert, img);
  return img;
}

QImage decodeBmp(const uchar* data, qint64 len, const ImageLimits& limits, BmpCheck* check, QString* error) {
  BmpLayout l;
  const BmpCheck c = checkBmp(data, len, len, limits, &l, error);
  if (check) *check = c;
  if (c != BmpCheck::Plain) return {};
  return decodeBmpPixels(data, len, l, error);
}

namespace {

// An open file and its first bytes, checked.
struct HeadRead {
  QFile file;
  uchar head[kBmpHeadBytes];
  qint64 headLen = 0;
  BmpLayout layout;
  BmpCheck check = BmpCheck::Other;
  QString error;
  HeadRead(const QString& path, const ImageLimits& limits) : file(path) {
    // A FIFO would hold the open until a writer came, a device give bytes without end.
    if (!readFileHead(path, 0).ok()) return;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return;
    const qint64 fileSize = file.size();
    headLen = file.read(reinterpret_cast<char*>(head), std::min(fileSize, kBmpHeadBytes));
    if (headLen < 0) return;
    check = checkBmp(head, headLen, std::max(fileSize, headLen), limits, &layout, &error);
    layout.packed24 = limits.keepFileDepth && layout.bits == 24;
  }
};

}  // namespace

BmpCheck checkBmpFile(const QString& path, const ImageLimits& limits, BmpLayout* layout, QString* error) {
  HeadRead h(path, limits);
  if (layout) *layout = h.layout;
  if (error) *error = h.error;
  return h.check;
}

BmpFile readBmpFile(const QString& path, const ImageLimits& limits) {
  BmpFile r;
  HeadRead h(path, limits);
  r.check = h.check;
  r.error = h.error;
  r.claimed = h.layout.size();
  if (r.check != BmpCheck::Plain) return r;

  // The colour table, then the rows a few at a time through one small buffer: a buffer of
  // the whole file would cost as much in fresh memory as the picture itself.
  const BmpLayout& l = h.layout;
  auto readFully = [&](uchar* to, qint64 n) {
    qint64 got = 0;
    while (got < n) {
      const qint64 k = h.file.read(reinterpret_cast<char*>(to) + got, n - got);
      if (k <= 0) break;
      got += k;
    }
    return got == n;
  };
  auto truncated = [&] {
    // The file shrank since its size was taken.
    r.check = BmpCheck::Broken;
    r.error = h.file.error() != QFileDevice::NoError ? h.file.errorString() : QStringLiteral("BMP file is truncated");
    return r;
  };
  uchar palette[4 * 256];
  if (l.colours > 0 && (!h.file.seek(l.paletteAt) || !readFully(palette, 4LL * l.colours))) return truncated();
  bool invert = false;
  QImage img = preparePicture(l, palette, &invert, &r.error);
  if (img.isNull()) {
    r.check = BmpCheck::Broken;
    return r;
  }
  const int chunkRows = static_cast<int>(std::clamp<qint64>(kChunkBytes / l.stride, 1, l.height));
  std::unique_ptr<uchar[]> chunk(new (std::nothrow) uchar[static_cast<size_t>(chunkRows * l.stride)]);
  if (!chunk) {
    r.check = BmpCheck::Broken;
    r.error = QStringLiteral("not enough memory to read the rows");
    return r;
  }
  if (!h.file.seek(l.pixelsAt)) return truncated();
  for (int first = 0; first < l.height; first += chunkRows) {
    const int count = std::min(chunkRows, l.height - first);
    if (!readFully(chunk.get(), count * l.stride)) return truncated();
    convertRows(l, chunk.get(), first, count, invert, img);
  }
  r.image = std::move(img);
  return r;
}

MappedBmp mapBmpFile(const QString& path, const ImageLimits& limits) {
  MappedBmp m;
  std::shared_ptr<const MappedFile> file = MappedFile::open(path, &m.error);
  if (!file) return m;
  // The headers and every offset are checked against the bytes mapped.
  m.check = checkBmp(file->data(), file->size(), file->size(), limits, &m.layout, &m.error);
  if (m.check != BmpCheck::Plain || (m.layout.bits != 1 && m.layout.bits != 8 && m.layout.bits != 24)) return m;
  if (m.layout.colours > 0) {
    m.colours.resize(m.layout.colours);
    const uchar* p = file->data() + m.layout.paletteAt;
    for (int i = 0; i < m.layout.colours; ++i, p += 4) m.colours[i] = qRgb(p[2], p[1], p[0]);
  }
  m.file = std::move(file);
  return m;
}

}  // namespace vantrel
