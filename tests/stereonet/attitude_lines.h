#pragma once
// A point file's line with only what the stereonet reads: place, stratum, target, attitude
// and the lineation fields.
#include "points/point_record.h"

#include <QString>

namespace vantrel::test {

inline QString attitudeLine(double x, double y, const char* stratum, const char* target, const char* strike,
                            const char* dip, const char* f19 = "0", const char* f22 = "", const char* f23 = "") {
  PointRecord r;
  r.x = x;
  r.y = y;
  r.stratum = QString::fromUtf8(stratum);
  r.target = QString::fromUtf8(target);
  r.strike = QString::fromUtf8(strike);
  r.dip = QString::fromUtf8(dip);
  r.number = QStringLiteral("1*1");
  r.f19 = QString::fromUtf8(f19);
  r.f22 = QString::fromUtf8(f22);
  r.f23 = QString::fromUtf8(f23);
  return formatPointLine(r);
}

}  // namespace vantrel::test
