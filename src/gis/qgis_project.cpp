/*
 * Writes the QGIS project for an export and packs it into an archive. projectXml builds the .qgs
 * text with QXmlStreamWriter: the project's coordinate system, a flat layer tree, a map view
 * around the survey's extent, one maplayer per ProjectLayer and the measurement properties. It
 * then splices each layer's style into the finished text. projectLayerId derives each layer's id
 * from its table or name, so every export gives a layer the same id. crsNames supplies the
 * coordinate-system descriptions, crsWkt takes the WKT from the GDAL module, and projectedZoneOf
 * with zonePosition choose a UTM zone and project into it. writeProjectFile and readProjectArchive
 * pack and unpack the .qgs and its companion files through the same module's zip functions.
 */
#include "gis/qgis_project.h"

#include "core/utm.h"
#include "gis/ogr/ogr_api.h"
#include "platform/gdal_module.h"
#include "state/bilingual.h"
#include "state/program_state.h"

#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel::gis {

namespace {

// What QGIS writes beside the WKT of the systems a project uses.
struct CrsNames {
  // The proj string, the description, the projection acronym and the ellipsoid id, as written in a
  // spatialrefsys element.
  QString proj4, description, projection, ellipsoid;
  bool geographic = true;
};

CrsNames crsNames(int epsg) {
  // The Tokyo systems, 4301 and 3092 to 3096, use the Bessel ellipsoid; every other code uses
  // GRS80.
  const bool bessel = epsg == 4301 || (epsg >= 3092 && epsg <= 3096);
  const QString ellps = bessel ? QStringLiteral("bessel") : QStringLiteral("GRS80");
  const QString ellipsoid = bessel ? QStringLiteral("EPSG:7004") : QStringLiteral("EPSG:7019");
  if (epsg == 4301 || epsg == 4612)
    return {QStringLiteral("+proj=longlat +ellps=%1 +no_defs").arg(ellps),
            epsg == 4612 ? QStringLiteral("JGD2000") : QStringLiteral("Tokyo"), QStringLiteral("longlat"), ellipsoid, true};
  int zone = 0;
  QString datum;
  bool south = false;
  // Zone numbers come from the code's offset: 3094 gives Tokyo zone 53, 3099 gives JGD2000 zone
  // 53, 32654 gives WGS 84 zone 54 north, and 32754 gives zone 54 south.
  if (epsg >= 3092 && epsg <= 3096) zone = epsg - 3092 + 51, datum = QStringLiteral("Tokyo");
  else if (epsg >= 3097 && epsg <= 3101) zone = epsg - 3097 + 51, datum = QStringLiteral("JGD2000");
  else if (epsg > 32600 && epsg <= 32660) zone = epsg - 32600, datum = QStringLiteral("WGS 84");
  else if (epsg > 32700 && epsg <= 32760) zone = epsg - 32700, datum = QStringLiteral("WGS 84"), south = true;
  // Under WGS 84, 32754 gives "+proj=utm +zone=54 +south ..." with the description "WGS 84 / UTM
  // zone 54S".
  if (datum == QLatin1String("WGS 84"))
    return {QStringLiteral("+proj=utm +zone=%1%2 +datum=WGS84 +units=m +no_defs").arg(zone).arg(south ? " +south" : ""),
            QStringLiteral("WGS 84 / UTM zone %1%2").arg(zone).arg(south ? 'S' : 'N'), QStringLiteral("utm"),
            QStringLiteral("EPSG:7030"), false};
  return {QStringLiteral("+proj=utm +zone=%1 +ellps=%2 +units=m +no_defs").arg(zone).arg(ellps),
          QStringLiteral("%1 / UTM zone %2N").arg(datum).arg(zone), QStringLiteral("utm"), ellipsoid, false};
}

void spatialRefSys(QXmlStreamWriter& x, const ProjectCrs& crs) {
  // The WKT comes from `crs`, and the other texts come from crsNames. The same element is written
  // for the project, for the map canvas and for each layer.
  const CrsNames n = crsNames(crs.epsg);
  x.writeStartElement(QStringLiteral("spatialrefsys"));
  x.writeAttribute(QStringLiteral("nativeFormat"), QStringLiteral("Wkt"));
  x.writeTextElement(QStringLiteral("wkt"), QString::fromUtf8(crs.wkt));
  x.writeTextElement(QStringLiteral("proj4"), n.proj4);
  x.writeTextElement(QStringLiteral("srid"), QString::number(crs.epsg));
  x.writeTextElement(QStringLiteral("authid"), QStringLiteral("EPSG:%1").arg(crs.epsg));
  x.writeTextElement(QStringLiteral("description"), n.description);
  x.writeTextElement(QStringLiteral("projectionacronym"), n.projection);
  x.writeTextElement(QStringLiteral("ellipsoidacronym"), n.ellipsoid);
  x.writeTextElement(QStringLiteral("geographicflag"), n.geographic ? QStringLiteral("true") : QStringLiteral("false"));
  x.writeEndElement();
}

// A property of the project's <properties>, as QGIS writes them.
void property(QXmlStreamWriter& x, const QString& name, const QString& type, const QString& value) {
  // Written as <name type="...">value</name>.
  x.writeStartElement(name);
  x.writeAttribute(QStringLiteral("type"), type);
  x.writeCharacters(value);
  x.writeEndElement();
}

void extentElement(QXmlStreamWriter& x, const QString& name, const ProjectExtent& e) {
  x.writeStartElement(name);
  // 17 significant digits let each double read back exactly.
  x.writeTextElement(QStringLiteral("xmin"), QString::number(e.xmin, 'g', 17));
  x.writeTextElement(QStringLiteral("ymin"), QString::number(e.ymin, 'g', 17));
  x.writeTextElement(QStringLiteral("xmax"), QString::number(e.xmax, 'g', 17));
  x.writeTextElement(QStringLiteral("ymax"), QString::number(e.ymax, 'g', 17));
  x.writeEndElement();
}

// The elements inside a .qml's <qgis> root.
QString styleBody(const QString& qml) {
  // Returns the text between the end of the <qgis ...> start tag and the last </qgis>: "<qgis
  // v='1'><renderer/></qgis>" gives "<renderer/>". Without a root, or with a close that comes
  // before the start tag's end, it returns "", and the layer then gets no style.
  const qsizetype root = qml.indexOf(QLatin1String("<qgis"));
  if (root < 0) return {};
  const qsizetype open = qml.indexOf(QLatin1Char('>'), root);
  const qsizetype close = qml.lastIndexOf(QLatin1String("</qgis>"));
  if (open < 0 || close < open) return {};
  return qml.mid(open + 1, close - open - 1);
}

}  // namespace

