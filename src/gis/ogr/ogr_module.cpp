// The GDAL module (libvantrel_gdal.so): the survey's layers through GDAL/OGR into one
// GeoPackage (with the QGIS layer style in layer_styles) or a set of shapefiles, and the
// .prj text of a datum. Loaded on first use (platform/gdal_module.h), so that GDAL's
// libraries load only in a run that exports; it calls nothing of the program.
#include "gis/ogr/ogr_api.h"
#include "gis/ogr/gpkg_inventory.h"
#include "state/bilingual.h"

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vantrel::gis {

namespace {

std::mutex& registration() {
  static std::mutex m;
  return m;
}

void registerDrivers() {
  const std::lock_guard lock(registration());
  static bool all = false;
  if (!all) GDALAllRegister();
  all = true;
}

// The drivers the survey's export writes with, alone: GDAL's others (some two hundred, with
// their option lists) took about 8 MB of the export's peak memory and were never used. A
// later registerDrivers adds the rest.
void registerWriteDrivers() {
  const std::lock_guard lock(registration());
  static bool done = false;
  if (!done) {
    RegisterOGRGeoPackage();
    RegisterOGRShape();
  }
  done = true;
}

// GDAL's last error, for the message; the system's when GDAL gave none (a write the disk
// refused), so that a message never ends without its reason.
QString gdalError() {
  const QString gdal = QString::fromUtf8(CPLGetLastErrorMsg());
  if (!gdal.isEmpty()) return gdal;
  if (errno != 0) return QString::fromLocal8Bit(std::strerror(errno));
  return QStringLiteral("GDAL gave no reason");
}

// Keeps GDAL's errors off standard error while the export runs; they go into the message.
struct QuietErrors {
  QuietErrors() {
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
    errno = 0;  // what gdalError falls back on is this job's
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

// The R-tree of a GeoPackage layer, packed in one go. GDAL fills it at close one row at a
// time through SQLite's R-tree (about 7 µs a row, which for 15,000 points was a third of
// the export); here the layer is made with the index's tables, triggers and extension row
// while it is still empty (GDAL's own CreateSpatialIndex), the trigger that indexes each
// inserted row is set aside while the rows go in, and the tree's nodes are then written
// straight into its tables, sorted tile by tile, before the trigger is put back. The index
// holds the same boxes SQLite would store (its rounding of each bound to a float).
struct IndexEntry {
  GIntBig fid = 0;
  float box[4] = {};  // min x, max x, min y, max y
};

// SQLite's R-tree stores a float that never lies inside the double's bounds: a lower bound
// rounded down, an upper one rounded up, as it does with its own factors.
constexpr double kTowards = 1.0 - 1.0 / 8388608.0, kAway = 1.0 + 1.0 / 8388608.0;
float boundDown(double d) {
  float f = static_cast<float>(d);
  if (f > d) f = static_cast<float>(d * (d < 0 ? kAway : kTowards));
  return f;
}
float boundUp(double d) {
  float f = static_cast<float>(d);
  if (f < d) f = static_cast<float>(d * (d < 0 ? kTowards : kAway));
  return f;
}

IndexEntry indexEntry(GIntBig fid, const Feature& f) {
  IndexEntry e;
  e.fid = fid;
  const auto [x0, x1] = std::minmax_element(f.x.begin(), f.x.end());
  const auto [y0, y1] = std::minmax_element(f.y.begin(), f.y.end());
  e.box[0] = boundDown(*x0), e.box[1] = boundUp(*x1), e.box[2] = boundDown(*y0), e.box[3] = boundUp(*y1);
  return e;
}

QByteArray quotedName(const QByteArray& name) {
  QByteArray q = name;
  q.replace('"', "\"\"");
  return '"' + q + '"';
}
QByteArray quotedText(const QByteArray& text) {
  QByteArray q = text;
  q.replace('\'', "''");
  return '\'' + q + '\'';
}

// Runs one statement of SQLite's own SQL; false with GDAL's message when it failed.
bool runSql(GDALDataset& ds, const QByteArray& sql, QString* error) {
  CPLErrorReset();
  if (OGRLayer* result = ds.ExecuteSQL(sql.constData(), nullptr, "SQLITE")) ds.ReleaseResultSet(result);
  if (CPLGetLastErrorType() >= CE_Failure) {
    *error = gdalError();
    return false;
  }
  return true;
}

// The first column of the first row of a query; nothing when there is none.
std::optional<QByteArray> queryText(GDALDataset& ds, const QByteArray& sql) {
  CPLErrorReset();
  OGRLayer* result = ds.ExecuteSQL(sql.constData(), nullptr, "SQLITE");
  if (!result) return std::nullopt;
  std::optional<QByteArray> out;
  if (OGRFeature* f = result->GetNextFeature()) {
    if (f->IsFieldSetAndNotNull(0)) out = QByteArray(f->GetFieldAsString(0));
    OGRFeature::DestroyFeature(f);
  }
  ds.ReleaseResultSet(result);
  return out;
}

struct PackedIndex {
  QByteArray rtree;        // the R-tree's table
  QByteArray insertTrigger;  // its insert trigger's SQL, put back once the rows are in
  int nodeSize = 0;        // bytes of a node, as the table was made
};

// The empty index of a new layer, its insert trigger set aside.
bool prepareIndex(GDALDataset& ds, OGRLayer& layer, PackedIndex& index, QString* error) {
  const QByteArray table = layer.GetName(), column = layer.GetGeometryColumn();
  index.rtree = "rtree_" + table + '_' + column;
  if (!runSql(ds, "SELECT CreateSpatialIndex(" + quotedText(table) + ", " + quotedText(column) + ")", error))
    return false;
  const QByteArray trigger = index.rtree + "_insert";
  const auto sql =
      queryText(ds, "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = " + quotedText(trigger));
  const auto size =
      queryText(ds, "SELECT length(data) FROM " + quotedName(index.rtree + "_node") + " WHERE nodeno = 1");
  index.nodeSize = size ? size->toInt() : 0;
  if (!sql || index.nodeSize < 4 + 2 * 24) {
    *error = gdalError();
    if (error->isEmpty()) *error = QStringLiteral("no spatial index was made");
    return false;
  }
  index.insertTrigger = *sql;
  return runSql(ds, "DROP TRIGGER " + quotedName(trigger), error);
}

void putBigEndian(char* at, quint64 v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) at[i] = static_cast<char>(v & 0xFF);
}

// The tree over `entries`, its nodes and the rows of its tables, then the trigger back.
bool fillIndex(GDALDataset& ds, const PackedIndex& index, std::vector<IndexEntry> entries, QString* error) {
  constexpr int kCell = 8 + 4 * 4;
  const size_t fanout = static_cast<size_t>((index.nodeSize - 4) / kCell);
  struct Node {
    float box[4];
    std::vector<IndexEntry> cells;  // a leaf's rows, or the children (fid: their index in `nodes`)
    int depth = 0;
    GIntBig number = 0;
  };
  std::vector<Node> nodes;
  auto boxOf = [](const std::vector<IndexEntry>& cells, float* box) {
    box[0] = box[2] = std::numeric_limits<float>::infinity();
    box[1] = box[3] = -std::numeric_limits<float>::infinity();
    for (const IndexEntry& c : cells) {
      box[0] = std::min(box[0], c.box[0]), box[1] = std::max(box[1], c.box[1]);
      box[2] = std::min(box[2], c.box[2]), box[3] = std::max(box[3], c.box[3]);
    }
  };
  // Sort-tile-recursive packing: slices by x, runs by y within a slice, a node per run.
  std::vector<IndexEntry> level = std::move(entries);
  int depth = 0;
  std::vector<size_t> levelNodes;
  do {
    const size_t count = level.size(), groups = (count + fanout - 1) / fanout;
    const size_t slices = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(groups))));
    const size_t perSlice = slices * fanout;
    auto centre = [](const IndexEntry& e, int axis) { return double(e.box[axis]) + double(e.box[axis + 1]); };
    std::stable_sort(level.begin(), level.end(),
                     [&](const IndexEntry& a, const IndexEntry& b) { return centre(a, 0) < centre(b, 0); });
    std::vector<IndexEntry> next;
    levelNodes.clear();
    for (size_t s = 0; s < count; s += perSlice) {
      const auto end = level.begin() + static_cast<std::ptrdiff_t>(std::min(count, s + perSlice));
      std::stable_sort(level.begin() + static_cast<std::ptrdiff_t>(s), end,
                       [&](const IndexEntry& a, const IndexEntry& b) { return centre(a, 2) < centre(b, 2); });
      for (auto it = level.begin() + static_cast<std::ptrdiff_t>(s); it < end;) {
        const auto stop = it + static_cast<std::ptrdiff_t>(std::min<size_t>(fanout, static_cast<size_t>(end - it)));
        Node n;
        n.cells.assign(it, stop);
        n.depth = depth;
        boxOf(n.cells, n.box);
        IndexEntry up;
        up.fid = static_cast<GIntBig>(nodes.size());
        std::copy(n.box, n.box + 4, up.box);
        levelNodes.push_back(nodes.size());
        nodes.push_back(std::move(n));
        next.push_back(up);
        it = stop;
      }
    }
    level = std::move(next);
    ++depth;
  } while (level.size() > 1);
  if (nodes.empty()) return runSql(ds, index.insertTrigger, error);

  // The root is node 1; the others are numbered from 2, level by level from the top.
  const size_t root = levelNodes.front();
  nodes[root].number = 1;
  GIntBig number = 2;
  for (size_t i = nodes.size(); i-- > 0;)
    if (i != root) nodes[i].number = number++;

  const QByteArray nodeTable = quotedName(index.rtree + "_node"), rowidTable = quotedName(index.rtree + "_rowid"),
                   parentTable = quotedName(index.rtree + "_parent");
  auto blobOf = [&](const Node& n, bool isRoot) {
    QByteArray data(index.nodeSize, '\0');
    if (isRoot) putBigEndian(data.data(), static_cast<quint64>(n.depth), 2);
    putBigEndian(data.data() + 2, n.cells.size(), 2);
    char* at = data.data() + 4;
    for (const IndexEntry& c : n.cells) {
      const GIntBig id = n.depth == 0 ? c.fid : nodes[static_cast<size_t>(c.fid)].number;
      putBigEndian(at, static_cast<quint64>(id), 8);
      for (int k = 0; k < 4; ++k) {
        quint32 bits;
        std::memcpy(&bits, &c.box[k], 4);
        putBigEndian(at + 8 + 4 * k, bits, 4);
      }
      at += kCell;
    }
    return "X'" + data.toHex() + "'";
  };
  if (!runSql(ds, "UPDATE " + nodeTable + " SET data = " + blobOf(nodes[root], true) + " WHERE nodeno = 1", error))
    return false;
  // Many rows a statement, fewer than SQLite's limit of terms.
  constexpr int kRowsAStatement = 400;
  std::vector<QByteArray> nodeRows, rowidRows, parentRows;
  // Each row's leaf, in the order of the rows: appended to the table's end, and read by
  // SQLite from one JSON array (id times 2^32 plus leaf), many times faster to take in
  // than a VALUES row each.
  std::vector<std::pair<GIntBig, GIntBig>> leafOf;
  for (const Node& n : nodes) {
    if (n.number != 1) nodeRows.push_back('(' + QByteArray::number(n.number) + ',' + blobOf(n, false) + ')');
    for (const IndexEntry& c : n.cells) {
      if (n.depth == 0) {
        leafOf.emplace_back(c.fid, n.number);
      } else {
        parentRows.push_back('(' + QByteArray::number(nodes[static_cast<size_t>(c.fid)].number) + ',' +
                             QByteArray::number(n.number) + ')');
      }
    }
  }
  auto insertAll = [&](const QByteArray& into, const std::vector<QByteArray>& rows) {
    for (size_t i = 0; i < rows.size(); i += kRowsAStatement) {
      QByteArray sql = "INSERT INTO " + into + " VALUES ";
      for (size_t k = i; k < std::min(rows.size(), i + kRowsAStatement); ++k) {
        if (k > i) sql += ',';
        sql += rows[k];
      }
      if (!runSql(ds, sql, error)) return false;
    }
    return true;
  };
  std::sort(leafOf.begin(), leafOf.end());
  auto rowidsAsJson = [&] {
    constexpr GIntBig kShift = GIntBig(1) << 32;
    if (leafOf.empty() || leafOf.back().first >= std::numeric_limits<GIntBig>::max() / kShift) return false;
    QByteArray sql = "INSERT INTO " + rowidTable +
                     "(rowid, nodeno) SELECT value / 4294967296, value % 4294967296 FROM json_each('[";
    sql.reserve(sql.size() + static_cast<qsizetype>(leafOf.size()) * 16 + 8);
    for (size_t i = 0; i < leafOf.size(); ++i) {
      if (i) sql += ',';
      sql += QByteArray::number(leafOf[i].first * kShift + leafOf[i].second);
    }
    sql += "]')";
    QString ignored;
    return runSql(ds, sql, &ignored);
  };
  // A SQLite without JSON takes them as VALUES rows.
  if (!rowidsAsJson()) {
    for (const auto& [fid, leaf] : leafOf)
      rowidRows.push_back('(' + QByteArray::number(fid) + ',' + QByteArray::number(leaf) + ')');
  }
  return insertAll(nodeTable, nodeRows) && insertAll(rowidTable + "(rowid, nodeno)", rowidRows) &&
         insertAll(parentTable + "(nodeno, parentnode)", parentRows) && runSql(ds, index.insertTrigger, error);
}

