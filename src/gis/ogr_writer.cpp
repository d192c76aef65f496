// The survey's layers through GDAL/OGR: a GeoPackage (with the QGIS layer style in
// layer_styles) or a set of shapefiles (with .prj, .cpg and a .qml beside the points).
#include "core/paths.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "gis/survey_export.h"
#include "state/program_state.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace vantrel::gis {

namespace {

QString tr2(const char* ja, const char* en) {
  return programState().japanese() ? QString::fromUtf8(ja) : QString::fromUtf8(en);
}

void registerDrivers() {
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
}

// GDAL's last error, for the message.
QString gdalError() { return QString::fromUtf8(CPLGetLastErrorMsg()); }

// Keeps GDAL's errors off standard error while the export runs; they go into the message.
struct QuietErrors {
  QuietErrors() {
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
  }
  ~QuietErrors() { CPLPopErrorHandler(); }
};

bool isShp(const QString& output) { return output.endsWith(QLatin1String(".shp"), Qt::CaseInsensitive); }

// OUT.shp: the folder and the base "OUT" of the set.
QString shapeBase(const QString& output) {
  const QFileInfo fi(output);
  QString name = fi.fileName();
  if (isShp(name)) name.chop(4);
  return name;
}

QString layerFileBase(const ExportRequest& req, const Layer& l) {
  return shapeBase(req.output) + QLatin1Char('_') + l.name;
}

OGRFieldType ogrType(FieldType t) {
  switch (t) {
    case FieldType::Integer: return OFTInteger64;
    case FieldType::Real: return OFTReal;
    case FieldType::String: break;
  }
  return OFTString;
}

OGRwkbGeometryType ogrGeometry(Geometry g) {
  switch (g) {
    case Geometry::Point: return wkbPoint;
    case Geometry::Line: return wkbLineString;
    case Geometry::Area: break;
  }
  return wkbPolygon;
}

std::unique_ptr<OGRGeometry> geometryOf(const Layer& l, const Feature& f) {
  if (l.geometry == Geometry::Point) return std::make_unique<OGRPoint>(f.x.front(), f.y.front());
  auto line = std::make_unique<OGRLineString>();
  line->setPoints(static_cast<int>(f.x.size()), f.x.data(), f.y.data());
  if (l.geometry == Geometry::Line) return line;
  auto ring = std::make_unique<OGRLinearRing>();
  ring->setPoints(static_cast<int>(f.x.size()), f.x.data(), f.y.data());
  ring->closeRings();
  auto polygon = std::make_unique<OGRPolygon>();
  polygon->addRingDirectly(ring.release());
  return polygon;
}

bool writeLayer(GDALDataset& ds, const ExportRequest& req, const Layer& l, OGRSpatialReference& srs, QString* error) {
  const bool shp = req.format == Format::Shapefile;
  const QByteArray name = (shp ? layerFileBase(req, l) : l.name).toUtf8();
  char** options = nullptr;
  if (shp) options = CSLSetNameValue(options, "ENCODING", "UTF-8");
  OGRLayer* layer = ds.CreateLayer(name.constData(), &srs, ogrGeometry(l.geometry), options);
  CSLDestroy(options);
  if (!layer) {
    *error = gdalError();
    return false;
  }
  const auto& fields = fieldsOf(l.kind);
  for (const FieldDef& d : fields) {
    OGRFieldDefn fd(d.name, ogrType(d.type));
    if (shp && d.type == FieldType::String) fd.SetWidth(d.width);
    if (layer->CreateField(&fd) != OGRERR_NONE) {
      *error = gdalError();
      return false;
    }
  }
  OGRFeatureDefn* defn = layer->GetLayerDefn();
  for (const Feature& f : l.features) {
    OGRFeature feature(defn);
    for (size_t i = 0; i < f.values.size() && i < fields.size(); ++i) {
      const int idx = static_cast<int>(i);
      const Value& v = f.values[i];
      if (const auto* n = std::get_if<long long>(&v)) feature.SetField(idx, static_cast<GIntBig>(*n));
      else if (const auto* r = std::get_if<double>(&v)) feature.SetField(idx, *r);
      else if (const auto* s = std::get_if<QString>(&v)) {
        QByteArray utf8 = s->toUtf8();
        // A shapefile's text column holds its width in bytes: cut at a whole character.
        if (shp && fields[i].width > 0 && utf8.size() > fields[i].width) {
          qsizetype cut = fields[i].width;
          while (cut > 0 && (static_cast<unsigned char>(utf8.at(cut)) & 0xC0) == 0x80) --cut;
          utf8.truncate(cut);
        }
        feature.SetField(idx, utf8.constData());
      } else feature.SetFieldNull(idx);
    }
    feature.SetGeometryDirectly(geometryOf(l, f).release());
    if (layer->CreateFeature(&feature) != OGRERR_NONE) {
      *error = gdalError();
      return false;
    }
  }
  return true;
}

// The QGIS style table of a GeoPackage, as QGIS makes it, with one default style per
// styled layer.
bool writeStyles(GDALDataset& ds, const Survey& survey, QString* error) {
  char** options = CSLSetNameValue(nullptr, "FID", "id");
  OGRLayer* styles = ds.CreateLayer("layer_styles", nullptr, wkbNone, options);
  CSLDestroy(options);
  if (!styles) {
    *error = gdalError();
    return false;
  }
  struct Col {
    const char* name;
    OGRFieldType type;
    OGRFieldSubType sub = OFSTNone;
  };
  const Col cols[] = {{"f_table_catalog", OFTString}, {"f_table_schema", OFTString}, {"f_table_name", OFTString},
                      {"f_geometry_column", OFTString}, {"styleName", OFTString},    {"styleQML", OFTString},
                      {"styleSLD", OFTString},        {"useAsDefault", OFTInteger, OFSTBoolean},
                      {"description", OFTString},     {"owner", OFTString},         {"ui", OFTString},
                      {"update_time", OFTDateTime}};
  for (const Col& c : cols) {
    OGRFieldDefn fd(c.name, c.type);
    fd.SetSubType(c.sub);
    if (styles->CreateField(&fd) != OGRERR_NONE) {
      *error = gdalError();
      return false;
    }
  }
  const QByteArray qml = observationStyleQml().toUtf8();
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (const Layer& l : survey.layers) {
    if (!l.styled) continue;
    OGRFeature f(styles->GetLayerDefn());
    const QByteArray table = l.name.toUtf8();
    f.SetField("f_table_catalog", "");
    f.SetField("f_table_schema", "");
    f.SetField("f_table_name", table.constData());
    f.SetField("f_geometry_column", "geom");
    f.SetField("styleName", table.constData());
    f.SetField("styleQML", qml.constData());
    f.SetField("styleSLD", "");
    f.SetField("useAsDefault", 1);
    f.SetField("description", "Vantrel: strike and dip");
    f.SetField("owner", "");
    f.SetField("ui", "");
    f.SetField("update_time", now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
               now.time().minute(), static_cast<float>(now.time().second()), 100);
    if (styles->CreateFeature(&f) != OGRERR_NONE) {
      *error = gdalError();
      return false;
    }
  }
  return true;
}

// Gives `from` the name `to`, replacing a file there (one rename: never half a file).
bool replaceFile(const QString& from, const QString& to, QString* why) {
  if (!QFileInfo::exists(to)) return moveFile(from, to, why);
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
  if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
  return false;
}

}  // namespace