QString projectLayerId(const ProjectLayer& l) {
  // The table is preferred over the display name, and each character that is not a letter or digit
  // becomes '_'.
  QString id = l.table.isEmpty() ? l.name : l.table;
  for (QChar& c : id)
    if (!c.isLetterOrNumber()) c = QLatin1Char('_');
  // QGIS keeps an id only when it is longer than ten characters.
  const QString kind = l.raster ? QStringLiteral("sheet") : l.role.isEmpty() ? QStringLiteral("layer") : l.role;
  // For a vector layer with no role and the table "site A-1", this gives "vantrel_layer_site_A_1";
  // a raster layer gets "vantrel_sheet_...".
  return QStringLiteral("vantrel_%1_").arg(kind) + id;
}

void ProjectExtent::add(double x, double y) {
  // The first point sets both corners, so the box starts as that point. `empty` tells "no points
  // yet" apart from a box at 0,0.
  if (empty) {
    xmin = xmax = x;
    ymin = ymax = y;
    empty = false;
    return;
  }
  xmin = std::min(xmin, x);
  xmax = std::max(xmax, x);
  ymin = std::min(ymin, y);
  ymax = std::max(ymax, y);
}

ProjectedZone projectedZoneOf(int geographicEpsg, double lon, double lat) {
  ProjectedZone z;
  // Longitude is clamped so that 180 stays in zone 60; a non-finite longitude counts as 0, which
  // gives zone 31.
  const double l = std::isfinite(lon) ? std::clamp(lon, -180.0, 179.999999) : 0.0;
  // For longitude 139.7, floor(319.7 / 6) + 1 gives zone 54, and the next line gives central
  // meridian 54 × 6 − 183 = 141.
  z.zone = static_cast<int>(std::floor((l + 180) / 6)) + 1;
  // A non-finite latitude counts as north.
  z.south = std::isfinite(lat) && lat < 0;
  z.centralMeridian = z.zone * 6 - 183;
  // EPSG has the Japanese datums' zones 51 to 55 only.
  if (!z.south && z.zone >= 51 && z.zone <= 55 && (geographicEpsg == 4301 || geographicEpsg == 4612))
    z.epsg = (geographicEpsg == 4301 ? 3092 : 3097) + z.zone - 51;
  else z.epsg = (z.south ? 32700 : 32600) + z.zone;
  return z;
}