bool writeLayer(GDALDataset& ds, const OgrJob& job, const Layer& l, Layer* release, OGRSpatialReference& srs,
                QString* error) {
  const bool shp = !job.geopackage;
  const QByteArray name = (shp ? job.shapeBase + QLatin1Char('_') + l.name : l.name).toUtf8();
  char** options = nullptr;
  if (shp) options = CSLSetNameValue(options, "ENCODING", "UTF-8");
  // A GeoPackage's index is made by prepareIndex and fillIndex, not row by row at close.
  else options = CSLSetNameValue(options, "SPATIAL_INDEX", "NO");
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
  PackedIndex index;
  if (!shp && !prepareIndex(ds, *layer, index, error)) return false;
  std::vector<IndexEntry> entries;
  if (!shp) entries.reserve(l.features.size());
  OGRFeatureDefn* defn = layer->GetLayerDefn();
  std::string cutText;
  for (size_t fi = 0; fi < l.features.size(); ++fi) {
    const Feature& f = l.features[fi];
    OGRFeature feature(defn);
    const Row& row = f.values;
    for (size_t i = 0; i < row.size() && i < fields.size(); ++i) {
      const int idx = static_cast<int>(i);
      switch (row.kind(i)) {
        case Row::Kind::Integer: feature.SetField(idx, static_cast<GIntBig>(row.integer(i))); break;
        case Row::Kind::Real: feature.SetField(idx, row.real(i)); break;
        case Row::Kind::Null: feature.SetFieldNull(idx); break;
        case Row::Kind::Text: {
          const char* text = row.utf8(i);
          if (!shp && fields[i].type == FieldType::DateTime) {
            // The device's wall clock with its zone; a text that is no date is no value.
            OGRField date;
            if (OGRParseDate(text, &date, 0)) feature.SetField(idx, &date);
            else feature.SetFieldNull(idx);
            break;
          }
          // A shapefile's text column holds its width in bytes: cut at a whole character.
          const auto size = static_cast<qsizetype>(row.utf8Size(i));
          if (shp && fields[i].width > 0 && size > fields[i].width) {
            qsizetype cut = fields[i].width;
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
            cutText.assign(text, static_cast<size_t>(cut));
            text = cutText.c_str();
          }
          feature.SetField(idx, text);
          break;
        }
      }
    }
    feature.SetGeometryDirectly(geometryOf(l, f).release());
    if (layer->CreateFeature(&feature) != OGRERR_NONE) {
      *error = gdalError();
      return false;
    }
    if (!shp) entries.push_back(indexEntry(feature.GetFID(), f));
    // Its memory serves the rows still to come and SQLite's pages.
    if (release) release->features[fi].values = Row();
  }
  if (shp) return true;
  if (!fillIndex(ds, index, std::move(entries), error)) return false;
  // The points without a drawing, found by an index (a project's layer of them reads them only).
  if (job.indexDrawing && l.styled)
    return runSql(ds, "CREATE INDEX " + quotedName(name + "_map_sym") + " ON " + quotedName(name) + " (map_sym)", error);
  return true;
}

