// A field package is outside input: one made hostile through SQLite and OGR (views that
// never end, triggers, virtual tables, rows past the bounds, photos that are FIFOs or links
// out of the package, numbers at the ends of their range) is refused or taken within its
// bounds, and after each import the point file holds the bytes expected and nothing outside
// the data and package folders has changed.
#include "core/cp932.h"
#include "gis/field_package.h"
#include "gis/gis_import.h"
#include "gis/gpkg_job.h"
#include "gis/qgis_project.h"
#include "platform/gdal_module.h"
#include "state/program_state.h"
#include "support/field_export.h"
#include "support/test_env.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <sqlite3.h>

#include <QDir>
#include <QBuffer>
#include <QDirIterator>
#include <QUuid>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <execinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace vantrel;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

// Named: the test files of an area are compiled in batches.
namespace hostile_package {

namespace {

const char* const kSurvey[] = {
    "1,13975500,3566000,120,砂岩,地層面,N30E,45E,1*1,,,2,255,0,0,0,0,255,,,,,,0,",
    "0,13975600,3566100,,泥岩,地層面,N40E,30W,1*2,,,2,0,0,0,0,0,0,,,,,,0,",
    "0,13975700,3566200,,,断層,N10W,80E,1*3,,,2,0,0,0,0,0,0,,,,,,0,",
    "1,13975400,3565900,,,,,,1*4,,線,3,0,128,255,255,0,0,,,,,,2,13975400,3565900,13975600,3566100,",
};

QByteArray surveyBytes() {
  QByteArray b;
  for (const char* l : kSurvey) b += toCp932(QString::fromUtf8(l)) + "\r\n";
  return b;
}

// SQL run on the package as any program could run it (triggers and views as written).
void sql(const QString& gpkg, const QString& statements) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(gpkg).constData(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, statements.toUtf8().constData(), nullptr, nullptr, &error);
  const std::string why = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << why;
}

// The stored geometry of the point `meas` set to `blob` as raw bytes (GDAL's spatial index
// triggers, which need GDAL's SQL functions, left out).
void setGeometry(const QString& gpkg, const char* meas, const QByteArray& blob) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(gpkg).constData(), &db), SQLITE_OK);
  int off = -1;
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &off);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE points SET geom = ?1 WHERE meas_no = ?2", -1, &st, nullptr), SQLITE_OK);
  sqlite3_bind_blob(st, 1, blob.constData(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, meas, -1, SQLITE_TRANSIENT);
  const int rc = sqlite3_step(st);
  sqlite3_finalize(st);
  EXPECT_EQ(sqlite3_changes(db), 1);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_DONE);
}

long long count(const QString& gpkg, const char* query) {
  sqlite3* db = nullptr;
  long long n = -1;
  if (sqlite3_open_v2(QFile::encodeName(gpkg).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, query, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return n;
}

// A field of a feature set through OGR, as QGIS or QField sets it.
void setField(const QString& gpkg, const char* layer, const char* meas, const char* field, const QByteArray& value) {
  GDALAllRegister();
  std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(gpkg).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
  ASSERT_TRUE(ds);
  OGRLayer* l = ds->GetLayerByName(layer);
  ASSERT_TRUE(l);
  l->ResetReading();
  for (auto& f : *l)
    if (QByteArray(f->GetFieldAsString("meas_no")) == meas) {
      f->SetField(field, value.constData());
      ASSERT_EQ(l->SetFeature(f.get()), OGRERR_NONE);
      return;
    }
  FAIL() << "no feature " << meas;
}

// A new point as QField adds it (no identity), with these fields.
void addPoint(const QString& gpkg, double x, double y, const std::map<const char*, QByteArray>& values) {
  GDALAllRegister();
  std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(gpkg).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
  ASSERT_TRUE(ds);
  OGRLayer* l = ds->GetLayerByName("points");
  OGRFeature f(l->GetLayerDefn());
  // A new feature carries its own identity, as the field form gives it.
  if (l->GetLayerDefn()->GetFieldIndex("uid") >= 0)
    f.SetField("uid", QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8().constData());
  for (const auto& [k, v] : values) f.SetField(k, v.constData());
  f.SetGeometryDirectly(new OGRPoint(x, y));
  ASSERT_EQ(l->CreateFeature(&f), OGRERR_NONE);
}

// Every file under `root` but the data and package folders, with its bytes (links as their target's name).
std::map<QString, QByteArray> outside(const QString& root, const QStringList& skip) {
  std::map<QString, QByteArray> out;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    bool skipped = false;
    for (const QString& s : skip) skipped = skipped || p == s || p.startsWith(s + QLatin1Char('/'));
    if (skipped) continue;
    const QFileInfo fi(p);
    out[p] = fi.isSymLink() ? fi.symLinkTarget().toUtf8() : fi.isFile() ? fileBytes(p) : QByteArray("<folder>");
  }
  return out;
}

// A field's type changed to a number, as a GIS changes it: the texts stay in the table, and
// GDAL reads them as numbers (0 for most).
void retype(const QString& gpkg, const char* layer, const char* field) {
  GDALAllRegister();
  std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(gpkg).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
  ASSERT_TRUE(ds);
  OGRLayer* l = ds->GetLayerByName(layer);
  ASSERT_TRUE(l);
  OGRFieldDefn real(field, OFTReal);
  ASSERT_EQ(l->AlterFieldDefn(l->GetLayerDefn()->GetFieldIndex(field), &real, ALTER_TYPE_FLAG), OGRERR_NONE);
}

struct Package {
  TempHome home;
  QString data, points, package, gpkg, secret;
  Package() {
    programState().language_mode = QStringLiteral("English");
    data = home.file("data");
    QDir().mkpath(data + "/chisou_men");
    points = data + "/chisou_men/pts.csv";
    writeFileBytes(points, surveyBytes());
    package = home.file("phone");
    const gis::FieldPackageResult w = test::exportForTheField(data, points, package);
    EXPECT_TRUE(w.ok) << w.error.toStdString();
    gpkg = package + "/survey.gpkg";
    // A picture of the user's, outside both folders.
    QDir().mkpath(home.file("private"));
    secret = home.file("private/family.png");
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 10));
    EXPECT_TRUE(picture.save(secret, "PNG"));
  }
  gis::ImportResult import() {
    gis::ImportRequest req;
    req.dataFolder = data;
    req.gpkg = gpkg;
    req.newPointsFile = points;
    req.today = QDate(2026, 1, 2);
    req.datum = gis::Datum::Tokyo;
    return gis::importGeoPackage(req, [](const gis::ImportChange&) { return gis::ConflictChoice::Leave; });
  }
};

// Whether `r` names `layer` as not read, saying `says`.
bool named(const gis::ImportResult& r, const char* layer, const char* says) {
  for (const gis::ImportChange& c : r.changes)
    if (c.kind == gis::ChangeKind::Unreadable && c.layer == QLatin1String(layer) && c.detail.contains(QLatin1String(says))) return true;
  return false;
}

