// The geomagnetic model igrf10.coef: any file gives a declination or an error, never a
// number that is not finite.
#include "fuzz_target.h"

#include "core/igrf.h"

#include <cmath>
#include <cstdlib>

using namespace vantrel;

VANTREL_FUZZ_TARGET(igrf_coef) {
  fuzz::setUp();
  const QString path = fuzz::writeInput(QStringLiteral("igrf10.coef"), fuzz::bytesOf(data, size));
  const modFunction::DeclinationModel model(path);
  for (const auto& [lat, lon] : {std::pair{35.68, 139.77}, std::pair{-89.99, -179.5}, std::pair{90.0, 0.0}}) {
    QString error;
    const auto d = model.at(lat, lon, &error);
    if (d && !std::isfinite(*d)) std::abort();
  }
  return 0;
}
