#pragma once
// UTM easting and northing on the Bessel ellipsoid for the zones over Japan (51 to 56).

namespace vantrel {

// Projects a latitude and longitude (degrees) in the UTM zone of the longitude's whole
// degrees (120..125 zone 51, ... 150..155 zone 56). Outside 120 to 156 degrees the
// outputs are left as they were.
void utm_zone_convert(float latitude, float longitude, float& easting, float& northing);
// Transverse Mercator (scale 0.9996, false easting 500000 m) about `centralMeridian`
// (radians); the outputs are kept in single precision.
void utm_forward(float latitude, float longitude, double centralMeridian, float& easting, float& northing);
// The same series before the single-precision rounding.
void utm_forward_exact(double latitude, double longitude, double centralMeridian, double& easting, double& northing);
// The zone number of a longitude's whole degrees, 0 outside 120 to 156 degrees.
int utm_zone_of(double longitude);

}  // namespace vantrel
