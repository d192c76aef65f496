#pragma once
// A GeoPackage that comes back from the field is outside input: it may hold views whose
// SELECT never ends (GeoPackage's own tables among them), triggers, virtual tables, generated
// columns, rows of any size, geometries no reader can take. Before GDAL reads it, a
// connection of our own that runs none of the package's SQL (no trigger, no view, no function
// of its schema) looks at everything GDAL will read; GDAL's own connections then read under
// the same stop (the job's Cancel, a count of steps, SQLite's memory). Part of the GDAL module.
#include "gis/gpkg_job.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

struct sqlite3;

namespace vantrel::gis {

// What stops a reading, on our connection and on GDAL's: the job's Cancel, a statement (or,
// on GDAL's connections, the whole reading) past its steps, SQLite's memory grown past a bound.
// Tells the connection `db` to run none of the file's own SQL: triggers and views off, the
// functions its schema names untrusted, defensive; false when SQLite cannot be told.
bool runNoneOfTheFilesSql(sqlite3* db);

// Whether SQLite's result `code` says the disk or the system failed (an I/O error, a full
// disk, a file that cannot be opened, memory, a lock) rather than the file's content: such a
// failure is never a verdict on the package.
bool systemFailure(int code);

class ReadStop {
 public:
  enum class Why { None, Cancelled, TooLong, TooLarge };
  ReadStop(std::function<bool()> cancelled, qint64 mostMemory);
  // Asked every few thousand steps; `calls` is how often for this statement (or reading).
  bool stopNow(long long calls);
  Why why() const { return why_; }
  // The message for a stop while `what` was read, in the job's language.
  QString text(const QString& what, bool japanese) const;

 private:
  std::function<bool()> cancelled_;
  qint64 baseline_, mostMemory_;
  Why why_ = Why::None;
};

// The bounds of one reading on the connections GDAL opened for it (GDAL 3.6 reads a
// GeoPackage through one, its dataset's SQLITE_HANDLE; PROJ's and GDAL's other caches are
// never touched): each runs under `stop`, its values held to `valueBytes` and its temporary
// tables in memory, which `stop` bounds. Everything is taken off again by release() or the
// destructor, which must come before the connection closes: nothing stays registered.
struct ReadingWatch;
class WatchedConnections {
 public:
  WatchedConnections(ReadStop& stop, qint64 valueBytes);
  ~WatchedConnections();
  WatchedConnections(const WatchedConnections&) = delete;
  WatchedConnections& operator=(const WatchedConnections&) = delete;
  // Puts the bounds on `db` (nullptr: nothing), counted with the others of this reading.
  void watch(sqlite3* db);
  // Takes the bounds off every connection watched, as each was before.
  void release();

 private:
  struct Watched;
  std::vector<Watched> watched_;
  std::unique_ptr<ReadingWatch> watch_;
  qint64 valueBytes_;
};

// SQL as its tokens, as definitions are compared: runs of blanks gone, one blank kept only
// between two word characters, lower case, no closing semicolons.
QString sqlTokens(const QString& sql);

// Whether the trigger `name` on `table`, defined by `sql`, is exactly one GDAL makes for a
// table of a GeoPackage (its spatial index, its count of features, the constraints of its
// tile matrix), recognised by its whole definition, never by its name alone. `db` is a
// connection that runs none of the file's SQL (runNoneOfTheFilesSql), asked for the table's
// key column.
bool gdalsOwnTrigger(sqlite3* db, const QString& name, const QString& table, const QString& sql);

// Whether the trigger is one the package may keep as it is: GDAL's own or the program's, each
// recognised by its whole definition (names compared as SQLite compares them). The one place
// every look at a package's triggers asks.
bool ownTrigger(sqlite3* db, const QString& name, const QString& table, const QString& sql);

// Whether the schema entry `name` (a "table" or "view" of sqlite_master, defined by `sql`)
// would run SQL of the package when GDAL reads or writes the file: a view, a virtual table
// other than the spatial index GDAL makes, a table with generated columns. Views and virtual
// tables are named as such ("view x"); "" for a plain table. `failed`, when given, gets
// SQLite's code where the look failed for the disk or the system (no verdict then).
QString sqlOfItsOwn(sqlite3* db, const QString& name, const QString& type, const QString& sql, bool japanese, int* failed = nullptr);

// Whether GDAL writes rows into (or deletes rows from) the table `table` as it writes a layer:
// GeoPackage's own tables, the spatial indexes and the layer styles.
bool gdalWritesInto(const QString& table);

// "" when the table `name` defined by `sql` is as GDAL makes it where GDAL writes into it (its
// whole definition, names compared as SQLite compares them), else the table named: a CHECK, a
// DEFAULT or a collation of another definition would run within GDAL's writes.
QString gdalsTableProblem(const QString& name, const QString& sql, bool japanese);

struct PackageCheck {
  QStringList present;  // the job's tables the package holds as plain tables, as it spells them
  // The features whose stored geometry cannot be taken as a place, by table (lower case) and
  // fid, with why.
  std::map<QString, std::map<long long, QString>> geometryProblems;
  // The look failed for the disk or the system, not for what the package holds.
  bool systemFailure = false;
  // The tables gpkg_contents lists as layers (lower case): GDAL gives each of them.
  QSet<QString> layers;
  // The tables whose triggers recording their edits (edit_log.h) are all there, as made.
  QStringList logged;
};

// Looks at everything GDAL will read of the job's package: GeoPackage's own tables
// (gpkg_contents, gpkg_geometry_columns, gpkg_spatial_ref_sys, gpkg_extensions and any other
// gpkg* table) and every table it lists must be plain tables; the job's tables carry no
// triggers but GDAL's own; every value of them and of GeoPackage's own, generated and hidden
// columns too, within the bounds; each stored geometry read as far as its bytes go. "" when
// the package may be read, else why not (a failed look refuses too).
QString checkPackage(const GpkgReadJob& job, ReadStop& stop, PackageCheck* out);

}  // namespace vantrel::gis
