#pragma once
// The import's parts, shared by its plan and its apply (not used elsewhere): the package's
// tables as the import reads them, the checks of a value, the memo and photo files, and the
// plan's body, which says everything the apply writes.
#include "gis/field_identity.h"
#include "gis/field_package.h"
#include "gis/gis_import.h"
#include "gis/gpkg_job.h"
#include "gis/sheet_export.h"
#include "points/point_record.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel::gis {

// Items of a point line (0-based) the field may change.
inline constexpr int kItemX = 1, kItemY = 2, kItemStratum = 4, kItemTarget = 5, kItemStrike = 6, kItemDip = 7,
                     kItemVertexCount = 23;
// The largest line number of an exported point the import takes (no point file is longer).
inline constexpr long long kMostLineNumber = 1'000'000'000;

enum Field { FStratum, FTarget, FStrike, FDip, FMemo, FPhoto, FPosition };
extern const char* const kTextColumns[6];

struct Table {
  const GpkgTable* t = nullptr;
  Geometry geometry = Geometry::Point;
  QString exportedAs;  // the exported layer it is ("" for one the export did not write)
  QHash<QString, int> index;
  explicit Table(const GpkgTable* table);
  // `name` is one of the program's field names, a literal: each is looked up by its name once
  // and then by where the literal lies (a plan asks every feature for a dozen of them).
  std::optional<QString> value(const GpkgFeature& f, const char* name) const;
  QString text(const GpkgFeature& f, const char* name) const { return value(f, name).value_or(QString()); }
  bool has(const char* name) const { return at(name) >= 0; }

 private:
  int at(const char* name) const;
  mutable std::vector<std::pair<const char*, int>> asked_;
};

struct FieldFeature {
  const Table* table = nullptr;
  const GpkgFeature* f = nullptr;
  QString uid;        // its identity: the uid, or one made of its place in the package
  bool placed = false;  // known by its place (no uid of its own): its values may not change
};

// --- Values (import_values.cpp)

// Why no number can be given to a new point: the records of the numbers point panels hold
// cannot be read (what they hold is not known), in the program's language.
QString heldNumbersUnreadable(const QString& why);

// A value shown in a message: control characters as \xNN, long texts cut.
QString shown(const QString& text);
EditableValues fieldValues(const FieldFeature& ff);
EditableValues programValues(const PointRecord& r, const QString& memo, Geometry g);
QString fieldValue(const EditableValues& v, int f);
Geometry geometryOfType(QString type, const QString& name, bool* known);
QString unwritable(const QString& field, const QString& text);
QByteArray applyEdits(const QByteArray& raw, const EditableValues& v, const QStringList& edited, Geometry g,
                      QStringList* fields, QString* problem);
QString shapeProblem(const GpkgFeature& f);
QString vertexProblem(const EditableValues& v, Geometry g);
void drawnShape(PointRecord& r, const Table& t, const GpkgFeature& f, const EditableValues& v, bool english);
// The registration number of a line and its measurement number (after the first "*").
std::pair<QString, QString> numbersOf(const QByteArray& raw);
// A number as lines are looked up by it: "A*" (a point saved with no measurement number)
// is "A".
QString numberKey(const QString& number);
QString numberOf(const QString& reg, const QString& meas);

struct Checks {
  QStringList targets;
  const SheetScan* sheets = nullptr;
  QSet<QString> exportedSymbols;  // symbols the export wrote: a new point may take them too
};
bool nearSheets(double x, double y, const SheetScan& s, double margin);
// How far (degrees, some 5 km) a position may lie from every registered sheet.
inline constexpr double kNearSheets = 0.05;
QString valueProblem(const EditableValues& v, const std::vector<int>& fields, const QString& target, const Checks& c);
QString pointSymbolProblem(const Table& t, const GpkgFeature& f, const Checks& c, bool copied);

// A point's memo as its files hold it: each file's text apart.
struct MemoParts {
  QStringList paths, texts;  // files holding text, and their texts (trimmed)
  QString joined;            // as the export showed it
};
MemoParts memoParts(const QStringList& folders, const QString& reg);
struct MemoWrite {
  QString path, text;
};
std::vector<MemoWrite> placeMemo(const MemoParts& m, const QString& text, const QString& mapFolder, const QString& reg,
                                 QString* problem);
QByteArray memoBytes(const QString& text);

// --- The package (import_package.cpp)

// A row of the list of exported features.
struct ExportedRow {
  QString uid, layer, file, reg, meas, lineFp, editFp;
  long long line = 0;
  // The fields only a new feature takes, as exported (none from an older package).
  std::vector<std::pair<const char*, QString>> newOnly;
};

// What the package says of itself: the export it came from and the survey.
struct PackageOrigin {
  QString exportId;  // made at the export; for an older package, a print of its list
  QString surveyId, dataFolder, pointFiles;
  bool identities = true;  // false: written before features carried identities
};