void zonePosition(const ProjectedZone& zone, double lon, double lat, double& x, double& y) {
  // The central meridian goes to utm_forward_exact in radians.
  utm_forward_exact(lat, lon, zone.centralMeridian * std::numbers::pi / 180, x, y);
  // A southern zone adds 10,000,000 m to the northing, so y stays positive south of the equator.
  if (zone.south) y += 10000000;
}

QByteArray projectXml(const QString& title, const ProjectCrs& project, const ProjectCrs& layerCrs,
                      const std::vector<ProjectLayer>& layers, const ProjectExtent& extentIn) {
  ProjectExtent extent = extentIn;
  // Without any points, the view falls back to a box from 0,0 to 1,1.
  if (extent.empty) extent = {0, 0, 1, 1, false};
  const bool geographic = crsNames(project.epsg).geographic;
  // A little room around the survey.
  const double least = geographic ? 0.001 : 100;
  // The margin is 5% of each side, but at least 0.001 degrees or 100 m. A survey 2000 m wide gets
  // 100 m on each side, and one 400 m wide also gets 100 m, not 20 m.
  const double mx = std::max((extent.xmax - extent.xmin) * 0.05, least), my = std::max((extent.ymax - extent.ymin) * 0.05, least);
  const ProjectExtent view{extent.xmin - mx, extent.ymin - my, extent.xmax + mx, extent.ymax + my, false};

  QByteArray out;
  QXmlStreamWriter x(&out);
  x.setAutoFormatting(true);
  x.setAutoFormattingIndent(1);
  x.writeDTD(QStringLiteral("<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>"));
  x.writeStartElement(QStringLiteral("qgis"));
  x.writeAttribute(QStringLiteral("projectname"), title);
  x.writeAttribute(QStringLiteral("version"), QStringLiteral("3.22.0"));
  x.writeEmptyElement(QStringLiteral("homePath"));
  x.writeAttribute(QStringLiteral("path"), QString());
  x.writeTextElement(QStringLiteral("title"), title);
  x.writeStartElement(QStringLiteral("projectCrs"));
  spatialRefSys(x, project);
  x.writeEndElement();

  // Two names that read alike once made into an id are told apart by their place.
  std::vector<QString> ids;
  for (size_t i = 0; i < layers.size(); ++i) {
    QString id = projectLayerId(layers[i]);
    // Only ids already taken are checked, so the first layer keeps its plain id. If layers 0 and 3
    // both make "vantrel_layer_a_b", layer 3 becomes "vantrel_layer_a_b_3".
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) id += QStringLiteral("_%1").arg(i);
    ids.push_back(id);
  }

  x.writeStartElement(QStringLiteral("layer-tree-group"));
  x.writeEmptyElement(QStringLiteral("customproperties"));
  for (size_t i = 0; i < layers.size(); ++i) {
    x.writeStartElement(QStringLiteral("layer-tree-layer"));
    // The tree entry and the maplayer use the same id from `ids`, which is what ties them together
    // in QGIS.
    x.writeAttribute(QStringLiteral("id"), ids[i]);
    x.writeAttribute(QStringLiteral("name"), layers[i].name);
    x.writeAttribute(QStringLiteral("source"), layers[i].source);
    x.writeAttribute(QStringLiteral("providerKey"), layers[i].raster ? QStringLiteral("gdal") : QStringLiteral("ogr"));
    x.writeAttribute(QStringLiteral("checked"), QStringLiteral("Qt::Checked"));
    x.writeAttribute(QStringLiteral("expanded"), QStringLiteral("1"));
    x.writeEmptyElement(QStringLiteral("customproperties"));
    x.writeEndElement();
  }
  x.writeEndElement();

  x.writeStartElement(QStringLiteral("mapcanvas"));
  x.writeAttribute(QStringLiteral("name"), QStringLiteral("theMapCanvas"));
  x.writeAttribute(QStringLiteral("annotationsVisible"), QStringLiteral("1"));
  // The canvas units follow the project's system: degrees for a geographic one, metres for a
  // projected one.
  x.writeTextElement(QStringLiteral("units"), geographic ? QStringLiteral("degrees") : QStringLiteral("meters"));
  extentElement(x, QStringLiteral("extent"), view);
  x.writeTextElement(QStringLiteral("rotation"), QStringLiteral("0"));
  x.writeStartElement(QStringLiteral("destinationsrs"));
  spatialRefSys(x, project);
  x.writeEndElement();
  x.writeEndElement();

  x.writeStartElement(QStringLiteral("projectlayers"));
  for (size_t i = 0; i < layers.size(); ++i) {
    const ProjectLayer& l = layers[i];
    x.writeStartElement(QStringLiteral("maplayer"));
    x.writeAttribute(QStringLiteral("type"), l.raster ? QStringLiteral("raster") : QStringLiteral("vector"));
    // The style's labels are shown as its root says (the root itself is not carried over).
    if (l.qml.contains(QLatin1String("labelsEnabled=\"1\""))) x.writeAttribute(QStringLiteral("labelsEnabled"), QStringLiteral("1"));
    // Scale-based visibility is written only for a positive minScale, with maxScale 0.
    if (l.minScale > 0) {
      x.writeAttribute(QStringLiteral("hasScaleBasedVisibilityFlag"), QStringLiteral("1"));
      x.writeAttribute(QStringLiteral("minScale"), QString::number(l.minScale));
      x.writeAttribute(QStringLiteral("maxScale"), QStringLiteral("0"));
    }
    // A layer marked drawingOnly is written read-only, and its flags make it neither identifiable
    // nor searchable.
    if (l.drawingOnly) x.writeAttribute(QStringLiteral("readOnly"), QStringLiteral("1"));
    if (!l.raster) {
      x.writeAttribute(QStringLiteral("geometry"), l.geometry);
      // The geometry "Line" is written as the wkbType "LineString"; any other geometry text is
      // copied as it stands.
      x.writeAttribute(QStringLiteral("wkbType"), l.geometry == QLatin1String("Line") ? QStringLiteral("LineString") : l.geometry);
    }
    x.writeTextElement(QStringLiteral("id"), ids[i]);
    x.writeTextElement(QStringLiteral("datasource"), l.source);
    x.writeTextElement(QStringLiteral("layername"), l.name);
    if (l.drawingOnly) {
      x.writeStartElement(QStringLiteral("flags"));
      x.writeTextElement(QStringLiteral("Identifiable"), QStringLiteral("0"));
      x.writeTextElement(QStringLiteral("Removable"), QStringLiteral("1"));
      x.writeTextElement(QStringLiteral("Searchable"), QStringLiteral("0"));
      x.writeEndElement();
    }
    x.writeStartElement(QStringLiteral("srs"));
    spatialRefSys(x, layerCrs);
    x.writeEndElement();
    x.writeStartElement(QStringLiteral("provider"));
    if (!l.raster) x.writeAttribute(QStringLiteral("encoding"), QStringLiteral("UTF-8"));
    x.writeCharacters(l.raster ? QStringLiteral("gdal") : QStringLiteral("ogr"));
    x.writeEndElement();
    // The style: the elements of its .qml, as QGIS keeps them in a project.
    // (a mark the writer leaves, replaced once the document is whole)
    if (!styleBody(l.qml).isEmpty()) x.writeComment(QStringLiteral("style %1").arg(i));
    x.writeEndElement();
  }
  x.writeEndElement();

  x.writeStartElement(QStringLiteral("properties"));
  x.writeStartElement(QStringLiteral("Paths"));
  // Absolute set to false makes QGIS store layer paths relative to the project.
  property(x, QStringLiteral("Absolute"), QStringLiteral("bool"), QStringLiteral("false"));
  x.writeEndElement();
  // Without ProjectionsEnabled QGIS reads no coordinate system from the project.
  x.writeStartElement(QStringLiteral("SpatialRefSys"));
  property(x, QStringLiteral("ProjectionsEnabled"), QStringLiteral("int"), QStringLiteral("1"));
  property(x, QStringLiteral("ProjectCrs"), QStringLiteral("QString"), QStringLiteral("EPSG:%1").arg(project.epsg));
  property(x, QStringLiteral("ProjectCRSProj4String"), QStringLiteral("QString"), crsNames(project.epsg).proj4);
  x.writeEndElement();
  // Distances and areas measured on the survey's ellipsoid, in metres.
  x.writeStartElement(QStringLiteral("Measure"));
  property(x, QStringLiteral("Ellipsoid"), QStringLiteral("QString"), crsNames(project.epsg).ellipsoid);
  x.writeEndElement();
  x.writeStartElement(QStringLiteral("Measurement"));
  property(x, QStringLiteral("DistanceUnits"), QStringLiteral("QString"), QStringLiteral("meters"));
  property(x, QStringLiteral("AreaUnits"), QStringLiteral("QString"), QStringLiteral("m2"));
  x.writeEndElement();
  x.writeEndElement();
  x.writeEndElement();
  x.writeEndDocument();
  for (size_t i = 0; i < layers.size(); ++i) {
    const QString body = styleBody(layers[i].qml);
    // The marker includes "-->", so "<!--style 1-->" cannot match inside "<!--style 10-->".
    if (!body.isEmpty()) out.replace(QStringLiteral("<!--style %1-->").arg(i).toUtf8(), body.toUtf8());
  }
  return out;
}

