#pragma once
// Tokyo datum to JGD2000: the ellipsoid table, the TKY2JGD.par correction grid, the grid
// interpolation and the three-parameter shift, and the packed degree-minute-second numbers
// the conversion takes. Filled once at start-up, read afterwards.
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel::modTky2jgd {

struct EllipsoidRecord {
  double a = 0;   // semi-major axis, metres
  double F = 0;   // inverse flattening
  double f = 0;   // flattening, 1 / F
  double e2 = 0;  // first eccentricity squared, (2F - 1) / F / F
  QString name;
};

// Rows 1 "Bessel" and 2 "GRS-80"; row 0 is unused. Zero until fill_ellipsoid_table().
extern std::array<EllipsoidRecord, 3> ellipsoid_table;
// Fills rows 1 and 2 as the start-up does: a, F and the name, then f and e2 from F.
void fill_ellipsoid_table();

// The grid file the start-up loads; set before LoadParFile.
extern QString tky2jgd_par_path;
// "TKY2JGD.par" in the program folder, found whatever its letter case.
QString default_tky2jgd_par_path();

// Correction grid, rows 1..par_count (index 0 unused). Written by LoadParFile and
// clear_par_grid only: the look-up keeps a sorted index of the codes, rebuilt when
// par_count changes.
constexpr int par_capacity = 500000;
extern std::vector<qint32> par_mesh_code;  // eight-digit standard-square code, node = SW corner
extern std::vector<float> par_dB;          // latitude correction, arc-seconds
extern std::vector<float> par_dL;          // longitude correction, arc-seconds
extern qint32 par_count;                   // rows loaded, 0 before loading

enum class ParLoadStatus {
  Loaded,       // every node line read
  NotOpened,    // missing, empty or unreadable: the grid was left as it was
  BadLine,      // a node line without three numbers: the grid is left empty
  TooManyRows,  // more than par_capacity node lines: the grid is left empty
};
struct ParLoadReport {
  ParLoadStatus status = ParLoadStatus::NotOpened;
  int line = 0;  // the file's line number (from 1) of a bad line, or of the first row too many
};

// Loads the grid: two title lines, then one node per line ("code dB dL", blanks or commas
// between). Returns the version text (the file's first line, trimmed), "" when the file
// could not be opened. A file that cannot be taken whole leaves the grid empty, so every
// conversion falls back to the three-parameter shift; `report` says why.
QString LoadParFile(const QString& path, ParLoadReport* report = nullptr);
// Empties the grid (par_count 0).
void clear_par_grid();

// The grid read on another thread, so that the start-up does not wait for it. Every grid
// look-up (InterpolateShift, and so every conversion) first waits for the read and takes
// its rows; `done` runs on the reading thread once the file has been read.
struct ParLoadResult {
  QString version;  // "" when the file could not be opened
  ParLoadReport report;
};
void LoadParFileInBackground(const QString& path, std::function<void()> done = {});
// The same read, begun only by StartParFileRead (the main window begins it once it has
// been painted); a grid look-up or awaitParFile before that reads the file on the spot.
void PrepareParFileRead(const QString& path, std::function<void()> done = {});
void StartParFileRead();
// Waits for a background read (or makes a prepared one) and takes it into the grid;
// afterwards it returns the same result without waiting. Nothing when no load was asked
// for in the background (or a later LoadParFile replaced it).
std::optional<ParLoadResult> awaitParFile();

// The standard grid square (30" x 45") of a position.
struct MeshCodeRec {
  qint16 first = 0;   // p * 100 + u
  qint16 second = 0;  // r * 10 + c
  qint16 third = 0;   // s * 10 + t
  qint32 code = 0;    // first * 10000 + second * 100 + third
  double lat_fraction = 0;  // from the south edge, 0..1
  double lon_fraction = 0;  // from the west edge, 0..1
};

// Square of a position in decimal degrees. Digits outside their range are reported through
// the prompter (critical, title "LatLon2MeshCode", Japanese only) and the record is still built.
MeshCodeRec LatLon2MeshCode(double latitude, double longitude);
// East, north and north-east neighbours of a square (fractions 0).
void NextMeshCodes(const MeshCodeRec& m, MeshCodeRec& east, MeshCodeRec& north, MeshCodeRec& northEast);
void Bilinear(double z0, double z1, double z2, double z3, double u, double v, double& value);
// Corrections (dB, dL) in arc-seconds at a position, or (-9999, -9999) when the grid has
// no square around it or the position lies outside 20..46 N, 120..154 E.
std::pair<double, double> InterpolateShift(double latitude, double longitude);

// Converts a Tokyo-datum point given as packed numbers (ddmmss.s) to JGD2000 decimal degrees.
// Both inputs are replaced by their decimal degrees; on refusal ok is false and the outputs
// are untouched.
void Tky2JgdPoint(bool& ok, double& longitude, double& latitude, double& outLongitude, double& outLatitude);
// Three-parameter shift (Bessel, translation, GRS-80). Returns false, outputs untouched, when
// no position results (a point on the polar axis).
bool Tky2Jgd3Param(double latitude, double longitude, double& outLatitude, double& outLongitude);
void BLH2XYZ(double phi, double lambda, double h, double& X, double& Y, double& Z, const EllipsoidRecord& e);
void ShiftXYZ(double X, double Y, double Z, double& X2, double& Y2, double& Z2);
// Returns false and writes nothing for a point on the polar axis (p = 0).
bool XYZ2BLH(double X, double Y, double Z, double& phi, double& lambda, double& h, const EllipsoidRecord& e);

// Packed degree-minute-second number (degrees * 10000 + minutes * 100 + seconds) to decimal
// degrees and parts. `decimalDegrees` may be the same variable as `packed`.
void DmsNum2Deg(double packed, double& decimalDegrees, qint16& sign, qint16& degrees, qint16& minutes,
                double& seconds);
// Decimal degrees to the parts of its absolute value and a sign text ("-" or " "); seconds
// that round to 60 at five decimals carry into the minutes.
void Deg2DmsText(double decimalDegrees, qint16& degrees, qint16& minutes, double& seconds, QString& signText);

}  // namespace vantrel::modTky2jgd

namespace vantrel::change1 {
// Decimal degrees (not negative) to a packed degree-minute-second number.
void Deg2DmsNum(double decimalDegrees, double& packed);
}  // namespace vantrel::change1
