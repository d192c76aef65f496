#pragma once
// Codes of the standard regional grid (first and second grid squares) with the quarter
// digits of a 1:25,000 sheet and the row and column of a field-terminal map tile.
#include <QString>

namespace vantrel {

// Quarter sheet of a point: rowCol is the two digits "rc" of the sheet within its first
// square ("46"), quarter the eight-digit code ("53394605"; the sheet is its first six).
void mesh_code_get(float latDeg, float latMin, float latSec, float lonDeg, float lonMin, float lonSec,
                   QString& rowCol, QString& quarter);
// Ten-character tile codes (sheet code, two-digit row from the south, two-digit column from
// the west) of the four tile levels: S 25" x 22.5", SS 12.5" x 11.25", M 50" x 45", L 150" x 112.5".
void tile_code_s(float latDeg, float latMin, float latSec, float lonDeg, float lonMin, float lonSec, QString& code);
void tile_code_ss(float latDeg, float latMin, float latSec, float lonDeg, float lonMin, float lonSec, QString& code);
void tile_code_m(float latDeg, float latMin, float latSec, float lonDeg, float lonMin, float lonSec, QString& code);
void tile_code_L(float latDeg, float latMin, float latSec, float lonDeg, float lonMin, float lonSec, QString& code);
// South-west corner in arc-seconds of a sheet (six characters) or quarter sheet (eight);
// any other length gives the sheet's own corner. Worked out in double precision and given
// in single precision, as the callers hold it.
void mesh_corner_get(const QString& code, float& latSeconds, float& lonSeconds);
// Arc-seconds to degrees, minutes and seconds (the seconds keep their fraction).
void sec_to_dms(float latSeconds, float lonSeconds, float& latDeg, float& latMin, float& latSec, float& lonDeg,
                float& lonMin, float& lonSec);

}  // namespace vantrel