QByteArray crsWkt(int epsg) {
  QString why;
  // The WKT function is looked up by name in the GDAL module, which is given the program's
  // language.
  const auto wktOf = reinterpret_cast<WktFunction>(gdalModuleFunction(kWktName, programState().japanese(), &why));
  QByteArray wkt;
  // When the module or the function is missing, the WKT stays empty and the reason is dropped.
  if (wktOf) wktOf(epsg, &wkt);
  return wkt;
}

QString writeProjectFile(const QString& target, const QString& title, const QByteArray& qgs, const std::vector<ZipEntry>& others) {
  QString why;
  const auto zip = reinterpret_cast<ZipWriteFunction>(gdalModuleFunction(kZipWriteName, programState().japanese(), &why));
  if (!zip) return why;
  // The project is the first entry, named after the title, and the other files follow in their
  // given order.
  std::vector<ZipEntry> entries{{(title + QStringLiteral(".qgs")).toUtf8(), qgs}};
  entries.insert(entries.end(), others.begin(), others.end());
  QString detail;
  // On success the result is "", and on failure it is a message that ends with the zip writer's
  // detail.
  if (!zip(&target, &entries, &detail))
    return tr2("QGISのプロジェクトファイルを書き込めません: ", "The QGIS project file could not be written: ") + detail;
  return {};
}