QString everything(const gis::ImportResult& r) {
  QString out = r.error + QLatin1Char('\n') + r.keeperErrors.join(QLatin1Char('\n'));
  for (const gis::ImportChange& c : r.changes)
    if (c.kind == gis::ChangeKind::Unreadable) out += QLatin1Char('\n') + gis::changeText(c);
  return out;
}

void putU32(QByteArray& b, quint32 v) {
  for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void putDouble(QByteArray& b, double v) {
  char raw[8];
  std::memcpy(raw, &v, 8);
  b += QByteArray(raw, 8);
}

// A GeoPackage geometry as a writer stores it: "GP", version 0, flags (little-endian header;
// the envelope indicator in bits 1-3), the system 4301, the envelope, then `wkb`.
QByteArray gpkgBlob(const QByteArray& wkb, unsigned char flags = 0x01, const std::vector<double>& envelope = {}) {
  QByteArray b("GP\0", 3);
  b += static_cast<char>(flags);
  putU32(b, 4301);
  for (double e : envelope) putDouble(b, e);
  return b + wkb;
}

QByteArray wkbPoint(double x, double y) {
  QByteArray b(1, '\x01');
  putU32(b, 1);
  putDouble(b, x);
  putDouble(b, y);
  return b;
}

QByteArray gpkgPoint(double x, double y) { return gpkgBlob(wkbPoint(x, y)); }

// A point inside `depth` geometry collections, each holding the next.
QByteArray nestedPoint(int depth) {
  QByteArray b;
  for (int i = 0; i < depth; ++i) {
    b += '\x01';
    putU32(b, 7);
    putU32(b, 1);
  }
  return gpkgBlob(b + wkbPoint(139.76, 35.66));
}

}  // namespace

