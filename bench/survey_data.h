#pragma once
// The big survey's data shared by the drawing benchmarks: 15,000 points on a lattice over
// sheet 533946 (degrees x 100000) and fault planes between neighbouring points.
#include "points/point_record.h"

#include <QStringList>

#include <functional>

namespace vantrel::bench {

constexpr int kColumns = 150, kRows = 100;  // 15,000 points on a lattice over the sheet
constexpr int kPlanes = 1000;

// The point file's lines, row by row from the north-west; `number` names point i (from 0).
inline QStringList latticePointLines(const std::function<QString(int)>& number) {
  QStringList points;
  points.reserve(kRows * kColumns);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      PointRecord p;
      p.x = 13975000 + (c + 0.5) * 12500.0 / kColumns;
      p.y = 3575000 - (r + 0.5) * 8333.0 / kRows;
      p.number = number(r * kColumns + c);
      p.boundary = 1;
      p.symbol = QStringLiteral("○");
      p.strike = QStringLiteral("N30E");
      p.dip = QStringLiteral("45W");
      points << formatPointLine(p);
    }
  return points;
}

// The fault-plane file's lines: each plane spans three neighbouring points, two of one row
// and one of the next.
inline QStringList latticePlaneLines() {
  QStringList planes;
  for (int t = 0; t < kPlanes; ++t) {
    const int i = (t * 13) % ((kRows - 1) * kColumns - 1) + 1;
    planes << QStringLiteral("1,%1,%2,%3,3,%4,%5,%6,").arg(t % 256).arg(100).arg(200).arg(i).arg(i + 1).arg(i + kColumns);
  }
  return planes;
}

}  // namespace vantrel::bench
