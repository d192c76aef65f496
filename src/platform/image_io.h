#pragma once
// Image files over QImage: BMP, JPEG, PNG (and TIFF through the plugin).
#include <QImage>
#include <QString>

namespace vantrel {

// Loads an image; a null image (and `error`) when it cannot be read.
QImage loadImage(const QString& path, QString* error = nullptr);
// Loads an image of one given format ("BMP", "JPG", "PNG"), whatever its content says;
// a file of another format gives a null image.
QImage loadImageAs(const QString& path, const char* format, QString* error = nullptr);
// Reads only the size of an image file; an invalid size when it cannot be read.
QSize imageFileSize(const QString& path);
// Saves through a temporary file renamed over `path`. The format comes from `format`
// ("BMP", "JPG", "PNG") or, when empty, from the extension. JPEG quality is 0..100.
bool saveImage(const QImage& image, const QString& path, const QString& format = QString(), int quality = -1,
               QString* error = nullptr);

}  // namespace vantrel
