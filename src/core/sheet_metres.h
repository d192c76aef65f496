#pragma once
// The flat metre approximation of an open sheet: metres per arc-second of longitude and of
// latitude taken at one latitude on the Bessel ellipsoid, and the conversions between
// degrees x 100000 and metres from the sheet's south-west reference corner.

namespace vantrel {

// The values the sheet frame sets when a sheet is opened (all 0 before that).
struct SheetMetreScale {
  float frame_ref_lon = 0;  // west edge, degrees x 100000
  float frame_ref_lat = 0;  // south edge, degrees x 100000
  double m_per_sec_lon = 0;
  double m_per_sec_lat = 0;
};

// Metres per arc-second of longitude and of latitude at `latitude` degrees, each rounded to
// three decimals (ties to even).
void meters_per_second_get(double latitude, double& perSecLon, double& perSecLat);
// Degrees x 100000 to metres east (x) and north (y) of the reference corner.
void latlon_to_meters(const SheetMetreScale& s, double lon, double lat, double& x, double& y);
// The inverse; leaves lon and lat as they were while either factor is 0.
void meters_to_latlon(const SheetMetreScale& s, double x, double y, double& lon, double& lat);

}  // namespace vantrel
