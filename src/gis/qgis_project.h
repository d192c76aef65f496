#pragma once
// The QGIS project (.qgz: a zip holding one .qgs) written beside a GeoPackage: every layer
// with its style, in the map's order (the points on top, the sheets at the bottom), each
// named by a path relative to the project, so the folder can be moved or copied whole.
#include <QByteArray>
#include <QString>

#include <vector>

namespace vantrel::gis {

struct ProjectLayer {
  QString name;
  QString source;  // relative to the project's folder: "./survey.gpkg|layername=points"
  bool raster = false;
  QString geometry;  // "Point", "Line" or "Polygon" for a vector layer
  QString qml;       // the layer's style (a QGIS .qml), "" for the default
  // Shown only from 1:minScale in (QGIS then reads none of it beyond); 0: at every scale.
  int minScale = 0;
  // Neither edited nor identified (a layer that only draws what another holds).
  bool drawingOnly = false;
};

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

// Writes `qgs` as <title>.qgs into the zip `target`; "" on success, else why not.
QString writeProjectFile(const QString& target, const QString& title, const QByteArray& qgs);
// The WKT of `epsg` from the GDAL module; "" when it cannot be had.
QByteArray crsWkt(int epsg);

}  // namespace vantrel::gis
