// The datum-shift grid TKY2JGD.par: loaded whole or not at all, then the interpolation at
// the squares it names and at fixed places.
#include "fuzz_target.h"

#include "core/tky2jgd.h"

#include <algorithm>

using namespace vantrel;
using namespace vantrel::modTky2jgd;

VANTREL_FUZZ_TARGET(tky2jgd_par) {
  fuzz::setUp();
  static const bool filled = [] {
    fill_ellipsoid_table();
    return true;
  }();
  (void)filled;
  const QString path = fuzz::writeInput(QStringLiteral("TKY2JGD.par"), fuzz::bytesOf(data, size));
  ParLoadReport report;
  LoadParFile(path, &report);
  // The south-west corner (plus a little) of the first squares read.
  const int n = std::min<int>(par_count, 4);
  for (int i = 1; i <= n; ++i) {
    const qint32 code = par_mesh_code[static_cast<size_t>(i)];
    const int p = code / 1000000, u = code / 10000 % 100, r = code / 1000 % 10, c = code / 100 % 10;
    const int s = code / 10 % 10, t = code % 10;
    const double lat = p / 1.5 + r / 12.0 + s / 120.0 + 0.001;
    const double lon = 100 + u + c / 8.0 + t / 80.0 + 0.001;
    InterpolateShift(lat, lon);
  }
  for (const auto& [lon, lat] : {std::pair{1394500.0, 354000.0}, std::pair{1300000.0, 330000.0}}) {
    bool ok = false;
    double lo = lon, la = lat, outLon = 0, outLat = 0;
    Tky2JgdPoint(ok, lo, la, outLon, outLat);
  }
  clear_par_grid();
  return 0;
}
