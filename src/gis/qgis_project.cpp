#include "gis/qgis_project.h"

#include "gis/ogr/ogr_api.h"
#include "platform/gdal_module.h"
#include "state/bilingual.h"
#include "state/program_state.h"

#include <QXmlStreamWriter>

namespace vantrel::gis {

namespace {

void spatialRefSys(QXmlStreamWriter& x, int epsg, const QByteArray& wkt) {
  x.writeStartElement(QStringLiteral("spatialrefsys"));
  x.writeAttribute(QStringLiteral("nativeFormat"), QStringLiteral("Wkt"));
  x.writeTextElement(QStringLiteral("wkt"), QString::fromUtf8(wkt));
  x.writeTextElement(QStringLiteral("proj4"), epsg == 4612 ? QStringLiteral("+proj=longlat +ellps=GRS80 +no_defs")
                                                           : QStringLiteral("+proj=longlat +ellps=bessel +no_defs"));
  x.writeTextElement(QStringLiteral("srid"), QString::number(epsg));
  x.writeTextElement(QStringLiteral("authid"), QStringLiteral("EPSG:%1").arg(epsg));
  x.writeTextElement(QStringLiteral("description"), epsg == 4612 ? QStringLiteral("JGD2000") : QStringLiteral("Tokyo"));
  x.writeTextElement(QStringLiteral("projectionacronym"), QStringLiteral("longlat"));
  x.writeTextElement(QStringLiteral("ellipsoidacronym"), epsg == 4612 ? QStringLiteral("EPSG:7019") : QStringLiteral("EPSG:7004"));
  x.writeTextElement(QStringLiteral("geographicflag"), QStringLiteral("true"));
  x.writeEndElement();
}

void extentElement(QXmlStreamWriter& x, const QString& name, const ProjectExtent& e) {
  x.writeStartElement(name);
  x.writeTextElement(QStringLiteral("xmin"), QString::number(e.xmin, 'g', 17));
  x.writeTextElement(QStringLiteral("ymin"), QString::number(e.ymin, 'g', 17));
  x.writeTextElement(QStringLiteral("xmax"), QString::number(e.xmax, 'g', 17));
  x.writeTextElement(QStringLiteral("ymax"), QString::number(e.ymax, 'g', 17));
  x.writeEndElement();
}

// The elements inside a .qml's <qgis> root.
QString styleBody(const QString& qml) {
  const qsizetype root = qml.indexOf(QLatin1String("<qgis"));
  if (root < 0) return {};
  const qsizetype open = qml.indexOf(QLatin1Char('>'), root);
  const qsizetype close = qml.lastIndexOf(QLatin1String("</qgis>"));
  if (open < 0 || close < open) return {};
  return qml.mid(open + 1, close - open - 1);
}

QString layerId(const ProjectLayer& l, size_t index) {
  QString id = l.name;
  for (QChar& c : id)
    if (!c.isLetterOrNumber()) c = QLatin1Char('_');
  // QGIS keeps an id only when it is longer than ten characters.
  return QStringLiteral("%1_vantrel_%2").arg(id).arg(index, 4, 10, QLatin1Char('0'));
}

}  // namespace

void ProjectExtent::add(double x, double y) {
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

QByteArray projectXml(const QString& title, int epsg, const QByteArray& wkt, const std::vector<ProjectLayer>& layers,
                      const ProjectExtent& extentIn) {
  ProjectExtent extent = extentIn;
  if (extent.empty) extent = {0, 0, 1, 1, false};
  // A little room around the survey.
  const double mx = std::max((extent.xmax - extent.xmin) * 0.05, 0.001), my = std::max((extent.ymax - extent.ymin) * 0.05, 0.001);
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
  spatialRefSys(x, epsg, wkt);
  x.writeEndElement();

  std::vector<QString> ids;
  for (size_t i = 0; i < layers.size(); ++i) ids.push_back(layerId(layers[i], i));

  x.writeStartElement(QStringLiteral("layer-tree-group"));
  x.writeEmptyElement(QStringLiteral("customproperties"));
  for (size_t i = 0; i < layers.size(); ++i) {
    x.writeStartElement(QStringLiteral("layer-tree-layer"));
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
  x.writeTextElement(QStringLiteral("units"), QStringLiteral("degrees"));
  extentElement(x, QStringLiteral("extent"), view);
  x.writeTextElement(QStringLiteral("rotation"), QStringLiteral("0"));
  x.writeStartElement(QStringLiteral("destinationsrs"));
  spatialRefSys(x, epsg, wkt);
  x.writeEndElement();
  x.writeEndElement();

  x.writeStartElement(QStringLiteral("projectlayers"));
  for (size_t i = 0; i < layers.size(); ++i) {
    const ProjectLayer& l = layers[i];
    x.writeStartElement(QStringLiteral("maplayer"));
    x.writeAttribute(QStringLiteral("type"), l.raster ? QStringLiteral("raster") : QStringLiteral("vector"));
    if (!l.raster) {
      x.writeAttribute(QStringLiteral("geometry"), l.geometry);
      x.writeAttribute(QStringLiteral("wkbType"), l.geometry == QLatin1String("Line") ? QStringLiteral("LineString") : l.geometry);
    }
    x.writeTextElement(QStringLiteral("id"), ids[i]);
    x.writeTextElement(QStringLiteral("datasource"), l.source);
    x.writeTextElement(QStringLiteral("layername"), l.name);
    x.writeStartElement(QStringLiteral("srs"));
    spatialRefSys(x, epsg, wkt);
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
  x.writeStartElement(QStringLiteral("Absolute"));
  x.writeAttribute(QStringLiteral("type"), QStringLiteral("bool"));
  x.writeCharacters(QStringLiteral("false"));
  x.writeEndElement();
  x.writeEndElement();
  x.writeEndElement();
  x.writeEndElement();
  x.writeEndDocument();
  for (size_t i = 0; i < layers.size(); ++i) {
    const QString body = styleBody(layers[i].qml);
    if (!body.isEmpty()) out.replace(QStringLiteral("<!--style %1-->").arg(i).toUtf8(), body.toUtf8());
  }
  return out;
}

QByteArray crsWkt(int epsg) {
  QString why;
  const auto wktOf = reinterpret_cast<WktFunction>(gdalModuleFunction(kWktName, programState().japanese(), &why));
  QByteArray wkt;
  if (wktOf) wktOf(epsg, &wkt);
  return wkt;
}

QString writeProjectFile(const QString& target, const QString& title, const QByteArray& qgs) {
  QString why;
  const auto zip = reinterpret_cast<ZipWriteFunction>(gdalModuleFunction(kZipWriteName, programState().japanese(), &why));
  if (!zip) return why;
  const std::vector<ZipEntry> entries{{(title + QStringLiteral(".qgs")).toUtf8(), qgs}};
  QString detail;
  if (!zip(&target, &entries, &detail))
    return tr2("QGISのプロジェクトファイルを書き込めません: ", "The QGIS project file could not be written: ") + detail;
  return {};
}

}  // namespace vantrel::gis
