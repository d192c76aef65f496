#pragma once
// What the GDAL module (gis/ogr/, loaded on first use through platform/gdal_module.h)
// writes for writeSurvey: the survey's layers into one GeoPackage or a folder of
// shapefiles. The module calls nothing of the program: all it needs comes in the job.
#include "gis/survey_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

namespace vantrel::gis {

struct OgrJob {
  const Survey* survey = nullptr;
  bool geopackage = true;
  QString target;     // the .gpkg file, or the folder the shapefiles go into
  QString shapeBase;  // a shapefile layer is <shapeBase>_<layer name>
  int epsg = 4301;
  const std::vector<FieldDef>& (*fieldsOf)(LayerKind) = nullptr;
  QByteArray styleQml;  // the GeoPackage's style of the styled layers
  QDateTime styleTime;  // their update_time (UTC)
};

// The step that failed, for the message; Done when every file was written and closed.
enum class OgrStep { Done, CoordinateSystem, Driver, Create, Layer, Styles, Finish };

struct OgrOutcome {
  OgrStep failed = OgrStep::Done;
  QString layer;   // the layer that could not be written
  QString detail;  // GDAL's own message
};

// The module's functions, as gdalModuleFunction finds them.
using OgrWriteFunction = void (*)(const OgrJob* job, OgrOutcome* out);
inline constexpr const char* kOgrWriteName = "vantrel_ogr_write";

}  // namespace vantrel::gis
