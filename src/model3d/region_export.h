#pragma once
// Writing a model folder: the survey points, strata and boring lists inside the range
// (Solidum_kiritori's file steps), zahyo.dat with the emptied result folders, and the files
// model creation adds. Every file is written whole and replaced atomically.
#include "model3d/model_folder.h"
#include "points/point_table.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vantrel {

// The magnetic declination at a place (latitude, longitude in degrees); nullopt and a text
// when it cannot be computed.
using ReasonedDeclinationFn = std::function<std::optional<double>(double lat, double lon, QString* error)>;

// boring_data_type: the type of the boring logs in use ("XML" or "柱状ZENT"), left by the
// last export of the boring lists.
QString& boring_data_type();

// model_strata has room for this many names.
constexpr int kModelStrataCapacity = 100;

struct PointExportInput {
  QString modelFolder;
  ModelRange range;
  QString pointFile;          // the current point file ("" or missing: no rows)
  const PointTable* table = nullptr;  // for the boring lists
  ReasonedDeclinationFn declination;
};

struct PointExportResult {
  QStringList strata;         // model_strata, each once, in order of first appearance
  QString boringDataType;     // "XML" or "柱状ZENT"
  int rows = 0;               // lines written to Topography.csv
  QStringList refusedStrata;  // names that cannot be one file name: rows kept out of stratum files
  int strataOverCapacity = 0; // names beyond 100: rows kept in Topography.csv only
  QString error;              // a file that could not be written or a declination failure
  QStringList undecodable;    // point lines that are no text, each named with file and line
};

// Steps of the export run while "copy the points in the range" is set: Topography.csv,
// <stratum>.par and <stratum>.csv (rewritten for this model run, never appended to the
// rows of an earlier run), BORING.TMP, BORINGS.TMP and YOSHIKI.ini.
PointExportResult exportPoints(const PointExportInput& in);

// zahyo.dat, then chisou_men/polygon and chisou_men/grid made and emptied.
bool writeZahyo(const QString& modelFolder, const ModelRange& r, const QString& demFolder, bool wgs84,
                QString* error = nullptr);

// The first line of the program folder's dempath.dat ("" when missing or empty).
QString demFolderSetting();
// The modeller's program: the first line of make3D.set (blanks trimmed), else make3D in
// the program folder.
QString modellerProgramPath();

// The files model creation writes around the export: chisou_men, the copies of the
// section line, bunkatu.dat and Solidum3D.set while absent, hyosyaku.dat, DXF.
bool writeModelFrame(const QString& modelFolder, const QString& grid, QString* error = nullptr);
// The model's souzyo.dat from the data folder's (or the default while it has none).
bool writeModelSouzyo(const QString& modelFolder, const QString& dataFolder, const QStringList& strata,
                      bool japanese, QString* error = nullptr);

}  // namespace vantrel
