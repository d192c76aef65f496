/*
 * Converts between ground metres and coordinates held in hundred-thousandths of a degree, using
 * metres per arc-second on the Bessel ellipsoid at a given latitude.
 */
#include "core/sheet_metres.h"

#include <cmath>

namespace vantrel {
namespace {
constexpr double kPi = 3.14159265358979;
constexpr double kBesselA = 6377397.155;
constexpr double kBesselF = 299.152813;

// Three decimals, a tie going to the even digit.
double round3(double v) { return std::nearbyint(v * 1000.0) / 1000.0; }
}  // namespace

void meters_per_second_get(double latitude, double& perSecLon, double& perSecLat) {
  const double phi = latitude * kPi / 180.0;
  // First eccentricity squared, 2f - f² with f = 1 / kBesselF.
  const double e2 = 2.0 / kBesselF - (1.0 / kBesselF) * (1.0 / kBesselF);
  const double s = std::sin(phi);
  const double w = std::sqrt(1.0 - e2 * s * s);
  perSecLon = round3((kPi / 180.0) * kBesselA * std::cos(phi) / w / 3600.0);
  // Meridian radius a(1 - e²)/W³ times one arc-second in radians (π / 648000); the longitude scale
  // uses the parallel radius a cos φ / W instead.
  perSecLat = round3((kPi / 648000.0) * kBesselA * (1.0 - e2) / std::pow(1.0 - e2 * s * s, 1.5));
}

void latlon_to_meters(const SheetMetreScale& s, double lon, double lat, double& x, double& y) {
  x = s.m_per_sec_lon * ((lon - static_cast<double>(s.frame_ref_lon)) / 100000.0 * 3600.0);
  y = s.m_per_sec_lat * ((lat - static_cast<double>(s.frame_ref_lat)) / 100000.0 * 3600.0);
}

void meters_to_latlon(const SheetMetreScale& s, double x, double y, double& lon, double& lat) {
  // With a zero scale, lon and lat are left as they were.
  if (s.m_per_sec_lon == 0 || s.m_per_sec_lat == 0) return;
  lon = static_cast<double>(s.frame_ref_lon) + x / s.m_per_sec_lon / 3600.0 * 100000.0;
  lat = static_cast<double>(s.frame_ref_lat) + y / s.m_per_sec_lat / 3600.0 * 100000.0;
}

}  // namespace vantrel
