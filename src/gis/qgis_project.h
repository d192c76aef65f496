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
};

struct ProjectExtent {
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  bool empty = true;
  void add(double x, double y);
};

// The .qgs text: `layers` from top to bottom, in the coordinate system `epsg` (`wkt` its
// WKT text).
QByteArray projectXml(const QString& title, int epsg, const QByteArray& wkt, const std::vector<ProjectLayer>& layers,
                      const ProjectExtent& extent);

// Writes `qgs` as <title>.qgs into the zip `target`; "" on success, else why not.
QString writeProjectFile(const QString& target, const QString& title, const QByteArray& qgs);
// The WKT of `epsg` from the GDAL module; "" when it cannot be had.
QByteArray crsWkt(int epsg);

}  // namespace vantrel::gis
