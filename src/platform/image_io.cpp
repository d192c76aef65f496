#include "platform/image_io.h"

#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

namespace vantrel {

QImage loadImage(const QString& path, QString* error) {
  QImageReader r(path);
  r.setDecideFormatFromContent(true);
  QImage img = r.read();
  if (img.isNull() && error) *error = r.errorString();
  return img;
}

QImage loadImageAs(const QString& path, const char* format, QString* error) {
  QImageReader r(path, format);
  r.setDecideFormatFromContent(false);
  QImage img = r.read();
  if (img.isNull() && error) *error = r.errorString();
  return img;
}

QSize imageFileSize(const QString& path) {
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
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) {
    if (error) *error = f.errorString();
    return false;
  }
  if (!image.save(&f, fmt.toLatin1().constData(), quality)) {
    if (error) *error = QStringLiteral("cannot encode the image as ") + fmt;
    f.cancelWriting();
    return false;
  }
  if (!f.commit()) {
    if (error) *error = f.errorString();
    return false;
  }
  return true;
}

}  // namespace vantrel
