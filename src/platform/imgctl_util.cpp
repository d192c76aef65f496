/*
 * Converts image files between formats: each reads the source as the named format through
 * loadImageAs and writes it through saveImage, returning false when no image comes back or the
 * save fails.
 */
#include "platform/imgctl_util.h"

#include "platform/image_io.h"

#include <algorithm>

namespace vantrel::imgctl_util {
namespace {
bool convert(const QString& target, const char* targetFormat, const QString& source, const char* sourceFormat,
             int quality) {
  const QImage img = loadImageAs(source, sourceFormat);
  if (img.isNull()) return false;
  return saveImage(img, target, QString::fromLatin1(targetFormat), quality);
}
}  // namespace

bool bmp_to_jpg(const QString& jpgPath, const QString& bmpPath, qint16 quality, qint16 /*flag*/) {
  // Quality is clamped, so 150 becomes 100; the flag is ignored.
  return convert(jpgPath, "JPG", bmpPath, "BMP", std::clamp<int>(quality, 0, 100));
}

bool jpg_to_bmp(const QString& bmpPath, const QString& jpgPath) {
  return convert(bmpPath, "BMP", jpgPath, "JPG", -1);
}

bool bmp_to_png(const QString& pngPath, const QString& bmpPath, qint16 /*flag*/) {
  return convert(pngPath, "PNG", bmpPath, "BMP", -1);
}

}  // namespace vantrel::imgctl_util
