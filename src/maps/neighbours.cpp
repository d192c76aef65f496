/*
 * Works out the sheet codes of the open sheet's neighbours. The corner texts are read as seconds
 * of arc. The centre of the open sheet is moved by whole cells for each slot, split back into
 * degrees, minutes and seconds, and passed to mesh_code_get.
 */
#include "maps/neighbours.h"

#include "core/basic_number.h"
#include "core/mesh_code.h"

#include <cmath>

namespace vantrel {

namespace {
// Index 0 is the open sheet itself. Slots 1-3 are (0,1), (1,0) and (1,1), which cover the 2 x 2
// block.
constexpr int kCol[9] = {0, 0, 1, 1, 2, 2, 0, 1, 2};
constexpr int kRow[9] = {0, 1, 0, 1, 0, 1, 2, 2, 2};

// Skips the text's first character. Digits 35, 12 and 30 give 35*3600 + 12*60 + 30 = 126750
// seconds.
double latSeconds(const QString& t) { return val(t.mid(1, 2)) * 3600 + val(t.mid(3, 2)) * 60 + val(t.mid(5, 2)); }
double lonSeconds(const QString& t) { return val(t.mid(1, 3)) * 3600 + val(t.mid(4, 2)) * 60 + val(t.mid(6, 2)); }

struct Dms {
  float d, m, s;
};
Dms split(double v) {
  // 126750 splits back into 35, 12 and 30.
  const auto d = static_cast<float>(std::floor(v / 3600));
  const auto m = static_cast<float>(std::floor((v - d * 3600.0) / 60));
  const auto s = static_cast<float>(v - d * 3600.0 - m * 60.0);
  return {d, m, s};
}
}  // namespace

int NeighbourSlots::col(int k) { return k >= 1 && k <= 8 ? kCol[k] : 0; }
int NeighbourSlots::row(int k) { return k >= 1 && k <= 8 ? kRow[k] : 0; }

void NeighbourSlots::clear() {
  for (auto& c : neighbour_code) c.clear();
  neighbour_present.fill(0);
}

std::array<QString, 11> neighbourCodes(const SheetCorners& c, bool quarter) {
  const double west = lonSeconds(c.ul_lon), east = lonSeconds(c.lr_lon);
  const double north = latSeconds(c.ul_lat), south = latSeconds(c.lr_lat);
  const double lonC = (east + west) / 2, latC = (north + south) / 2;
  // One block cell is a whole sheet (300" x 450") or a quarter (150" x 225").
  const double h = quarter ? 150 : 300, w = quarter ? 225 : 450;
  const int slotCount = quarter ? 8 : 3;
  std::array<QString, 11> codes;
  for (int k = 1; k <= slotCount; ++k) {
    // Rows run south, so latitude falls: slot 2 of a whole sheet takes the centre 300" further
    // south.
    const Dms lat = split(latC - NeighbourSlots::row(k) * h);
    const Dms lon = split(lonC + NeighbourSlots::col(k) * w);
    QString rowCol, code;
    mesh_code_get(lat.d, lat.m, lat.s, lon.d, lon.m, lon.s, rowCol, code);
    codes[static_cast<size_t>(k)] = quarter ? code : code.left(6);
  }
  return codes;
}

}  // namespace vantrel
