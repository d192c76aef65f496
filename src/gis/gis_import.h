#pragma once
// The way back: a GeoPackage of the field package, edited in QField or QGIS, brought into
// the point files through the point-file keeper. Every feature carries an identity (`uid`)
// made where it was made; the record kept with each point file says which identities became
// which lines and what of theirs was taken in, so that any copy of a package adds a feature
// once and applies an edit once. Each editable field is decided on its own: changed on one
// side, taken from that side; changed on both, a conflict asked about with both values.
// A value taken is checked as a new point's is. What cannot be read or used is named with
// its layer and feature id, and left as it was.
#include "gis/survey_export.h"
#include "points/registration_number.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace vantrel::gis {

enum class ConflictChoice { Leave, KeepProgram, TakeGis };

struct ImportRequest {
  QString dataFolder;
  QString gpkg;
  QString newPointsFile;  // the point file new features go into (a full path)
  QString mapFolder;      // the memos and photos of <map folder>/image; "" for the data folder
  bool dryRun = false;
  bool deleteMissing = false;
  NumberingScheme numbering = NumberingScheme::ByDate;
  QDate today;  // for numbers by date; null: today
  std::optional<Datum> datum;  // the survey's; a GeoPackage in another is refused
  // Told how far the import is (steps done of all); a dry run stops, changing nothing, when
  // it returns false. Called on the thread that imports.
  std::function<bool(qsizetype done, qsizetype total)> progress;
};

enum class ChangeKind {
  Added,          // a new point line (a point, line or area)
  Changed,        // fields of a line changed
  Deleted,        // a line removed (deleted in the field, removal asked for)
  Missing,        // deleted in the field, kept
  Conflict,       // changed on both sides
  ConflictTaken,  // changed on both sides, the field's taken
  ConflictKept,   // changed on both sides, the program's kept
  GoneInProgram,  // edited in the field, but no longer in the point file
  Unreadable,     // a feature that cannot be read
};

// A field changed on both sides: its name and the two values.
struct FieldDifference {
  QString field, program, gis;
};

struct ImportChange {
  ChangeKind kind = ChangeKind::Changed;
  QString layer;
  long long fid = -1;
  QString file;    // the point file's name
  QString number;  // field 9 of the line
  QStringList fields;  // the fields changed
  QString detail;      // why, for Unreadable
  std::vector<FieldDifference> conflicts;  // the fields changed on both sides
};

// Asked about the fields of a point changed on both sides (the window asks the user, naming
// each with both values); Leave skips them and asks again at the next import; a decision
// taken is remembered.
using ConflictResolver = std::function<ConflictChoice(const ImportChange&)>;

struct ImportResult {
  bool ok = false;
  bool cancelled = false;  // a dry run stopped through `progress`
  QString error;  // the whole import failed (in the current language); nothing was changed
  std::vector<ImportChange> changes;
  int outsideSheets = 0;  // new features with a vertex outside every registered sheet
  QStringList keeperErrors;  // files that could not be written
  bool changedAnything() const;
};

ImportResult importGeoPackage(const ImportRequest& req, const ConflictResolver& resolve);

// One line of the report in the current language: "added points.csv 260101-001*1 (points 12)".
QString changeText(const ImportChange& c);
// The conflicting fields of `c`, one a line: "strike_txt: program N40E, GIS N45E".
QString conflictText(const ImportChange& c);

}  // namespace vantrel::gis
