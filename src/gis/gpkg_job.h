#pragma once
// What the GDAL module reads back from a GeoPackage edited in QGIS or QField, and the
// table it adds to a package the export has just written (the list of exported points).
// Like ogr_job.h, everything the module needs comes in the call.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel::gis {

struct GpkgFeature {
  long long fid = -1;
  std::vector<std::optional<QString>> values;  // in the order of GpkgTable::fields; none for NULL
  // The geometry's vertices (a point: one; a polygon: its outer ring); empty for none.
  std::vector<double> x, y;
  bool hasGeometry = false;
  QString geometryType;  // "Point", "LineString", "Polygon", ... as OGR names it
  // What the vertices above cannot carry: the parts of a multi-part geometry (its vertices
  // are then read only when it has one), the holes of a polygon, arcs of a curved one.
  int parts = 1;
  int holes = 0;
  bool curved = false;
  // Why the stored geometry cannot be taken as a place (cut short, an envelope that does not
  // hold it, a coordinate not a number or no place, collections nested too deep), in the
  // job's language; its vertices are then left empty. "" when it was read.
  QString geometryProblem;
};

struct GpkgTable {
  QString name;
  QStringList fields;
  // Fields whose type is not text: GDAL gives a text stored in one as a number (0).
  QStringList nonTextFields;
  std::vector<GpkgFeature> features;
  int epsg = 0;  // 0 when the layer has no or an unknown coordinate system
  QString geometryType;  // the layer's, as OGR names it ("Point", "LineString", ...; "None")
};

struct GpkgContent {
  bool ok = false;
  // The tables read whose triggers recording their edits are all there as the export made them.
  QStringList loggedTables;
  bool cancelled = false;  // the job's `cancelled` stopped the reading (nothing is in `tables`)
  QString detail;  // why the file cannot be read (GDAL's message, or the bound passed)
  std::vector<GpkgTable> tables;
  // The reading failed for the disk or the system (an I/O error, a full disk, memory), not
  // for anything the package holds: no verdict on the package.
  bool systemFailure = false;
};

// How much of a package is read at most: past any of these the reading stops, and says so.
struct GpkgReadBounds {
  qint64 features = 1'000'000;        // rows of one table
  qint64 vertices = 100'000;          // vertices of one feature
  qint64 valueBytes = 1024 * 1024;    // one value (a text, a geometry) as stored
  qint64 totalBytes = 256LL << 20;    // every value of every table read, as stored
};

// The tables the field package holds, by the names its export gives them: the import reads
// these and nothing else.
inline const QStringList& fieldPackageTables() {
  static const QStringList names{QStringLiteral("points"), QStringLiteral("lines"), QStringLiteral("areas"),
                                 QStringLiteral("exported"), QStringLiteral("package"), QStringLiteral("edit_log")};
  return names;
}

struct GpkgReadJob {
  QString path;
  QStringList tables = fieldPackageTables();  // read by these names (as SQLite compares them), in this order
  GpkgReadBounds bounds;
  bool japanese = false;  // the language of the reasons in GpkgContent::detail
  // Told how far the reading is (features read of all); it stops when this returns false.
  std::function<bool(qint64 done, qint64 total)> progress;
  // Asked now and then while the package is read, on the reading's thread (cheap, never
  // blocking): true stops the reading, which then says GpkgContent::cancelled.
  std::function<bool()> cancelled;
};


// A table made anew (replaced when there) in a GeoPackage the export has just written, and
// filled with new rows, in one transaction through GDAL. No row of a table already there is
// written: the import never writes a package.
struct GpkgRow {
  std::vector<std::pair<QByteArray, std::optional<QString>>> values;  // field name, value
};
struct GpkgTableWrite {
  QByteArray table;
  QList<QByteArray> createColumns;  // the table's text columns (none: the job is refused)
  std::vector<GpkgRow> rows;
};
struct GpkgWriteJob {
  QString path;
  std::vector<GpkgTableWrite> tables;
  // Layers given the triggers that record their edits (ogr/edit_log.h) once the tables are
  // made (one of them the log); those named and not there are passed over.
  QStringList loggedLayers;
  bool japanese = false;  // the language of a refusal's reason
};
}  // namespace vantrel::gis

// The module's entry points for the import, declared once for the module and its callers.
extern "C" {
// The field package's tables of the GeoPackage at *path (GpkgReadJob's defaults), fields as text.
void vantrel_gpkg_read(const QString* path, vantrel::gis::GpkgContent* out);
// The tables the job names, read-only and within its bounds, fields as text.
void vantrel_gpkg_read_within(const vantrel::gis::GpkgReadJob* job, vantrel::gis::GpkgContent* out);
// Makes the job's tables in the GeoPackage and fills them, all or nothing; false and the
// reason in `detail` when the file is left as it was (a table without columns is refused).
bool vantrel_gpkg_write(const vantrel::gis::GpkgWriteJob* job, QString* detail);
// Makes the package at *path (a private copy) one file: a write-ahead log beside it folded in,
// a save stopped half-way undone; gives the largest feature id each table ever gave (SQLite's
// sqlite_sequence); false and why in `detail` when it cannot, `systemFailure` set when the disk
// or the system failed rather than the file.
bool vantrel_gpkg_settle(const QString* path, QString* detail, std::vector<std::pair<QString, qint64>>* sequences,
                         bool* systemFailure);
}

namespace vantrel::gis {
inline constexpr const char* kGpkgReadName = "vantrel_gpkg_read";
inline constexpr const char* kGpkgWriteName = "vantrel_gpkg_write";
inline constexpr const char* kGpkgReadWithinName = "vantrel_gpkg_read_within";
inline constexpr const char* kGpkgSettleName = "vantrel_gpkg_settle";
using GpkgReadFunction = decltype(&vantrel_gpkg_read);
using GpkgReadWithinFunction = decltype(&vantrel_gpkg_read_within);
using GpkgWriteFunction = decltype(&vantrel_gpkg_write);
using GpkgSettleFunction = decltype(&vantrel_gpkg_settle);
}  // namespace vantrel::gis
