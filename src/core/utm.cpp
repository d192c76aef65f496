/*
 * Projects latitude and longitude to UTM on the Bessel ellipsoid: utm_zone_convert picks the zone
 * and its central meridian, and utm_forward runs the double series of utm_forward_exact and
 * narrows the results to float.
 */
#include "core/utm.h"

#include <cmath>

namespace vantrel {
namespace {
constexpr double kPi = 3.141592654;
constexpr double kA = 6377397.155;
// kE2 feeds the radius N, kEp2 the eta2 term, and A1 to A6 weight the sine series of the arc B
// below.
constexpr double kE2 = 0.006674372231315;
constexpr double kEp2 = 0.006719218798677;
constexpr double kOneMinusE2 = 0.993325627768685;
constexpr double kK0 = 0.9996;
constexpr double kFalseEasting = 500000;
constexpr double A1 = 1.00503730604856, A2 = 0.0050478492403, A3 = 0.000010563786831, A4 = 0.000000020633322,
                 A5 = 0.000000000038853, A6 = 0.00000000000007;
}  // namespace

int utm_zone_of(double longitude) {
  const double d = std::floor(longitude);
  // Example: 137.5 floors to 137, (137 - 120) / 6 = 2, so zone 53; a NaN fails the test and gives
  // 0.
  if (!(d >= 120 && d <= 155)) return 0;
  return 51 + static_cast<int>(d - 120) / 6;
}

void utm_forward_exact(double latitude, double longitude, double centralMeridian, double& easting, double& northing) {
  const double phi = latitude * kPi / 180;
  const double lambda = longitude * kPi / 180;
  const double dl = lambda - centralMeridian;
  const double s = std::sin(phi), c = std::cos(phi), t = s / c;
  const double l = dl * c, l2 = l * l, t2 = t * t;
  const double N = kA / std::sqrt(1 - kE2 * s * s);
  const double eta2 = kEp2 * c * c;
  // B is the meridian arc from the equator to phi; no false northing is added to it.
  const double B = kA * kOneMinusE2 *
                   (A1 * phi - A2 * 0.5 * std::sin(2 * phi) + A3 * 0.25 * std::sin(4 * phi) -
                    A4 / 6 * std::sin(6 * phi) + A5 * 0.125 * std::sin(8 * phi) - A6 * 0.1 * std::sin(10 * phi));
  const double Q = 5 - t2 + 9 * eta2 + 4 * eta2 * eta2 +
                   l2 * (61 - 58 * t2 + t2 * t2 + 270 * eta2 - 330 * t2 * eta2) / 30;
  northing = kK0 * (B + N * s * dl * l * 0.5 * (1 + Q * l2 / 12));
  const double X = 1 - t2 + eta2 + l2 * 0.05 * (5 - 18 * t2 + t2 * t2 + 14 * eta2 - 58 * t2 * eta2);
  // The false easting is added, so a point on the central meridian (l = 0) maps to easting 500000
  // m.
  easting = kK0 * N * l * (1 + X * l2 / 6) + kFalseEasting;
}

void utm_forward(float latitude, float longitude, double centralMeridian, float& easting, float& northing) {
  double e = 0, n = 0;
  utm_forward_exact(latitude, longitude, centralMeridian, e, n);
  easting = static_cast<float>(e);
  northing = static_cast<float>(n);
}

void utm_zone_convert(float latitude, float longitude, float& easting, float& northing) {
  const int zone = utm_zone_of(longitude);
  if (zone == 0) return;
  // Zone 53 gives 123 + 2 * 6 = 135 degrees, turned into radians as utm_forward expects; zone 0
  // returns earlier and leaves the outputs as they were.
  const double centralDegrees = 123 + (zone - 51) * 6;
  utm_forward(latitude, longitude, centralDegrees * kPi / 180, easting, northing);
}

}  // namespace vantrel