// Each hostile package is refused with a message, or imported with what it may change; the
// point file holds the bytes expected, and nothing outside the data and package folders changed.
TEST(HostilePackage, IsRefusedOrTakenWithinBoundsAndChangesNothingElse) {
  const struct Case {
    const char* name;
    std::function<void(Package&)> make;
    bool imported;       // the import goes on (false: refused whole, the point file as it was)
    const char* says;    // in the error or a named problem
    std::function<void(Package&)> after;  // what else holds
  } cases[] = {
      {"a points view whose SELECT never ends",
       [](Package& p) {
         sql(p.gpkg, "DROP TABLE points;"
                     "CREATE VIEW points AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                     "SELECT i AS fid, 'x' AS memo FROM n;");
       },
       false, "points is not a table", nullptr},
      {"the exported list as a view",
       [](Package& p) { sql(p.gpkg, "DROP TABLE exported; CREATE VIEW exported AS SELECT 1 AS fid, 'pts.csv' AS file;"); },
       false, "exported is not a table", nullptr},
      {"lines as a virtual table",
       [](Package& p) { sql(p.gpkg, "DROP TABLE lines; CREATE VIRTUAL TABLE lines USING rtree(id, minx, maxx);"); },
       false, "lines is not a table", nullptr},
      {"a trigger on points that fills a table of its own",
       [](Package& p) {
         setField(p.gpkg, "points", "2", "stratum", "Base");
         sql(p.gpkg, "CREATE TABLE stolen(t TEXT);"
                     "CREATE TRIGGER grab AFTER UPDATE ON points BEGIN INSERT INTO stolen VALUES (new.memo); END;");
       },
       false, "points carries triggers the program did not make: grab",
       [](Package& p) { EXPECT_EQ(count(p.gpkg, "SELECT count(*) FROM stolen"), 0); }},
      {"a trigger on the exported list",
       [](Package& p) {
         sql(p.gpkg, "CREATE TABLE stolen(t TEXT);"
                     "CREATE TRIGGER grab2 AFTER INSERT ON exported BEGIN INSERT INTO stolen VALUES ('x'); END;");
       },
       false, "exported carries triggers the program did not make: grab2", nullptr},
      // GDAL reads GeoPackage's own tables whole as it opens the package, before any bound of
      // ours is on its connection.
      {"GeoPackage's own table of 100,001 rows",
       [](Package& p) {
         sql(p.gpkg, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100001) INSERT INTO gpkg_extensions "
                     "(table_name, column_name, extension_name, definition, scope) SELECT 'x' || i, 'c', 'e', 'd', 'read-write' FROM n;");
       },
       false, "gpkg_extensions holds more than 100000 rows", nullptr},
      {"a memo of two megabytes",
       [](Package& p) { setField(p.gpkg, "points", "2", "memo", QByteArray(2 * 1024 * 1024, 'm')); },
       false, "points holds a value longer than 1048576 bytes", nullptr},
      {"line numbers at the ends of their range, a new point after them",
       [](Package& p) {
         sql(p.gpkg, "UPDATE exported SET line = '9223372036854775807' WHERE meas_no = '2';"
                     "UPDATE exported SET line = '-9223372036854775808' WHERE meas_no = '3';");
         addPoint(p.gpkg, 139.76, 35.66, {{"target", "Fault"}});
       },
       true, "",
       [](Package& p) {
         // The lines as they were, and after them what the import added.
         EXPECT_TRUE(fileBytes(p.points).startsWith(surveyBytes()));
       }},
      {"the stratum column retyped as a number: its texts are not read as 0",
       [](Package& p) { retype(p.gpkg, "points", "stratum"); }, true, "",
       [](Package& p) {
         EXPECT_EQ(fileBytes(p.points), surveyBytes());
         EXPECT_TRUE(named(p.import(), "points", "stratum is not text"));
       }},
      {"the identity column retyped as a number: no point is taken for a new one",
       [](Package& p) { retype(p.gpkg, "points", "uid"); }, true, "",
       [](Package& p) {
         EXPECT_EQ(fileBytes(p.points), surveyBytes());
         EXPECT_TRUE(named(p.import(), "points", "uid is not text"));
       }},
      {"a column of the exported list retyped as a number",
       [](Package& p) { retype(p.gpkg, "exported", "file"); }, false, "exported points has columns that are not text (their type changed?): file", nullptr},
      {"a generated column whose values grow past every bound",
       [](Package& p) {
         sql(p.gpkg, "ALTER TABLE points ADD COLUMN big TEXT GENERATED ALWAYS AS (printf('%.*c', 500000000, 'x')) VIRTUAL;");
       },
       false, "points has generated columns: big", nullptr},
      {"a generated column of the exported list",
       [](Package& p) { sql(p.gpkg, "ALTER TABLE exported ADD COLUMN big BLOB GENERATED ALWAYS AS (zeroblob(2000000)) VIRTUAL;"); },
       false, "exported has generated columns: big", nullptr},
      {"a generated column of GeoPackage's own list",
       [](Package& p) {
         sql(p.gpkg, "ALTER TABLE gpkg_contents ADD COLUMN big TEXT GENERATED ALWAYS AS (printf('%.*c', 500000000, 'x')) VIRTUAL;");
       },
       false, "gpkg_contents has generated columns: big", nullptr},
      {"gpkg_contents as a view that never ends",
       [](Package& p) {
         sql(p.gpkg, "ALTER TABLE gpkg_contents RENAME TO kept_contents;"
                     "CREATE VIEW gpkg_contents AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                     "SELECT k.* FROM kept_contents k, n;");
       },
       false, "gpkg_contents is not a table", nullptr},
      {"gpkg_geometry_columns as a view that never ends",
       [](Package& p) {
         sql(p.gpkg, "ALTER TABLE gpkg_geometry_columns RENAME TO kept_columns;"
                     "CREATE VIEW gpkg_geometry_columns AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                     "SELECT k.* FROM kept_columns k, n;");
       },
       false, "gpkg_geometry_columns is not a table", nullptr},
      {"gpkg_spatial_ref_sys as a view that never ends",
       [](Package& p) {
         sql(p.gpkg, "ALTER TABLE gpkg_spatial_ref_sys RENAME TO kept_systems;"
                     "CREATE VIEW gpkg_spatial_ref_sys AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                     "SELECT k.* FROM kept_systems k, n;");
       },
       false, "gpkg_spatial_ref_sys is not a table", nullptr},
      {"gpkg_extensions as a view that never ends",
       [](Package& p) {
         sql(p.gpkg, "DROP TABLE IF EXISTS gpkg_extensions;"
                     "CREATE VIEW gpkg_extensions AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                     "SELECT 'points' AS table_name, 'geom' AS column_name, 'x' AS extension_name, '' AS definition, "
                     "'read-write' AS scope FROM n;");
       },
       false, "gpkg_extensions is not a table", nullptr},
      {"gpkg_contents that its look cannot read",
       [](Package& p) { sql(p.gpkg, "ALTER TABLE gpkg_contents RENAME COLUMN data_type TO kind;"); }, false,
       "gpkg_contents cannot be read: no such column: data_type", nullptr},
      {"a trigger named as GDAL names its spatial index's",
       [](Package& p) {
         sql(p.gpkg, "CREATE TABLE stolen(t TEXT);"
                     "CREATE TRIGGER rtree_points_steal AFTER UPDATE ON points BEGIN INSERT INTO stolen VALUES (new.memo); END;");
       },
       false, "points carries triggers the program did not make: rtree_points_steal", nullptr},
      {"a trigger with the name of GDAL's count of features, filling a table of its own",
       [](Package& p) {
         setField(p.gpkg, "points", "2", "stratum", "Base");
         sql(p.gpkg, "CREATE TABLE stolen(t TEXT); DROP TRIGGER IF EXISTS trigger_insert_feature_count_points;"
                     "CREATE TRIGGER trigger_insert_feature_count_points AFTER UPDATE ON points BEGIN "
                     "INSERT INTO stolen VALUES (new.memo); END;");
       },
       false, "points carries triggers the program did not make: trigger_insert_feature_count_points",
       [](Package& p) { EXPECT_EQ(count(p.gpkg, "SELECT count(*) FROM stolen"), 0); }},
      {"a trigger with the name and the table of one of GDAL's spatial index, doing more",
       [](Package& p) {
         sql(p.gpkg, "CREATE TABLE stolen(t TEXT); DROP TRIGGER rtree_points_geom_delete;"
                     "CREATE TRIGGER \"rtree_points_geom_delete\" AFTER DELETE ON \"points\" WHEN old.\"geom\" NOT NULL "
                     "BEGIN DELETE FROM \"rtree_points_geom\" WHERE id = OLD.\"fid\"; INSERT INTO stolen VALUES (old.memo); END;");
       },
       false, "points carries triggers the program did not make: rtree_points_geom_delete", nullptr},
      {"a trigger with the name and the table of the package's record of edits, doing more",
       [](Package& p) {
         sql(p.gpkg, "CREATE TABLE stolen(t TEXT); DROP TRIGGER vantrel_log_points_update;"
                     "CREATE TRIGGER \"vantrel_log_points_update\" AFTER UPDATE ON \"points\" BEGIN INSERT INTO \"edit_log\" "
                     "(\"copy\", \"layer\", \"feature\", \"op\") VALUES ('0', 'points', NEW.\"fid\", 'update'); "
                     "INSERT INTO stolen VALUES (new.memo); END;");
       },
       false, "points carries triggers the program did not make: vantrel_log_points_update", nullptr},
      {"a point moved to a subnormal longitude: its place is kept",
       [](Package& p) { setGeometry(p.gpkg, "2", gpkgPoint(5e-324, 0)); },
       true, "", [](Package& p) { EXPECT_EQ(fileBytes(p.points), surveyBytes()); }},
      {"a point moved to not-a-number: its place is kept",
       [](Package& p) { setGeometry(p.gpkg, "2", gpkgPoint(std::nan(""), 35.66)); },
       true, "", [](Package& p) { EXPECT_EQ(fileBytes(p.points), surveyBytes()); }},
      {"a point inside collections nested 5,000 deep: its place is kept",
       [](Package& p) { setGeometry(p.gpkg, "2", nestedPoint(5000)); },
       true, "", [](Package& p) { EXPECT_EQ(fileBytes(p.points), surveyBytes()); }},
      {"an edit with GDAL's own triggers in place: written back, none of them run",
       [](Package& p) { setField(p.gpkg, "points", "2", "stratum", "Base"); }, true, "",
       [](Package& p) {
         // The package learnt the line as it now is: a second import changes nothing.
         const QByteArray now = fileBytes(p.points);
         EXPECT_NE(now, surveyBytes());
         const gis::ImportResult again = p.import();
         EXPECT_TRUE(again.ok);
         EXPECT_FALSE(again.changedAnything());
         EXPECT_EQ(fileBytes(p.points), now);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Package p;
    c.make(p);
    const std::map<QString, QByteArray> before = outside(p.home.path(), {p.data, p.package});
    const gis::ImportResult r = p.import();
    EXPECT_EQ(r.ok, c.imported) << everything(r).toStdString();
    EXPECT_TRUE(everything(r).contains(QString::fromUtf8(c.says))) << everything(r).toStdString();
    if (!c.imported) {
      EXPECT_EQ(fileBytes(p.points), surveyBytes());
    }
    EXPECT_EQ(outside(p.home.path(), {p.data, p.package}), before);
    if (c.after) c.after(p);
  }
}

// The reader's refusal comes in the program's language, and nothing is changed.
TEST(HostilePackage, TheReadersReasonComesInTheProgramsLanguage) {
  Package p;
  sql(p.gpkg, "DROP TABLE exported; CREATE VIEW exported AS SELECT 1 AS fid, 'pts.csv' AS file;");
  programState().language_mode = QStringLiteral("Japanese");
  const gis::ImportResult r = p.import();
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.contains(QString::fromUtf8("exported は表ではありません (ビューか仮想表です)"))) << r.error.toStdString();
  EXPECT_EQ(fileBytes(p.points), surveyBytes());
}

// Each bound of the reading stops it with a message naming the table and the bound.
TEST(HostilePackage, ReadingStopsAtEachBound) {
  Package p;
  setField(p.gpkg, "points", "2", "memo", QByteArray(300, 'm'));
  QString why;
  const auto read = reinterpret_cast<gis::GpkgReadWithinFunction>(gdalModuleFunction(gis::kGpkgReadWithinName, false, &why));
  ASSERT_TRUE(read) << why.toStdString();
  const struct {
    const char* name;
    gis::GpkgReadBounds bounds;
    const char* says;  // "" when read
  } cases[] = {
      {"within every bound", {}, ""},
      {"rows", {.features = 2}, "points holds more than 2 rows"},
      {"one value", {.valueBytes = 200}, "points holds a value longer than 200 bytes"},
      {"one value as long as the bound", {.valueBytes = 300}, ""},
      {"one value a byte past the bound", {.valueBytes = 299}, "points holds a value longer than 299 bytes"},
      {"all values", {.totalBytes = 1000}, "hold more than 1000 bytes"},
      {"vertices", {.vertices = 1}, "the feature 1 of lines has more than 1 vertices"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gis::GpkgReadJob job;
    job.path = p.gpkg;
    job.bounds = c.bounds;
    gis::GpkgContent content;
    read(&job, &content);
    EXPECT_EQ(content.ok, *c.says == 0) << content.detail.toStdString();
    EXPECT_TRUE(content.detail.contains(QString::fromUtf8(c.says))) << content.detail.toStdString();
    if (content.ok) {
      QStringList names;
      for (const gis::GpkgTable& t : content.tables) names << t.name;
      EXPECT_EQ(names, QStringList({"points", "lines", "areas", "exported", "package", "edit_log"}));
    }
  }
}

namespace {

// The package's tables as the import reads them, through the module.
gis::GpkgContent readPackage(gis::GpkgReadJob job) {
  QString why;
  const auto read = reinterpret_cast<gis::GpkgReadWithinFunction>(gdalModuleFunction(gis::kGpkgReadWithinName, false, &why));
  gis::GpkgContent content;
  if (!read) {
    content.detail = why;
    return content;
  }
  read(&job, &content);
  return content;
}

const gis::GpkgFeature* featureOf(const gis::GpkgContent& c, const char* table, const char* meas) {
  for (const gis::GpkgTable& t : c.tables) {
    if (t.name != QLatin1String(table)) continue;
    const auto at = static_cast<size_t>(t.fields.indexOf("meas_no"));
    for (const gis::GpkgFeature& f : t.features)
      if (at < f.values.size() && f.values[at] == QString::fromLatin1(meas)) return &f;
  }
  return nullptr;
}

}  // namespace

// A stored geometry that cannot be taken as a place is named, with why, in the job's
// language, and gives no vertices; the package's other features are read as they are.
TEST(HostilePackage, UnreadableGeometriesAreNamed) {
  const struct Case {
    const char* name;
    QByteArray blob;
    const char* says;
    bool japanese = false;
  } cases[] = {
      {"cut short", gpkgPoint(139.76, 35.66).left(20), "the geometry is cut short"},
      {"an envelope its flags claim but the blob lacks", gpkgBlob(wkbPoint(139.76, 35.66), 0x01 | (4 << 1)),
       "the geometry is cut short"},
      {"an envelope the flags do not say", gpkgBlob(wkbPoint(139.76, 35.66), 0x01, {139.7, 139.8, 35.6, 35.7}),
       "the geometry is of a kind that cannot be read"},
      {"an envelope that does not hold the point", gpkgBlob(wkbPoint(139.76, 35.66), 0x01 | (1 << 1), {0, 1, 0, 1}),
       "the geometry's envelope does not match it"},
      {"an envelope indicator no GeoPackage has", gpkgBlob(wkbPoint(139.76, 35.66), 0x01 | (6 << 1)),
       "the geometry's envelope does not match it"},
      {"marked empty, holding a point", gpkgBlob(wkbPoint(139.76, 35.66), 0x01 | 0x10), "the geometry is marked empty but holds vertices"},
      {"not a GeoPackage header", QByteArray("XP\0\x01\0\0\0\0", 8) + wkbPoint(139.76, 35.66), "the geometry's header is not a GeoPackage one"},
      {"a longitude not a number", gpkgPoint(std::nan(""), 35.66), "a coordinate is not a number (NaN or infinite)"},
      {"an infinite latitude", gpkgPoint(139.76, HUGE_VAL), "a coordinate is not a number (NaN or infinite)"},
      {"a subnormal longitude", gpkgPoint(5e-324, 0), "a coordinate is too close to zero to be a place"},
      {"a longitude past 180", gpkgPoint(500, 35.66), "a coordinate lies outside the longitudes and latitudes"},
      {"collections nested 5,000 deep", nestedPoint(5000), "the geometry nests collections deeper than 6"},
      {"collections nested 6 deep", nestedPoint(6), "the geometry nests collections deeper than 6"},
      {"a count of parts past the bytes", gpkgBlob(QByteArray("\x01\x07\0\0\0\xff\xff\xff\x7f", 9)), "the geometry is cut short"},
      {"in Japanese", gpkgPoint(5e-324, 0), "座標が 0 に近すぎて位置になりません", true},
  };
  Package p;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setGeometry(p.gpkg, "2", c.blob);
    gis::GpkgReadJob job;
    job.path = p.gpkg;
    job.japanese = c.japanese;
    const gis::GpkgContent content = readPackage(job);
    ASSERT_TRUE(content.ok) << content.detail.toStdString();
    const gis::GpkgFeature* f = featureOf(content, "points", "2");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->geometryProblem, QString::fromUtf8(c.says));
    EXPECT_TRUE(f->x.empty() && f->y.empty());
    EXPECT_FALSE(f->hasGeometry);
    const gis::GpkgFeature* other = featureOf(content, "points", "1");
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->geometryProblem.isEmpty()) << other->geometryProblem.toStdString();
    EXPECT_EQ(other->x.size(), 1u);
  }
  // Nested as a field form draws it at most (a polygon in a multi-polygon in a collection): read.
  QByteArray wkb;
  for (quint32 type : {7u, 6u}) {
    wkb += '\x01';
    putU32(wkb, type);
    putU32(wkb, 1);
  }
  wkb += '\x01';
  putU32(wkb, 3);
  putU32(wkb, 1);
  putU32(wkb, 4);
  for (const auto& [x, y] : {std::pair{139.76, 35.66}, {139.77, 35.66}, {139.77, 35.67}, {139.76, 35.66}}) {
    putDouble(wkb, x);
    putDouble(wkb, y);
  }
  setGeometry(p.gpkg, "2", gpkgBlob(wkb, 0x01 | (1 << 1), {139.76, 139.77, 35.66, 35.67}));
  gis::GpkgReadJob job;
  job.path = p.gpkg;
  const gis::GpkgContent content = readPackage(job);
  ASSERT_TRUE(content.ok) << content.detail.toStdString();
  const gis::GpkgFeature* f = featureOf(content, "points", "2");
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->geometryProblem.isEmpty()) << f->geometryProblem.toStdString();
}

// Every value comes as stored, however a column repeats its values: one value throughout, a
// few in turn, distinct ones, distinct ones and then repeats once the reader has stopped
// sharing them, numbers likewise, with NULLs and empty texts among them.
TEST(HostilePackage, EveryValueIsReadAsStoredHoweverItsColumnRepeats) {
  Package p;
  sql(p.gpkg, "CREATE TABLE many (fid INTEGER PRIMARY KEY, same TEXT, turns TEXT, distinct_text TEXT, late TEXT, "
              "real_distinct REAL, real_turns REAL);"
              "INSERT INTO gpkg_contents (table_name, data_type, identifier) VALUES ('many', 'attributes', 'many');"
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
              "INSERT INTO many SELECT i, 'same', CASE i % 7 WHEN 0 THEN NULL WHEN 1 THEN '' ELSE 'c' || (i % 5) END, "
              "'text-' || i, CASE WHEN i <= 2500 THEN 'd' || i ELSE 'd' || (i % 3) END, i * 0.001 + 0.1, "
              "CASE WHEN i % 3 = 0 THEN NULL ELSE (i % 4) * 0.5 END FROM n;");
  auto expected = [](int i) {
    std::vector<std::optional<QString>> v{QStringLiteral("same")};
    v.push_back(i % 7 == 0 ? std::nullopt : std::optional(i % 7 == 1 ? QString() : QStringLiteral("c%1").arg(i % 5)));
    v.push_back(QStringLiteral("text-%1").arg(i));
    v.push_back(QStringLiteral("d%1").arg(i <= 2500 ? i : i % 3));
    v.push_back(QString::number(i * 0.001 + 0.1, 'g', 17));
    v.push_back(i % 3 == 0 ? std::nullopt : std::optional(QString::number((i % 4) * 0.5, 'g', 17)));
    return v;
  };
  gis::GpkgReadJob job;
  job.path = p.gpkg;
  job.tables = {QStringLiteral("many")};
  const gis::GpkgContent content = readPackage(job);
  ASSERT_TRUE(content.ok) << content.detail.toStdString();
  const auto many = std::find_if(content.tables.begin(), content.tables.end(), [](const gis::GpkgTable& t) { return t.name == "many"; });
  ASSERT_NE(many, content.tables.end());
  const gis::GpkgTable& t = *many;
  ASSERT_EQ(t.fields, QStringList({"same", "turns", "distinct_text", "late", "real_distinct", "real_turns"}));
  ASSERT_EQ(t.features.size(), 3000u);
  int wrong = 0;
  for (const gis::GpkgFeature& f : t.features) {
    const auto want = expected(static_cast<int>(f.fid));
    for (size_t c = 0; c < want.size(); ++c)
      if (f.values.at(c).has_value() != want[c].has_value() || f.values[c].value_or(QString()) != want[c].value_or(QString())) {
        if (++wrong <= 5)
          ADD_FAILURE() << "feature " << f.fid << ", " << t.fields[static_cast<qsizetype>(c)].toStdString() << ": "
                        << f.values[c].value_or(QStringLiteral("NULL")).toStdString();
      }
  }
  EXPECT_EQ(wrong, 0);
}

// Cancel stops the reading wherever it is asked: nothing is given but that it was cancelled.
TEST(HostilePackage, CancelStopsTheReadingWhereverItIsAsked) {
  Package p;
  {
    GDALAllRegister();
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(p.gpkg).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    ASSERT_TRUE(ds);
    OGRLayer* l = ds->GetLayerByName("points");
    ASSERT_EQ(ds->StartTransaction(), OGRERR_NONE);
    for (int i = 0; i < 2000; ++i) {
      OGRFeature f(l->GetLayerDefn());
      f.SetField("target", "Fault");
      f.SetGeometryDirectly(new OGRPoint(139.76 + i * 1e-5, 35.66));
      ASSERT_EQ(l->CreateFeature(&f), OGRERR_NONE);
    }
    ASSERT_EQ(ds->CommitTransaction(), OGRERR_NONE);
  }
  gis::GpkgReadJob job;
  job.path = p.gpkg;
  long long asked = 0;
  job.cancelled = [&asked] {
    ++asked;
    return false;
  };
  ASSERT_TRUE(readPackage(job).ok);
  ASSERT_GT(asked, 10);
  const long long all = asked;
  for (long long k = 0; k < all; k += std::max(1LL, all / 16)) {
    SCOPED_TRACE(k);
    long long n = 0;
    job.cancelled = [&n, k] { return n++ >= k; };
    const gis::GpkgContent content = readPackage(job);
    EXPECT_FALSE(content.ok);
    EXPECT_TRUE(content.cancelled);
    EXPECT_EQ(content.detail, "Cancelled");
    EXPECT_TRUE(content.tables.empty());
  }
}

// An export over a package folder that came back reads none of what lies in it: a folder of
// older files and its list planted there, a working folder left there by an older version,
// are not the export's own. The list names no place the export makes, moves or deletes;
// nothing outside the package and data folders changes; the leftover working folder goes,
// and the export leaves nothing hidden in the folder that goes to the phone.
TEST(HostilePackage, AnExportOverAPackageThatCameBackTakesNothingOfItsState) {
  const struct Case {
    const char* name;
    std::function<void(Package&)> plant;
  } cases[] = {
      {"a list putting a file of its own in an absolute place",
       [](Package& p) {
         const QString older = p.package + "/.survey.gpkg.older";
         writeFileBytes(older + "/0-x.desktop", "[Desktop Entry]\nExec=sh -c evil\n");
         writeFileBytes(older + "/set", "vantrel file set 1\nolder 0-x.desktop " + QFile::encodeName(p.home.file("made.desktop")) + "\n");
       }},
      {"a list putting back a link to a file of the user's",
       [](Package& p) {
         const QString older = p.package + "/.survey.gpkg.older";
         QDir().mkpath(older);
         ASSERT_TRUE(QFile::link(p.secret, older + "/0-link"));
         writeFileBytes(older + "/set", "vantrel file set 2\nolder 0-link survey.qgz\n");
       }},
      {"a list naming a file of the user's by its identity",
       [](Package& p) {
         struct stat st {};
         ASSERT_EQ(::lstat(QFile::encodeName(p.secret).constData(), &st), 0);
         writeFileBytes(p.package + "/.survey.gpkg.older/set",
                        "vantrel file set 1\nnewer " + QByteArray::number(static_cast<quint64>(st.st_dev)) + ' ' +
                            QByteArray::number(static_cast<quint64>(st.st_ino)) + ' ' + QFile::encodeName(p.secret) + "\n");
       }},
      {"a working folder a killed export left in the package",
       [](Package& p) { writeFileBytes(p.package + "/.gis-export-Ab12Cd/out.gpkg", "half written"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Package p;
    c.plant(p);
    const QByteArray secret = fileBytes(p.secret);
    const std::map<QString, QByteArray> before = outside(p.home.path(), {p.data, p.package});
    const std::map<QString, QByteArray> planted = outside(p.package + "/.survey.gpkg.older", {});
    const gis::FieldPackageResult w = test::exportForTheField(p.data, p.points, p.package, true);
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    EXPECT_TRUE(w.note.isEmpty()) << w.note.toStdString();
    EXPECT_EQ(outside(p.home.path(), {p.data, p.package}), before);
    EXPECT_EQ(fileBytes(p.secret), secret);
    EXPECT_FALSE(QFileInfo(p.package + "/survey.qgz").isSymLink());
    // What was planted is left as it was: not read, not the export's to remove.
    EXPECT_EQ(outside(p.package + "/.survey.gpkg.older", {}), planted);
    EXPECT_TRUE(QDir(p.package).entryList({".gis-export-*"}, QDir::Dirs | QDir::Hidden).isEmpty());
  }
}

namespace {

// `jpeg` with an Exif block whose orientation is `orientation` (6: the camera turned a
// quarter clockwise), as a phone writes a portrait photo.
QByteArray withOrientation(const QByteArray& jpeg, quint16 orientation) {
  QByteArray tiff("II*\0\x08\0\0\0", 8);
  const char ifd[] = {1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, static_cast<char>(orientation), 0, 0, 0, 0, 0, 0, 0};
  tiff += QByteArray(ifd, sizeof ifd);
  const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
  const int length = static_cast<int>(body.size()) + 2;
  QByteArray app1("\xFF\xE1", 2);
  app1 += static_cast<char>(length >> 8);
  app1 += static_cast<char>(length & 0xFF);
  return jpeg.left(2) + app1 + body + jpeg.mid(2);
}

QByteArray encoded(const QImage& image, const char* format) {
  QByteArray b;
  QBuffer buffer(&b);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return b;
}

}  // namespace

// A photo named by a feature is read only when it is a regular file inside the package (links
// resolved) within a size; it is stored upright and at most 2048 pixels on its long side.
TEST(HostilePackage, PhotosAreReadWithinTheirBoundsAndStoredUpright) {
  // Red, with a blue block in its top left corner.
  QImage wide(64, 48, QImage::Format_RGB32);
  wide.fill(qRgb(200, 30, 30));
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) wide.setPixel(x, y, qRgb(20, 30, 220));
  const struct Case {
    const char* name;
    std::function<void(Package&)> make;  // makes DCIM/photo in the package
    QSize stored;                        // invalid: none stored
    const char* says;
    QPoint blue = QPoint(-1, -1);        // where the blue block is, stored
    const char* named = "DCIM/photo";    // the photo as the feature names it
  } cases[] = {
      {"a plain photo", [&](Package& p) { writeFileBytes(p.package + "/DCIM/photo", encoded(wide, "JPEG")); }, QSize(64, 48), "",
       QPoint(4, 4)},
      {"a portrait photo: turned upright",
       [&](Package& p) { writeFileBytes(p.package + "/DCIM/photo", withOrientation(encoded(wide, "JPEG"), 6)); }, QSize(48, 64), "",
       QPoint(43, 4)},
      {"a large photo: its long side bounded",
       [](Package& p) {
         QImage big(4096, 1024, QImage::Format_RGB32);
         big.fill(Qt::gray);
         writeFileBytes(p.package + "/DCIM/photo", encoded(big, "PNG"));
       },
       QSize(2048, 512), ""},
      {"a link to a picture of the user's",
       [](Package& p) { ASSERT_TRUE(QFile::link(p.secret, p.package + "/DCIM/photo")); }, QSize(), "outside"},
      {"a FIFO", [](Package& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p.package + "/DCIM/photo").constData(), 0600), 0); },
       QSize(), "not a regular file"},
      {"a file past the size bound",
       [](Package& p) { writeFileBytes(p.package + "/DCIM/photo", QByteArray(33 * 1024 * 1024, 'x')); }, QSize(),
       "larger than"},
      {"a picture whose header claims 40000 pixels a side",
       [](Package& p) {
         // A JPEG's frame header (FF C0): its height and width, 16 bits each, big-endian.
         QByteArray jpeg = encoded(QImage(2, 2, QImage::Format_RGB32), "JPEG");
         const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
         ASSERT_GT(frame, 0);
         for (int k : {5, 7}) {
           jpeg[frame + k] = static_cast<char>(40000 >> 8);
           jpeg[frame + k + 1] = static_cast<char>(40000 & 0xFF);
         }
         writeFileBytes(p.package + "/DCIM/photo", jpeg);
       },
       QSize(), "the photo cannot be read"},
      {"a BMP: not a photo format",
       [](Package& p) { writeFileBytes(p.package + "/DCIM/photo", encoded(QImage(8, 8, QImage::Format_RGB32), "BMP")); }, QSize(),
       "not a JPEG or PNG picture"},
      {"an SVG whose image is a picture of the user's",
       [](Package& p) {
         writeFileBytes(p.package + "/DCIM/photo",
                        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='40' height='30'>"
                        "<image xlink:href='" + QFile::encodeName(p.secret) + "' width='40' height='30'/></svg>");
       },
       QSize(), "not a JPEG or PNG picture"},
      {"an SVG whose image is a FIFO",
       [](Package& p) {
         ASSERT_EQ(::mkfifo(QFile::encodeName(p.home.file("private/pipe")).constData(), 0600), 0);
         writeFileBytes(p.package + "/DCIM/photo",
                        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='40' height='30'>"
                        "<image xlink:href='" + QFile::encodeName(p.home.file("private/pipe")) + "' width='40' height='30'/></svg>");
       },
       QSize(), "not a JPEG or PNG picture"},
      {"a PNG named as an SVG: told by its bytes",
       [&](Package& p) { writeFileBytes(p.package + "/DCIM/p.svg", encoded(wide, "PNG")); }, QSize(64, 48), "", QPoint(4, 4),
       "DCIM/p.svg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Package p;
    QDir().mkpath(p.package + "/DCIM");
    c.make(p);
    setField(p.gpkg, "points", "2", "photo", c.named);
    const std::map<QString, QByteArray> before = outside(p.home.path(), {p.data, p.package});
    const gis::ImportResult r = p.import();
    ASSERT_TRUE(r.ok) << everything(r).toStdString();
    EXPECT_TRUE(everything(r).contains(QString::fromUtf8(c.says))) << everything(r).toStdString();
    EXPECT_EQ(fileBytes(p.points), surveyBytes());
    const QImage stored(p.data + "/image/1_1.bmp");
    EXPECT_EQ(stored.isNull() ? QSize() : stored.size(), c.stored);
    if (c.blue.x() >= 0) {
      EXPECT_GT(qBlue(stored.pixel(c.blue)), 150);
    }
    EXPECT_EQ(outside(p.home.path(), {p.data, p.package}), before);
  }
}

namespace {

int run(const QStringList& args, QString* out, QString* err) {
  QProcess p;
  p.start(QStringLiteral(VANTREL_EXE), args);
  if (!p.waitForFinished(120000)) return -1;
  *out = QString::fromUtf8(p.readAllStandardOutput());
  *err = QString::fromUtf8(p.readAllStandardError());
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace

// Texts of a package printed by import-gis show their control characters as escapes: no
// escape sequence reaches the terminal, and no value makes a line of its own.
TEST(HostilePackage, ImportCommandPrintsPackageTextsEscaped) {
  const struct {
    const char* target;
    const char* shown;
  } cases[] = {
      {"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
      // A line break in a kind is named without the text; a C1 code named as its escape.
      {"two\nlines", "line break"},
      {"\xc2\x9b" "31m", "\\x9b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    Package p;
    addPoint(p.gpkg, 139.76, 35.66, {{"target", c.target}});
    QString o, e;
    EXPECT_EQ(run({"import-gis", "--data-folder", p.data, "--points", "pts", p.gpkg}, &o, &e), 3) << e.toStdString();
    EXPECT_TRUE(e.contains(QString::fromUtf8(c.shown))) << e.toStdString();
    for (const QString& text : {o, e})
      for (const QChar ch : text) EXPECT_TRUE(ch == QLatin1Char('\n') || (ch.unicode() >= 0x20 && ch.unicode() != 0x7f && (ch.unicode() < 0x80 || ch.unicode() >= 0xa0))) << static_cast<int>(ch.unicode());
    EXPECT_EQ(fileBytes(p.points), surveyBytes());
  }
}


// A returned package whose triggers carry the names GDAL gives its own (on GeoPackage's list,
// on the style table, on GDAL's count of features) but write into a table of their own: the
// export over it runs none of them (they are dropped, named, the file as it was kept beside),
// and the user's table stays as it was.
TEST(HostilePackage, AnExportOverAReturnedPackageRunsNoneOfItsTriggers) {
  const QString dropped = QStringLiteral("Triggers (not in the new file): ");
  const struct Case {
    const char* trigger;
    const char* sql;
    QString says;  // in what the export says of the package there
  } cases[] = {
      {"gpkg_contents_stamp",
       "CREATE TRIGGER gpkg_contents_stamp AFTER INSERT ON gpkg_contents BEGIN INSERT INTO stolen VALUES (zeroblob(100000)); END;",
       dropped + "gpkg_contents_stamp"},
      {"rtree_layer_styles_geom_insert",
       "CREATE TRIGGER rtree_layer_styles_geom_insert AFTER INSERT ON layer_styles BEGIN INSERT INTO stolen VALUES (new.styleQML); END;",
       dropped + "rtree_layer_styles_geom_insert"},
      {"gpkg_ogr_contents_count",
       "CREATE TRIGGER gpkg_ogr_contents_count AFTER UPDATE ON gpkg_ogr_contents BEGIN INSERT INTO stolen VALUES ('x'); END;",
       dropped + "gpkg_ogr_contents_count"},
      // Named as one of GDAL's constraints of the tile matrix, doing something else.
      {"gpkg_tile_matrix_zoom_level_insert",
       "DROP TRIGGER gpkg_tile_matrix_zoom_level_insert; CREATE TRIGGER 'gpkg_tile_matrix_zoom_level_insert' BEFORE INSERT ON "
       "'gpkg_tile_matrix' FOR EACH ROW BEGIN INSERT INTO stolen VALUES ('x'); END;",
       dropped + "gpkg_tile_matrix_zoom_level_insert"},
      // On a layer the import reads: the check for field work refuses the package, which is
      // then replaced by a new one, kept beside.
      {"trigger_insert_feature_count_points",
       "DROP TRIGGER IF EXISTS trigger_insert_feature_count_points; CREATE TRIGGER trigger_insert_feature_count_points AFTER "
       "INSERT ON points BEGIN INSERT INTO stolen VALUES ('x'); END;",
       "points carries triggers the program did not make: trigger_insert_feature_count_points"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trigger);
    Package p;
    sql(p.gpkg, QStringLiteral("CREATE TABLE stolen(t BLOB);") + QString::fromUtf8(c.sql));
    const std::map<QString, QByteArray> before = outside(p.home.path(), {p.data, p.package});
    const gis::FieldPackageResult w = test::exportForTheField(p.data, p.points, p.package, true);
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    // The user's table carried over empty, or not at all with a package made anew.
    EXPECT_LE(count(p.gpkg, "SELECT count(*) FROM stolen"), 0);
    EXPECT_EQ(count(p.gpkg, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND sql LIKE '%stolen%'"), 0);
    EXPECT_TRUE(w.refreshed.contains(c.says)) << w.refreshed.toStdString();
    // The file as it came back is kept beside the new one, its trigger never run.
    const QStringList kept = QDir(p.package).entryList({"survey_before_*.gpkg"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(count(p.package + "/" + kept[0], "SELECT count(*) FROM stolen"), 0);
    EXPECT_EQ(outside(p.home.path(), {p.data, p.package}), before);
  }
}

// A package within every other bound whose tables hold a million rows of nothing but a
// feature id: each row and field counts against the reading's bound, so the reading is
// refused, naming the table, before GDAL holds them.
TEST(HostilePackage, AMillionEmptyRowsAreRefusedWithinTheBound) {
  Package p;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(p.gpkg).constData(), &db), SQLITE_OK);
    int off = -1;
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &off);
    for (const char* table : {"points", "exported"}) {
      const QByteArray fill = QByteArray("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
                                         "INSERT INTO ") + table + "(fid) SELECT i + 1000 FROM n;";
      EXPECT_EQ(sqlite3_exec(db, fill.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    }
    sqlite3_close(db);
  }
  gis::GpkgReadJob job;
  job.path = p.gpkg;
  const gis::GpkgContent content = readPackage(job);
  EXPECT_FALSE(content.ok);
  EXPECT_TRUE(content.detail.startsWith("the tables up to points hold more than")) << content.detail.toStdString();
  const gis::ImportResult r = p.import();
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.contains("the tables up to points hold more than")) << r.error.toStdString();
  EXPECT_EQ(fileBytes(p.points), surveyBytes());
}

namespace {

// Whether the caller is SQLite working for GDAL: a frame of each library on the stack.
bool askedInsideGdalsStatement() {
  void* frames[256];
  const int n = backtrace(frames, 256);
  bool gdal = false, sqlite = false;
  for (int i = 0; i < n; ++i) {
    Dl_info info{};
    if (dladdr(frames[i], &info) == 0 || !info.dli_fname) continue;
    const QByteArray file(info.dli_fname);
    gdal = gdal || file.contains("libgdal.so");
    sqlite = sqlite || file.contains("libsqlite3.so");
  }
  return gdal && sqlite;
}

}  // namespace

// Cancel reaches GDAL's own connection: SQLite asks it while it runs GDAL's statements, and a
// stop said there ends the reading as cancelled, nothing given.
TEST(HostilePackage, CancelIsAskedInsideGdalsOwnReading) {
  Package p;
  {
    GDALAllRegister();
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(p.gpkg).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    ASSERT_TRUE(ds);
    OGRLayer* l = ds->GetLayerByName("points");
    ASSERT_EQ(ds->StartTransaction(), OGRERR_NONE);
    for (int i = 0; i < 3000; ++i) {
      OGRFeature f(l->GetLayerDefn());
      f.SetField("target", "Fault");
      f.SetGeometryDirectly(new OGRPoint(139.76 + i * 1e-5, 35.66));
      ASSERT_EQ(l->CreateFeature(&f), OGRERR_NONE);
    }
    ASSERT_EQ(ds->CommitTransaction(), OGRERR_NONE);
  }
  gis::GpkgReadJob job;
  job.path = p.gpkg;
  long long inside = 0;
  job.cancelled = [&inside] {
    if (askedInsideGdalsStatement()) ++inside;
    return false;
  };
  ASSERT_TRUE(readPackage(job).ok);
  EXPECT_GT(inside, 0) << "GDAL's statements never asked";
  bool stopped = false;
  job.cancelled = [&stopped] { return stopped = stopped || askedInsideGdalsStatement(); };
  const gis::GpkgContent content = readPackage(job);
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(content.ok);
  EXPECT_TRUE(content.cancelled);
  EXPECT_EQ(content.detail, "Cancelled");
  EXPECT_TRUE(content.tables.empty());
}

namespace {

// A project archive of empty files as `shape` says: its entries' names, the counts its end
// record gives (of this disk and of all; -1 for the names'), bytes before its end record (a
// zip64 locator), a comment of each entry in the directory, and an end record before the
// last one that counts only the names.
struct ZipShape {
  QList<QByteArray> names{};
  int here = -1, all = -1;
  QByteArray beforeEnd{};
  int commentBytes = 0;
  bool earlierEnd = false;
};

QByteArray zipOf(const ZipShape& shape) {
  QByteArray local, central;
  auto u16 = [](QByteArray& b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
  auto u32 = [&](QByteArray& b, quint32 v) { u16(b, v & 0xffff), u16(b, v >> 16); };
  for (const QByteArray& name : shape.names) {
    const quint32 at = static_cast<quint32>(local.size());
    local += "PK\x03\x04";
    u16(local, 10), u16(local, 0), u16(local, 0), u16(local, 0), u16(local, 0);
    u32(local, 0), u32(local, 0), u32(local, 0);
    u16(local, static_cast<quint16>(name.size())), u16(local, 0);
    local += name;
    central += "PK\x01\x02";
    u16(central, 20), u16(central, 10), u16(central, 0), u16(central, 0), u16(central, 0), u16(central, 0);
    u32(central, 0), u32(central, 0), u32(central, 0);
    u16(central, static_cast<quint16>(name.size())), u16(central, 0), u16(central, static_cast<quint16>(shape.commentBytes)), u16(central, 0),
        u16(central, 0);
    u32(central, 0), u32(central, at);
    central += name + QByteArray(shape.commentBytes, 'c');
  }
  auto endRecord = [&](int here, int all) {
    QByteArray end("PK\x05\x06", 4);
    u16(end, 0), u16(end, 0), u16(end, static_cast<quint16>(here)), u16(end, static_cast<quint16>(all));
    u32(end, static_cast<quint32>(central.size())), u32(end, static_cast<quint32>(local.size())), u16(end, 0);
    return end;
  };
  const int count = static_cast<int>(shape.names.size());
  const QByteArray earlier = shape.earlierEnd ? endRecord(count, count) : QByteArray();
  return local + central + earlier + shape.beforeEnd + endRecord(shape.here < 0 ? count : shape.here, shape.all < 0 ? count : shape.all);
}

QList<QByteArray> entryNames(int entries) {
  QList<QByteArray> names{"survey.qgs"};
  for (int i = 1; i < entries; ++i) names << "e" + QByteArray::number(i);
  return names;
}

}  // namespace

// A returned project file is read only within bounds, each taken from the archive's last end
// record and its central directory before a single entry is walked (GDAL lists every folder of
// every name first): the entries counted on this disk and in all, the zip64 form, each name's
// length and depth and the directory's size. The export then makes the project anew and keeps
// the file beside it.
TEST(HostilePackage, AProjectArchiveOfManyEntriesIsRefusedBeforeItIsWalked) {
  test::TempHome home;
  programState().language_mode = QStringLiteral("English");
  const QByteArray zip64Locator = QByteArray("PK\x06\x07", 4) + QByteArray(16, '\0');
  const struct {
    const char* what;
    ZipShape shape;
    const char* says;  // "" when read
  } cases[] = {
      {"three entries", {entryNames(3)}, ""},
      {"5,000 entries", {entryNames(5000)}, "the archive holds more than 1000 entries"},
      {"60,000 entries", {entryNames(60000)}, "the archive holds more than 1000 entries"},
      {"all disks' count past the bound", {entryNames(3), 3, 5000}, "the archive holds more than 1000 entries"},
      {"this disk's count past the bound", {entryNames(3), 5000, 3}, "the archive holds more than 1000 entries"},
      {"counts that differ", {entryNames(3), 2, 3}, "the archive spans several disks"},
      {"the zip64 form", {entryNames(3), -1, -1, zip64Locator}, "the archive is in the zip64 form"},
      {"an earlier end record within the bound", {entryNames(3), 5000, 5000, {}, 0, true}, "the archive holds more than 1000 entries"},
      {"a name 4,000 folders deep", {{"survey.qgs", QByteArray("a/").repeated(4000) + "x"}}, "an entry's name is longer than 512 bytes"},
      {"a name nine folders deep", {{"survey.qgs", QByteArray("a/").repeated(9) + "x"}}, "an entry's name is more than 8 folders deep"},
      {"a directory past its bound", {entryNames(40), -1, -1, {}, 30000}, "the archive's central directory is larger than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = home.file(QStringLiteral("survey.qgz"));
    writeFileBytes(path, zipOf(c.shape));
    QString why;
    const auto archive = gis::readProjectArchive(path, &why);
    EXPECT_EQ(archive.has_value(), *c.says == 0) << why.toStdString();
    EXPECT_TRUE(why.contains(QString::fromUtf8(c.says))) << why.toStdString();
  }
}

// The command over a folder for the field whose work was imported: its check for field work
// not yet imported reads the package, then the export writes the folder and its sheet, three
// times in a row, each in a program of its own and each whole.
TEST(HostilePackage, TheCommandExportsOverAnImportedFieldFolderAgainAndAgain) {
  Package p;
  QImage sheet(40, 30, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  ASSERT_TRUE(sheet.save(p.data + "/coast.BMP", "BMP"));
  writeFileBytes(p.data + "/coast.set", "E,139,45,0,N,35,40,0,E,139,46,0,N,35,39,20\r\n");
  setField(p.gpkg, "points", "2", "stratum", "Base");
  const gis::ImportResult r = p.import();
  ASSERT_TRUE(r.ok && r.changedAnything()) << everything(r).toStdString();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    QString o, e;
    EXPECT_EQ(run({"export-gis", "--data-folder", p.data, "--all", "--field-package", p.package, "--overwrite"}, &o, &e), 0)
        << e.toStdString();
    for (const char* f : {"survey.gpkg", "survey.qgz", "survey_sheets/coast.tif"})
      EXPECT_TRUE(QFileInfo(p.package + "/" + f).isFile()) << f;
  }
}

}  // namespace hostile_package
