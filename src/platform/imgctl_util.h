#pragma once
// Conversions between the image files the system exchanges: BMP to JPEG and PNG for saved
// maps and exports, JPEG to BMP for photos. Each reads the source as its own format and
// writes the target whole; a failure leaves the target as it was and returns false.
#include <QString>

namespace vantrel::imgctl_util {

// `quality` is the JPEG quality 0..100 (callers pass 75); `flag` is accepted and unused.
bool bmp_to_jpg(const QString& jpgPath, const QString& bmpPath, qint16 quality, qint16 flag);
bool jpg_to_bmp(const QString& bmpPath, const QString& jpgPath);
// `flag` is accepted and unused.
bool bmp_to_png(const QString& pngPath, const QString& bmpPath, qint16 flag);

}  // namespace vantrel::imgctl_util
