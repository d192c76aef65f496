#pragma once
// The way back: a GeoPackage of the field package, edited in QField or QGIS, brought into
// the point files through the point-file keeper, in two steps. The plan reads a private copy
// of the package (never the user's files), the point files, their records and the memo and
// photo files, and says every change, every conflict with both values and every refusal,
// writing nothing and asking nothing. The apply takes that plan and the user's decisions
// and writes everything the import changes (point files, records, memos, photos, media
// records, copies) as one change, all or nothing; a plan whose files changed meanwhile is
// not applied but made again.
//
// Every feature carries an identity (`uid`) made where it was made; one without (a tool that
// ignored the form) or with a copied one (a duplicate) is a new feature known by its place in
// the package. The record kept with each point file says which identities became which
// lines and what of theirs was taken in, so that any copy of a package adds a feature once
// and applies an edit once. Each editable field is decided on its own: changed on one side,
// taken from that side; changed on both, a conflict asked about with both values. A value
// taken is checked as a new point's is. What cannot be read or used is named with its layer
// and feature id, and left as it was.
#include "gis/survey_export.h"
#include "points/registration_number.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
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
  // A package exported from another survey is taken, its features as new points; without
  // this it is refused, named.
  bool otherSurvey = false;
  NumberingScheme numbering = NumberingScheme::ByDate;
  QDate today;  // for numbers by date; null: today
  std::optional<Datum> datum;  // the survey's; a GeoPackage in another is refused
  // Told how far the plan is (steps done of all); the plan stops, having changed nothing,
  // when it returns false. Called on the thread that plans.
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
  Unreadable,     // a feature that cannot be read or used
};

// A field changed on both sides: its name and the two values.
struct FieldDifference {
  QString field, program, gis;
  QString programFrom, gisFrom;  // where each value came from ("" when not said)
};

struct ImportChange {
  ChangeKind kind = ChangeKind::Changed;
  QString layer;
  long long fid = -1;
  QString file;    // the point file's name
  QString number;  // field 9 of the line
  QStringList fields;  // the fields changed
  QString detail;      // why, for Unreadable; what the user may do, for Missing
  std::vector<FieldDifference> conflicts;  // the fields changed on both sides
};

// Asked about the fields of a point changed on both sides; Leave skips them and asks again
// at the next import; a decision taken is remembered.
using ConflictResolver = std::function<ConflictChoice(const ImportChange&)>;

struct PlanBody;  // what the apply writes, made by the plan

struct ImportPlan {
  bool ok = false;
  bool cancelled = false;  // stopped through `progress`
  // The package's private copy could not be written whole (a full disk, a write error), or
  // the disk or the system failed as it was read: no verdict on the package.
  bool copyFailed = false;
  QString error;  // the whole import cannot be made (in the current language); nothing was changed
  // A package of another survey: which, in a sentence (refused unless the request takes it).
  QString otherSurvey;
  QStringList notes;  // said before the changes (a package copied without its edits, ...)
  std::vector<ImportChange> changes;
  int outsideSheets = 0;  // new features with a vertex outside every registered sheet
  QStringList problems;   // files that cannot be changed, and why
  ImportRequest req;
  std::shared_ptr<const PlanBody> body;

  // The changes asked about (ChangeKind::Conflict), by their index in `changes`.
  std::vector<size_t> conflicts() const;
  // The points deleted in the field that would be removed when asked for.
  std::vector<size_t> removable() const;
  // Whether applying the plan would write anything (with every conflict left).
  bool writesAnything() const;
};

struct ImportDecisions {
  bool deleteMissing = false;
  std::map<size_t, ConflictChoice> choices;  // by the index of the change in the plan
};

struct ImportResult {
  bool ok = false;
  bool cancelled = false;  // stopped before anything was written
  bool stale = false;      // the files changed since the plan: nothing written, plan again
  QString error;  // the whole import failed (in the current language); nothing was changed
  bool unsettled = false;  // an earlier change left half-done cannot be settled: it may be set aside
  QStringList notes;
  std::vector<ImportChange> changes;
  int outsideSheets = 0;  // new features with a vertex outside every registered sheet
  QStringList keeperErrors;  // files that could not be changed, and why
  bool changedAnything() const;
};

// What an apply of `plan` said beyond the plan's own notes (an earlier change settled first).
QStringList settledNotes(const ImportPlan& plan, const ImportResult& r);
// Plans the import: no file written, no question asked.
ImportPlan planImport(const ImportRequest& req);
// Writes what `plan` says with `decisions`, all or nothing. `progress` may stop it before
// anything takes its place. Without `write`, only says what it would write.
ImportResult applyImport(const ImportPlan& plan, const ImportDecisions& decisions,
                         const std::function<bool(qsizetype done, qsizetype total)>& progress = {}, bool write = true);
// The decisions `resolve` gives for every conflict of `plan`, and the request's deletions.
ImportDecisions decisionsOf(const ImportPlan& plan, const ConflictResolver& resolve);
// A plan as a report of what an import would do (a dry run).
ImportResult resultOf(const ImportPlan& plan);

// Plans, decides through `resolve` and applies; made again once when the plan went stale.
// A dry run plans only.
ImportResult importGeoPackage(const ImportRequest& req, const ConflictResolver& resolve);

// One line of the report in the current language: "added points.csv 260101-001*1 (points 12)".
// `planned`: of a plan not yet decided on (a conflict is asked at the import).
QString changeText(const ImportChange& c, bool planned = false);
// The conflicting fields of `c`, one a line: "strike_txt: program N40E, GIS N45E".
QString conflictText(const ImportChange& c);

}  // namespace vantrel::gis
