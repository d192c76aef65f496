// Sheet images: the direct BMP reader in memory and the bounded load of a file (which
// hands RLE and other BMPs to Qt's reader). A picture larger than the limits must never
// come back. The size of the file is also asked without limits (imageFileSize).
#include "fuzz_target.h"

#include "platform/bmp_read.h"
#include "platform/image_io.h"

#include <cstdlib>

using namespace vantrel;

VANTREL_FUZZ_TARGET(bmp) {
  fuzz::setUp();
  // Small limits keep each run quick; the checks are the same at any size.
  ImageLimits limits;
  limits.maxSide = 600;
  limits.maxPixels = 200000;
  const auto* bytes = reinterpret_cast<const uchar*>(data);
  const QImage direct = decodeBmp(bytes, static_cast<qint64>(size), limits);
  if (!direct.isNull() && !limits.allows(direct.width(), direct.height())) std::abort();

  const QString path = fuzz::writeInput(QStringLiteral("maps/sheet.bmp"), fuzz::bytesOf(data, size));
  const LoadedImage loaded = loadImageWithin(path, limits);
  if (loaded.result == ImageLoad::Loaded && !limits.allows(loaded.image.width(), loaded.image.height()))
    std::abort();
  imageFileSize(path);
  return 0;
}