std::optional<ProjectArchive> readProjectArchive(const QString& path, QString* why) {
  const auto read = reinterpret_cast<ZipReadFunction>(gdalModuleFunction(kZipReadName, programState().japanese(), why));
  if (!read) return std::nullopt;
  std::vector<ZipEntry> entries;
  // 256 << 20 bytes, a 256 MiB limit passed on to the zip reader.
  constexpr qint64 kMostBytes = qint64(256) << 20;
  if (!read(&path, kMostBytes, &entries, why)) return std::nullopt;
  ProjectArchive out;
  for (ZipEntry& e : entries) {
    // Only the first .qgs at the archive's top level, with no '/' in its name, counts as the
    // project. Later or nested .qgs files stay among `others`.
    if (out.qgsName.isEmpty() && e.name.endsWith(".qgs") && !e.name.contains('/')) {
      out.qgsName = e.name;
      out.qgs = std::move(e.bytes);
    } else {
      out.others.push_back(std::move(e));
    }
  }
  // An archive with no top-level .qgs gives none, with the reason set in `why`.
  if (out.qgsName.isEmpty()) {
    *why = tr2("プロジェクトの .qgs がありません", "the archive holds no project (.qgs)");
    return std::nullopt;
  }
  return out;
}

}  // namespace vantrel::gis
