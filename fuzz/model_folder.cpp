// A model folder as the modeller leaves it, read back: the grid file, zahyo.dat,
// chisou_no.dat and the polygon files (the input cut at "%%" into those ten parts, in the
// order below), drawn over a map; zahyo.dat's corner lines taken into the 3D panel's range
// and the size of the range's map picture on a geographic view; the zahyo.dat written for
// that range gives the same range back.
#include "fuzz_target.h"

#include "core/cp932.h"
#include "interaction/geologic_map.h"
#include "maps/device_context.h"
#include "maps/map_view.h"
#include "model3d/model_folder.h"

#include <QImage>

#include <cmath>
#include <cstdlib>

using namespace vantrel;

VANTREL_FUZZ_TARGET(model_folder) {
  fuzz::setUp();
  const QByteArray bytes = fuzz::bytesOf(data, size);
  static const char* kFiles[] = {
      "grid/a.gxy",          "zahyo.dat",           "chisou_no.dat",          "polygon/Polygon_top_max.dat",
      "polygon/Polygon_top_col_b.dat", "polygon/Polygon_top_chisou_b.dat", "polygon/Polygon_top_para_b.dat",
      "polygon/Polygon_top_X_b.dat",   "polygon/Polygon_top_Y_b.dat",      "polygon/Polygon_top_Z_b.dat"};
  const QList<QByteArray> parts = fuzz::splitInput(bytes);
  const QString folder = fuzz::home() + QStringLiteral("/models/M1");
  for (int i = 0; i < 10; ++i)
    fuzz::writeInput(QStringLiteral("models/M1/chisou_men/") + QLatin1String(kFiles[i]), parts.value(i));

  MapView view = fuzz::geographicView();
  QImage img(160, 160, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    DeviceContext dc(&img);
    Gmap_out(dc, view, folder);
    dc.end();
  }

  // The corner lines 9..20 of zahyo.dat, as the panel takes them.
  const auto rangeOf = [](const QStringList& lines) {
    std::array<QString, 4> deg, min, sec;
    const int rowOf[4] = {1, 0, 3, 2};
    for (int k = 0; k < 4; ++k) {
      deg[rowOf[k]] = lines.value(8 + 3 * k);
      min[rowOf[k]] = lines.value(9 + 3 * k);
      sec[rowOf[k]] = lines.value(10 + 3 * k);
    }
    return modelRangeOf(deg, min, sec);
  };
  const ModelRange r = rangeOf(fromCp932(parts.value(1)).split(QStringLiteral("\r\n")));
  // A model remade from the range read writes a zahyo.dat that gives the same range.
  const QStringList written = zahyoLines(r, QStringLiteral("/dem"), true);
  const ModelRange again = rangeOf(written);
  // The file holds the seconds to a thousandth (and every number to 15 digits): a corner
  // read back is the same within half a thousandth of a second.
  const double halfThousandthSecond = 0.0005 / 3600 * 100000;
  QStringList first, back;
  const double a[] = {r.W(), r.N(), r.E(), r.S()}, b[] = {again.W(), again.N(), again.E(), again.S()};
  for (int k = 0; k < 4; ++k) {
    first << QString::number(a[k], 'g', 17);
    const bool same = a[k] == b[k] || std::fabs(a[k] - b[k]) <= halfThousandthSecond + 1e-12 * std::fabs(a[k]);
    back << (same ? first.last() : QString::number(b[k], 'g', 17));
  }
  fuzz::requireSame("model_folder", QStringLiteral("zahyo.dat corners"), first, back);
  modelRecordLine(r, QStringLiteral("M1"), folder, true);
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  view.henkan_px(r.W(), r.N(), x1, y1);
  view.henkan_px(r.E(), r.S(), x2, y2);
  if (const auto picture = rangePictureSize(std::fabs(x2 * 7.5 - x1 * 7.5), std::fabs(y2 * 7.5 - y1 * 7.5)))
    if (picture->width() > kMaxRangePictureSide || picture->height() > kMaxRangePictureSide) std::abort();
  return 0;
}
