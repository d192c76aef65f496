#pragma once
// A GeoPackage that comes back from the field is outside input: it may hold views whose
// SELECT never ends (GeoPackage's own tables among them), triggers, virtual tables, generated
// columns, rows of any size, geometries no reader can take. Before GDAL reads it, a
// connection of our own that runs none of the package's SQL (no trigger, no view, no function
// of its schema) looks at everything GDAL will read; GDAL's own connections then read under
// the same stop (the job's Cancel, a count of steps, SQLite's memory). Part of the GDAL module.
#include "gis/gpkg_job.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>

struct sqlite3;

namespace vantrel::gis {

// What stops a reading, on our connection and on GDAL's: the job's Cancel, a statement (or,
// on GDAL's connections, the whole reading) past its steps, SQLite's memory grown past a bound.
// Tells the connection `db` to run none of the file's own SQL: triggers and views off, the
// functions its schema names untrusted, defensive; false when SQLite cannot be told.
bool runNoneOfTheFilesSql(sqlite3* db);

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

// While alive, every SQLite connection this thread opens (GDAL's) runs under `stop`, its
// values held to `valueBytes` and its temporary tables in memory, which `stop` bounds.
class WatchedConnections {
 public:
  WatchedConnections(ReadStop& stop, qint64 valueBytes);
  ~WatchedConnections();
  WatchedConnections(const WatchedConnections&) = delete;
  WatchedConnections& operator=(const WatchedConnections&) = delete;
  // The same for a connection opened before (GDAL's handle of a dataset).
  void watch(sqlite3* db);
};

struct PackageCheck {
  QStringList present;  // the job's tables the package holds as plain tables, as it spells them
  // The features whose stored geometry cannot be taken as a place, by table (lower case) and
  // fid, with why.
  std::map<QString, std::map<long long, QString>> geometryProblems;
};

// Looks at everything GDAL will read of the job's package: GeoPackage's own tables
// (gpkg_contents, gpkg_geometry_columns, gpkg_spatial_ref_sys, gpkg_extensions and any other
// gpkg* table) and every table it lists must be plain tables; the job's tables carry no
// triggers but GDAL's own; every value of them and of GeoPackage's own, generated and hidden
// columns too, within the bounds; each stored geometry read as far as its bytes go. "" when
// the package may be read, else why not (a failed look refuses too).
QString checkPackage(const GpkgReadJob& job, ReadStop& stop, PackageCheck* out);

}  // namespace vantrel::gis
