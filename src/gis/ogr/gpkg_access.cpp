// The GDAL module's reading of a GeoPackage that comes back from QGIS or QField, and the
// table the field package's export adds to the package it has just written.
#include "gis/gpkg_job.h"
#include "gis/ogr/edit_log.h"
#include "gis/ogr/gpkg_guard.h"
#include "state/bilingual.h"

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vantrel::gis {
namespace {

struct Quiet {
  Quiet() {
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
  }
  ~Quiet() { CPLPopErrorHandler(); }
};

QString lastError() { return QString::fromUtf8(CPLGetLastErrorMsg()); }

void vertices(const OGRGeometry* g, GpkgFeature& f) {
  if (!g || g->IsEmpty()) return;
  const OGRwkbGeometryType t = wkbFlatten(g->getGeometryType());
  const OGRSimpleCurve* curve = nullptr;
  if (t == wkbPoint) {
    const auto* p = g->toPoint();
    f.x.push_back(p->getX());
    f.y.push_back(p->getY());
  } else if (t == wkbLineString) {
    curve = g->toLineString();
  } else if (t == wkbPolygon) {
    curve = g->toPolygon()->getExteriorRing();
    f.holes = g->toPolygon()->getNumInteriorRings();
  } else if (t == wkbMultiPoint && g->toMultiPoint()->getNumGeometries() == 1) {
    return vertices(g->toMultiPoint()->getGeometryRef(0), f);
  } else if (t == wkbMultiLineString && g->toMultiLineString()->getNumGeometries() == 1) {
    return vertices(g->toMultiLineString()->getGeometryRef(0), f);
  } else if (t == wkbMultiPolygon && g->toMultiPolygon()->getNumGeometries() == 1) {
    return vertices(g->toMultiPolygon()->getGeometryRef(0), f);
  } else if (OGR_GT_IsSubClassOf(t, wkbGeometryCollection) != 0) {
    f.parts = g->toGeometryCollection()->getNumGeometries();
  }
  if (curve)
    for (int i = 0; i < curve->getNumPoints(); ++i) {
      f.x.push_back(curve->getX(i));
      f.y.push_back(curve->getY(i));
    }
  f.hasGeometry = !f.x.empty();
}

// The layer's geometry type: a renamed layer is still known by what it holds.
QString layerGeometryType(OGRLayer* layer) {
  return QString::fromUtf8(OGRGeometryTypeToName(wkbFlatten(layer->GetGeomType())));
}

// The vertices a geometry holds, all parts counted, before any is copied.
qint64 vertexCount(const OGRGeometry* g) {
  if (!g) return 0;
  const OGRwkbGeometryType t = wkbFlatten(g->getGeometryType());
  if (t == wkbPoint) return 1;
  if (OGR_GT_IsCurve(t)) return g->toCurve()->getNumPoints();
  if (OGR_GT_IsSurface(t) && t == wkbPolygon) {
    qint64 n = 0;
    for (const OGRLinearRing* ring : *g->toPolygon()) n += ring->getNumPoints();
    return n;
  }
  if (OGR_GT_IsSubClassOf(t, wkbGeometryCollection)) {
    qint64 n = 0;
    for (const OGRGeometry* part : *g->toGeometryCollection()) n += vertexCount(part);
    return n;
  }
  return 0;
}

// The name of a geometry type, made once a type and then shared by every feature of it.
QString typeName(OGRwkbGeometryType type) {
  thread_local std::map<OGRwkbGeometryType, QString> names;
  auto it = names.find(type);
  if (it == names.end()) it = names.emplace(type, QString::fromUtf8(OGRGeometryTypeToName(type))).first;
  return it->second;
}

// A column's values made strings once each: a survey repeats most of its values (a stratum, a
// symbol, a colour, a strike), and every feature holding its own copy of each made the reading
// mostly allocation. The value before is looked at first (a column often holds one value);
// only the first values seen are kept, and a column of distinct values stops being looked up.
class SharedValues {
 public:
  QString text(const char* utf8) {
    const std::string_view bytes(utf8);
    if (lastText_ && lastText_->first == bytes) return lastText_->second;
    return shared(texts_, bytes, lastText_, [&] { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); });
  }
  QString number(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    if (lastNumber_ && lastNumber_->first == bits) return lastNumber_->second;
    return shared(numbers_, bits, lastNumber_, [&] { return QString::number(v, 'g', 17); });
  }

 private:
  static constexpr size_t kKept = 1024;
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Texts = std::unordered_map<std::string, QString, Hash, std::equal_to<>>;
  using Numbers = std::unordered_map<std::uint64_t, QString>;

  // `key`'s string from `map`, made by `make` and kept while there is room.
  template <typename Map, typename Key, typename Make>
  QString shared(Map& map, const Key& key, const typename Map::value_type*& last, Make make) {
    if (misses_ >= kKept) return make();
    auto it = map.find(key);
    if (it == map.end()) {
      if (map.size() >= kKept) {
        ++misses_;
        return make();
      }
      it = map.emplace(typename Map::key_type(key), make()).first;
    }
    last = &*it;  // an element stays where it is while the map grows
    return it->second;
  }

  Texts texts_;
  Numbers numbers_;
  const Texts::value_type* lastText_ = nullptr;
  const Numbers::value_type* lastNumber_ = nullptr;
  size_t misses_ = 0;  // values not kept once the map was full
};

// One table's features as GDAL gives them, the stored geometry's problems (found before GDAL
// read it) set where GDAL's vertices would be; "" or why the whole reading stops, `system`
// set where GDAL failed after the look passed (the disk, the system).
// `done` and `total` count the features of all tables, for the job's progress.
QString readLayer(OGRLayer* layer, const GpkgReadJob& job, ReadStop& stop, const std::map<long long, QString>& problems,
                  GpkgTable& t, qint64& done, qint64 total, bool& system) {
  const bool ja = job.japanese;
  OGRFeatureDefn* defn = layer->GetLayerDefn();
  // GDAL reads a table's definition as it is first asked for: a failure there is the disk's
  // or the system's (the look before read it whole), never a table without those columns.
  if (CPLGetLastErrorType() >= CE_Failure) {
    system = true;
    return tr2(ja, "%1 を読めません: ", "%1 cannot be read: ").arg(t.name) + lastError();
  }
  for (int i = 0; i < defn->GetFieldCount(); ++i) {
    t.fields << QString::fromUtf8(defn->GetFieldDefn(i)->GetNameRef());
    if (defn->GetFieldDefn(i)->GetType() != OFTString) t.nonTextFields << t.fields.back();
  }
  if (const OGRSpatialReference* srs = layer->GetSpatialRef()) {
    const char* code = srs->GetAuthorityCode(nullptr);
    if (code) t.epsg = QByteArray(code).toInt();
  }
  std::vector<SharedValues> shared(static_cast<size_t>(defn->GetFieldCount()));
  layer->ResetReading();
  for (;;) {
    CPLErrorReset();
    std::unique_ptr<OGRFeature> feature(layer->GetNextFeature());
    // A stop inside SQLite ends GDAL's reading as if the table ended: it is told apart here.
    if (stop.why() != ReadStop::Why::None || stop.stopNow(0)) return stop.text(t.name, ja);
    if (!feature) {
      // Everything GDAL reads was looked at before: what fails now is the disk or the system.
      if (CPLGetLastErrorType() >= CE_Failure) {
        system = true;
        return tr2(ja, "%1 を読めません: ", "%1 cannot be read: ").arg(t.name) + lastError();
      }
      return {};
    }
    if (job.progress && ++done % 256 == 0 && !job.progress(done, std::max(total, done)))
      return tr2(ja, "取り消しました", "Cancelled");
    GpkgFeature f;
    f.fid = feature->GetFID();
    f.values.reserve(static_cast<size_t>(defn->GetFieldCount()));
    for (int i = 0; i < defn->GetFieldCount(); ++i) {
      if (!feature->IsFieldSetAndNotNull(i)) f.values.emplace_back();
      else if (defn->GetFieldDefn(i)->GetType() == OFTReal)
        f.values.emplace_back(shared[static_cast<size_t>(i)].number(feature->GetFieldAsDouble(i)));
      else f.values.emplace_back(shared[static_cast<size_t>(i)].text(feature->GetFieldAsString(i)));
    }
    const OGRGeometry* g = feature->GetGeometryRef();
    if (const auto problem = problems.find(f.fid); problem != problems.end()) {
      f.geometryProblem = problem->second;
    } else if (!g && CPLGetLastErrorType() >= CE_Failure) {
      // What GDAL itself could not make of a geometry the look before passed.
      f.geometryProblem = tr2(ja, "ジオメトリを読めません: ", "the geometry cannot be read: ") + lastError();
    } else if (g) {
      if (const qint64 n = vertexCount(g); n > job.bounds.vertices)
        return tr2(ja, "%1 の地物 %2 の頂点が %3 を超えます", "the feature %2 of %1 has more than %3 vertices")
            .arg(t.name)
            .arg(f.fid)
            .arg(job.bounds.vertices);
      f.geometryType = typeName(wkbFlatten(g->getGeometryType()));
      f.curved = OGR_GT_IsNonLinear(g->getGeometryType()) != 0;
      vertices(g, f);
    }
    t.features.push_back(std::move(f));
  }
}

// The job's tables that the package holds as plain tables, read-only, one feature at a time.
// Everything GDAL will read is looked at first by a connection that runs none of the
// package's SQL (gpkg_guard.h); GDAL's own connections then read under the same stop.
void read(const GpkgReadJob& job, GpkgContent& out) {
  const bool ja = job.japanese;
  ReadStop stop(job.cancelled, job.bounds.totalBytes + (64LL << 20));
  bool system = false;
  auto failed = [&](const QString& why) {
    out.tables.clear();
    out.cancelled = stop.why() == ReadStop::Why::Cancelled;
    out.detail = why;
    out.systemFailure = system && !out.cancelled;
  };
  PackageCheck check;
  if (const QString why = checkPackage(job, stop, &check); !why.isEmpty()) {
    system = check.systemFailure;
    return failed(why);
  }
  out.loggedTables = check.logged;
  GDALAllRegister();
  Quiet quiet;
  const QByteArray name = QFile::encodeName(job.path);
  const char* const drivers[] = {"GPKG", nullptr};
  // GDAL opens the package through one connection, which reads GeoPackage's own tables (the
  // look above has bounded them); the bounds go on it once it is open and come off before it
  // closes (`watched` goes before `ds`), and no other connection of the process gets them.
  std::unique_ptr<GDALDataset> ds(GDALDataset::Open(name.constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers));
  // The look above read everything GDAL reads as it opens: a failure now is the disk's or the
  // system's, also one GDAL only reports (it then opens the package without what it could not read).
  system = !ds || CPLGetLastErrorType() >= CE_Failure;
  if (ds && system) return failed(lastError());
  if (!ds) return failed(lastError().isEmpty() ? QStringLiteral("GDAL cannot open the file") : lastError());
  WatchedConnections watched(stop, job.bounds.valueBytes);
  auto* handle = static_cast<sqlite3*>(ds->GetInternalHandle("SQLITE_HANDLE"));
  // A reading no bound can reach is not begun.
  if (!handle) return failed(tr2(ja, "GDAL の接続に読む範囲を付けられません", "GDAL's connection cannot be given the reading's bounds"));
  watched.watch(handle);
  // Progress by features read of all (the counts a package gives are only for the bar).
  qint64 total = 0, done = 0;
  if (job.progress)
    for (const QString& tableName : check.present)
      if (OGRLayer* layer = ds->GetLayerByName(tableName.toUtf8().constData()))
        total += std::max<GIntBig>(layer->GetFeatureCount(FALSE), 0);
  for (const QString& tableName : check.present) {
    CPLErrorReset();
    OGRLayer* layer = ds->GetLayerByName(tableName.toUtf8().constData());
    if (stop.why() != ReadStop::Why::None) return failed(stop.text(tableName, ja));
    if (!layer) {
      // A layer the look found listed that GDAL did not give: its reading of GeoPackage's own
      // tables failed (the disk, the system), never a package without it.
      system = check.layers.contains(tableName.toLower());
      if (system) return failed(tr2(ja, "%1 を読めません: ", "%1 cannot be read: ").arg(tableName) + lastError());
      continue;
    }
    GpkgTable t;
    t.name = QString::fromUtf8(layer->GetName());
    t.geometryType = layerGeometryType(layer);
    const std::map<long long, QString>& problems = check.geometryProblems[tableName.toLower()];
    if (const QString why = readLayer(layer, job, stop, problems, t, done, total, system); !why.isEmpty()) return failed(why);
    out.tables.push_back(std::move(t));
  }
  out.ok = true;
}

// The triggers recording the edits of `layers`, any of the same name first dropped (a layer an
// earlier export made and the user renamed keeps its own).
bool logEdits(GDALDataset& ds, const QStringList& layers) {
  for (const QString& name : layers) {
    if (!ds.GetLayerByName(name.toUtf8().constData())) continue;
    QStringList statements;
    for (const QString& t : editLogTriggerNames(name)) statements << QStringLiteral("DROP TRIGGER IF EXISTS \"%1\"").arg(t);
    statements << editLogTriggerSql(name, name);
    for (const QString& st : statements) {
      CPLErrorReset();
      if (OGRLayer* r = ds.ExecuteSQL(st.toUtf8().constData(), nullptr, nullptr)) ds.ReleaseResultSet(r);
      if (CPLGetLastErrorType() >= CE_Failure) return false;
    }
  }
  return true;
}

// The export's own new tables in the package it has just written, through GDAL.
bool write(const GpkgWriteJob& job, QString* detail) {
  for (const GpkgTableWrite& t : job.tables)
    if (t.createColumns.isEmpty()) {
      *detail = tr2(job.japanese, "表 %1 に列がありません", "the table %1 has no columns").arg(QString::fromUtf8(t.table));
      return false;
    }
  GDALAllRegister();
  Quiet quiet;
  const QByteArray name = QFile::encodeName(job.path);
  const char* const drivers[] = {"GPKG", nullptr};
  std::unique_ptr<GDALDataset> ds(GDALDataset::Open(name.constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers));
  auto fail = [&] {
    *detail = lastError();
    return false;
  };
  if (!ds) return fail();
  if (ds->StartTransaction() != OGRERR_NONE) return fail();
  for (const GpkgTableWrite& t : job.tables) {
    OGRLayer* layer = ds->GetLayerByName(t.table.constData());
    for (int i = 0; i < ds->GetLayerCount(); ++i)
      if (layer && ds->GetLayer(i) == layer && ds->DeleteLayer(i) != OGRERR_NONE) return fail();
    layer = ds->CreateLayer(t.table.constData(), nullptr, wkbNone, nullptr);
    if (!layer) return fail();
    for (const QByteArray& c : t.createColumns) {
      OGRFieldDefn fd(c.constData(), OFTString);
      if (layer->CreateField(&fd) != OGRERR_NONE) return fail();
    }
    for (const GpkgRow& r : t.rows) {
      std::unique_ptr<OGRFeature> f(OGRFeature::CreateFeature(layer->GetLayerDefn()));
      if (!f) return fail();
      for (const auto& [field, value] : r.values) {
        const int idx = f->GetFieldIndex(field.constData());
        if (idx < 0) continue;
        if (!value) f->SetFieldNull(idx);
        else f->SetField(idx, value->toUtf8().constData());
      }
      if (layer->CreateFeature(f.get()) != OGRERR_NONE) return fail();
    }
  }
  if (!logEdits(*ds, job.loggedLayers)) return fail();
  if (ds->CommitTransaction() != OGRERR_NONE) return fail();
  CPLErrorReset();
  GDALClose(GDALDataset::ToHandle(ds.release()));
  if (CPLGetLastErrorType() >= CE_Failure) return fail();
  return true;
}

}  // namespace
}  // namespace vantrel::gis

extern "C" {

// The field package's tables of the GeoPackage at *path, fields as text.
void vantrel_gpkg_read(const QString* path, vantrel::gis::GpkgContent* out) {
  vantrel::gis::GpkgReadJob job;
  job.path = *path;
  vantrel::gis::read(job, *out);
}

// The tables the job names, read-only and within its bounds.
void vantrel_gpkg_read_within(const vantrel::gis::GpkgReadJob* job, vantrel::gis::GpkgContent* out) {
  vantrel::gis::read(*job, *out);
}

// Makes the job's tables in the GeoPackage and fills them, all or nothing.
bool vantrel_gpkg_write(const vantrel::gis::GpkgWriteJob* job, QString* detail) {
  return vantrel::gis::write(*job, detail);
}

}  // extern "C"
