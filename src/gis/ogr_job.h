#pragma once
// What the GDAL module (gis/ogr/, loaded on first use through platform/gdal_module.h; its
// entry points in gis/ogr/ogr_api.h) writes for writeSurvey: the survey's layers into one
// GeoPackage or a folder of shapefiles. The module calls nothing of the program: all it needs comes in the job.
#include "gis/survey_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

namespace vantrel::gis {

struct OgrJob {
  const Survey* survey = nullptr;
  // The same survey when each feature's values are to be freed once written; else null.
  Survey* release = nullptr;
  bool geopackage = true;
  QString target;     // the .gpkg file, or the folder the shapefiles go into
  QString shapeBase;  // a shapefile layer is <shapeBase>_<layer name>
  int epsg = 4301;
  const std::vector<FieldDef>& (*fieldsOf)(LayerKind) = nullptr;
  std::vector<QByteArray> styleQml;  // the GeoPackage's style of each layer ("" for none)
  // Their update_time (UTC), and the last_change of the layers written: a later change of a
  // layer in QGIS shows as a later last_change.
  QDateTime styleTime;
  // GeoPackage only: `target` is a copy of the package there, whose other tables stay; the
  // tables of `dropTables` (the survey's own of the earlier export) and the triggers of
  // `dropTriggers` (not GDAL's own: they would run within GDAL's writes) go first, with
  // none of the package's SQL run.
  bool update = false;
  QStringList dropTables, dropTriggers;
  bool japanese = false;  // the language of a refusal's reason
  // GeoPackage: an index on the points' map_sym, by which a project's layer of the points
  // without it (ObservationStyle::Undrawn) finds them without reading every row.
  bool indexDrawing = false;
};

// What a GeoPackage holds besides GDAL's own tables, read with none of its SQL run: its
// tables and views (a GeoPackage's registered data type, "" for a table it does not list),
// the rows of its style table, and the triggers that are not GDAL's own.
struct GpkgInventory {
  struct Table {
    QString name, type;  // "table" or "view"
    QString dataType;    // gpkg_contents' "features", "attributes", "tiles"; "" for none
    QString lastChange;  // gpkg_contents' last_change, as written
  };
  struct Style {
    QString table, name, description, updateTime;
    bool isDefault = false;
  };
  std::vector<Table> tables;
  std::vector<Style> styles;
  QStringList foreignTriggers;
  // Views, virtual tables (other than GDAL's spatial index) and tables with generated columns,
  // named: GDAL would run them as it reads or writes the package.
  QStringList foreignDefinitions;
  // Set with a failed reading when the disk or the system failed (an I/O error, a full disk,
  // memory): no verdict on the package.
  bool systemFailure = false;
};

// The step that failed, for the message; Done when every file was written and closed.
enum class OgrStep { Done, CoordinateSystem, Driver, Create, Layer, Styles, Finish };

struct OgrOutcome {
  OgrStep failed = OgrStep::Done;
  QString layer;   // the layer that could not be written
  QString detail;  // GDAL's own message
};

// A point of the sheet image (u, v: 0 at its left and top edges, 1 at its right and bottom
// edges) and where it lies (degrees).
struct SheetTiePoint {
  double u = 0, v = 0, lon = 0, lat = 0;
};
// One sheet image as a GeoTIFF: copied pixel for pixel with its corners when they form a
// rectangle of the coordinate system (`rectangle`, the tie points its four corners), else
// warped through the tie points (nearest pixel, so the colours stay those of the sheet).
struct SheetJob {
  QString image;   // the sheet image, only read
  QString target;  // the .tif written
  int epsg = 4301;
  bool rectangle = true;
  std::vector<SheetTiePoint> tiePoints;
};
struct SheetOutcome {
  bool ok = false;
  QString detail;  // GDAL's own message
};

// A zip archive of named entries (a QGIS project .qgz holds its .qgs).
struct ZipEntry {
  QByteArray name, bytes;
};

}  // namespace vantrel::gis
