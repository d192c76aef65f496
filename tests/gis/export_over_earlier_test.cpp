// A new export over an earlier one keeps what the user added: the user's tables, views and
// styles in the GeoPackage, and in a project saved in QGIS their layers, groups, coordinate
// system and settings, the export's own layers made anew under the ids they had. What it
// cannot carry over (a change to the survey's own layers, a trigger, a table under a name of
// the survey's) is named and the older file kept beside the new one; a folder for the field
// holding work not yet imported is never replaced. The form offers every stratum the
// survey's points name.
#include "core/cp932.h"
#include "gis/export_refresh.h"
#include "gis/field_package.h"
#include "gis/gis_import.h"
#include "gis/ogr/ogr_api.h"
#include "gis/pending_field_work.h"
#include "gis/project_merge.h"
#include "platform/gdal_module.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <map>
#include <memory>
#include <optional>

using namespace vantrel;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace over_earlier {

const char* const kPoints[] = {
    "1,13975500,3566000,120,砂岩,地層面,N30E,45E,1*1,,,2,255,0,0,0,0,255,,,,,,0,",
    "0,13975600,3566100,,泥岩,地層面,N40E,30W,1*2,,,2,0,0,0,0,0,0,,,,,,0,",
    "0,13975900,3566400,,礫岩,地層面,N60E,20S,1*5,,,2,0,0,0,0,0,0,,,,,,0,",
};

struct Earlier {
  TempHome home;
  QString data, points, out;
  gis::ExportRequest req;
  explicit Earlier(bool field) {
    programState().language_mode = QStringLiteral("English");
    data = home.file("data");
    QDir().mkpath(data + "/chisou_men");
    points = data + "/chisou_men/pts.csv";
    QByteArray bytes;
    for (const char* l : kPoints) bytes += toCp932(QString::fromUtf8(l)) + "\r\n";
    writeFileBytes(points, bytes);
    out = home.file(field ? "phone" : "out");
    QDir().mkpath(out);
    req.dataFolder = req.mapFolder = data;
    req.pointFiles = {points};
    req.clinometer = req.routes = false;
    req.fieldIdentity = field;
    req.project = true;
    req.output = out + "/survey.gpkg";
    req.declination = [](double, double) { return std::optional<double>(0.0); };
  }
  gis::WriteResult write(bool replace) {
    const gis::Survey survey = gis::collectSurvey(req);
    if (!req.fieldIdentity) return gis::writeSurvey(req, survey, replace);
    const gis::FieldPackageResult f = gis::writeFieldPackage(req, survey, out, replace);
    gis::WriteResult w;
    w.ok = f.ok;
    w.error = f.error;
    w.refreshed = f.refreshed;
    return w;
  }
};

// The package through GDAL, as QGIS changes it.
struct Package {
  std::unique_ptr<GDALDataset> ds;
  explicit Package(const QString& path) {
    GDALAllRegister();
    ds.reset(GDALDataset::Open(QFile::encodeName(path).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
  }
  void sql(const char* statement) {
    if (OGRLayer* r = ds->ExecuteSQL(statement, nullptr, "SQLITE")) ds->ReleaseResultSet(r);
  }
  QStringList texts(const char* statement) {
    QStringList out;
    OGRLayer* r = ds->ExecuteSQL(statement, nullptr, "SQLITE");
    if (!r) return out;
    for (auto& f : *r) out << QString::fromUtf8(f->GetFieldAsString(0));
    ds->ReleaseResultSet(r);
    return out;
  }
  // A value of the survey's layer changed as QGIS changes it, through GDAL's layer.
  void changeMemo(const char* reg, const char* memo) {
    OGRLayer* l = ds->GetLayerByName("points");
    for (auto& f : *l)
      if (QString::fromUtf8(f->GetFieldAsString("reg_no")) == QLatin1String(reg)) {
        f->SetField("memo", memo);
        EXPECT_EQ(l->SetFeature(f.get()), OGRERR_NONE);
        return;
      }
  }
  // A layer of the user's own, with its style as QGIS saves it into the package.
  void addNotes() {
    OGRSpatialReference srs;
    srs.importFromEPSG(4301);
    OGRLayer* l = ds->CreateLayer("my_notes", &srs, wkbPoint, nullptr);
    OGRFieldDefn note("note", OFTString);
    l->CreateField(&note);
    OGRFeature f(l->GetLayerDefn());
    f.SetField("note", "a note of mine");
    f.SetGeometryDirectly(new OGRPoint(139.75, 35.66));
    EXPECT_EQ(l->CreateFeature(&f), OGRERR_NONE);
    sql("INSERT INTO layer_styles (f_table_name, f_geometry_column, styleName, styleQML, useAsDefault, description) "
        "VALUES ('my_notes', 'geom', 'mine', '<qgis/>', 1, 'my style')");
    sql("INSERT INTO layer_styles (f_table_name, f_geometry_column, styleName, styleQML, useAsDefault, description) "
        "VALUES ('points', 'geom', 'my points', '<qgis/>', 1, '')");
  }
};

// `statements` run on the package through SQLite itself (what GDAL would not let through: a
// schema written by hand); `keepLog` leaves what they changed in the package's -wal, as
// SQLite leaves it while QGIS or QField holds the package open.
void throughSqlite(const QString& gpkg, const char* statements, bool keepLog = false) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(gpkg).constData(), &db), SQLITE_OK);
  if (keepLog) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// One text of the package as SQLite reads it ("" for no row).
QString sqliteText(const QString& gpkg, const char* query) {
  sqlite3* db = nullptr;
  QString out;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_open_v2(QFile::encodeName(gpkg).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, query, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  else
    out = QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// The export over `e`'s package as it is now: written anew for what it names `named`, the
// file as it was kept beside and named in what the export said.
void expectWrittenAnew(Earlier& e, const char* named) {
  const QByteArray older = fileBytes(e.req.output);
  const gis::WriteResult w = e.write(true);
  ASSERT_TRUE(w.ok) << w.error.toStdString();
  EXPECT_TRUE(w.refreshed.contains(QLatin1String(named))) << w.refreshed.toStdString();
  const QStringList kept = QDir(e.out).entryList({"survey_before_*.gpkg"});
  ASSERT_EQ(kept.size(), 1);
  EXPECT_TRUE(w.refreshed.contains(kept.front())) << w.refreshed.toStdString();
  EXPECT_EQ(fileBytes(e.out + "/" + kept.front()), older);
}

}  // namespace over_earlier

using namespace over_earlier;

// Over a package the user only added to: their table and its style stay as they were, the
// survey's layers and styles are made anew (their own style of a survey's layer stays, as no
// longer its default), nothing is lost, so no copy is kept.
TEST(ExportOverEarlier, ThePackageKeepsTheUsersTablesAndStyles) {
  Earlier e(false);
  ASSERT_TRUE(e.write(false).ok);
  { Package(e.req.output).addNotes(); }
  const gis::WriteResult w = e.write(true);
  ASSERT_TRUE(w.ok) << w.error.toStdString();
  EXPECT_TRUE(w.refreshed.contains("my_notes")) << w.refreshed.toStdString();
  Package p(e.req.output);
  ASSERT_TRUE(p.ds->GetLayerByName("my_notes"));
  EXPECT_EQ(p.texts("SELECT note FROM my_notes"), QStringList{"a note of mine"});
  EXPECT_EQ(p.texts("SELECT count(*) FROM points"), QStringList{"3"});
  EXPECT_EQ(p.texts("SELECT useAsDefault FROM layer_styles WHERE f_table_name = 'my_notes'"), QStringList{"1"});
  EXPECT_EQ(p.texts("SELECT styleName || ':' || useAsDefault FROM layer_styles WHERE f_table_name = 'points' ORDER BY styleName"),
            QStringList({"my points:0", "points:1"}));
  EXPECT_TRUE(QDir(e.out).entryList({"*_before_*"}).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(e.req.output + "-wal"));
}

// What cannot be carried over is named, and the older package kept beside the new one: a
// change to a survey's layer made in QGIS, a trigger of the user's (it would run within GDAL's
// writes), a table of theirs under a name a layer of the survey takes.
TEST(ExportOverEarlier, WhatCannotBeCarriedOverIsNamedAndTheOlderPackageKept) {
  struct Case {
    const char* what;
    const char* trigger;  // else a point's memo changed
    const char* named;
  };
  const Case cases[] = {
      {"a changed layer", nullptr, "points"},
      {"a trigger", "CREATE TRIGGER my_trigger AFTER INSERT ON my_notes BEGIN SELECT 1; END", "my_trigger"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Earlier e(false);
    ASSERT_TRUE(e.write(false).ok);
    {
      Package p(e.req.output);
      p.addNotes();
      if (c.trigger) p.sql(c.trigger);
      else p.changeMemo("1", "changed in QGIS");
    }
    ASSERT_NO_FATAL_FAILURE(expectWrittenAnew(e, c.named));
    Package p(e.req.output);
    EXPECT_TRUE(p.ds->GetLayerByName("my_notes"));
    EXPECT_TRUE(p.texts("SELECT name FROM sqlite_master WHERE name = 'my_trigger'").isEmpty());
    EXPECT_TRUE(p.texts("SELECT memo FROM points WHERE memo = 'changed in QGIS'").isEmpty());
  }
}

// A package holding what GDAL would run as it writes into it (a view, a virtual table that is
// not GDAL's index, though named as one, a generated column, a trigger whose row names it in
// other letters than its definition, which a drop by either name leaves, a CHECK, a DEFAULT or
// an index of expressions on a table GDAL writes into) is never written into: a new one
// replaces it, the file as it was kept beside and named, and nothing of it is in the new
// package. The same for a project's package and the folder for the field.
TEST(ExportOverEarlier, APackageHoldingWhatGdalWouldRunIsWrittenAnewAndKeptBeside) {
  struct Case {
    const char* what;
    const char* schema;  // through SQLite
    const char* named;
    const char* gone;  // what of sqlite_master the new package holds none of
  };
  const Case cases[] = {
      {"a view", "CREATE VIEW my_view AS SELECT fid FROM points", "my_view", "name = 'my_view'"},
      {"a virtual table", "CREATE VIRTUAL TABLE my_boxes USING rtree(id, a, b)", "my_boxes", "name = 'my_boxes'"},
      {"a virtual table named as GDAL's index", "CREATE VIRTUAL TABLE rtree_points_geom3 USING rtree(id, minx, maxx, miny, maxy, minz, maxz)",
       "rtree_points_geom3", "name = 'rtree_points_geom3'"},
      {"a generated column", "CREATE TABLE my_sums (a INTEGER, b INTEGER GENERATED ALWAYS AS (a * 2))", "my_sums", "name = 'my_sums'"},
      {"a trigger named in other letters than its definition",
       "CREATE TABLE sink(x); CREATE TRIGGER gpkg_case_sink AFTER INSERT ON gpkg_contents BEGIN INSERT INTO sink VALUES (1); END; "
       "PRAGMA writable_schema = ON; UPDATE sqlite_master SET name = 'GPKG_CASE_SINK' WHERE name = 'gpkg_case_sink'",
       "GPKG_CASE_SINK", "lower(name) = 'gpkg_case_sink'"},
      {"a CHECK on GeoPackage's own table",
       "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, 'srs_id INTEGER,', "
       "'srs_id INTEGER CHECK (length(hex(zeroblob(1000))) > 0),') WHERE name = 'gpkg_contents'",
       "gpkg_contents", "sql LIKE '%zeroblob%'"},
      {"a DEFAULT on GDAL's count of features",
       "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, 'DEFAULT NULL', 'DEFAULT (random())') "
       "WHERE name = 'gpkg_ogr_contents'",
       "gpkg_ogr_contents", "sql LIKE '%random()%'"},
      {"an index of expressions on the layer styles", "CREATE INDEX my_slow_index ON layer_styles (length(styleQML) * 2)", "my_slow_index",
       "name = 'my_slow_index'"},
  };
  for (const bool field : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (field ? ", the folder for the field" : ", a project's package"));
      Earlier e(field);
      ASSERT_TRUE(e.write(false).ok);
      throughSqlite(e.req.output, c.schema);
      ASSERT_NO_FATAL_FAILURE(expectWrittenAnew(e, c.named));
      const QByteArray held = "SELECT count(*) FROM sqlite_master WHERE " + QByteArray(c.gone);
      EXPECT_EQ(sqliteText(e.req.output, held.constData()), "0");
      EXPECT_EQ(sqliteText(e.req.output, "SELECT count(*) FROM points"), "3");
    }
}

namespace over_earlier {

// Every file of `folder` and its bytes.
std::map<QString, QByteArray> filesIn(const QString& folder) {
  std::map<QString, QByteArray> out;
  for (const QString& n : QDir(folder).entryList(QDir::Files | QDir::Hidden)) out[n] = fileBytes(folder + "/" + n);
  return out;
}

}  // namespace over_earlier

// The plan reads the package there, with its edits still in its -wal, without writing a byte
// of it, its -wal or its -shm; and a plan not yet carried out names no file as kept beside,
// since none is written yet.
TEST(ExportOverEarlier, ThePlanReadsThePackageThereWithoutWritingItsSideFiles) {
  for (const bool field : {false, true}) {
    SCOPED_TRACE(field ? "the folder for the field" : "a project's package");
    Earlier e(field);
    ASSERT_TRUE(e.write(false).ok);
    throughSqlite(e.req.output, "CREATE VIEW my_view AS SELECT fid FROM points", true);
    const auto before = filesIn(e.out);
    ASSERT_TRUE(before.count("survey.gpkg-shm") && before.count("survey.gpkg-wal"));
    const gis::RefreshPlan plan = gis::planRefresh(e.req, gis::collectSurvey(e.req));
    ASSERT_TRUE(plan.error.isEmpty()) << plan.error.toStdString();
    EXPECT_TRUE(plan.packageUnreadable.contains("my_view")) << plan.packageUnreadable.toStdString();
    EXPECT_EQ(filesIn(e.out), before);
    const QString asked = plan.text(false);
    EXPECT_FALSE(asked.contains(plan.packageCopy)) << asked.toStdString();
    EXPECT_TRUE(asked.contains("would be kept as survey_before_<time>.gpkg")) << asked.toStdString();
    EXPECT_TRUE(plan.text().contains(plan.packageCopy)) << plan.text().toStdString();
  }
}

// A trigger that appears in the package after the plan (while the export writes) is named and
// nothing is written into the copy: the copy is looked at again before GDAL opens it.
TEST(ExportOverEarlier, ATriggerThatAppearsAfterThePlanIsNamed) {
  Earlier e(false);
  ASSERT_TRUE(e.write(false).ok);
  const QString copy = e.home.file("copy.gpkg");
  ASSERT_TRUE(QFile::copy(e.req.output, copy));
  throughSqlite(copy, "CREATE TRIGGER late_one AFTER INSERT ON gpkg_contents BEGIN SELECT 1; END");
  const QByteArray before = fileBytes(copy);
  QString why;
  const auto write = reinterpret_cast<gis::OgrWriteFunction>(gdalModuleFunction(gis::kOgrWriteName, false, &why));
  ASSERT_TRUE(write) << why.toStdString();
  const gis::Survey nothing;
  gis::OgrJob job;
  job.survey = &nothing;
  job.target = copy;
  job.update = true;
  job.styleTime = QDateTime::currentDateTimeUtc();
  gis::OgrOutcome out;
  write(&job, &out);
  EXPECT_EQ(out.failed, gis::OgrStep::Create);
  EXPECT_TRUE(out.detail.contains("late_one")) << out.detail.toStdString();
  EXPECT_EQ(fileBytes(copy), before);
}

// A package the export writes anew (it holds a definition GDAL would run) while edits are
// still in its -wal: it goes aside whole, with its -wal and -shm, and nothing of it is left
// beside the new package for SQLite to play into it; the same for the project's package and
// the folder for the field.
TEST(ExportOverEarlier, APackageWrittenAnewGoesAsideWithItsLog) {
  for (const bool field : {false, true}) {
    SCOPED_TRACE(field ? "the folder for the field" : "a project's package");
    Earlier e(field);
    ASSERT_TRUE(e.write(false).ok);
    throughSqlite(e.req.output, "CREATE VIEW my_view AS SELECT fid FROM points; UPDATE layer_styles SET description = 'mine' "
                                "WHERE f_table_name = 'no such table'", true);
    const QByteArray log = fileBytes(e.req.output + "-wal");
    ASSERT_FALSE(log.isEmpty()) << "SQLite left no log";
    const QByteArray older = fileBytes(e.req.output);
    const gis::WriteResult w = e.write(true);
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    EXPECT_TRUE(w.refreshed.contains("my_view")) << w.refreshed.toStdString();
    for (const char* side : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(QFileInfo::exists(e.req.output + side)) << side;
    const QStringList kept = QDir(e.out).entryList({"survey_before_*.gpkg"});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(fileBytes(e.out + "/" + kept.front()), older);
    EXPECT_EQ(fileBytes(e.out + "/" + kept.front() + "-wal"), log);
    EXPECT_TRUE(QFileInfo::exists(e.out + "/" + kept.front() + "-shm"));
    // The package set aside reads as it was (its view in its log); the new one holds the survey alone.
    EXPECT_EQ(sqliteText(e.out + "/" + kept.front(), "SELECT count(*) FROM my_view"), "3");
    EXPECT_EQ(sqliteText(e.req.output, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(sqliteText(e.req.output, "SELECT count(*) FROM sqlite_master WHERE name = 'my_view'"), "0");
    EXPECT_EQ(sqliteText(e.req.output, "SELECT count(*) FROM points"), "3");
  }
}

namespace over_earlier {

QString savedProject() {
  return QStringLiteral(
      "<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>\n"
      "<qgis projectname=\"survey\" version=\"3.22.16-Białowieża\" saveDateTime=\"2026-12-15T07:00:00\">\n"
      " <projectCrs><spatialrefsys><authid>EPSG:6676</authid></spatialrefsys></projectCrs>\n"
      " <layer-tree-group>\n"
      "  <customproperties/>\n"
      "  <layer-tree-group name=\"my group\" checked=\"Qt::Checked\">\n"
      "   <layer-tree-layer id=\"my_notes_0a1b\" name=\"my notes\" source=\"./survey.gpkg|layername=my_notes\"/>\n"
      "  </layer-tree-group>\n"
      "  <layer-tree-layer id=\"points_labels_vantrel_0000\" name=\"points_labels\" source=\"./survey.gpkg|layername=points\"/>\n"
      "  <layer-tree-layer id=\"points_vantrel_0001\" name=\"points\" source=\"./survey.gpkg|layername=points\" checked=\"Qt::Unchecked\"><customproperties><Option type=\"Map\"/></customproperties></layer-tree-layer>\n"
      "  <layer-tree-layer id=\"coast_vantrel_0002\" name=\"海岸\" source=\"./survey_sheets/coast.tif\"/>\n"
      " </layer-tree-group>\n"
      " <projectlayers>\n"
      "  <maplayer type=\"vector\"><id>my_notes_0a1b</id><datasource>./survey.gpkg|layername=my_notes</datasource><layername>my notes</layername><renderer-v2 type=\"mine\"/></maplayer>\n"
      "  <maplayer type=\"vector\"><id>points_labels_vantrel_0000</id><datasource>./survey.gpkg|layername=points</datasource><layername>points_labels</layername></maplayer>\n"
      "  <maplayer type=\"vector\"><id>points_vantrel_0001</id><datasource>./survey.gpkg|layername=points</datasource><layername>points</layername><renderer-v2 type=\"restyled\"/></maplayer>\n"
      "  <maplayer type=\"raster\"><id>coast_vantrel_0002</id><datasource>./survey_sheets/coast.tif</datasource><layername>海岸</layername></maplayer>\n"
      " </projectlayers>\n"
      " <properties><Mine type=\"QString\">kept</Mine></properties>\n"
      "</qgis>\n");
}

QString freshProject() {
  return QStringLiteral(
      "<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>\n"
      "<qgis projectname=\"survey\" version=\"3.22.0\">\n"
      " <projectCrs><spatialrefsys><authid>EPSG:3095</authid></spatialrefsys></projectCrs>\n"
      " <layer-tree-group>\n"
      "  <customproperties/>\n"
      "  <layer-tree-layer id=\"vantrel_layer_points\" name=\"地点\" source=\"./survey.gpkg|layername=points\" checked=\"Qt::Checked\"><customproperties/></layer-tree-layer>\n"
      "  <layer-tree-layer id=\"vantrel_layer_lines\" name=\"線\" source=\"./survey.gpkg|layername=lines\" checked=\"Qt::Checked\"><customproperties/></layer-tree-layer>\n"
      "  <layer-tree-layer id=\"vantrel_sheet_coast\" name=\"coast\" source=\"./survey_sheets/coast.tif\" checked=\"Qt::Checked\"><customproperties/></layer-tree-layer>\n"
      " </layer-tree-group>\n"
      " <projectlayers>\n"
      "  <maplayer type=\"vector\"><id>vantrel_layer_points</id><datasource>./survey.gpkg|layername=points</datasource><layername>地点</layername><renderer-v2 type=\"categorizedSymbol\"/></maplayer>\n"
      "  <maplayer type=\"vector\"><id>vantrel_layer_lines</id><datasource>./survey.gpkg|layername=lines</datasource><layername>線</layername><renderer-v2 type=\"RuleRenderer\"/></maplayer>\n"
      "  <maplayer type=\"raster\"><id>vantrel_sheet_coast</id><datasource>./survey_sheets/coast.tif</datasource><layername>coast</layername></maplayer>\n"
      " </projectlayers>\n"
      " <properties><Paths><Absolute type=\"bool\">false</Absolute></Paths></properties>\n"
      "</qgis>\n");
}

struct ReadBack {
  QString crs, property;
  QStringList tree;                         // "name=id" in the tree's order, groups as "[name]"
  std::map<QString, QString> renderer;      // id -> renderer type
  std::map<QString, QString> checked;       // id -> checked
};

ReadBack readBack(const QString& qgs) {
  ReadBack r;
  QXmlStreamReader x(qgs);
  QString id;
  while (!x.atEnd()) {
    x.readNext();
    if (!x.isStartElement()) continue;
    const auto n = x.name();
    const auto a = x.attributes();
    if (n == QLatin1String("authid")) r.crs = x.readElementText();
    if (n == QLatin1String("Mine")) r.property = x.readElementText();
    if (n == QLatin1String("layer-tree-group") && a.hasAttribute("name")) r.tree << "[" + a.value("name").toString() + "]";
    if (n == QLatin1String("layer-tree-layer")) {
      r.tree << a.value("name").toString() + "=" + a.value("id").toString();
      r.checked[a.value("id").toString()] = a.value("checked").toString();
    }
    if (n == QLatin1String("id")) id = x.readElementText();
    if (n == QLatin1String("renderer-v2")) r.renderer[id] = a.value("type").toString();
  }
  EXPECT_FALSE(x.hasError()) << x.errorString().toStdString();
  return r;
}

}  // namespace over_earlier

// A project saved in QGIS: the user's layer, group, coordinate system and settings stay; the
// export's layers are made anew under the ids they had (so what refers to them still does),
// where they were in the tree and as visible as they were, the name the user gave one kept;
// a layer the export makes no longer (an earlier version's layer of labels) goes, a new one
// joins beside its neighbour.
TEST(ExportOverEarlier, AProjectSavedInQgisKeepsTheUsersLayersAndSettings) {
  const QStringList own{"points", "地点", "lines", "線", "coast"};
  QString why;
  const auto contents = gis::projectContents(savedProject(), &why);
  ASSERT_TRUE(contents) << why.toStdString();
  EXPECT_TRUE(contents->savedInQgis);
  EXPECT_EQ(contents->userLayers, QStringList{"my notes"});
  EXPECT_EQ(contents->exportLayers, QStringList({"points_labels", "points", "海岸"}));
  const auto merged = gis::mergeProject(savedProject(), freshProject(), own, &why);
  ASSERT_TRUE(merged) << why.toStdString();
  const ReadBack r = readBack(*merged);
  EXPECT_EQ(r.crs, "EPSG:6676");
  EXPECT_EQ(r.property, "kept");
  EXPECT_EQ(r.tree, QStringList({"[my group]", "my notes=my_notes_0a1b", "地点=points_vantrel_0001", "線=vantrel_layer_lines",
                                 "海岸=coast_vantrel_0002"}));
  EXPECT_EQ(r.renderer.at("my_notes_0a1b"), "mine");
  EXPECT_EQ(r.renderer.at("points_vantrel_0001"), "categorizedSymbol");
  EXPECT_EQ(r.renderer.at("vantrel_layer_lines"), "RuleRenderer");
  EXPECT_FALSE(r.renderer.count("points_labels_vantrel_0000"));
  EXPECT_EQ(r.checked.at("points_vantrel_0001"), "Qt::Unchecked");
  // Never saved in QGIS: nothing of the user's is in it.
  const auto fresh = gis::projectContents(freshProject(), &why);
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(fresh->savedInQgis);
}

namespace over_earlier {

// `vantrel export-gis` with `args` (leak checks off, as for every program the tests run); its status.
int exportCommand(const QStringList& args, QString* err) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  p.setProcessEnvironment(env);
  p.start(VANTREL_EXE, QStringList{"export-gis"} + args);
  if (!p.waitForFinished(300000)) return -1;
  *err = QString::fromUtf8(p.readAllStandardError());
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace over_earlier

// A folder for the field holding work made there and not yet imported (an edit, a point
// added by a tool that ignored the form, one the import cannot read, a package of another
// survey whose every feature would be new) is not replaced, whatever is asked: the work is
// named. Once imported, the folder is exported over; work the import cannot read waits on,
// and the command refuses it too.
TEST(ExportOverEarlier, FieldWorkNotYetImportedIsNeverReplaced) {
  struct Case {
    const char* what;
    const char* change;  // nullptr: another survey exported into the folder
    const char* named;   // besides the features
    bool readable = true;  // false: the import cannot take the work in, which stays in the folder
  };
  const Case cases[] = {
      {"an edit", "UPDATE points SET strike_txt = 'N50E' WHERE meas_no = '1'", ""},
      {"a point added", "INSERT INTO points (geom, target, strike_txt, dip_txt) SELECT geom, 'Stratum', 'N10W', '30E' FROM points "
                        "WHERE meas_no = '2'", ""},
      {"a point added whose strike the import cannot read",
       "INSERT INTO points (geom, target, strike_txt, dip_txt) SELECT geom, 'Stratum', 'N95E', '30E' FROM points "
       "WHERE meas_no = '2'",
       "N95E", false},
      {"another survey's package", nullptr, "exported from another survey"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Earlier e(true);
    std::optional<Earlier> other;
    if (c.change) {
      ASSERT_TRUE(e.write(false).ok);
      Package p(e.req.output);
      p.sql(c.change);
    } else {
      // Survey A's folder, and survey B exported into it.
      other.emplace(true);
      other->out = e.out;
      other->req.output = e.req.output;
      ASSERT_TRUE(other->write(false).ok);
    }
    const QByteArray package = fileBytes(e.req.output);
    const gis::PendingFieldWork pending = gis::pendingFieldWork(e.data, e.req.output, e.points);
    ASSERT_TRUE(pending.ok) << pending.error.toStdString();
    ASSERT_FALSE(pending.features.isEmpty());
    const gis::WriteResult refused = e.write(true);
    EXPECT_FALSE(refused.ok);
    for (const QString& f : pending.features) EXPECT_TRUE(refused.error.contains(f)) << refused.error.toStdString();
    EXPECT_TRUE(refused.error.contains(QLatin1String(c.named))) << refused.error.toStdString();
    EXPECT_TRUE(refused.error.contains(QLatin1String("Import it first"))) << refused.error.toStdString();
    EXPECT_EQ(fileBytes(e.req.output), package);
    if (!c.readable) {
      QString err;
      EXPECT_EQ(over_earlier::exportCommand({"--data-folder", e.data, "--points", "pts", "--field-package", e.out, "--overwrite"}, &err), 2);
      EXPECT_TRUE(err.contains(QLatin1String(c.named))) << err.toStdString();
      EXPECT_EQ(fileBytes(e.req.output), package);
    }
    if (!c.change || !c.readable) continue;

    gis::ImportRequest in;
    in.dataFolder = e.data;
    in.gpkg = e.req.output;
    in.newPointsFile = e.points;
    ASSERT_TRUE(gis::importGeoPackage(in, [](const gis::ImportChange&) { return gis::ConflictChoice::Leave; }).ok);
    EXPECT_TRUE(gis::pendingFieldWork(e.data, e.req.output, e.points).features.isEmpty());
    const gis::WriteResult again = e.write(true);
    EXPECT_TRUE(again.ok) << again.error.toStdString();
  }
}

// A folder for the field whose package the import cannot read as it is: exported over, the
// older package kept beside the new one and named with why.
TEST(ExportOverEarlier, AFieldPackageThatCannotBeImportedIsKeptBeside) {
  Earlier e(true);
  ASSERT_TRUE(e.write(false).ok);
  QByteArray damaged = fileBytes(e.req.output);
  damaged.replace(0, 16, QByteArray(16, 'x'));
  writeFileBytes(e.req.output, damaged);
  EXPECT_FALSE(gis::pendingFieldWork(e.data, e.req.output, e.points).ok);
  const gis::WriteResult w = e.write(true);
  ASSERT_TRUE(w.ok) << w.error.toStdString();
  const QStringList kept = QDir(e.out).entryList({"survey_before_*.gpkg"});
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(fileBytes(e.out + "/" + kept.front()), damaged);
  EXPECT_TRUE(w.refreshed.contains(kept.front()) && w.refreshed.contains(QLatin1String("cannot be read"))) << w.refreshed.toStdString();
}

// The form's list of strata: those of the data folder (none here), then every one the
// survey's points name.
TEST(ExportOverEarlier, TheFormOffersEveryStratumThePointsName) {
  Earlier e(true);
  EXPECT_EQ(gis::surveyStrata(e.data, gis::collectSurvey(e.req)), QStringList({"泥岩", "砂岩", "礫岩"}));
}
