#pragma once
// A direct reader for uncompressed BMP files (the map sheets): the pixel rows are converted
// straight into a QImage of the format Qt's own BMP reader gives, with the same pixels, many
// times faster than going through QImageReader (large pictures get memory the kernel can map
// in 2 MB pages, which is most of the gain). Files it does not take (RLE, 16-bit, old OS/2 headers,
// unusual bit fields) are left to Qt. Every size and offset in the headers is checked
// against the bytes actually there before anything is read.
#include "platform/image_io.h"
#include "platform/mapped_file.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <limits>
#include <memory>

namespace vantrel {

// The layout of a plain BMP as its headers give it.
struct BmpLayout {
  int width = 0;
  int height = 0;  // rows, above zero
  bool topDown = false;
  int bits = 0;      // 1, 4, 8, 24 or 32
  bool alpha = false;  // 32-bit with an alpha channel
  int colours = 0;     // colour table entries (1..256) for 1, 4 and 8 bits
  qint64 paletteAt = 0;
  qint64 pixelsAt = 0;  // the first byte of the first row in the file
  qint64 stride = 0;    // bytes per row, padded to 4
  int dotsPerMeterX = 0;
  int dotsPerMeterY = 0;
  bool packed24 = false;  // a 24-bit picture held as RGB888 (ImageLimits::keepFileDepth)
  // One past the last byte the decoder reads; the largest qint64 when the headers claim
  // more than it holds (no file is that long).
  qint64 end() const {
    const qint64 most = std::numeric_limits<qint64>::max();
    if (pixelsAt < 0 || stride < 0 || height < 0) return most;
    if (height > 0 && stride > (most - pixelsAt) / height) return most;
    return pixelsAt + stride * height;
  }
  QSize size() const { return QSize(width, height); }
};

enum class BmpCheck {
  Other,     // not a BMP, or one left to Qt's reader
  Plain,     // an uncompressed BMP this reader decodes; every byte it needs is there
  TooLarge,  // its size is beyond the limits (the layout holds the size it claims)
  Broken,    // a BMP whose headers lie: truncated, offsets past the end, no pixels
};

// The bytes of a header read: a file's first bytes up to this many suffice for checkBmp.
constexpr qint64 kBmpHeadBytes = 14 + 124 + 12;

// Checks the headers in `head` (the first `headLen` bytes of a file of `fileSize` bytes;
// headLen is at least min(fileSize, kBmpHeadBytes)). `error` gets the reason for TooLarge
// and Broken.
BmpCheck checkBmp(const uchar* head, qint64 headLen, qint64 fileSize, const ImageLimits& limits, BmpLayout* layout,
                  QString* error = nullptr);

// Decodes a Plain BMP from its file bytes (at least layout.end() of them). A null image
// when the picture cannot be allocated.
QImage decodeBmpPixels(const uchar* data, qint64 len, const BmpLayout& layout, QString* error = nullptr);

// Checks and decodes a whole file held in memory. `check` (optional) says what the headers
// are; anything but Plain gives a null image.
QImage decodeBmp(const uchar* data, qint64 len, const ImageLimits& limits = {}, BmpCheck* check = nullptr,
                 QString* error = nullptr);

// Checks the headers of a file (reading only its first bytes).
BmpCheck checkBmpFile(const QString& path, const ImageLimits& limits, BmpLayout* layout = nullptr,
                      QString* error = nullptr);

// Reads and decodes a BMP file: the headers, the colour table, then the rows in large reads
// through one small buffer straight into the picture. Other when the file is not a plain
// BMP (or cannot be opened), so the caller can hand it to Qt.
struct BmpFile {
  BmpCheck check = BmpCheck::Other;
  QImage image;   // null unless check is Plain and the decode succeeded
  QSize claimed;  // the size the headers give (Plain, TooLarge)
  QString error;
};
BmpFile readBmpFile(const QString& path, const ImageLimits& limits = {});

// A plain 1-, 8- or 24-bit BMP mapped into memory: its rows are read where they lie in the
// file, at the file's depth and in its row order (blue, green, red for 24 bits; a 1-bit
// picture's colour table as the file gives it, not swapped as decoded), so nothing is
// decoded or copied and only the rows a drawing reads are brought in. `file` is null when
// the file is not such a BMP (check Other, or Plain of another depth: read it with
// readBmpFile), is TooLarge or Broken (with `error`), or cannot be mapped.
struct MappedBmp {
  BmpCheck check = BmpCheck::Other;
  std::shared_ptr<const MappedFile> file;
  BmpLayout layout;
  QList<QRgb> colours;  // the colour table of a 1- or 8-bit picture
  QString error;
  // The stored rows: the picture's bottom row first unless layout.topDown.
  const uchar* rows() const { return file ? file->data() + layout.pixelsAt : nullptr; }
};
MappedBmp mapBmpFile(const QString& path, const ImageLimits& limits);

}  // namespace vantrel
