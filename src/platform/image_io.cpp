#include "platform/image_io.h"

#include "platform/bmp_read.h"
#include "core/textfile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <limits>

namespace vantrel {

namespace {

// A plain BMP read directly: true when `bmp` decides the result, false to leave the file to Qt.
bool takeBmp(const BmpFile& bmp, QImage* img, QString* error) {
  if (bmp.check == BmpCheck::Other) return false;
  *img = bmp.image;
  if (img->isNull() && error)
    *error = bmp.check == BmpCheck::TooLarge ? QStringLiteral("image too large: ") + bmp.error : bmp.error;
  return true;
}

// Qt's reader held to `limits`: the size from the header is checked before anything is
// decoded; a reader that cannot tell it beforehand is still held to the same memory by its
// allocation limit.
void readWithin(QImageReader& reader, const ImageLimits& limits, LoadedImage& out, bool formatFromContent = true) {
  reader.setDecideFormatFromContent(formatFromContent);
  // Qt's BMP reader gives a top-down picture a negative height: the sides are taken as
  // their lengths, so such a picture is held to the limits as well.
  const QSize given = reader.size();
  const qint64 w = std::llabs(given.width()), h = std::llabs(given.height());
  if (w > 0 && h > 0 && !limits.allows(w, h)) {
    out.result = ImageLoad::TooLarge;
    out.claimed = QSize(static_cast<int>(std::min<qint64>(w, INT_MAX)), static_cast<int>(std::min<qint64>(h, INT_MAX)));
    out.error = QStringLiteral("%1 x %2").arg(w).arg(h);
    return;
  }
  // Four bytes a pixel; the reader's own default would refuse what the limits allow.
  reader.setAllocationLimit(static_cast<int>(std::min<qint64>(limits.maxPixels * 4 / (1024 * 1024) + 1, INT_MAX)));
  QImage img = reader.read();
  if (img.isNull() || img.width() <= 0 || img.height() <= 0) {
    out.error = reader.errorString();
    return;
  }
  out.result = ImageLoad::Loaded;
  out.image = std::move(img);
}

}  // namespace

QImage loadImage(const QString& path, QString* error) {
  QImage img;
  if (takeBmp(readBmpFile(path), &img, error)) return img;
  QImageReader r(path);
  r.setDecideFormatFromContent(true);
  img = r.read();
  if (img.isNull() && error) *error = r.errorString();
  return img;
}

QImage loadImageAs(const QString& path, const char* format, QString* error) {
  QImage img;
  if (qstricmp(format, "BMP") == 0 && takeBmp(readBmpFile(path), &img, error)) return img;
  QImageReader r(path, format);
  r.setDecideFormatFromContent(false);
  img = r.read();
  if (img.isNull() && error) *error = r.errorString();
  return img;
}

LoadedImage loadImageWithin(const QString& path, const ImageLimits& limits) {
  LoadedImage out;
  const BmpFile bmp = readBmpFile(path, limits);
  switch (bmp.check) {
    case BmpCheck::Plain:
      if (!bmp.image.isNull()) {
        out.result = ImageLoad::Loaded;
        out.image = bmp.image;
      } else {
        out.error = bmp.error;
      }
      return out;
    case BmpCheck::TooLarge:
      out.result = ImageLoad::TooLarge;
      out.claimed = bmp.claimed;
      out.error = bmp.error;
      return out;
    case BmpCheck::Broken:
      out.error = bmp.error;
      return out;
    case BmpCheck::Other:
      break;
  }

  QImageReader reader(path);
  readWithin(reader, limits, out);
  return out;
}

namespace {
// The photo formats by their signatures, whose decoders take nothing but the bytes given.
const char* photoFormatOf(const QByteArray& bytes) {
  if (bytes.startsWith(QByteArrayLiteral("\xFF\xD8\xFF"))) return "jpeg";
  if (bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1A\n"))) return "png";
  return nullptr;
}
}  // namespace

LoadedImage loadImageDataWithin(const QByteArray& bytes, const ImageLimits& limits) {
  LoadedImage out;
  const char* format = photoFormatOf(bytes);
  if (!format) {
    out.result = ImageLoad::OtherFormat;
    out.error = QStringLiteral("not a JPEG or PNG picture");
    return out;
  }
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  // Read as the format its signature names, never another a plugin would take it for.
  QImageReader reader(&buffer, format);
  reader.setAutoTransform(true);
  readWithin(reader, limits, out, false);
  return out;
}

QSize imageFileSize(const QString& path) {
  // A plain BMP's size comes from its own header (Qt's gives top-down files a negative height).
  BmpLayout layout;
  const ImageLimits any{INT_MAX, std::numeric_limits<qint64>::max()};
  switch (checkBmpFile(path, any, &layout)) {
    case BmpCheck::Plain:
      return layout.size();
    case BmpCheck::Broken:
    case BmpCheck::TooLarge:
      return {};
    case BmpCheck::Other:
      break;
  }
  QImageReader r(path);
  r.setDecideFormatFromContent(true);
  return r.size();
}

bool saveImage(const QImage& image, const QString& path, const QString& format, int quality, QString* error) {
  QString fmt = format.isEmpty() ? QFileInfo(path).suffix() : format;
  fmt = fmt.toUpper();
  if (fmt == QLatin1String("JPEG")) fmt = QStringLiteral("JPG");
  if (fmt != QLatin1String("BMP") && fmt != QLatin1String("JPG") && fmt != QLatin1String("PNG") &&
      fmt != QLatin1String("TIF") && fmt != QLatin1String("TIFF")) {
    if (error) *error = QStringLiteral("unsupported image format: ") + fmt;
    return false;
  }
  if (image.isNull()) {
    if (error) *error = QStringLiteral("empty image");
    return false;
  }
  return saveWhole(
      path,
      [&](QIODevice& out, QString* why) {
        if (image.save(&out, fmt.toLatin1().constData(), quality)) return true;
        *why = QStringLiteral("cannot encode the image as ") + fmt;
        return false;
      },
      error);
}

}  // namespace vantrel
