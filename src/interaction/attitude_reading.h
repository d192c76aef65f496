#pragma once
// Strike and dip texts read for drawing: the strike as an azimuth (declination added) and
// the dip as a signed angle whose sign says on which side of the strike the dip mark goes.
#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

// Magnetic declination in degrees (east positive) at a latitude and longitude in degrees;
// nullopt when it cannot be computed (no coefficient file, a pole).
using DeclinationFn = std::function<std::optional<double>(double latDeg, double lonDeg)>;

// The declination readout `Label15`: "偏角 -7.3°" (Japanese) or "declination -7.3 Deg"
// (English); "" for any other language setting.
QString declinationCaption(double declination, const QString& language_mode);
// Label15 when no declination could be applied (no readable model): says so.
QString noDeclinationCaption(const QString& language_mode);

// Reads one attitude for drawing. y, x: latitude and longitude in degrees x 100000.
// `dip` is upper-cased in the caller's variable when the strike is not blank. `azimuth`
// and `dipValue` are written only where a rule gives them a value, so callers that must
// not carry a value over start both at 0. Returns the declination computed at the point
// (shown by the caller even when `skipDeclination` keeps it out of the azimuth); when it
// cannot be computed the azimuth carries none and nullopt is returned. For a bare azimuth
// strike ("120") the dip's letters name the side ("45SW": the one of 120 ± 90 nearer 225).
std::optional<double> Dip_Strike_Trance_S(double y, double x, const QString& strike, QString& dip, double& azimuth,
                           double& dipValue, bool skipDeclination, const DeclinationFn& declination);

// The same reading without a declination (0 is added).
void readAttitude(const QString& strike, QString& dip, double& azimuth, double& dipValue);

// Dip_Strike_Trance_S in two steps, for the many points that share one strike and dip
// text: the texts read once (azimuth and dip value from 0, no declination), then the
// declination of each point added. The two give what Dip_Strike_Trance_S gives when it
// starts from an azimuth and dip value of 0.
struct AttitudeTexts {
  bool blank = true;  // a blank strike: no reading and no declination
  double azimuth = 0, dipValue = 0;
};
AttitudeTexts readAttitudeTexts(const QString& strike, const QString& dip);
std::optional<double> Dip_Strike_Trance_S(double y, double x, const AttitudeTexts& read, double& azimuth,
                                          double& dipValue, bool skipDeclination, const DeclinationFn& declination);

// The turn (180 or 0 degrees) that makes a lineation's trend read above point the way it
// is written: a south-quadrant text (S30W, S30E, SN) reads as the strike of the same line
// (N30E), the opposite of the trend.
double trendTurn(const QString& trend);

// One entry of the table normalisation `Dip_Strike_Trance`: both texts to upper case, so
// that the reading above always sees capital letters.
void normaliseAttitude(QString& strike, QString& dip);

}  // namespace vantrel
