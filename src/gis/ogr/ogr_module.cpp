// The GDAL module (libvantrel_gdal.so): the survey's layers through GDAL/OGR into one
// GeoPackage (with the QGIS layer style in layer_styles) or a set of shapefiles, and the
// .prj text of a datum. Loaded on first use (platform/gdal_module.h), so that GDAL's
// libraries load only in a run that exports; it calls nothing of the program.
#include "gis/ogr_job.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <QDateTime>
#include <QFile>

#include <memory>
#include <mutex>

namespace vantrel::gis {

namespace {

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

OGRFieldType ogrType(FieldType t) {
  switch (t) {
    case FieldType::Integer: return OFTInteger64;
    case FieldType::Real: return OFTReal;
    case FieldType::DateTime: return OFTDateTime;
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

bool writeLayer(GDALDataset& ds, const OgrJob& job, const Layer& l, OGRSpatialReference& srs, QString* error) {
  const bool shp = !job.geopackage;
  const QByteArray name = (shp ? job.shapeBase + QLatin1Char('_') + l.name : l.name).toUtf8();
  char** options = nullptr;
  if (shp) options = CSLSetNameValue(options, "ENCODING", "UTF-8");
  OGRLayer* layer = ds.CreateLayer(name.constData(), &srs, ogrGeometry(l.geometry), options);
  CSLDestroy(options);
  if (!layer) {
    *error = gdalError();
    return false;
  }
  const auto& fields = job.fieldsOf(l.kind);
  for (const FieldDef& d : fields) {
    // A shapefile has no date-and-time column: the ISO text keeps the zone there.
    const bool asText = d.type == FieldType::String || (shp && d.type == FieldType::DateTime);
    OGRFieldDefn fd(d.name, asText ? OFTString : ogrType(d.type));
    if (shp && asText) fd.SetWidth(d.width);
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
        if (!shp && fields[i].type == FieldType::DateTime) {
          // The device's wall clock with its zone; a text that is no date is no value.
          OGRField date;
          if (OGRParseDate(utf8.constData(), &date, 0)) feature.SetField(idx, &date);
          else feature.SetFieldNull(idx);
          continue;
        }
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
bool writeStyles(GDALDataset& ds, const OgrJob& job, QString* error) {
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
  const QByteArray& qml = job.styleQml;
  const QDateTime& now = job.styleTime;
  for (const Layer& l : job.survey->layers) {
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

void write(const OgrJob& job, OgrOutcome& out) {
  auto fail = [&out](OgrStep step, const QString& detail) {
    out.failed = step;
    out.detail = detail;
  };
  registerDrivers();
  QuietErrors quiet;
  OGRSpatialReference srs;
  if (srs.importFromEPSG(job.epsg) != OGRERR_NONE) return fail(OgrStep::CoordinateSystem, gdalError());
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);

  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(job.geopackage ? "GPKG" : "ESRI Shapefile");
  if (!driver) return fail(OgrStep::Driver, QString());
  QString error;
  std::unique_ptr<GDALDataset> ds(
      driver->Create(QFile::encodeName(job.target).constData(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!ds) return fail(OgrStep::Create, gdalError());
  // One transaction for the whole GeoPackage: thousands of rows in one commit.
  const bool transaction = job.geopackage && ds->StartTransaction() == OGRERR_NONE;
  for (const Layer& l : job.survey->layers) {
    if (!writeLayer(*ds, job, l, srs, &error)) {
      out.layer = l.name;
      return fail(OgrStep::Layer, error);
    }
  }
  if (job.geopackage && !writeStyles(*ds, job, &error)) return fail(OgrStep::Styles, error);
  if (transaction && ds->CommitTransaction() != OGRERR_NONE) return fail(OgrStep::Finish, gdalError());
  // Closing writes the last pages and headers; a failure there is a failed export.
  CPLErrorReset();
  GDALClose(GDALDataset::ToHandle(ds.release()));
  if (CPLGetLastErrorType() >= CE_Failure) return fail(OgrStep::Finish, gdalError());
}

}  // namespace

}  // namespace vantrel::gis

extern "C" {

// Writes job->survey as the job says; out->failed names the step that failed, if any.
void vantrel_ogr_write(const vantrel::gis::OgrJob* job, vantrel::gis::OgrOutcome* out) { vantrel::gis::write(*job, *out); }

// The .prj text (ESRI WKT) of the geographic system `epsg`; "" when it cannot be made.
void vantrel_prj_text(int epsg, QByteArray* out) {
  OGRSpatialReference srs;
  out->clear();
  if (srs.importFromEPSG(epsg) != OGRERR_NONE) return;
  char* wkt = nullptr;
  const char* const options[] = {"FORMAT=WKT1_ESRI", nullptr};
  if (srs.exportToWkt(&wkt, options) == OGRERR_NONE && wkt) *out = wkt;
  CPLFree(wkt);
}

}  // extern "C"
