#pragma once
// The sheets that continue the open sheet to the east and south. The open sheet is the
// north-west cell of a block of 2 x 2 whole sheets (slots 1-3) or 3 x 3 quarter sheets
// (slots 1-8). Codes come from the centre of each neighbour, so carries across first-order
// squares come out of the code rules.
#include "maps/sheet_corners.h"

#include <QString>

#include <array>

namespace vantrel {

struct NeighbourSlots {
  static constexpr int kSlots = 8;
  std::array<QString, 11> neighbour_code;  // slots 1..8 used
  std::array<int, 11> neighbour_present{};  // 1 when slot k's image is loaded

  // Columns east and rows south of the open sheet for slot k (1..8).
  static int col(int k);
  static int row(int k);
  void clear();
};

// Codes of the neighbours from the open sheet's corner texts: slots 1-3 (six digits) for a
// whole sheet, 1-8 (eight digits) for a quarter sheet; other slots empty.
std::array<QString, 11> neighbourCodes(const SheetCorners& corners, bool quarter);

}  // namespace vantrel