// The columns of QGIS's style table.
bool addStyleColumns(OGRLayer& styles, QString* error) {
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
    if (styles.CreateField(&fd) != OGRERR_NONE) {
      *error = gdalError();
      return false;
    }
  }
  return true;
}

// The description of the style rows the export writes, by which a later export knows them.
constexpr const char* kOwnStyle = "Vantrel: the map's symbols";

// The QGIS style table of a package there: the export's own rows of the survey's tables go,
// the user's styles of them stay but no longer as their default.
bool clearStyles(GDALDataset& ds, const OgrJob& job, QString* error) {
  QByteArray tables;
  for (const Layer& l : job.survey->layers) tables += (tables.isEmpty() ? "" : ",") + quotedText(l.name.toUtf8());
  if (tables.isEmpty()) return true;
  return runSql(ds, "DELETE FROM layer_styles WHERE description = " + quotedText(kOwnStyle) + " AND f_table_name IN (" + tables + ")",
                error) &&
         runSql(ds, "UPDATE layer_styles SET useAsDefault = 0 WHERE f_table_name IN (" + tables + ")", error);
}

// The QGIS style table of a GeoPackage, as QGIS makes it, with one default style per
// styled layer.
bool writeStyles(GDALDataset& ds, const OgrJob& job, QString* error) {
  OGRLayer* styles = job.update ? ds.GetLayerByName("layer_styles") : nullptr;
  if (styles && !clearStyles(ds, job, error)) return false;
  if (!styles) {
    char** options = CSLSetNameValue(nullptr, "FID", "id");
    styles = ds.CreateLayer("layer_styles", nullptr, wkbNone, options);
    CSLDestroy(options);
    if (!styles) {
      *error = gdalError();
      return false;
    }
    if (!addStyleColumns(*styles, error)) return false;
  }
  const QDateTime& now = job.styleTime;
  for (size_t i = 0; i < job.survey->layers.size() && i < job.styleQml.size(); ++i) {
    const Layer& l = job.survey->layers[i];
    const QByteArray& qml = job.styleQml[i];
    if (qml.isEmpty()) continue;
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
    f.SetField("description", kOwnStyle);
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

// A copy of the package there, opened to write into once the earlier export's own tables
// and the triggers that are not GDAL's have gone (the latter with none of them run).
std::unique_ptr<GDALDataset> openToUpdate(const OgrJob& job, QString* error) {
  // The copy is looked at again, as it is now: what the plan did not name is not written over.
  GpkgInventory copy;
  if (!readInventory(job.target, copy, error, job.japanese)) return nullptr;
  QStringList unplanned = copy.foreignDefinitions;
  for (const QString& t : copy.foreignTriggers)
    if (!job.dropTriggers.contains(t)) unplanned << t;
  if (!unplanned.isEmpty()) {
    *error = tr2(job.japanese, "GeoPackage が計画の後で変わりました: %1", "The GeoPackage changed since the plan: %1")
                 .arg(unplanned.join(QStringLiteral(", ")));
    return nullptr;
  }
  if (!dropTriggers(job.target, copy.foreignTriggers, error)) return nullptr;
  // Looked at again as SQLite will read it: a trigger whose row a drop left would run within
  // GDAL's writes.
  if (!copy.foreignTriggers.isEmpty()) {
    GpkgInventory after;
    if (!readInventory(job.target, after, error, job.japanese)) return nullptr;
    if (!after.foreignTriggers.isEmpty() || !after.foreignDefinitions.isEmpty()) {
      *error = tr2(job.japanese, "GeoPackage から取り除けない定義があります: %1", "The GeoPackage holds definitions that could not be taken away: %1")
                   .arg((after.foreignTriggers + after.foreignDefinitions).join(QStringLiteral(", ")));
      return nullptr;
    }
  }
  const char* const drivers[] = {"GPKG", nullptr};
  std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(job.target).constData(),
                                                    GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers, nullptr, nullptr));
  if (!ds) {
    *error = gdalError();
    return nullptr;
  }
  for (const QString& table : job.dropTables) {
    const QByteArray name = table.toUtf8();
    bool dropped = false;
    for (int i = 0; i < ds->GetLayerCount() && !dropped; ++i)
      if (QString::fromUtf8(ds->GetLayer(i)->GetName()).compare(table, Qt::CaseInsensitive) == 0) {
        if (ds->DeleteLayer(i) != OGRERR_NONE) {
          *error = gdalError();
          return nullptr;
        }
        dropped = true;
      }
    // A table GDAL does not list as a layer.
    if (!dropped && !runSql(*ds, "DROP TABLE IF EXISTS " + quotedName(name), error)) return nullptr;
  }
  return ds;
}

