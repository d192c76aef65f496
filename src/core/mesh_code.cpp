/*
 * Turns a position in degrees, minutes and seconds into grid codes and back. gridOf finds the
 * first square (40' by 1°) and the second square (300" by 450") within it, along with that sheet's
 * south-west corner. mesh_code_get and tileCode count quarter cells or tiles up from that corner.
 * mesh_corner_get reads a code's digits back into the corner, and sec_to_dms splits arc-seconds
 * into their parts.
 */
#include "core/mesh_code.h"

#include "core/basic_number.h"

#include <cmath>

namespace vantrel {
namespace {

// Whole numbers of the grid; positions far outside any grid saturate instead of overflowing.
long long floorLL(double v) {
  if (std::isnan(v)) return 0;
  // 9e15 is below 2^53, so the clamped value is exact and the cast stays defined.
  constexpr double lim = 9.0e15;
  if (v >= lim) return static_cast<long long>(lim);
  if (v <= -lim) return -static_cast<long long>(lim);
  return static_cast<long long>(std::floor(v));
}

// The grid digits of a position and the south-west corner of its sheet. The arc-second
// totals are kept in double precision so a point on a boundary stays on it.
struct Grid {
  long long p = 0, u = 0, r = 0, c = 0;
  double Ls = 0, Gs = 0;  // the position in arc-seconds
  double S2 = 0, W2 = 0;  // the sheet's south and west edges
  QString sheet() const {
    return QString::number(p) + QString::number(u) + QString::number(r) + QString::number(c);
  }
};

Grid gridOf(float latDeg, float latMin, float latSec, float lonDeg, float lonMin, float lonSec) {
  Grid g;
  g.Ls = double(latDeg) * 3600 + double(latMin) * 60 + double(latSec);
  g.Gs = double(lonDeg) * 3600 + double(lonMin) * 60 + double(lonSec);
  // Latitude in minutes over 40: 35°40' gives 2140 * 1.5 / 60 = 53.5, so p = 53.
  g.p = floorLL((double(latDeg) * 60 + double(latMin)) * 1.5 / 60);
  g.u = floorLL(double(lonDeg) - 100);
  const double S0 = double(g.p) * 60 / 1.5 * 60;
  const double W0 = double(g.u + 100) * 3600;
  // Rows are 300" and columns 450". 35°40'30" is 128430", which is 1230" above S0 = 127200, so r =
  // 4. 139°45' is 2700" past W0 = 500400, so c = 6.
  g.r = floorLL((g.Ls - S0) / 300);
  g.c = floorLL((g.Gs - W0) / 450);
  g.S2 = S0 + double(g.r) * 300;
  g.W2 = W0 + double(g.c) * 450;
  return g;
}

QString twoDigits(long long v) { return (QStringLiteral("00") + QString::number(v)).right(2); }

void tileCode(double H, double W, float latDeg, float latMin, float latSec, float lonDeg, float lonMin,
              float lonSec, QString& code) {
  const Grid g = gridOf(latDeg, latMin, latSec, lonDeg, lonMin, lonSec);
  // A sheet holds 2 x 4 L, 6 x 10 M, 12 x 20 S and 24 x 40 SS tiles, so points inside it keep
  // two-digit rows and columns.
  const long long y = floorLL((g.Ls - g.S2) / H);
  const long long x = floorLL((g.Gs - g.W2) / W);
  code = g.sheet() + twoDigits(y) + twoDigits(x);
}

double piece(const QString& code, int from, int length) { return val(QStringView(code).mid(from - 1, length)); }

// The parts are worked out in double precision and kept in single precision.
void split(float t, float& d, float& m, float& s) {
  const double tt = t;
  double dd = std::floor(tt / 3600);
  double mm = std::floor((tt - dd * 3600) / 60);
  float ss = static_cast<float>(tt - (dd * 3600 + mm * 60));
  // In single precision a remainder just under 60 can become 60; it is carried into minutes, and
  // from there into degrees.
  if (ss == 60.0f) {
    mm += 1;
    ss = 0;
    if (mm == 60) {
      dd += 1;
      mm = 0;
    }
  }
  d = static_cast<float>(dd);
  m = static_cast<float>(mm);
  s = ss;
}

}  // namespace

void mesh_code_get(float latDeg, float latMin, float latSec, float lonDeg, float lonMin, float lonSec,
                   QString& rowCol, QString& quarter) {
  const Grid g = gridOf(latDeg, latMin, latSec, lonDeg, lonMin, lonSec);
  rowCol = QString::number(g.r) + QString::number(g.c);
  // For a point of the sheet, Ls - S2 lies in [0, 300), so each quarter digit is 0 or 5.
  const long long h = floorLL((g.Ls - g.S2) / 150) * 5;
  const long long k = floorLL((g.Gs - g.W2) / 225) * 5;
  quarter = g.sheet() + QString::number(h) + QString::number(k);
}

void tile_code_s(float latDeg, float latMin, float latSec, float lonDeg, float lonMin, float lonSec, QString& code) {
  tileCode(25, 22.5, latDeg, latMin, latSec, lonDeg, lonMin, lonSec, code);
}
void tile_code_ss(float latDeg, float latMin, float latSec, float lonDeg, float lonMin, float lonSec, QString& code) {
  tileCode(25.0 / 2, 22.5 / 2, latDeg, latMin, latSec, lonDeg, lonMin, lonSec, code);
}
void tile_code_m(float latDeg, float latMin, float latSec, float lonDeg, float lonMin, float lonSec, QString& code) {
  tileCode(50, 45, latDeg, latMin, latSec, lonDeg, lonMin, lonSec, code);
}
void tile_code_L(float latDeg, float latMin, float latSec, float lonDeg, float lonMin, float lonSec, QString& code) {
  tileCode(150, 112.5, latDeg, latMin, latSec, lonDeg, lonMin, lonSec, code);
}

void mesh_corner_get(const QString& code, float& latSeconds, float& lonSeconds) {
  // This is the inverse of gridOf: "53394605" gives 53 / 1.5 * 3600 + 4 * 300 = 128400" north and
  // 139 * 3600 + 6 * 450 + 5 * 45 = 503325" east.
  double lat = piece(code, 1, 2) / 1.5 * 3600 + piece(code, 5, 1) * 300;
  double lon = (piece(code, 3, 2) + 100) * 3600 + piece(code, 6, 1) * 450;
  if (code.size() == 8) {
    lat += piece(code, 7, 1) * 30;
    lon += piece(code, 8, 1) * 45;
  }
  latSeconds = static_cast<float>(lat);
  lonSeconds = static_cast<float>(lon);
}

void sec_to_dms(float latSeconds, float lonSeconds, float& latDeg, float& latMin, float& latSec, float& lonDeg,
                float& lonMin, float& lonSec) {
  split(latSeconds, latDeg, latMin, latSec);
  split(lonSeconds, lonDeg, lonMin, lonSec);
}

}  // namespace vantrel
