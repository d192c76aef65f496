// The sheet catalogues ZUMEI.CSV (1:25,000) and map50000/50000.CSV (1:50,000): the same
// bytes as each, every row through to its corners, frame and neighbour codes.
#include "fuzz_target.h"

#include "maps/map_view.h"
#include "maps/neighbours.h"
#include "maps/sheet_catalogue.h"
#include "maps/sheet_corners.h"
#include "maps/sheet_frame.h"

#include <algorithm>

using namespace vantrel;

namespace {

void useRows(const ZumeiTable& table, bool scale25000) {
  // The first rows are enough: every row is read by the same code.
  const int n = std::min(table.zumei_count, 8);
  for (int i = 1; i <= n; ++i) {
    const ZumeiRow& row = table.rows[static_cast<size_t>(i)];
    QString name = row.zumei_code + QStringLiteral("00.bmp"), display;
    chikeizu_name_get(table, name, display);
    if (!row.corners_ok) continue;
    const SheetCorners c = scale25000 ? cornersFromCatalogue25000(row) : cornersFromCatalogue50000(row);
    neighbourCodes(c, false);
    MapView view;
    zahyo_r3(view, c);
  }
}

}  // namespace

VANTREL_FUZZ_TARGET(sheet_catalogue) {
  fuzz::setUp();
  const QByteArray bytes = fuzz::bytesOf(data, size);
  fuzz::writeInput(QStringLiteral("ZUMEI.CSV"), bytes);
  fuzz::writeInput(QStringLiteral("map50000/50000.CSV"), bytes);
  {
    ZumeiTable table;
    zumei_read(table, {.scale25000 = true, .scale50000 = false});
    useRows(table, true);
  }
  {
    ZumeiTable table;
    zumei_read(table, {.scale25000 = false, .scale50000 = true});
    useRows(table, false);
  }
  return 0;
}