QStringList outputFiles(const ExportRequest& req, const Survey& survey) {
  if (req.format == Format::GeoPackage) return {QFileInfo(req.output).absoluteFilePath()};
  const QString folder = QFileInfo(req.output).absolutePath();
  QStringList out;
  for (const Layer& l : survey.layers) {
    const QString base = joinPath(folder, layerFileBase(req, l));
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) out << base + QLatin1String(ext);
    if (l.styled) out << base + QStringLiteral(".qml");
  }
  return out;
}

QStringList existingOutputs(const ExportRequest& req, const Survey& survey) {
  QStringList out;
  for (const QString& f : outputFiles(req, survey)) {
    const QFileInfo fi(f);
    const QString onDisk = findCaseInsensitive(fi.absolutePath(), fi.fileName());
    if (QFileInfo::exists(onDisk)) out << onDisk;
  }
  return out;
}

WriteResult writeSurvey(const ExportRequest& req, const Survey& survey, bool replace) {
  WriteResult res;
  auto fail = [&](const QString& e) {
    res.error = e;
    return res;
  };
  if (survey.layers.empty())
    return fail(tr2("書き出すものがありません (観測点ファイル、記録ファイル、経路のどれもありません)。",
                    "There is nothing to export (no point file, record file or route)."));
  if (req.format == Format::Shapefile && !isShp(req.output))
    return fail(tr2("シェープファイルの出力名は .shp で終わる名前にして下さい: ",
                    "A shapefile output name must end in .shp: ") + req.output);
  const QStringList existing = existingOutputs(req, survey);
  if (!existing.isEmpty() && !replace)
    return fail(tr2("出力先にファイルがあります。上書きしませんでした:\n", "The output already exists; it was not replaced:\n") +
                messageList(existing));
  const QString folder = QFileInfo(req.output).absolutePath();
  if (!QFileInfo(folder).isDir())
    return fail(tr2("出力先フォルダがありません: ", "The output folder does not exist: ") + folder);

  registerDrivers();
  QuietErrors quiet;
  QTemporaryDir work(joinPath(folder, QStringLiteral(".gis-export-XXXXXX")));
  if (!work.isValid())
    return fail(tr2("出力先に一時フォルダを作れません: ", "No temporary folder can be made in the output folder: ") +
                work.errorString());

  OGRSpatialReference srs;
  if (srs.importFromEPSG(epsgOf(req.datum)) != OGRERR_NONE)
    return fail(tr2("座標系を作れません: ", "The coordinate system cannot be made: ") + gdalError());
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);

  const bool gpkg = req.format == Format::GeoPackage;
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(gpkg ? "GPKG" : "ESRI Shapefile");
  if (!driver) return fail(tr2("GDALのドライバーがありません", "GDAL has no driver for the format"));
  const QString target = gpkg ? joinPath(work.path(), QStringLiteral("out.gpkg")) : work.path();
  QString error;
  {
    std::unique_ptr<GDALDataset> ds(
        driver->Create(QFile::encodeName(target).constData(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!ds) return fail(tr2("出力を作れません: ", "The output cannot be created: ") + gdalError());
    // One transaction for the whole GeoPackage: thousands of rows in one commit.
    const bool transaction = gpkg && ds->StartTransaction() == OGRERR_NONE;
    for (const Layer& l : survey.layers)
      if (!writeLayer(*ds, req, l, srs, &error))
        return fail(tr2("レイヤー %1 を書き込めません: ", "The layer %1 could not be written: ").arg(l.name) + error);
    if (gpkg && !writeStyles(*ds, survey, &error))
      return fail(tr2("レイヤースタイルを書き込めません: ", "The layer style could not be written: ") + error);
    if (transaction && ds->CommitTransaction() != OGRERR_NONE)
      return fail(tr2("出力を書き終えられません: ", "The output could not be finished: ") + gdalError());
    // Closing writes the last pages and headers; a failure there is a failed export.
    CPLErrorReset();
    GDALClose(GDALDataset::ToHandle(ds.release()));
    if (CPLGetLastErrorType() >= CE_Failure)
      return fail(tr2("出力を書き終えられません: ", "The output could not be finished: ") + gdalError());
  }
  if (!gpkg) {
    const QByteArray qml = observationStyleQml().toUtf8();
    for (const Layer& l : survey.layers) {
      if (!l.styled) continue;
      if (!writeBytes(joinPath(work.path(), layerFileBase(req, l) + QStringLiteral(".qml")), qml, &error))
        return fail(error);
    }
  }

  // Every file is in the temporary folder: now each takes its name.
  const QStringList targets = outputFiles(req, survey);
  for (const QString& to : targets) {
    const QString from =
        gpkg ? target : joinPath(work.path(), QFileInfo(to).fileName());
    if (!QFileInfo::exists(from))
      return fail(tr2("書き出したファイルが見つかりません: ", "A written file is missing: ") + from);
    // An older output spelt in another case is the one replaced, not kept beside.
    const QString old = findCaseInsensitive(QFileInfo(to).absolutePath(), QFileInfo(to).fileName());
    QString why;
    if (!replaceFile(from, to, &why))
      return fail(tr2("ファイルを置き換えられません: ", "The file could not be replaced: ") + to + QStringLiteral("\n") + why);
    if (old != to && QFileInfo::exists(old)) QFile::remove(old);
    res.written << to;
  }
  res.ok = true;
  return res;
}

}  // namespace vantrel::gis