// The package's own record of its edits (edit_log), when every layer of the export read still
// carries the triggers that keep it, as the export made them; else the package is decided by
// its values alone.
struct EditLog {
  bool kept = false;
  QString copy;        // the copy's identity ("" when nothing was edited on it)
  long long last = 0;  // its last sequence
  // The newest sequence at which each feature was changed: "<layer as exported>\t<fid>".
  QHash<QString, long long> changedAt;
  long long newestChange(const QString& layer, long long fid) const {
    return changedAt.value(layer + QLatin1Char('\t') + QString::number(fid), 0);
  }
};
// The record read from the package's tables; `kept` false when it is not whole.
EditLog readEditLog(const GpkgContent& content);

// What the package holds, identified: its usable layers and what it says it exported.
struct PackageView {
  QString error;
  PackageOrigin origin;
  std::vector<std::unique_ptr<Table>> tables;
  std::vector<ExportedRow> exported;
  std::vector<FieldFeature> features;  // of usable tables, each identity once
  QSet<QString> stopped;               // identities nothing is done with ("layer:<name>" for a layer)
  QSet<QString> copiedFrom;            // exported identities some new feature is a copy of
  std::vector<ImportChange> problems;  // named: layers, columns, identities
  QSet<QString> exportedSymbols;
  QHash<QString, qint64> sequences;  // table -> the largest feature id it ever gave
  EditLog log;
};

// The package read from a private copy: what it holds, and what was said of its files.
struct PackageRead {
  bool ok = false;
  bool cancelled = false;
  // The private copy could not be written whole, or the disk or the system failed as it was
  // read (an I/O error, a full temporary folder): no verdict on the package.
  bool copyFailed = false;
  // The package's header says its edits go to a log first, and no log is beside it: which
  // cannot be told from a package closed cleanly, so it is said when nothing is found to change.
  bool walWithoutLog = false;
  QString error;
  QStringList notes;
  GpkgContent content;
  QHash<QString, qint64> sequences;  // table -> the largest feature id it ever gave
};
QString walWithoutLogText(const QString& gpkg);
// A private copy of a package with its log and journal, made one file, read in place of the
// user's files (which are never opened for writing, their side files never touched): `path`
// while `folder` lives; else "" and why, `systemFailure` when the disk or the system failed
// rather than the package.
struct SettledPackage {
  std::shared_ptr<void> folder;
  QString path, error;
  bool systemFailure = false;
};
SettledPackage settlePackageCopy(const QString& gpkg);
PackageRead readPackage(const ImportRequest& req, const std::function<bool(qsizetype, qsizetype)>& progress);
PackageView identifyPackage(const GpkgContent& content, const ImportRequest& req);


// --- Photos (import_photos.cpp)

struct PlannedPhoto {
  QString source;     // the file, inside the package's folder
  QByteArray print;   // its bytes' print when planned
  QString suffix;     // of the original kept beside the stored copy ("jpg", "png")
  QString reg, x, y;  // the point's number and position as the media record keeps them
  int slot = 0;       // <reg>_<slot>.bmp
};
// Checks the photo `path` of a feature for the point `reg` (read, decoded within bounds);
// "" when it can be stored, else why not.
QString planPhoto(const QString& gpkg, const QString& path, PlannedPhoto* into);

// A point's media record (<reg>.dat): its two lines.
struct MediaRecord {
  QString line1, line2;
};
using MediaRecords = std::map<QString, MediaRecord>;

// --- The plan's body

// A point's edit: what is taken whatever is decided, and the conflicts.
struct PlannedEdit {
  size_t change = SIZE_MAX;  // its line in the report; SIZE_MAX: nothing to report (record only)
  qsizetype line = -1;
  Geometry geometry = Geometry::Point;
  EditableValues field;
  QStringList prints;  // of `field`
  std::vector<int> take, conflict, same;
  IdentityEntry entry;  // as the record has it (or new)
  bool firstTime = false;  // no entry yet: the exported prints count as seen
  QString exportedPrints, base;
  QString copy;           // the copy of the package, when it records its edits
  long long copySeq = 0;  // its last edit: the fields settled here are settled up to it
  QString memoJoined;  // the program's memo
  std::vector<MemoWrite> memos;  // when the memo is taken
  std::optional<PlannedPhoto> photo;
};

struct PlannedNew {
  size_t change = SIZE_MAX;
  QString line;  // the point line, its number given
  IdentityEntry entry;
  std::vector<MemoWrite> memos;
  std::optional<PlannedPhoto> photo;
};

struct PlannedRemoval {
  size_t change = SIZE_MAX;
  qsizetype line = -1;
};

struct PlannedFile {
  QString path, name;
  QByteArray before, recordBefore;  // as read when planned
  std::vector<PlannedEdit> edits;
  std::vector<PlannedNew> added;
  std::vector<PlannedRemoval> removals;
};

// A file the plan read that the apply changes (a memo, a media record): as it was.
struct ReadStamp {
  QString path;
  QByteArray print;  // "" for none
};

struct PlanBody {
  QString dataFolder, mapFolder, gpkg;
  std::vector<PlannedFile> files;
  std::vector<ReadStamp> stamps;
  MediaRecords media;  // the media records of the points that take a photo, as planned
};

// The journal folder of an import into `dataFolder`'s point files and its roots.
QString importJournalFolder(const QString& dataFolder);
QStringList importRoots(const QString& dataFolder, const QString& mapFolder);
QByteArray bytesPrint(const QByteArray& bytes);

}  // namespace vantrel::gis
