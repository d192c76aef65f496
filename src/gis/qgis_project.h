#pragma once
// The QGIS project (.qgz: a zip holding one .qgs) written beside a GeoPackage: every layer
// with its style, in the map's order (the points on top, the sheets at the bottom), each
// named by a path relative to the project, so the folder can be moved or copied whole.
#include "gis/ogr_job.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace vantrel::gis {

struct ProjectLayer {
  QString name;    // as the project shows it
  QString table;   // the GeoPackage's table, or the sheet's name: what the layer's id is made of
  // What the layer is of its table where it has several ("labels", "undrawn"), "" for the
  // table's own layer.
  QString role;
  QString source;  // relative to the project's folder: "./survey.gpkg|layername=points"
  bool raster = false;
  QString geometry;  // "Point", "Line" or "Polygon" for a vector layer
  QString qml;       // the layer's style (a QGIS .qml), "" for the default
  // Shown only from 1:minScale in (QGIS then reads none of it beyond); 0: at every scale.
  int minScale = 0;
  // Neither edited nor identified (a layer that only draws what another holds).
  bool drawingOnly = false;
};

// The id of the project's layer of `table` ("vantrel_layer_points", "vantrel_labels_points",
// "vantrel_sheet_<name>"):
// the same in every export, so that a later export finds the layers it made in a project
// saved in QGIS, and what refers to them there (map themes, layouts) still does.
QString projectLayerId(const ProjectLayer& layer);

struct ProjectExtent {
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  bool empty = true;
  void add(double x, double y);
};

// A coordinate system as the project names it: its EPSG code and WKT text.
struct ProjectCrs {
  int epsg = 0;
  QByteArray wkt;
};

// The projected system a survey is drawn in, true to ground distances over its area: the
// UTM zone of `lon`, `lat` in the datum of the geographic system `geographicEpsg` (Tokyo,
// JGD2000) where EPSG has one, else in WGS 84. `centralMeridian` in degrees.
struct ProjectedZone {
  int epsg = 0;
  int zone = 0;
  bool south = false;
  double centralMeridian = 0;
};
ProjectedZone projectedZoneOf(int geographicEpsg, double lon, double lat);
// Easting and northing of a position (degrees) in `zone` (to frame the view).
void zonePosition(const ProjectedZone& zone, double lon, double lat, double& x, double& y);

// The .qgs text: `layers` from top to bottom, drawn in `project` (the view's extent in its
// units), the layers in `layers` (their geographic system).
QByteArray projectXml(const QString& title, const ProjectCrs& project, const ProjectCrs& layerCrs,
                      const std::vector<ProjectLayer>& layers, const ProjectExtent& extent);

// Writes `qgs` as <title>.qgs into the zip `target`, and `others` beside it (what QGIS keeps
// in a project it saved: its auxiliary data); "" on success, else why not.
QString writeProjectFile(const QString& target, const QString& title, const QByteArray& qgs,
                         const std::vector<ZipEntry>& others = {});

// A project file (.qgz) there: its .qgs (under the name it has in the zip) and the other
// entries, within 256 MiB in all (a project is read before it is replaced).
struct ProjectArchive {
  QByteArray qgsName, qgs;
  std::vector<ZipEntry> others;
};
std::optional<ProjectArchive> readProjectArchive(const QString& path, QString* why);
// The WKT of `epsg` from the GDAL module; "" when it cannot be had.
QByteArray crsWkt(int epsg);

}  // namespace vantrel::gis
