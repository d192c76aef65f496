#pragma once
// The way back: a GeoPackage of the field package, edited in QField or QGIS, brought into
// the point files through the point-file keeper. A feature that carries the identity the
// export gave it changes only the fields of its line that were edited; one without is a new
// point (or line, or area, with its vertices) with a registration number of the program's
// rule; a point edited on both sides is a
// conflict, one deleted in the field is only listed unless its removal is asked for. Every
// change is reported, and what cannot be read is named with its layer and feature id.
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

struct ImportChange {
  ChangeKind kind = ChangeKind::Changed;
  QString layer;
  long long fid = -1;
  QString file;    // the point file's name
  QString number;  // field 9 of the line
  QStringList fields;  // the fields changed
  QString detail;      // why, for Unreadable
};

// Asked about a point changed on both sides (the window asks the user); Leave skips it.
using ConflictResolver = std::function<ConflictChoice(const ImportChange&)>;

struct ImportResult {
  bool ok = false;
  QString error;  // the whole import failed (in the current language); nothing was changed
  std::vector<ImportChange> changes;
  int outsideSheets = 0;  // new features with a vertex outside every registered sheet
  QStringList keeperErrors;  // files that could not be written
  bool changedAnything() const;
};

ImportResult importGeoPackage(const ImportRequest& req, const ConflictResolver& resolve);

// One line of the report in the current language: "added points.csv 260101-001*1 (points 12)".
QString changeText(const ImportChange& c);

}  // namespace vantrel::gis
