#pragma once
// How far a sheet's south-west corner moves from the Tokyo datum to JGD2000, in seconds of
// arc, as CD_sw.dat in every level folder of the tile pyramid holds it (the SD-card export
// adds the two values to the corner it writes for the terminal).
#include <QString>

namespace vantrel::pda {

struct DatumShift {
  double dLon = 0;  // converted minus Tokyo-datum longitude, arc-seconds
  double dLat = 0;  // converted minus Tokyo-datum latitude, arc-seconds
};

// The differences of one Tokyo-datum point given in degrees, minutes and seconds. The
// converted parts are held in single precision, as the terminal's corner values are.
// When the datum service refuses the point, dLon and dLat keep what they held.
void SOKUCHIKEI_HENKAN(double lonDeg, double lonMin, double lonSec, double latDeg, double latMin, double latSec,
                       double& dLon, double& dLat);

// The shift of the sheet named by a six-digit mesh code (a quarter sheet passes its first
// six digits: its tiles carry the whole sheet's names and corner). Zero when the sheets
// are already on JGD2000 (`datumFlag` 1), or when the code is no mesh of Japan.
DatumShift sheetDatumShift(const QString& mesh6, int datumFlag);

// The two lines of CD_sw.dat, each through the mask "########0.##0".
QStringList cdSwLines(const DatumShift& shift);
// Writes `folder`/CD_sw.dat whole (temporary file renamed over the old one).
bool writeCdSw(const QString& folder, const DatumShift& shift, QString* error = nullptr);

}  // namespace vantrel::pda
