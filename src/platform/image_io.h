#pragma once
// Image files over QImage: BMP, JPEG, PNG (and TIFF through the plugin). Uncompressed BMP
// files are decoded directly (platform/bmp_read.h); everything else goes through Qt's readers.
#include <QImage>
#include <QSize>
#include <QString>

namespace vantrel {

// Bounds on a picture to decode. The directly decoded BMP files are always held to them.
struct ImageLimits {
  int maxSide = 30000;
  qint64 maxPixels = 64LL * 1024 * 1024;
  // A 24-bit BMP is kept at three bytes a pixel (RGB888) instead of being widened to 32 bits.
  bool keepFileDepth = false;
  bool allows(qint64 width, qint64 height) const {
    return width <= maxSide && height <= maxSide && width * height <= maxPixels;
  }
};

// Loads an image; a null image (and `error`) when it cannot be read.
QImage loadImage(const QString& path, QString* error = nullptr);
// Loads an image of one given format ("BMP", "JPG", "PNG"), whatever its content says;
// a file of another format gives a null image.
QImage loadImageAs(const QString& path, const char* format, QString* error = nullptr);

// OtherFormat: bytes that are not a JPEG or PNG picture (loadImageDataWithin only).
enum class ImageLoad { Loaded, Unreadable, TooLarge, OtherFormat };
struct LoadedImage {
  ImageLoad result = ImageLoad::Unreadable;
  QImage image;   // set when Loaded
  QSize claimed;  // the size the header gives, when TooLarge
  QString error;  // the reason, when not Loaded
};
// Loads an image held to `limits`: a file whose header claims more is refused before
// anything is decoded, and a reader that cannot tell the size beforehand is held to the
// same memory.
LoadedImage loadImageWithin(const QString& path, const ImageLimits& limits);

// A photo held to `limits` as loadImageWithin holds a file, decoded from bytes already read
// (a file that must be read only within a size, and only when it is a regular file), with the
// orientation its metadata gives (a photo taken upright is upright). Only JPEG and PNG, told
// by the bytes' own signature, whatever the file's name: their decoders read nothing but
// these bytes (a format such as SVG would follow references out to other files).
LoadedImage loadImageDataWithin(const QByteArray& bytes, const ImageLimits& limits);

// Reads only the size of an image file; an invalid size when it cannot be read.
QSize imageFileSize(const QString& path);
// Saves through a temporary file renamed over `path`. The format comes from `format`
// ("BMP", "JPG", "PNG") or, when empty, from the extension. JPEG quality is 0..100.
bool saveImage(const QImage& image, const QString& path, const QString& format = QString(), int quality = -1,
               QString* error = nullptr);

}  // namespace vantrel
