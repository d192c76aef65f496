#pragma once
// The stratum files of a data folder: the surface attribute line of <surface>.par and
// souzyo.dat, the active-fault displacements <surface>.dac, the grid names, and the one
// reader of souzyo.dat that the main window and the stratum settings window share.
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace vantrel {

// Surface rows of the stratum settings window, and the per-row tables (4 rows spare).
constexpr int kSurfaceRows = 37;
constexpr int kSurfaceTableRows = 41;

// The values of one surface row, as the attribute line carries them.
struct SurfaceAttributes {
  QString number;  // field 2
  QString name;    // field 3, the base name of the .par and .csv files
  QString red, green, blue;
  QString kind;
  int wireFrame = 0;  // check boxes: 0 off, 1 on, 2 greyed
  int weighted = 0;   // suii_sw, written twice (fields 9 and 10)
  QString flatness = QStringLiteral("1.5");
  QString flatness2 = QStringLiteral("1.5");
  std::optional<double> colourDetail;  // an empty table element is written as an empty field
  std::optional<double> gradation;
  std::array<QString, 7> scaleElevation{};                  // steps 1..6
  std::array<std::optional<double>, 7> scaleColour{};       // steps 1..6
  std::array<QString, 9> displacement{};                    // columns 1..8
  int slope = 0;  // nori_sw, field 35
};

// A check-box value from a field: the leading number rounded, a half to the even side.
int checkBoxValue(const QString& field);
// A colour component for the swatch: the leading number, held to 0..255.
int colourComponent(const QString& field);

// The 35 comma-terminated fields of a row (without the line end).
QString formatSurfaceAttributeLine(const SurfaceAttributes& row);
// A line read back by field position; missing and empty fields take their defaults. The
// name is cut before its first ".".
SurfaceAttributes parseSurfaceAttributeLine(const QString& line);
// The name of a line: field 3 cut before its first ".".
QString surfaceNameOf(const QString& line);
// The line of a registered surface whose .par is missing or empty.
QString defaultAttributeLine(const QString& name, int position);
// The souzyo.dat line of a .par line: field 2 becomes the stack position, and every part,
// the empty one after the last comma too, is followed by a comma.
QString souzyoLineOf(const QString& parLine, int position);

// True when a text can stand in one field of a stratum file: no comma, no line break.
bool fitsInField(const QString& text);
// A surface name that can be one file name: one safe path component without "," or ".".
bool isSurfaceName(const QString& name);

// <data_folder>/chisou_men
QString chisouMenFolder(const QString& dataFolder);
// <data_folder>/chisou_men/souzyo.dat
QString souzyoPath(const QString& dataFolder);
// <data_folder>/chisou_men/<name>.<ext>, found without regard to case when it exists.
QString surfaceFilePath(const QString& dataFolder, const QString& name, const QString& ext);

// Surfaces whose names differ only in letter case ("Sand" and "SAND", both in souzyo.dat or
// both with a .par on disk) are twins: each keeps its own files. A .par spelt otherwise
// than a registered name that has no .par of its own is that name's file (written where
// case is ignored), not a twin.
// The twins of `name` among the registered names and the .par base names on disk.
QStringList caseTwinsOf(const QString& name, const QStringList& registered, const QStringList& parsOnDisk);
// Every group of twins, each as "Sand / SAND", in the order met.
QStringList caseTwinGroups(const QStringList& registered, const QStringList& parsOnDisk);
// The .par base names on disk less those that are a registered name's own file.
QStringList unclaimedParNames(const QStringList& registered, const QStringList& parsOnDisk);
// The files of `folder` that belong to surface `name` with extension `ext` (the extension
// in any case): those spelt `name` exactly, or else those spelt in another case that is no
// twin's name.
QStringList surfaceFiles(const QString& folder, const QString& name, const QString& ext, const QStringList& twins);
// The one file of that surface: the exact spelling first; when none is on disk, the exact
// spelling to write.
QString surfaceFilePath(const QString& dataFolder, const QString& name, const QString& ext, const QStringList& twins);

// The number fields of an attribute line whose text lies beyond the range of a double
// ("1e309"): the reader takes them as 0, so they are named to the user.
QStringList numbersBeyondRange(const QString& line);

// The one reader of souzyo.dat: its first `maxLines` lines in file order; nullopt when the
// file is missing, empty or unreadable.
std::optional<QStringList> readSouzyoLines(const QString& dataFolder, int maxLines);

// Base names of the files of `folder` with extension `ext`, matched without regard to case,
// in alphabetical order, each once; a name with no "." before the extension or starting
// with "." is left out.
QStringList baseNamesWithExtension(const QString& folder, const QString& ext);
// Every file of `folder` named `name` without regard to case.
QStringList filesNamedAnyCase(const QString& folder, const QString& name);

// One line of <surface>.dac: the surface and the eight cells of its active-fault row.
struct DisplacementLine {
  QString name;
  std::array<QString, 8> cells{};  // upper X, Y, Z, upper grid, lower X, Y, Z, lower grid
};
QString formatDisplacementLine(const DisplacementLine& line);
DisplacementLine parseDisplacementLine(const QString& line);

}  // namespace vantrel
