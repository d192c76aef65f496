/*
 * Gives the Tokyo-datum-to-JGD2000 shift of a sheet's south-west corner and writes it as
 * CD_sw.dat. sheetDatumShift works the corner out from the six-digit mesh code in arc-seconds,
 * splits it into degrees, minutes and seconds, and hands it to SOKUCHIKEI_HENKAN. That function
 * converts the point through modTky2jgd and returns the converted position minus the original one.
 * cdSwLines rounds the two differences and formats them, and writeCdSw writes those lines to the
 * folder.
 */
#include "pda/sheet_datum.h"

#include "core/basic_number.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "core/tky2jgd.h"

#include <QStringList>

#include <cmath>

namespace vantrel::pda {

void SOKUCHIKEI_HENKAN(double lonDeg, double lonMin, double lonSec, double latDeg, double latMin, double latSec,
                       double& dLon, double& dLat) {
  // The parts are summed in seconds and then divided back to decimal degrees, which is the form
  // change1::Deg2DmsNum takes before Tky2JgdPoint.
  double latitude = (latDeg * 3600 + latMin * 60 + latSec) / 3600;
  double longitude = (lonDeg * 3600 + lonMin * 60 + lonSec) / 3600;
  double packedLat = 0, packedLon = 0;
  change1::Deg2DmsNum(latitude, packedLat);
  change1::Deg2DmsNum(longitude, packedLon);
  bool ok = false;
  double newLon = 0, newLat = 0;
  modTky2jgd::Tky2JgdPoint(ok, packedLon, packedLat, newLon, newLat);
  // The outputs are assigned only at the end, so a refused point leaves dLon and dLat as the
  // caller set them.
  if (!ok) return;
  qint16 d = 0, m = 0;
  double s = 0;
  QString sign;
  modTky2jgd::Deg2DmsText(newLat, d, m, s, sign);
  // At these latitudes a float holds whole seconds to steps of 1/128 second (values near 128000).
  // At longitudes near 500000 seconds the step is 1/32 second, so the differences carry that
  // rounding.
  const float latSeconds = static_cast<float>(d) * 3600.0f + static_cast<float>(m) * 60.0f + static_cast<float>(s);
  modTky2jgd::Deg2DmsText(newLon, d, m, s, sign);
  const float lonSeconds = static_cast<float>(d) * 3600.0f + static_cast<float>(m) * 60.0f + static_cast<float>(s);
  dLon = static_cast<double>(lonSeconds) - (lonDeg * 3600 + lonMin * 60 + lonSec);
  dLat = static_cast<double>(latSeconds) - (latDeg * 3600 + latMin * 60 + latSec);
}

DatumShift sheetDatumShift(const QString& mesh6, int datumFlag) {
  DatumShift shift;
  // A non-six-digit code or datum flag 1 returns the zero-initialised shift.
  if (datumFlag == 1 || mesh6.size() != 6) return shift;
  for (const QChar c : mesh6)
    if (!c.isDigit()) return shift;
  const int p = mesh6.left(2).toInt(), q = mesh6.mid(2, 2).toInt();
  const int r = mesh6.mid(4, 1).toInt(), c = mesh6.mid(5, 1).toInt();
  // For 533945: lat = 53*2400 + 4*300 = 128400 s (35°40'00"), and lon = 139*3600 + 5*450 = 502650
  // s (139°37'30").
  const double lat = p * 2400.0 + r * 300.0;
  const double lon = (100.0 + q) * 3600.0 + c * 450.0;
  auto split = [](double v, double& deg, double& min, double& sec) {
    deg = std::floor(v / 3600);
    min = std::floor((v - deg * 3600) / 60);
    sec = v - deg * 3600 - min * 60;
  };
  double latD, latM, latS, lonD, lonM, lonS;
  split(lat, latD, latM, latS);
  split(lon, lonD, lonM, lonS);
  SOKUCHIKEI_HENKAN(lonD, lonM, lonS, latD, latM, latS, shift.dLon, shift.dLat);
  return shift;
}

QStringList cdSwLines(const DatumShift& shift) {
  const QString mask = QStringLiteral("########0.##0");
  // std::round rounds half away from zero, so -12.3456 becomes -12.346 before the mask is applied.
  auto round3 = [](double v) { return std::round(v * 1000.0) / 1000.0; };
  return {formatMask(round3(shift.dLon), mask), formatMask(round3(shift.dLat), mask)};
}

bool writeCdSw(const QString& folder, const DatumShift& shift, QString* error) {
  return writeLines(joinPath(folder, QStringLiteral("CD_sw.dat")), cdSwLines(shift), error);
}

}  // namespace vantrel::pda