void write(const OgrJob& job, OgrOutcome& out) {
  auto fail = [&out](OgrStep step, const QString& detail) {
    out.failed = step;
    out.detail = detail;
  };
  registerWriteDrivers();
  QuietErrors quiet;
  OGRSpatialReference srs;
  if (srs.importFromEPSG(job.epsg) != OGRERR_NONE) return fail(OgrStep::CoordinateSystem, gdalError());
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);

  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(job.geopackage ? "GPKG" : "ESRI Shapefile");
  if (!driver) return fail(OgrStep::Driver, QString());
  QString error;
  // The rows go in once and in order: SQLite's default page cache (megabytes no page is
  // read back from) was a tenth of the export's peak memory.
  CPLConfigOptionSetter smallCache("OGR_SQLITE_CACHE", "1", true);
  // The layers' last_change is the styles' time: a change made to a layer later shows.
  const QByteArray written = job.styleTime.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toUtf8();
  CPLConfigOptionSetter currentDate("OGR_CURRENT_DATE", written.constData(), true);
  std::unique_ptr<GDALDataset> ds = job.update ? openToUpdate(job, &error)
                                               : std::unique_ptr<GDALDataset>(driver->Create(
                                                     QFile::encodeName(job.target).constData(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!ds) return fail(OgrStep::Create, error.isEmpty() ? gdalError() : error);
  // One transaction for the whole GeoPackage: thousands of rows in one commit.
  const bool transaction = job.geopackage && ds->StartTransaction() == OGRERR_NONE;
  for (size_t li = 0; li < job.survey->layers.size(); ++li) {
    const Layer& l = job.survey->layers[li];
    if (!writeLayer(*ds, job, l, job.release ? &job.release->layers[li] : nullptr, srs, &error)) {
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

// GDAL's command-line style options, freed with the object.
struct Args {
  std::vector<QByteArray> words;
  void add(const QByteArray& w) { words.push_back(w); }
  void add(double v) { words.push_back(QByteArray::number(v, 'g', 17)); }
  std::vector<char*> argv() {
    std::vector<char*> out;
    for (QByteArray& w : words) out.push_back(w.data());
    out.push_back(nullptr);
    return out;
  }
};

void writeSheet(const SheetJob& job, SheetOutcome& out) {
  registerDrivers();
  QuietErrors quiet;
  const QByteArray image = QFile::encodeName(job.image), target = QFile::encodeName(job.target);
  GDALDatasetH src = GDALOpenEx(image.constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  if (!src) {
    out.detail = gdalError();
    return;
  }
  const double w = GDALGetRasterXSize(src), h = GDALGetRasterYSize(src);
  const QByteArray srs = "EPSG:" + QByteArray::number(job.epsg);
  int usageError = 0;
  GDALDatasetH done = nullptr;
  if (job.rectangle && job.tiePoints.size() == 4) {
    // The corners as they are: the pixels copied, the georeference added.
    double ulx = job.tiePoints[0].lon, uly = job.tiePoints[0].lat, lrx = ulx, lry = uly;
    for (const SheetTiePoint& t : job.tiePoints) {
      if (t.u == 0 && t.v == 0) ulx = t.lon, uly = t.lat;
      if (t.u == 1 && t.v == 1) lrx = t.lon, lry = t.lat;
    }
    Args a;
    for (const char* w0 : {"-of", "GTiff", "-co", "COMPRESS=DEFLATE", "-co", "TILED=YES", "-a_srs"}) a.add(QByteArray(w0));
    a.add(srs);
    a.add(QByteArray("-a_ullr"));
    a.add(ulx), a.add(uly), a.add(lrx), a.add(lry);
    auto argv = a.argv();
    GDALTranslateOptions* o = GDALTranslateOptionsNew(argv.data(), nullptr);
    done = GDALTranslate(target.constData(), src, o, &usageError);
    GDALTranslateOptionsFree(o);
  } else {
    // Tie points on the image, then a warp through them (thin plate: exact at each point).
    Args a;
    for (const char* w0 : {"-of", "VRT", "-a_srs"}) a.add(QByteArray(w0));
    a.add(srs);
    for (const SheetTiePoint& t : job.tiePoints) {
      a.add(QByteArray("-gcp"));
      a.add(t.u * w), a.add(t.v * h), a.add(t.lon), a.add(t.lat);
    }
    auto argv = a.argv();
    GDALTranslateOptions* o = GDALTranslateOptionsNew(argv.data(), nullptr);
    const QByteArray vrtName = "/vsimem/vantrel_sheet_" + QByteArray::number(reinterpret_cast<quintptr>(&job)) + ".vrt";
    GDALDatasetH tied = GDALTranslate(vrtName.constData(), src, o, &usageError);
    GDALTranslateOptionsFree(o);
    if (tied) {
      Args b;
      for (const char* w0 : {"-of", "GTiff", "-co", "COMPRESS=DEFLATE", "-co", "TILED=YES", "-tps", "-r", "near",
                             "-dstalpha", "-t_srs"})
        b.add(QByteArray(w0));
      b.add(srs);
      auto bargv = b.argv();
      GDALWarpAppOptions* wo = GDALWarpAppOptionsNew(bargv.data(), nullptr);
      done = GDALWarp(target.constData(), nullptr, 1, &tied, wo, &usageError);
      GDALWarpAppOptionsFree(wo);
      GDALClose(tied);
    }
    VSIUnlink(vrtName.constData());
  }
  GDALClose(src);
  if (!done) {
    out.detail = gdalError();
    return;
  }
  CPLErrorReset();
  GDALClose(done);
  if (CPLGetLastErrorType() >= CE_Failure) {
    out.detail = gdalError();
    return;
  }
  out.ok = true;
}

bool writeZip(const QString& target, const std::vector<ZipEntry>& entries, QString* detail) {
  QuietErrors quiet;
  void* zip = CPLCreateZip(QFile::encodeName(target).constData(), nullptr);
  if (!zip) {
    *detail = gdalError();
    return false;
  }
  bool ok = true;
  for (const ZipEntry& e : entries) {
    if (CPLCreateFileInZip(zip, e.name.constData(), nullptr) != CE_None ||
        CPLWriteFileInZip(zip, e.bytes.constData(), static_cast<int>(e.bytes.size())) != CE_None ||
        CPLCloseFileInZip(zip) != CE_None) {
      ok = false;
      break;
    }
  }
  if (CPLCloseZip(zip) != CE_None) ok = false;
  if (!ok) *detail = gdalError();
  return ok;
}

// Entries of a project archive read at most: a project file and the few files QGIS keeps
// beside it. The count is the one the archive's end record gives, which GDAL's reader goes by.
constexpr int kMostZipEntries = 1000;
// An entry's name at most (bytes, and folders deep), and the central directory's bytes: GDAL
// lists every folder of every name before anything is read.
constexpr int kMostZipNameBytes = 512;
constexpr int kMostZipDepth = 8;
constexpr qint64 kMostZipDirectory = 1 << 20;

quint32 littleEndian(const QByteArray& b, qsizetype at, int bytes) {
  quint32 v = 0;
  for (int i = bytes; i-- > 0;) v = v << 8 | static_cast<uchar>(b[at + i]);
  return v;
}

// The archive's last end record (the one readers go by) and where it starts in the file, or why not.
std::optional<std::pair<QByteArray, qint64>> zipEndRecord(QFile& f, QString* detail) {
  const qint64 tail = std::min<qint64>(f.size(), 0xFFFF + 22);
  if (!f.seek(f.size() - tail)) {
    *detail = f.errorString();
    return std::nullopt;
  }
  const QByteArray end = f.read(tail);
  if (end.size() != tail) {
    *detail = f.errorString();
    return std::nullopt;
  }
  const qsizetype at = end.lastIndexOf(QByteArray("PK\x05\x06", 4));
  if (at < 0 || end.size() - at < 22) {
    *detail = QStringLiteral("not a zip archive");
    return std::nullopt;
  }
  // The larger form's records (zip64) give counts of eight bytes: no project needs them.
  if (end.contains(QByteArray("PK\x06\x07", 4)) || end.contains(QByteArray("PK\x06\x06", 4))) {
    *detail = QStringLiteral("the archive is in the zip64 form");
    return std::nullopt;
  }
  return std::make_pair(end.mid(at, 22), f.size() - tail + at);
}

// Each name of the central directory `dir` within its bounds, `entries` of them; "" or why not.
QString zipNamesWithin(const QByteArray& dir, quint32 entries) {
  qsizetype at = 0;
  for (quint32 i = 0; i < entries; ++i) {
    if (dir.size() - at < 46 || !dir.mid(at, 4).startsWith(QByteArray("PK\x01\x02", 4)))
      return QStringLiteral("the archive's central directory is damaged");
    const quint32 name = littleEndian(dir, at + 28, 2), extra = littleEndian(dir, at + 30, 2), comment = littleEndian(dir, at + 32, 2);
    if (name > kMostZipNameBytes) return QStringLiteral("an entry's name is longer than %1 bytes").arg(kMostZipNameBytes);
    if (dir.size() - at - 46 < qsizetype(name) + extra + comment) return QStringLiteral("the archive's central directory is damaged");
    const QByteArray n = dir.mid(at + 46, name);
    if (n.count('/') + n.count('\\') > kMostZipDepth) return QStringLiteral("an entry's name is more than %1 folders deep").arg(kMostZipDepth);
    at += 46 + name + extra + comment;
  }
  return {};
}

// The entries the archive's end record says it holds (as the reader finds it: the last one),
// the central directory's size and every name in it within bounds, or why it is not read:
// before anything walks them.
bool zipEntriesWithin(const QString& source, QString* detail) {
  QFile f(source);
  if (!f.open(QIODevice::ReadOnly)) {
    *detail = f.errorString();
    return false;
  }
  const auto end = zipEndRecord(f, detail);
  if (!end) return false;
  const QByteArray& r = end->first;
  // Both counts: the entries on this disk and in all (an archive of one disk has them equal).
  const quint32 here = littleEndian(r, 8, 2), all = littleEndian(r, 10, 2);
  if (std::max(here, all) > quint32(kMostZipEntries)) {
    *detail = QStringLiteral("the archive holds more than %1 entries").arg(kMostZipEntries);
    return false;
  }
  const quint32 size = littleEndian(r, 12, 4), offset = littleEndian(r, 16, 4);
  if (here != all || littleEndian(r, 4, 2) != 0 || littleEndian(r, 6, 2) != 0) {
    *detail = QStringLiteral("the archive spans several disks");
    return false;
  }
  if (size > kMostZipDirectory) {
    *detail = QStringLiteral("the archive's central directory is larger than %1 bytes").arg(kMostZipDirectory);
    return false;
  }
  if (qint64(offset) + size > end->second || !f.seek(offset)) {
    *detail = QStringLiteral("the archive's central directory is damaged");
    return false;
  }
  const QByteArray dir = f.read(size);
  if (dir.size() != qsizetype(size)) {
    *detail = f.error() != QFileDevice::NoError ? f.errorString() : QStringLiteral("the archive's central directory is damaged");
    return false;
  }
  *detail = zipNamesWithin(dir, all);
  return detail->isEmpty();
}

bool readZip(const QString& source, qint64 maxBytes, std::vector<ZipEntry>& entries, QString* detail) {
  if (!zipEntriesWithin(source, detail)) return false;
  QuietErrors quiet;
  const QByteArray root = "/vsizip/{" + QFile::encodeName(source) + "}";
  char** names = VSIReadDirRecursive(root.constData());
  if (!names) {
    *detail = gdalError();
    if (detail->isEmpty()) *detail = QStringLiteral("not a zip archive");
    return false;
  }
  qint64 total = 0;
  bool ok = true;
  for (char** n = names; *n && ok; ++n) {
    const QByteArray path = root + '/' + *n;
    VSIStatBufL st;
    if (VSIStatL(path.constData(), &st) != 0 || VSI_ISDIR(st.st_mode)) continue;
    total += st.st_size;
    if (st.st_size < 0 || total > maxBytes) {
      *detail = QStringLiteral("the archive holds more than %1 bytes").arg(maxBytes);
      ok = false;
      break;
    }
    VSILFILE* f = VSIFOpenL(path.constData(), "rb");
    QByteArray bytes(static_cast<qsizetype>(st.st_size), '\0');
    ok = f && VSIFReadL(bytes.data(), 1, static_cast<size_t>(bytes.size()), f) == static_cast<size_t>(bytes.size());
    if (f) VSIFCloseL(f);
    if (!ok) *detail = gdalError();
    else entries.push_back({QByteArray(*n), bytes});
  }
  CSLDestroy(names);
  return ok;
}

}  // namespace

}  // namespace vantrel::gis

extern "C" {

// Registers the export's drivers ahead of its first write (the command does it while it reads).
void vantrel_gdal_prepare() { vantrel::gis::registerWriteDrivers(); }

// Writes one sheet image as a GeoTIFF as the job says.
void vantrel_sheet_write(const vantrel::gis::SheetJob* job, vantrel::gis::SheetOutcome* out) {
  vantrel::gis::writeSheet(*job, *out);
}

// Writes a zip of the entries.
bool vantrel_zip_write(const QString* target, const std::vector<vantrel::gis::ZipEntry>* entries, QString* detail) {
  return vantrel::gis::writeZip(*target, *entries, detail);
}

// The WKT2 text of the coordinate system `epsg`; "" when it cannot be made.
void vantrel_wkt_text(int epsg, QByteArray* out) {
  OGRSpatialReference srs;
  out->clear();
  if (srs.importFromEPSG(epsg) != OGRERR_NONE) return;
  char* wkt = nullptr;
  const char* const options[] = {"FORMAT=WKT2_2018", nullptr};
  if (srs.exportToWkt(&wkt, options) == OGRERR_NONE && wkt) *out = wkt;
  CPLFree(wkt);
}

// The entries of a zip, within `maxBytes` in all.
bool vantrel_zip_read(const QString* source, qint64 maxBytes, std::vector<vantrel::gis::ZipEntry>* entries, QString* detail) {
  return vantrel::gis::readZip(*source, maxBytes, *entries, detail);
}

// What a GeoPackage holds besides GDAL's own tables.
bool vantrel_gpkg_inventory(const QString* path, vantrel::gis::GpkgInventory* out, QString* detail, bool japanese) {
  return vantrel::gis::readInventory(*path, *out, detail, japanese);
}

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
