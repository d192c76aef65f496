// The survey to the field and back: a field package exported, its GeoPackage edited
// through OGR as QField would (points added, changed, moved, deleted, one changed on both
// sides), imported through the point-file keeper. The point file holds exactly the lines
// expected, every other line byte for byte; a second import changes nothing; the project
// read back has editable layers with their forms and relative paths only.
#include "core/cp932.h"
#include "core/file_journal.h"
#include "core/basic_number.h"
#include "gis/datum_shift.h"
#include "gis/field_identity.h"
#include "gis/field_package.h"
#include "gis/gis_import.h"
#include "gis/point_columns.h"
#include "devices/registration.h"
#include "points/kind_words.h"
#include "points/point_file_keeper.h"
#include "points/observation.h"
#include "points/point_record.h"
#include "points/point_table.h"
#include "points/registration_number.h"
#include "state/program_state.h"
#include "support/field_export.h"
#include "support/test_env.h"

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QUuid>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>

using namespace vantrel;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace field_trip {

// Six points and a line of one survey.
const char* const kSurvey[] = {
    "1,13975500,3566000,120,砂岩,地層面,N30E,45E,1*1,,,2,255,0,0,0,0,255,,,,,,0,",
    "0,13975600,3566100,,泥岩,地層面,N40E,30W,1*2,,,2,0,0,0,0,0,0,,,,,,0,",
    "0,13975700,3566200,,,断層,N10W,80E,1*3,,,2,0,0,0,0,0,0,,,,,,0,",
    "0,13975800,3566300,,,その他,,,1*4,,○,2,0,0,0,0,0,0,,,,,,0,",
    "0,13975900,3566400,,砂岩,地層面,N60E,20S,1*5,,,2,0,0,0,0,0,0,,,,,,0,",
    "1,13975400,3565900,,,,,,1*6,,線,3,0,128,255,255,0,0,,,,,,2,13975400,3565900,13975600,3566100,",
};

QByteArray surveyBytes() {
  QByteArray b;
  for (const char* l : kSurvey) b += toCp932(QString::fromUtf8(l)) + "\r\n";
  return b;
}

std::vector<QByteArray> linesOf(const QByteArray& bytes) {
  std::vector<QByteArray> out;
  for (const QByteArray& l : bytes.split('\n'))
    if (!l.isEmpty()) out.push_back(l.endsWith('\r') ? l.chopped(1) : l);
  return out;
}

struct Field {
  TempHome home;
  QString data, points, package, gpkg;
  // `beforeExport` adds to the survey (memos, lines) before the package is written.
  explicit Field(const std::function<void(Field&)>& beforeExport = {}) {
    programState().language_mode = QStringLiteral("English");
    data = home.file("data");
    QDir().mkpath(data + "/chisou_men");
    points = data + "/chisou_men/pts.csv";
    writeFileBytes(points, surveyBytes());
    writeFileBytes(data + "/chisou_men/souzyo.dat", toCp932(QStringLiteral("1,1,砂岩,255,255,0,堆積,0,0,1.5,,\r\n2,1,泥岩,0,255,0,堆積,0,0,1.5,,\r\n3,1,Base,255,255,255,堆積,0,0,1.5,,\r\n")));
    if (beforeExport) beforeExport(*this);
    package = home.file("phone");
    // The map folder as the command takes it when the settings name none.
    const gis::FieldPackageResult w = test::exportForTheField(data, points, package, false, data);
    EXPECT_TRUE(w.ok) << w.error.toStdString();
    gpkg = package + "/survey.gpkg";
  }
  gis::ImportResult import(bool deleteMissing, gis::ConflictChoice choice, bool dryRun = false, const QString& from = {}) {
    gis::ImportRequest req;
    req.dataFolder = data;
    req.gpkg = from.isEmpty() ? gpkg : from;
    req.newPointsFile = points;
    req.deleteMissing = deleteMissing;
    req.dryRun = dryRun;
    req.today = QDate(2026, 1, 2);
    req.datum = gis::Datum::Tokyo;
    return gis::importGeoPackage(req, [choice](const gis::ImportChange&) { return choice; });
  }
};

// Edits of the GeoPackage as the phone makes them.
class Edit {
 public:
  explicit Edit(const QString& path) {
    GDALAllRegister();
    ds_.reset(GDALDataset::Open(QFile::encodeName(path).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
  }
  bool ok() const { return ds_ != nullptr; }
  // The fid of the feature of `layer` whose meas_no is `meas`; -1 when none.
  long long fidOf(const char* layer, const char* meas) {
    OGRLayer* l = ds_->GetLayerByName(layer);
    l->ResetReading();
    for (auto& f : *l)
      if (QString::fromUtf8(f->GetFieldAsString("meas_no")) == QLatin1String(meas)) return f->GetFID();
    return -1;
  }
  void set(const char* layer, long long fid, const char* field, const QString& value) {
    OGRLayer* l = ds_->GetLayerByName(layer);
    std::unique_ptr<OGRFeature> f(l->GetFeature(fid));
    ASSERT_TRUE(f);
    f->SetField(field, value.toUtf8().constData());
    ASSERT_EQ(l->SetFeature(f.get()), OGRERR_NONE);
  }
  void move(const char* layer, long long fid, double x, double y) {
    OGRLayer* l = ds_->GetLayerByName(layer);
    std::unique_ptr<OGRFeature> f(l->GetFeature(fid));
    ASSERT_TRUE(f);
    f->SetGeometryDirectly(new OGRPoint(x, y));
    ASSERT_EQ(l->SetFeature(f.get()), OGRERR_NONE);
  }
  void remove(const char* layer, long long fid) { ASSERT_EQ(ds_->GetLayerByName(layer)->DeleteFeature(fid), OGRERR_NONE); }
  // A new point as QField adds it: the identity the form's default makes, the fields the
  // form offers.
  long long add(double x, double y, const std::map<const char*, QString>& values, bool geometry = true) {
    OGRLayer* l = ds_->GetLayerByName("points");
    OGRFeature f(l->GetLayerDefn());
    f.SetField("uid", QUuid::createUuid().toString().toUtf8().constData());
    for (const auto& [k, v] : values) f.SetField(k, v.toUtf8().constData());
    if (geometry) f.SetGeometryDirectly(new OGRPoint(x, y));
    EXPECT_EQ(l->CreateFeature(&f), OGRERR_NONE);
    return f.GetFID();
  }
  // A new line or area as QField draws it: a new identity, the geometry given as WKT.
  long long draw(const char* layer, const char* wkt, const std::map<const char*, QString>& values = {}) {
    OGRLayer* l = ds_->GetLayerByName(layer);
    EXPECT_TRUE(l) << layer;
    if (!l) return -1;
    OGRFeature f(l->GetLayerDefn());
    f.SetField("uid", QUuid::createUuid().toString().toUtf8().constData());
    for (const auto& [k, v] : values) f.SetField(k, v.toUtf8().constData());
    f.SetGeometryDirectly(geometry(wkt));
    EXPECT_EQ(l->CreateFeature(&f), OGRERR_NONE) << wkt;
    return f.GetFID();
  }
  // The geometry of a feature replaced, as the vertex tool or a merge of parts does.
  void reshape(const char* layer, long long fid, const char* wkt) {
    OGRLayer* l = ds_->GetLayerByName(layer);
    std::unique_ptr<OGRFeature> f(l->GetFeature(fid));
    ASSERT_TRUE(f);
    f->SetGeometryDirectly(geometry(wkt));
    ASSERT_EQ(l->SetFeature(f.get()), OGRERR_NONE);
  }
  static OGRGeometry* geometry(const char* wkt) {
    OGRGeometry* g = nullptr;
    EXPECT_EQ(OGRGeometryFactory::createFromWkt(wkt, nullptr, &g), OGRERR_NONE) << wkt;
    return g;
  }
  // Copies a feature whole, identity and all, as a copy and paste does.
  long long duplicate(const char* layer, long long fid) {
    OGRLayer* l = ds_->GetLayerByName(layer);
    std::unique_ptr<OGRFeature> f(l->GetFeature(fid));
    std::unique_ptr<OGRFeature> copy(f->Clone());
    copy->SetFID(OGRNullFID);
    EXPECT_EQ(l->CreateFeature(copy.get()), OGRERR_NONE);
    return copy->GetFID();
  }
  // The package's structure changed as QGIS's browser does it.
  void renameField(const char* layer, const char* from, const char* to) {
    OGRLayer* l = ds_->GetLayerByName(layer);
    ASSERT_TRUE(l);
    OGRFieldDefn d(to, OFTString);
    ASSERT_EQ(l->AlterFieldDefn(l->GetLayerDefn()->GetFieldIndex(from), &d, ALTER_NAME_FLAG), OGRERR_NONE);
  }
  void dropField(const char* layer, const char* name) {
    OGRLayer* l = ds_->GetLayerByName(layer);
    ASSERT_TRUE(l);
    ASSERT_EQ(l->DeleteField(l->GetLayerDefn()->GetFieldIndex(name)), OGRERR_NONE);
  }
  void renameLayer(const char* from, const char* to) {
    OGRLayer* l = ds_->GetLayerByName(from);
    ASSERT_TRUE(l);
    ASSERT_EQ(l->Rename(to), OGRERR_NONE);
  }
  void dropLayer(const char* name) {
    for (int i = 0; i < ds_->GetLayerCount(); ++i)
      if (QString::fromUtf8(ds_->GetLayer(i)->GetName()) == QLatin1String(name)) {
        ASSERT_EQ(ds_->DeleteLayer(i), OGRERR_NONE);
        return;
      }
    FAIL() << name;
  }
  // SQL on the package's own tables, as a hand edit in a database browser does.
  void sql(const char* statement) {
    OGRLayer* l = ds_->ExecuteSQL(statement, nullptr, "SQLITE");
    if (l) ds_->ReleaseResultSet(l);
  }
  void close() { ds_.reset(); }
  // Many edits in one transaction, as a bulk load in a GIS.
  void begin() { ASSERT_EQ(ds_->StartTransaction(), OGRERR_NONE); }
  void commit() { ASSERT_EQ(ds_->CommitTransaction(), OGRERR_NONE); }
  // Whether the feature carries an identity no other feature of its layer carries.
  bool ownIdentity(const char* layer, long long fid) {
    const QString uid = gis::normalIdentity(uidOf(layer, fid));
    if (uid.isEmpty()) return false;
    int n = 0;
    OGRLayer* l = ds_->GetLayerByName(layer);
    l->ResetReading();
    for (auto& f : *l) n += gis::normalIdentity(QString::fromUtf8(f->GetFieldAsString("uid"))) == uid;
    return n == 1;
  }
  // The identity cell of a feature, as a hand edit of the attribute table sets it.
  QString uidOf(const char* layer, long long fid) {
    std::unique_ptr<OGRFeature> f(ds_->GetLayerByName(layer)->GetFeature(fid));
    return f ? QString::fromUtf8(f->GetFieldAsString("uid")) : QString();
  }

 private:
  std::unique_ptr<GDALDataset> ds_;
};

QString item(const QByteArray& line, int i) { return fromCp932(line.split(',').value(i)); }

// Every item but `changed` has the bytes of `before`.
void onlyItemsChanged(const QByteArray& before, const QByteArray& after, const std::set<int>& changed) {
  const QList<QByteArray> a = before.split(','), b = after.split(',');
  ASSERT_EQ(a.size(), b.size()) << after.toStdString();
  for (int i = 0; i < a.size(); ++i)
    if (!changed.count(i)) {
      EXPECT_EQ(a[i], b[i]) << "item " << i << " of " << after.toStdString();
    }
}

TEST(FieldRoundTrip, EditsOnBothSidesComeHomeWithNothingLostOrDoubled) {
  Field fx;
  const std::vector<QByteArray> original = linesOf(fileBytes(fx.points));
  {
    Edit e(fx.gpkg);
    ASSERT_TRUE(e.ok());
    e.set("points", e.fidOf("points", "1"), "strike_txt", QStringLiteral("N50E"));  // changed
    e.set("points", e.fidOf("points", "1"), "stratum", QStringLiteral("泥岩"));
    e.move("points", e.fidOf("points", "2"), 139.7561, 35.6612);                   // moved
    e.remove("points", e.fidOf("points", "3"));                                    // deleted
    e.set("points", e.fidOf("points", "5"), "dip_txt", QStringLiteral("25S"));      // changed on both sides
    e.add(139.7601, 35.6650, {{"target", QStringLiteral("Stratum")}, {"strike_txt", QStringLiteral("N20W")},
                              {"dip_txt", QStringLiteral("35E")}, {"stratum", QStringLiteral("砂岩")}});
    e.add(139.7602, 35.6651, {{"target", QStringLiteral("etc")}});
  }
  // Meanwhile the program changes point 5 (its dip).
  std::vector<QByteArray> program = original;
  program[4] = toCp932(QStringLiteral("0,13975900,3566400,,砂岩,地層面,N60E,22S,1*5,,,2,0,0,0,0,0,0,,,,,,0,"));
  QByteArray bytes;
  for (const QByteArray& l : program) bytes += l + "\r\n";
  writeFileBytes(fx.points, bytes);

  const gis::ImportResult r = fx.import(false, gis::ConflictChoice::Leave);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  const std::vector<QByteArray> after = linesOf(fileBytes(fx.points));
  ASSERT_EQ(after.size(), 8u);
  // Point 1: strike and stratum only.
  onlyItemsChanged(program[0], after[0], {4, 6});
  EXPECT_EQ(item(after[0], 6), QStringLiteral("N50E"));
  EXPECT_EQ(item(after[0], 4), QStringLiteral("泥岩"));
  // Point 2: its position only.
  onlyItemsChanged(program[1], after[1], {1, 2});
  const PointRecord moved = parsePointLine(fromCp932(after[1])).rec;
  EXPECT_NEAR(moved.x, 13975610, 0.01);
  EXPECT_NEAR(moved.y, 3566120, 0.01);
  // Point 3 deleted in the field: kept without --delete-missing; 4 and the line untouched;
  // 5 changed on both sides: the program's kept.
  EXPECT_EQ(after[2], program[2]);
  EXPECT_EQ(after[3], program[3]);
  EXPECT_EQ(after[4], program[4]);
  EXPECT_EQ(after[5], program[5]);
  // Two new points with numbers of the program's rule, unique.
  const PointRecord a = parsePointLine(fromCp932(after[6])).rec, b = parsePointLine(fromCp932(after[7])).rec;
  EXPECT_EQ(a.number, QStringLiteral("260102-001"));
  EXPECT_EQ(b.number, QStringLiteral("260102-002"));
  EXPECT_EQ(a.strike, QStringLiteral("N20W"));
  EXPECT_EQ(a.dip, QStringLiteral("35E"));
  EXPECT_EQ(a.target, QStringLiteral("Stratum"));
  EXPECT_EQ(a.stratum, QStringLiteral("砂岩"));
  EXPECT_NEAR(a.x, 13976010, 0.01);
  EXPECT_EQ(b.target, QStringLiteral("etc"));

  std::map<gis::ChangeKind, int> kinds;
  for (const gis::ImportChange& c : r.changes) ++kinds[c.kind];
  EXPECT_EQ(kinds[gis::ChangeKind::Added], 2);
  EXPECT_EQ(kinds[gis::ChangeKind::Changed], 2);
  EXPECT_EQ(kinds[gis::ChangeKind::Missing], 1);
  EXPECT_EQ(kinds[gis::ChangeKind::Conflict], 1);
  // No sheet is registered: both new points lie outside every one.
  EXPECT_EQ(r.outsideSheets, 2);

  // The same GeoPackage again: nothing changes.
  const QByteArray once = fileBytes(fx.points);
  const gis::ImportResult again = fx.import(false, gis::ConflictChoice::Leave);
  ASSERT_TRUE(again.ok);
  EXPECT_FALSE(again.changedAnything());
  EXPECT_EQ(fileBytes(fx.points), once);

  // Now the user says: take the GIS's, remove what the field deleted.
  const gis::ImportResult taken = fx.import(true, gis::ConflictChoice::TakeGis);
  ASSERT_TRUE(taken.ok);
  const std::vector<QByteArray> last = linesOf(fileBytes(fx.points));
  ASSERT_EQ(last.size(), 7u);
  EXPECT_EQ(last[0], after[0]);
  EXPECT_EQ(last[1], after[1]);
  EXPECT_EQ(last[2], after[3]);  // point 3 gone
  onlyItemsChanged(program[4], last[3], {7});
  EXPECT_EQ(item(last[3], 7), QStringLiteral("25S"));
  EXPECT_EQ(last[4], after[5]);
  EXPECT_EQ(last[5], after[6]);
  EXPECT_EQ(last[6], after[7]);
  const QByteArray done = fileBytes(fx.points);
  EXPECT_FALSE(fx.import(true, gis::ConflictChoice::TakeGis).changedAnything());
  EXPECT_EQ(fileBytes(fx.points), done);
}

TEST(FieldRoundTrip, DryRunChangesNothing) {
  Field fx;
  {
    Edit e(fx.gpkg);
    e.set("points", e.fidOf("points", "4"), "target", QStringLiteral("Fault"));
    e.remove("points", e.fidOf("points", "2"));
    e.add(139.76, 35.66, {{"target", QStringLiteral("Fault")}});
    e.draw("lines", "LINESTRING (139.76 35.66,139.761 35.661)");
    e.draw("areas", "POLYGON ((139.76 35.66,139.761 35.66,139.761 35.661,139.76 35.66))");
  }
  const QByteArray before = fileBytes(fx.points), gpkgBefore = fileBytes(fx.gpkg);
  const gis::ImportResult r = fx.import(true, gis::ConflictChoice::TakeGis, true);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.changedAnything());  // it says what would change
  EXPECT_EQ(fileBytes(fx.points), before);
  EXPECT_EQ(fileBytes(fx.gpkg), gpkgBefore);
  EXPECT_FALSE(QFileInfo::exists(fx.data + "/chisou_men/csv/pts.csv"));
}

// What cannot be read is named with its layer and feature id; the rest is imported.
TEST(FieldRoundTrip, UnreadableFeaturesAreNamedAndTheRestImported) {
  Field fx;
  std::map<std::pair<QString, long long>, QString> bad;
  {
    Edit e(fx.gpkg);
    auto point = [&](long long fid) { return std::pair{QStringLiteral("points"), fid}; };
    bad[point(e.add(139.76, 35.66, {{"target", QStringLiteral("Volcano")}}))] = QStringLiteral("unknown kind");
    bad[point(e.add(139.76, 35.66, {{"target", QStringLiteral("Stratum")}, {"strike_txt", QStringLiteral("N3OE")},
                                    {"dip_txt", QStringLiteral("45E")}}))] = QStringLiteral("cannot be read");
    bad[point(e.add(0, 0, {{"target", QStringLiteral("Stratum")}}, false))] = QStringLiteral("no geometry");
    bad[point(e.add(139.76, 35.66, {{"target", QStringLiteral("Stratum")}, {"stratum", QStringLiteral("a,b")}}))] =
        QStringLiteral("comma");
    e.add(139.77, 35.67, {{"target", QStringLiteral("Fault")}});
    // Lines and areas drawn in shapes a point line cannot hold.
    const struct {
      const char* layer;
      const char* wkt;
      const char* says;
    } shapes[] = {
        {"lines", "LINESTRING (139.76 35.66)", "at least two vertices"},
        {"areas", "POLYGON ((139.76 35.66,139.761 35.66,139.76 35.66))", "at least three vertices"},
        {"lines", "MULTILINESTRING ((139.76 35.66,139.761 35.661),(139.762 35.66,139.763 35.661))", "multi-part"},
        {"areas", "MULTIPOLYGON (((139.76 35.66,139.761 35.66,139.761 35.661,139.76 35.66)),((139.77 35.66,139.771 35.66,139.771 35.661,139.77 35.66)))",
         "multi-part"},
        {"lines", "CIRCULARSTRING (139.76 35.66,139.761 35.661,139.762 35.66)", "curved"},
        {"areas", "POLYGON ((139.76 35.66,139.77 35.66,139.77 35.67,139.76 35.66),(139.765 35.661,139.766 35.661,139.766 35.662,139.765 35.661))",
         "holes"},
    };
    for (const auto& sh : shapes) bad[{QString::fromLatin1(sh.layer), e.draw(sh.layer, sh.wkt)}] = QString::fromLatin1(sh.says);
    // One vertex more than a line of the point file holds.
    QStringList vertices;
    for (int k = 0; k <= kVerticesPerLine; ++k) vertices << QStringLiteral("%1 35.66").arg(139.76 + k * 1e-5, 0, 'f', 5);
    const QByteArray tooLong = "LINESTRING (" + vertices.join(',').toLatin1() + ")";
    bad[{QStringLiteral("lines"), e.draw("lines", tooLong.constData())}] = QStringLiteral("too many vertices");
    e.draw("lines", "LINESTRING (139.76 35.66,139.761 35.661)");
    // The survey's line made two in the field: named, its vertices kept.
    const long long line = e.fidOf("lines", "6");
    e.reshape("lines", line, "MULTILINESTRING ((139.754 35.659,139.755 35.66),(139.756 35.661,139.757 35.662))");
    bad[{QStringLiteral("lines"), line}] = QStringLiteral("multi-part");
  }
  const gis::ImportResult r = fx.import(false, gis::ConflictChoice::Leave);
  ASSERT_TRUE(r.ok);
  int added = 0;
  for (const gis::ImportChange& c : r.changes) {
    if (c.kind == gis::ChangeKind::Added) ++added;
    if (c.kind != gis::ChangeKind::Unreadable) continue;
    const std::pair key{c.layer, c.fid};
    ASSERT_TRUE(bad.count(key)) << c.layer.toStdString() << " " << c.fid;
    EXPECT_TRUE(gis::changeText(c).contains(bad[key])) << gis::changeText(c).toStdString();
    EXPECT_TRUE(gis::changeText(c).contains(QStringLiteral("%1 %2").arg(c.layer).arg(c.fid)));
    bad.erase(key);
  }
  EXPECT_TRUE(bad.empty());
  EXPECT_EQ(added, 2);
  const std::vector<QByteArray> after = linesOf(fileBytes(fx.points));
  ASSERT_EQ(after.size(), std::size(kSurvey) + 2);
  EXPECT_EQ(after[5], toCp932(QString::fromUtf8(kSurvey[5])));
}

// A feature duplicated in the field with its identity (QField's and QGIS's duplicate copy
// every field): the original keeps its identity and its edits, and the copy arrives once as
// a new point or line with its own number, its copied identity columns refusing nothing.
TEST(FieldRoundTrip, ADuplicatedFeatureIsANewOneAndTheOriginalKeepsItsEdits) {
  Field fx;
  long long copyOfOne = -1, copyOfLine = -1;
  {
    Edit e(fx.gpkg);
    const long long one = e.fidOf("points", "1");
    e.set("points", one, "strike_txt", QStringLiteral("N10E"));
    copyOfOne = e.duplicate("points", one);
    e.set("points", copyOfOne, "dip_txt", QStringLiteral("50E"));
    copyOfLine = e.duplicate("lines", e.fidOf("lines", "6"));
  }
  const gis::ImportResult r = fx.import(true, gis::ConflictChoice::TakeGis);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  std::set<std::pair<QString, long long>> added;
  for (const gis::ImportChange& c : r.changes) {
    EXPECT_NE(c.kind, gis::ChangeKind::Unreadable) << gis::changeText(c).toStdString();
    if (c.kind == gis::ChangeKind::Added) added.insert({c.layer, c.fid});
  }
  EXPECT_EQ(added, (std::set<std::pair<QString, long long>>{{"points", copyOfOne}, {"lines", copyOfLine}}));
  const std::vector<QByteArray> after = linesOf(fileBytes(fx.points));
  ASSERT_EQ(after.size(), std::size(kSurvey) + 2);
  EXPECT_EQ(item(after[0], 6), QStringLiteral("N10E"));
  EXPECT_EQ(item(after[0], 7), QStringLiteral("45E"));
  EXPECT_EQ(item(after[0], 8), QStringLiteral("1*1"));
  EXPECT_EQ(item(after[6], 6), QStringLiteral("N10E"));
  EXPECT_EQ(item(after[6], 7), QStringLiteral("50E"));
  EXPECT_FALSE(item(after[6], 8).contains('*')) << "the copied measurement number is not taken";
  EXPECT_EQ(item(after[7], 10), QStringLiteral("線"));
  const QByteArray once = fileBytes(fx.points);
  ASSERT_TRUE(fx.import(true, gis::ConflictChoice::TakeGis).ok);
  EXPECT_EQ(fileBytes(fx.points), once);
}

// Lines and areas drawn new in the field come home as the map's line input stores them:
// new lines at the end of the point file, numbered by the program's rule, with their
// vertices; every other line keeps its bytes; the map reads them as a line and an area.
TEST(FieldRoundTrip, NewLinesAndAreasDrawnInTheFieldComeHome) {
  Field fx;
  // One sheet (139.75..139.7667 E, 35.6556..35.6667 N): a line leaving it is counted.
  QImage sheet(40, 30, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  ASSERT_TRUE(sheet.save(fx.data + "/coast.BMP", "BMP"));
  writeFileBytes(fx.data + "/coast.set", "E,139,45,0,N,35,40,0,E,139,46,0,N,35,39,20\r\n");
  const std::vector<QByteArray> original = linesOf(fileBytes(fx.points));
  {
    Edit e(fx.gpkg);
    ASSERT_TRUE(e.ok());
    e.draw("lines", "LINESTRING (139.7541 35.6591,139.7552 35.6603,139.7563 35.6611)",
           {{"stratum", QStringLiteral("砂岩")}});
    e.draw("areas", "POLYGON ((139.75 35.66,139.751 35.66,139.751 35.661,139.75 35.661,139.75 35.66))",
           {{"stratum", QStringLiteral("泥岩")}, {"symbol", QStringLiteral("範囲")}, {"mark_color", QStringLiteral("#ff8000")},
            {"line_color", QStringLiteral("#ff0000ff")}, {"size", QStringLiteral("3")}});
    e.draw("lines", "LINESTRING (139.76 35.66,139.77 35.66)", {{"target", QStringLiteral("Fault")}, {"boundary", QStringLiteral("0")}});
  }
  const gis::ImportResult r = fx.import(false, gis::ConflictChoice::Leave);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_TRUE(r.keeperErrors.isEmpty()) << r.keeperErrors.join('\n').toStdString();
  const std::vector<QByteArray> after = linesOf(fileBytes(fx.points));
  ASSERT_EQ(after.size(), original.size() + 3);
  for (size_t i = 0; i < original.size(); ++i) EXPECT_EQ(after[i], original[i]) << i;
  // Written as the panel saves a line or area drawn with its line input (numbers in print
  // form): X and Y at the first vertex through its mask, what a new point of the panel starts
  // with (size list empty, black colours, declination flag "0") but for the colours chosen in
  // the form (QGIS's colour widget: small letters, or the opacity first), the vertex count,
  // then each vertex; the symbol in the survey's language (its kinds are Japanese, the
  // program's English). New lines come layer by layer.
  const char* const expected[] = {
      " 1 ,13975410.00,3565910.00,,砂岩,,,,260102-001,,線, 0 , 0 , 0 , 0 , 0 , 0 , 0 ,0,,,,, 3 , 13975410 , 3565910 , 13975520 , "
      "3566030 , 13975630 , 3566110 ,",
      " 0 ,13976000.00,3566000.00,,,Fault,,,260102-002,,線, 0 , 0 , 0 , 0 , 0 , 0 , 0 ,0,,,,, 2 , 13976000 , 3566000 , 13977000 , "
      "3566000 ,",
      " 1 ,13975000.00,3566000.00,,泥岩,,,,260102-003,,範囲, 3 , 255 , 128 , 0 , 0 , 0 , 255 ,0,,,,, 4 , 13975000 , 3566000 , 13975100 , "
      "3566000 , 13975100 , 3566100 , 13975000 , 3566100 ,",
  };
  for (size_t k = 0; k < std::size(expected); ++k)
    EXPECT_EQ(fromCp932(after[original.size() + k]), QString::fromUtf8(expected[k]));

  QStringList said;
  for (const gis::ImportChange& c : r.changes) said << gis::changeText(c);
  EXPECT_EQ(said.size(), 3) << said.join('\n').toStdString();
  EXPECT_TRUE(said.join('\n').contains(QStringLiteral("added pts.csv 260102-001 (lines")));
  EXPECT_TRUE(said.join('\n').contains(QStringLiteral("added pts.csv 260102-003 (areas")));
  EXPECT_EQ(r.outsideSheets, 1);

  // The map reads them back as a line and an area with their vertices.
  PointTable table;
  chisoumen_read(table, 1, {fx.points});
  ASSERT_EQ(table.count(), static_cast<int>(after.size()));
  const struct {
    int entry;
    ObservationKind kind;
    std::vector<double> vx, vy;
  } drawn[] = {
      {7, ObservationKind::Line, {13975410, 13975520, 13975630}, {3565910, 3566030, 3566110}},
      {9, ObservationKind::Area, {13975000, 13975100, 13975100, 13975000}, {3566000, 3566000, 3566100, 3566100}},
  };
  for (const auto& d : drawn) {
    SCOPED_TRACE(d.entry);
    const PointEntry& e = std::as_const(table).at(d.entry);
    EXPECT_EQ(readObservation(e).kind, d.kind);
    ASSERT_EQ(e.vertexCount(), static_cast<int>(d.vx.size()));
    for (size_t k = 0; k < d.vx.size(); ++k) {
      EXPECT_NEAR(e.vx[k], d.vx[k], 1e-6);
      EXPECT_NEAR(e.vy[k], d.vy[k], 1e-6);
    }
  }

  // The GeoPackage knows them now: the same file again changes nothing.
  const QByteArray once = fileBytes(fx.points);
  const gis::ImportResult again = fx.import(false, gis::ConflictChoice::Leave);
  ASSERT_TRUE(again.ok);
  EXPECT_FALSE(again.changedAnything());
  EXPECT_EQ(fileBytes(fx.points), once);
}

}  // namespace field_trip

namespace field_trip {

int run(const QStringList& args, QString* out, QString* err) {
  QProcess p;
  p.start(QStringLiteral(VANTREL_EXE), args);
  if (!p.waitForFinished(120000)) return -1;
  *out = QString::fromUtf8(p.readAllStandardOutput());
  *err = QString::fromUtf8(p.readAllStandardError());
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QByteArray zipped(const QString& zip, const char* entry) {
  const QByteArray path = "/vsizip/{" + QFile::encodeName(zip) + "}/" + entry;
  VSIStatBufL st;
  if (VSIStatL(path.constData(), &st) != 0) return {};
  QByteArray bytes(static_cast<qsizetype>(st.st_size), '\0');
  VSILFILE* f = VSIFOpenL(path.constData(), "rb");
  if (!f) return {};
  VSIFReadL(bytes.data(), 1, static_cast<size_t>(bytes.size()), f);
  VSIFCloseL(f);
  return bytes;
}

// The folder QField opens: the project read back has every layer by a relative path, the
// observation layers editable through forms offering the program's choices, the sheet as a
// base map; the GeoPackage's layers can be written.
TEST(FieldPackage, ProjectReadBackHasEditableLayersWithFormsAndRelativePaths) {
  TempHome home;
  const QString data = home.file("data");
  QDir().mkpath(data + "/chisou_men");
  writeFileBytes(data + "/chisou_men/pts.csv", surveyBytes());
  writeFileBytes(data + "/chisou_men/souzyo.dat", toCp932(QStringLiteral("1,1,砂岩,255,255,0,堆積,0,0,1.5,,\r\n2,1,泥岩,0,255,0,堆積,0,0,1.5,,\r\n3,1,Base,255,255,255,堆積,0,0,1.5,,\r\n")));
  QImage sheet(40, 30, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  ASSERT_TRUE(sheet.save(data + "/coast.BMP", "BMP"));
  writeFileBytes(data + "/coast.set", "E,139,45,0,N,35,40,0,E,139,46,0,N,35,39,20\r\n");
  const QString out = home.file("phone");
  QString o, e;
  ASSERT_EQ(run({"export-gis", "--data-folder", data, "--all", "--field-package", out}, &o, &e), 0) << e.toStdString();
  for (const char* f : {"survey.gpkg", "survey.qgz", "survey_sheets/coast.tif"})
    EXPECT_TRUE(QFileInfo(out + "/" + f).isFile()) << f;

  const QByteArray qgs = zipped(out + "/survey.qgz", "survey.qgs");
  ASSERT_FALSE(qgs.isEmpty());
  QXmlStreamReader xml(qgs);
  QString layer, field, widget, id;
  std::map<QString, QString> widgets;         // points' field -> widget
  std::map<QString, QStringList> choices;     // points' field -> value map
  std::map<QString, QString> editable;        // points' field -> "1"/"0"
  std::map<QString, QString> defaults;        // points' field -> its default's expression
  QStringList sources;
  bool inEditable = false, readOnly = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const auto n = xml.name();
      const auto at = xml.attributes();
      if (n == QLatin1String("maplayer")) {
        layer.clear();
        readOnly = at.value("readOnly") == QLatin1String("1");
      } else if (n == QLatin1String("id")) {
        id = xml.readElementText();
      } else if (n == QLatin1String("datasource")) {
        sources << xml.readElementText();
        // The layer by its table (the project names it in the survey's language).
        layer = sources.back().section(QStringLiteral("layername="), 1);
        // The layer of the points without a drawing reads the same table (in the field package
        // without a subset): the form is read once, from the points' own layer.
        if (id.startsWith(QLatin1String("vantrel_undrawn_"))) layer += QStringLiteral("|undrawn");
        // Every layer is editable in the field but the one that only draws the points' labels.
        EXPECT_EQ(readOnly, id.startsWith(QLatin1String("vantrel_labels_"))) << sources.back().toStdString();
      } else if (n == QLatin1String("editable")) {
        inEditable = true;
      } else if (n == QLatin1String("field") && layer == QLatin1String("points")) {
        field = at.value("name").toString();
        if (inEditable) editable[field] = at.value("editable").toString();
      } else if (n == QLatin1String("default") && layer == QLatin1String("points")) {
        defaults[at.value("field").toString()] = at.value("expression").toString();
      } else if (n == QLatin1String("editWidget") && layer == QLatin1String("points")) {
        widgets[field] = at.value("type").toString();
      } else if (n == QLatin1String("Option") && layer == QLatin1String("points") && at.hasAttribute("value") &&
                 widgets[field] == QLatin1String("ValueMap")) {
        choices[field] << at.value("value").toString();
      }
    } else if (xml.isEndElement() && xml.name() == QLatin1String("editable")) {
      inEditable = false;
    }
  }
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  // The points (their labels; their symbols, those without a drawing or with a stale one
  // among them), lines, areas (empty, to draw in), the sheet.
  ASSERT_EQ(sources.size(), 5u);
  for (const QString& s : sources) EXPECT_TRUE(s.startsWith("./")) << s.toStdString();
  EXPECT_EQ(widgets["target"], QStringLiteral("ValueMap"));
  EXPECT_TRUE(choices["target"].contains(QStringLiteral("Stratum")));
  EXPECT_TRUE(choices["target"].contains(QStringLiteral("地層面")));
  EXPECT_EQ(choices["stratum"], QStringList({QStringLiteral("泥岩"), QStringLiteral("砂岩")}));
  EXPECT_EQ(widgets["strike_txt"], QStringLiteral("TextEdit"));
  EXPECT_EQ(widgets["memo"], QStringLiteral("TextEdit"));
  EXPECT_EQ(widgets["photo"], QStringLiteral("ExternalResource"));
  // A point added in the field is a bedding plane until the geologist says otherwise.
  EXPECT_TRUE(defaults["target"] == QStringLiteral("'地層面'") || defaults["target"] == QStringLiteral("'Stratum'"))
      << defaults["target"].toStdString();
  for (const char* f : {"target", "stratum", "strike_txt", "dip_txt", "memo", "photo", "symbol", "meas_no"})
    EXPECT_EQ(editable[f], "1") << f;
  for (const char* f : {"file", "line", "reg_no", "line_fp", "edit_fp", "kind", "mark_color"}) EXPECT_EQ(editable[f], "0") << f;
  // A new point may be a mark or a text point, as the panel's symbol list offers them.
  EXPECT_EQ(widgets["symbol"], QStringLiteral("ValueMap"));
  for (const char* s : {"文字", "Word", "▲", "filled triangle", "○"})
    EXPECT_TRUE(choices["symbol"].contains(QString::fromUtf8(s))) << s;
  for (const char* s : {"範囲", "Area", "線"}) EXPECT_FALSE(choices["symbol"].contains(QString::fromUtf8(s))) << s;

  GDALAllRegister();
  std::unique_ptr<GDALDataset> ds(
      GDALDataset::Open(QFile::encodeName(out + "/survey.gpkg").constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
  ASSERT_TRUE(ds);
  for (const char* l : {"points", "lines", "areas"}) {
    ASSERT_TRUE(ds->GetLayerByName(l)) << l;
    EXPECT_TRUE(ds->GetLayerByName(l)->TestCapability(OLCRandomWrite)) << l;
    EXPECT_TRUE(ds->GetLayerByName(l)->TestCapability(OLCSequentialWrite)) << l;
  }
  ASSERT_TRUE(ds->GetLayerByName(gis::kExportedTable));
  EXPECT_EQ(ds->GetLayerByName(gis::kExportedTable)->GetFeatureCount(), static_cast<GIntBig>(std::size(kSurvey)));
}

// The command: a dry run prints and changes nothing; a conflict without --on-conflict is
// left and named (status 3); --on-conflict take-gis takes it.
TEST(FieldPackage, ImportCommandDryRunConflictsAndStatus) {
  Field fx;
  {
    Edit e(fx.gpkg);
    e.set("points", e.fidOf("points", "2"), "strike_txt", QStringLiteral("N45E"));
  }
  std::vector<QByteArray> lines = linesOf(fileBytes(fx.points));
  // The program changes the kind and the strike: the strike is changed on both sides.
  lines[1] = toCp932(QStringLiteral("0,13975600,3566100,,泥岩,断層,N41E,30W,1*2,,,2,0,0,0,0,0,0,,,,,,0,"));
  QByteArray program;
  for (const QByteArray& l : lines) program += l + "\r\n";
  writeFileBytes(fx.points, program);
  const QStringList base{"import-gis", "--data-folder", fx.data, "--points", "pts", fx.gpkg};
  struct Case {
    QStringList extra;
    int status;
    const char* says;
    const char* strike;  // field 7 of point 2 after
  } cases[] = {
      {{"--dry-run", "--on-conflict", "take-gis"}, 0, "(dry run) changed on both sides, the GIS's taken pts.csv 1*2", "N41E"},
      {{}, 3, "[strike_txt: program \"N41E\", GIS \"N45E\"]", "N41E"},
      {{"--on-conflict", "take-gis"}, 0, "the GIS's taken pts.csv 1*2", "N45E"},
      {{"--on-conflict", "take-gis"}, 0, "nothing to change", "N45E"},
      {{"--on-conflict", "sometimes"}, 2, "--on-conflict is keep-program or take-gis", "N45E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra.join(' ').toStdString());
    QString o, e;
    EXPECT_EQ(run(base + c.extra, &o, &e), c.status) << e.toStdString();
    EXPECT_TRUE((o + e).contains(QString::fromUtf8(c.says))) << (o + e).toStdString();
    const std::vector<QByteArray> now = linesOf(fileBytes(fx.points));
    ASSERT_EQ(now.size(), std::size(kSurvey));
    EXPECT_EQ(item(now[1], 6), QString::fromUtf8(c.strike));
    EXPECT_EQ(item(now[1], 5), QStringLiteral("断層"));  // the program's own change stays
  }
}

// The command after an import killed past its mark whose journal can no longer be proven: it
// names the half-changed files and how to go on (status 2); with --set-aside the change is set
// aside and the import goes on, taking the package's edit.
TEST(FieldPackage, ImportCommandNamesAnUnprovenChangeAndSetsItAsideOnTheWord) {
  Field fx;
  {
    Edit e(fx.gpkg);
    e.set("points", e.fidOf("points", "2"), "strike_txt", QStringLiteral("N45E"));
  }
  stopCommitAfterStepForTests(3);
  fx.import(false, gis::ConflictChoice::Leave);
  stopCommitAfterStepForTests(-1);
  const QString journal = pointFilesJournalFolder(fx.data + "/chisou_men") + "/journal";
  QByteArray j = fileBytes(journal);
  j[j.indexOf("token ") + 6] = 'x';
  QFile::remove(journal);
  writeFileBytes(journal, j);
  const QStringList base{"import-gis", "--data-folder", fx.data, "--points", "pts", fx.gpkg};
  QString o, e;
  EXPECT_EQ(run(base, &o, &e), 2);
  EXPECT_TRUE(e.contains(fx.points) && e.contains("--set-aside")) << e.toStdString();
  EXPECT_EQ(item(linesOf(fileBytes(fx.points))[1], 6), QStringLiteral("N40E"));
  EXPECT_EQ(run(base + QStringList{"--set-aside"}, &o, &e), 0) << e.toStdString();
  EXPECT_TRUE(e.contains(fx.data + "/set_aside/")) << e.toStdString();
  EXPECT_TRUE(o.contains("changed pts.csv 1*2")) << o.toStdString();
  EXPECT_EQ(item(linesOf(fileBytes(fx.points))[1], 6), QStringLiteral("N45E"));
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(journal).absolutePath()));
}

}  // namespace field_trip

namespace field_trip {

// Random edits on both sides, then an import with random choices: no point is lost or
// doubled, every number is unique, and a second import changes nothing.
TEST(FieldRoundTrip, RandomEditsOnBothSidesLoseOrDoubleNothing) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Field fx;
    std::set<QString> deletedInGis, deletedInProgram, changedInProgram, editedInGis;
    int addedInGis = 0;
    std::map<QString, int> copies;  // features carrying the point's identity beyond the first
    std::vector<QString> programAdded;
    {
      Edit e(fx.gpkg);
      for (int k = 0; k < 8; ++k) {
        const QString meas = QString::number(1 + pick(5));  // points 1..5
        const long long fid = e.fidOf("points", meas.toUtf8().constData());
        switch (pick(6)) {
          case 0:
            if (fid >= 0) {
              e.remove("points", fid);
              if (copies[meas] > 0) --copies[meas];
              else deletedInGis.insert(meas);
            }
            break;
          case 1:
            if (fid >= 0) {
              e.set("points", fid, "strike_txt", QStringLiteral("N%1E").arg(pick(90)));
              editedInGis.insert(meas);
            }
            break;
          case 2:
            if (fid >= 0) {
              e.move("points", fid, 139.75 + pick(100) * 1e-4, 35.66 + pick(100) * 1e-4);
              editedInGis.insert(meas);
            }
            break;
          case 3:
            if (fid >= 0) {
              e.duplicate("points", fid);
              ++copies[meas];
            }
            break;
          case 4: {
            // A line or an area drawn new.
            const double x = 139.76 + pick(100) * 1e-4, y = 35.66 + pick(100) * 1e-4;
            const QByteArray wkt = pick(2) == 0 ? QStringLiteral("LINESTRING (%1 %2,%3 %4)").arg(x).arg(y).arg(x + 1e-3).arg(y).toLatin1()
                                                : QStringLiteral("POLYGON ((%1 %2,%3 %2,%3 %4,%1 %2))").arg(x).arg(y).arg(x + 1e-3).arg(y + 1e-3).toLatin1();
            e.draw(wkt.startsWith("LINE") ? "lines" : "areas", wkt.constData());
            ++addedInGis;
            break;
          }
          default:
            e.add(139.76 + pick(100) * 1e-4, 35.66, {{"target", QStringLiteral("Fault")}});
            ++addedInGis;
        }
      }
    }
    // The program's side: dips changed, lines deleted, points added.
    std::vector<QByteArray> lines = linesOf(fileBytes(fx.points));
    for (int k = 0; k < 3; ++k) {
      const int i = pick(5);
      const QString meas = QString::number(i + 1);
      if (deletedInProgram.count(meas)) continue;
      if (pick(3) == 0) {
        deletedInProgram.insert(meas);
        lines[static_cast<size_t>(i)] = "-9999 deleted";
      } else {
        changedInProgram.insert(meas);
        QList<QByteArray> items = lines[static_cast<size_t>(i)].split(',');
        items[7] = QByteArray::number(10 + pick(80)) + "E";
        lines[static_cast<size_t>(i)] = items.join(',');
      }
    }
    std::erase(lines, QByteArray("-9999 deleted"));
    const QString extra = QStringLiteral("9*%1").arg(pick(1000));
    lines.push_back(toCp932(QStringLiteral("0,13976000,3566000,,,断層,,,%1,,○,2,0,0,0,0,0,0,,,,,,0,").arg(extra)));
    programAdded.push_back(extra);
    QByteArray bytes;
    for (const QByteArray& l : lines) bytes += l + "\r\n";
    writeFileBytes(fx.points, bytes);

    const bool deleteMissing = pick(2) == 0;
    const auto choice = static_cast<gis::ConflictChoice>(pick(3));
    const gis::ImportResult r = fx.import(deleteMissing, choice);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QByteArray once = fileBytes(fx.points);
    std::map<QString, int> numbers;
    int newOnes = 0;
    for (const QByteArray& l : linesOf(once)) {
      const QString n = parsePointLine(fromCp932(l)).rec.number;
      ++numbers[n];
      if (n.startsWith(QLatin1String("260102-"))) ++newOnes;
    }
    for (const auto& [n, count] : numbers) EXPECT_EQ(count, 1) << n.toStdString();
    // A duplicate is a new point of its own; the feature left with the identity is the point.
    int duplicates = 0;
    for (const auto& [meas, count] : copies) duplicates += count;
    EXPECT_EQ(newOnes, addedInGis + duplicates);
    for (int i = 1; i <= 6; ++i) {
      const QString meas = QString::number(i);
      const bool gone = deletedInProgram.count(meas) || (deleteMissing && deletedInGis.count(meas) &&
                                                         !changedInProgram.count(meas) && copies[meas] == 0);
      EXPECT_EQ(numbers.count(QStringLiteral("1*") + meas), gone ? 0u : 1u) << meas.toStdString();
    }
    for (const QString& n : programAdded) EXPECT_EQ(numbers.count(n), 1u);

    const gis::ImportResult again = fx.import(deleteMissing, choice);
    ASSERT_TRUE(again.ok);
    EXPECT_FALSE(again.changedAnything());
    EXPECT_EQ(fileBytes(fx.points), once);
  }
}

}  // namespace field_trip

namespace field_trip {

// Photos attached in the field (paths relative to the package) are stored as the photo
// window keeps them; once only; a path leading out of the package is refused and named.
TEST(FieldRoundTrip, PhotosAttachedInTheFieldAreStoredWithThePoint) {
  Field fx;
  QImage photo(64, 48, QImage::Format_RGB32);
  photo.fill(qRgb(200, 30, 30));
  QDir().mkpath(fx.package + "/DCIM");
  ASSERT_TRUE(photo.save(fx.package + "/DCIM/outcrop.jpg", "JPEG"));
  ASSERT_TRUE(photo.save(fx.home.file("outside.jpg"), "JPEG"));
  {
    Edit e(fx.gpkg);
    e.set("points", e.fidOf("points", "1"), "photo", QStringLiteral("DCIM/outcrop.jpg"));
    e.set("points", e.fidOf("points", "2"), "photo", QStringLiteral("../outside.jpg"));
    e.add(139.76, 35.66, {{"target", QStringLiteral("Fault")}, {"photo", QStringLiteral("DCIM/outcrop.jpg")}});
  }
  const gis::ImportResult r = fx.import(false, gis::ConflictChoice::Leave);
  ASSERT_TRUE(r.ok);
  const QString image = fx.data + "/image";
  struct Stored {
    const char* reg;
  } stored[] = {{"1"}, {"260102-001"}};
  for (const Stored& s : stored) {
    SCOPED_TRACE(s.reg);
    const QImage back(image + "/" + s.reg + "_1.bmp");
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), photo.size());
    const QStringList record = QString::fromLatin1(fileBytes(image + "/" + s.reg + ".dat")).split("\r\n");
    ASSERT_GE(record.size(), 2);
    EXPECT_TRUE(record[0].startsWith(QString::fromLatin1(s.reg) + ","));
    EXPECT_EQ(record[1].split(',').value(1), QString::fromLatin1(s.reg) + "_1.bmp");
  }
  EXPECT_TRUE(r.keeperErrors.isEmpty()) << r.keeperErrors.join('\n').toStdString();
  QStringList named;
  for (const gis::ImportChange& c : r.changes)
    if (c.kind == gis::ChangeKind::Unreadable) named << gis::changeText(c);
  ASSERT_EQ(named.size(), 1) << named.join('\n').toStdString();
  EXPECT_TRUE(named[0].contains("outside the GeoPackage's folder")) << named[0].toStdString();
  EXPECT_EQ(QDir(image).entryList({"*.bmp"}, QDir::Files).size(), 2);
  // Imported again: no photo stored twice.
  EXPECT_TRUE(fx.import(false, gis::ConflictChoice::Leave).ok);
  EXPECT_EQ(QDir(image).entryList({"*.bmp"}, QDir::Files).size(), 2);
}

}  // namespace field_trip

namespace field_trip {

// A photo path written with backslashes is found, and a picture already in the folder under
// the next name but listed nowhere is kept: the photo takes the name after it.
TEST(FieldRoundTrip, PhotosFoundInEitherSlashAndUnlistedPicturesKept) {
  Field fx;
  QImage photo(64, 48, QImage::Format_RGB32);
  photo.fill(qRgb(200, 30, 30));
  QDir().mkpath(fx.package + "/DCIM");
  ASSERT_TRUE(photo.save(fx.package + "/DCIM/outcrop.jpg", "JPEG"));
  const QString image = fx.data + "/image";
  QDir().mkpath(image);
  QImage mine(8, 8, QImage::Format_RGB32);
  mine.fill(qRgb(0, 0, 255));
  ASSERT_TRUE(mine.save(image + "/1_1.bmp", "BMP"));
  const QByteArray minesBytes = fileBytes(image + "/1_1.bmp");
  {
    Edit e(fx.gpkg);
    e.set("points", e.fidOf("points", "1"), "photo", QStringLiteral("DCIM\\outcrop.jpg"));
  }
  const gis::ImportResult r = fx.import(false, gis::ConflictChoice::Leave);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_TRUE(r.keeperErrors.isEmpty()) << r.keeperErrors.join(' ').toStdString();
  EXPECT_EQ(fileBytes(image + "/1_1.bmp"), minesBytes);
  EXPECT_EQ(QImage(image + "/1_2.bmp").size(), photo.size());
  const QStringList record = QString::fromLatin1(fileBytes(image + "/1.dat")).split("\r\n");
  ASSERT_GE(record.size(), 2);
  EXPECT_EQ(record[1].split(',').value(1), QStringLiteral("1_2.bmp"));
}

// A package in another datum than the survey's never puts a point where its numbers would
// lie in the survey's datum (some 450 m off): it is refused and named, or converted.
TEST(FieldRoundTrip, APackageInTheOtherDatumIsNeverTakenAsItIs) {
  Field fx;
  {
    Edit e(fx.gpkg);
    e.move("points", e.fidOf("points", "1"), 139.76, 35.66);
  }
  const QByteArray before = fileBytes(fx.points);
  gis::ImportRequest req;
  req.dataFolder = fx.data;
  req.gpkg = fx.gpkg;
  req.newPointsFile = fx.points;
  req.today = QDate(2026, 1, 2);
  req.datum = gis::Datum::Jgd2000;
  const gis::ImportResult r = gis::importGeoPackage(req, [](const gis::ImportChange&) { return gis::ConflictChoice::Leave; });
  const std::vector<QByteArray> now = linesOf(fileBytes(fx.points));
  ASSERT_EQ(now.size(), std::size(kSurvey));
  const double x = val(item(now[0], 1)), y = val(item(now[0], 2));
  EXPECT_FALSE(std::abs(x - 13976000) < 1 && std::abs(y - 3566000) < 1) << "taken without converting";
  if (r.ok) {
    double lon = 139.76, lat = 35.66;
    ASSERT_TRUE(gis::shiftPosition(gis::Datum::Tokyo, gis::Datum::Jgd2000, lon, lat));
    EXPECT_NEAR(x, lon * 100000, 1);
    EXPECT_NEAR(y, lat * 100000, 1);
  } else {
    EXPECT_TRUE(r.error.contains("EPSG:4301")) << r.error.toStdString();
    EXPECT_EQ(fileBytes(fx.points), before);
  }
}

// What the command refuses changes nothing: a GeoPackage not written for the field, a
// missing one, no point file named.
TEST(FieldPackage, ImportCommandRefusesWhatItCannotImport) {
  Field fx;
  const QString plain = fx.home.file("plain.gpkg");
  QString o, e;
  ASSERT_EQ(run({"export-gis", "--data-folder", fx.data, "--all", "-o", plain}, &o, &e), 0) << e.toStdString();
  const QByteArray before = fileBytes(fx.points);
  const struct {
    QStringList args;
    const char* says;
  } cases[] = {
      {{"import-gis", "--data-folder", fx.data, "--points", "pts", plain}, "not a GeoPackage written for the field"},
      {{"import-gis", "--data-folder", fx.data, "--points", "pts", fx.home.file("none.gpkg")}, "There is no GeoPackage"},
      {{"import-gis", "--data-folder", fx.data, fx.gpkg}, "--points is missing"},
      {{"import-gis", "--data-folder", fx.data, "--points", "../pts", fx.gpkg}, "not a point file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    EXPECT_EQ(run(c.args, &o, &e), 2);
    EXPECT_TRUE(e.contains(QLatin1String(c.says))) << e.toStdString();
    EXPECT_EQ(fileBytes(fx.points), before);
  }
}

}  // namespace field_trip

namespace field_trip {

QByteArray itemOf(const std::vector<QByteArray>& lines, size_t line, int i) {
  return line < lines.size() ? lines[line].split(',').value(i) : QByteArray();
}

// How field teams handle a package, case by case: what each case changes in the point file,
// and what the import names.
TEST(FieldWayBack, WhatFieldTeamsDoWithAPackage) {
  const QByteArray s1 = toCp932(QString::fromUtf8(kSurvey[0]));
  struct Case {
    const char* what;
    std::function<void(Field&)> run;  // the edits, copies and imports
    const char* says;                 // in the last import's report ("" nothing named)
    size_t lines;                     // lines of the point file after
    std::map<std::pair<size_t, int>, QString> items;  // (line, item) -> text after
  } cases[] = {
      {"the phone's copy imported after the copy brought home adds nothing again",
       [](Field& fx) {
         {
           Edit e(fx.gpkg);
           e.set("points", e.fidOf("points", "1"), "strike_txt", QStringLiteral("N50E"));
           e.add(139.7601, 35.6650, {{"target", QStringLiteral("Fault")}});
           e.draw("areas", "POLYGON ((139.75 35.66,139.751 35.66,139.751 35.661,139.75 35.66))");
         }
         QFile::copy(fx.gpkg, fx.home.file("phone-copy.gpkg"));
         ASSERT_TRUE(fx.import(false, gis::ConflictChoice::Leave).ok);
         // Meanwhile the program changes the strike again; the phone's copy must not undo it.
         QByteArray b = fileBytes(fx.points);
         b.replace("N50E", "N51E");
         writeFileBytes(fx.points, b);
         ASSERT_TRUE(fx.import(false, gis::ConflictChoice::TakeGis, false, fx.home.file("phone-copy.gpkg")).ok);
       },
       "", std::size(kSurvey) + 2, {{{0, 6}, "N51E"}}},
      {"an older copy of the phone after a newer one brings nothing: its edits were settled with the newer's",
       [](Field& fx) {
         {
           Edit e(fx.gpkg);
           e.set("points", e.fidOf("points", "1"), "strike_txt", QStringLiteral("N50E"));
         }
         QFile::copy(fx.gpkg, fx.home.file("older.gpkg"));
         {
           Edit e(fx.gpkg);
           e.set("points", e.fidOf("points", "1"), "strike_txt", QStringLiteral("N55E"));
         }
         ASSERT_TRUE(fx.import(false, gis::ConflictChoice::Leave).ok);
         // The package's record of its edits says the older copy holds none the newer had not.
         const gis::ImportResult older = fx.import(false, gis::ConflictChoice::TakeGis, false, fx.home.file("older.gpkg"));
         ASSERT_TRUE(older.ok);
         EXPECT_FALSE(older.changedAnything());
         EXPECT_TRUE(older.changes.empty()) << gis::changeText(older.changes[0]).toStdString();
         EXPECT_EQ(item(linesOf(fileBytes(fx.points))[0], 6), QStringLiteral("N55E"));
       },
       "", std::size(kSurvey), {{{0, 6}, "N55E"}}},
      {"a renamed editable column stops its layer, nothing emptied",
       [](Field& fx) {
         Edit e(fx.gpkg);
         e.set("points", e.fidOf("points", "2"), "dip_txt", QStringLiteral("40W"));
         e.renameField("points", "strike_txt", "strike_text");
       },
       "lacks the editable column strike_txt", std::size(kSurvey), {{{0, 6}, "N30E"}, {{1, 7}, "30W"}}},
      {"a renamed identity column stops its layer, saying why",
       [](Field& fx) {
         Edit e(fx.gpkg);
         e.set("points", e.fidOf("points", "2"), "dip_txt", QStringLiteral("40W"));
         e.renameField("points", "uid", "uid_old");
       },
       "the layer has no column uid (renamed or removed?)", std::size(kSurvey), {{{1, 7}, "30W"}}},
      {"a dropped memo column stops its layer",
       [](Field& fx) {
         Edit e(fx.gpkg);
         e.dropField("points", "memo");
         e.add(139.7601, 35.6650, {{"target", QStringLiteral("Fault")}});
       },
       "lacks the editable column memo", std::size(kSurvey), {}},
      {"a renamed layer is found by its identities: edits taken, nothing added or deleted",
       [](Field& fx) {
         Edit e(fx.gpkg);
         e.set("points", e.fidOf("points", "1"), "strike_txt", QStringLiteral("N50E"));
         e.renameLayer("points", "my_points");
       },
       "", std::size(kSurvey), {{{0, 6}, "N50E"}, {{1, 8}, "1*2"}}},
      {"an exported layer that cannot be found deletes nothing",
       [](Field& fx) {
         Edit e(fx.gpkg);
         e.dropLayer("points");
       },
       "the exported layer cannot be found", std::size(kSurvey), {{{1, 8}, "1*2"}}},
      {"a new feature without identity (GDAL, a script) arrives once as a new point",
       [](Field& fx) {
         Edit e(fx.gpkg);
         e.add(139.7601, 35.6650, {{"target", QStringLiteral("Fault")}, {"uid", QString()}});
       },
       "", std::size(kSurvey) + 1, {{{6, 5}, "Fault"}}},
      {"a feature whose uid cannot be read is a new point too",
       [](Field& fx) {
         Edit e(fx.gpkg);
         e.add(139.7601, 35.6650, {{"target", QStringLiteral("Fault")}, {"uid", QStringLiteral("not/an id")}});
       },
       "", std::size(kSurvey) + 1, {{{6, 5}, "Fault"}}},
      {"a feature without identity changed after it was taken in is a change of the point it became, never a second point",
       [](Field& fx) {
         long long fid = -1;
         {
           Edit e(fx.gpkg);
           fid = e.add(139.7601, 35.6650, {{"target", QStringLiteral("Fault")}, {"uid", QString()}});
         }
         ASSERT_TRUE(fx.import(false, gis::ConflictChoice::Leave).ok);
         Edit e(fx.gpkg);
         e.set("points", fid, "strike_txt", QStringLiteral("N10E"));
         e.set("points", fid, "dip_txt", QStringLiteral("10E"));
       },
       "", std::size(kSurvey) + 1, {{{6, 6}, "N10E"}, {{6, 7}, "10E"}}},
      {"one row of the list edited (a point's uid on the line's row): both named, nothing written over or added",
       [](Field& fx) {
         Edit e(fx.gpkg);
         e.set("points", e.fidOf("points", "1"), "strike_txt", QStringLiteral("N50E"));
         e.sql("UPDATE exported SET uid = (SELECT uid FROM exported WHERE meas_no = '1') WHERE meas_no = '6'");
       },
       "row of the list of exported points", std::size(kSurvey), {{{0, 6}, "N30E"}, {{5, 10}, "線"}}},
      {"a point deleted at home and another renumbered into its number: the phone's edit is not put on it",
       [](Field& fx) {
         {
           Edit e(fx.gpkg);
           e.set("points", e.fidOf("points", "2"), "strike_txt", QStringLiteral("N45E"));
         }
         std::vector<QByteArray> lines = linesOf(fileBytes(fx.points));
         lines[1] = toCp932(QStringLiteral("0,13985000,3567000,,,断層,N10W,80E,1*2,,,2,0,0,0,0,0,0,,,,,,0,"));
         QByteArray b;
         for (const QByteArray& l : lines) b += l + "\r\n";
         writeFileBytes(fx.points, b);
       },
       "now stands at another place", std::size(kSurvey), {{{1, 6}, "N10W"}, {{1, 8}, "1*2"}}},
      {"a field point imported, then deleted on the phone, is deleted when asked",
       [](Field& fx) {
         long long fid = -1;
         {
           Edit e(fx.gpkg);
           fid = e.add(139.7601, 35.6650, {{"target", QStringLiteral("Fault")}});
         }
         ASSERT_TRUE(fx.import(false, gis::ConflictChoice::Leave).ok);
         ASSERT_EQ(linesOf(fileBytes(fx.points)).size(), std::size(kSurvey) + 1);
         Edit e(fx.gpkg);
         e.remove("points", fid);
       },
       "", std::size(kSurvey), {}},
      {"an unreadable strike on an existing point is named and left",
       [](Field& fx) {
         Edit e(fx.gpkg);
         e.set("points", e.fidOf("points", "1"), "strike_txt", QStringLiteral("N3OE"));
       },
       "strike and dip \"N3OE 45E\" cannot be read", std::size(kSurvey), {{{0, 6}, "N30E"}}},
      {"a dip of 95 on an existing point is named and left",
       [](Field& fx) {
         Edit e(fx.gpkg);
         e.set("points", e.fidOf("points", "2"), "dip_txt", QStringLiteral("95W"));
       },
       "strike and dip \"N40E 95W\" cannot be read", std::size(kSurvey), {{{1, 7}, "30W"}}},
      {"an unknown kind holding escape codes is named, shown harmless",
       [](Field& fx) {
         Edit e(fx.gpkg);
         e.set("points", e.fidOf("points", "3"), "target", QStringLiteral("\x1b[31mRed"));
       },
       "unknown kind \"\\x1b[31mRed\"", std::size(kSurvey), {{{2, 5}, "断層"}}},
      {"a position of 1e308 on an existing point is named and left",
       [](Field& fx) {
         Edit e(fx.gpkg);
         e.move("points", e.fidOf("points", "2"), 1e308, 35.66);
       },
       "a coordinate lies outside the longitudes and latitudes", std::size(kSurvey), {{{1, 1}, "13975600"}}},
      {"a new point of a Japanese survey takes Japanese words though the program speaks English",
       [](Field& fx) {
         Edit e(fx.gpkg);
         e.add(139.7601, 35.6650, {{"target", QStringLiteral("その他")}});
       },
       "", std::size(kSurvey) + 1, {{{6, 10}, "○"}, {{6, 5}, "その他"}}},
      {"a strike from the field and a colour from the program are no conflict",
       [](Field& fx) {
         {
           Edit e(fx.gpkg);
           e.set("points", e.fidOf("points", "2"), "strike_txt", QStringLiteral("N45E"));
         }
         QByteArray b = fileBytes(fx.points);
         b.replace("30W,1*2,,,2,0,0,0", "30W,1*2,,,2,9,9,9");
         writeFileBytes(fx.points, b);
         ASSERT_TRUE(fx.import(false, gis::ConflictChoice::Leave).ok);
       },
       "", std::size(kSurvey), {{{1, 6}, "N45E"}, {{1, 12}, "9"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Field fx;
    c.run(fx);
    const gis::ImportResult r = fx.import(true, gis::ConflictChoice::TakeGis);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    QStringList report;
    for (const gis::ImportChange& ch : r.changes)
      if (ch.kind == gis::ChangeKind::Unreadable) report << gis::changeText(ch);
    if (*c.says) {
      EXPECT_TRUE(report.join('\n').contains(QString::fromUtf8(c.says))) << report.join('\n').toStdString();
    } else {
      EXPECT_TRUE(report.isEmpty()) << report.join('\n').toStdString();
    }
    const std::vector<QByteArray> after = linesOf(fileBytes(fx.points));
    EXPECT_EQ(after.size(), c.lines);
    for (const auto& [at, text] : c.items) EXPECT_EQ(fromCp932(itemOf(after, at.first, at.second)), text) << at.first << " " << at.second;
    // No number twice.
    std::set<QString> numbers;
    for (const QByteArray& l : after) EXPECT_TRUE(numbers.insert(parsePointLine(fromCp932(l)).rec.number).second) << l.toStdString();
    // The untouched line keeps its bytes, and the same import again changes nothing.
    EXPECT_EQ(after[3], toCp932(QString::fromUtf8(kSurvey[3])));
    const QByteArray once = fileBytes(fx.points);
    ASSERT_TRUE(fx.import(true, gis::ConflictChoice::TakeGis).ok);
    EXPECT_EQ(fileBytes(fx.points), once);
  }
  (void)s1;
}

// A symbol the export itself wrote on the survey's points is one a new point may take too.
TEST(FieldWayBack, ANewPointMayTakeASymbolTheExportWrote) {
  Field fx([](Field& f) {
    QByteArray bytes = fileBytes(f.points);
    bytes.replace("N30E,45E,1*1,,,", toCp932(QStringLiteral("N30E,45E,1*1,,走向傾斜,")));
    writeFileBytes(f.points, bytes);
  });
  {
    Edit e(fx.gpkg);
    e.add(139.7601, 35.6650, {{"target", QStringLiteral("地層面")}, {"strike_txt", QStringLiteral("N20W")},
                              {"dip_txt", QStringLiteral("35E")}, {"symbol", QStringLiteral("走向傾斜")}});
    e.add(139.7602, 35.6650, {{"target", QStringLiteral("地層面")}, {"symbol", QStringLiteral("渦巻")}});
  }
  const gis::ImportResult r = fx.import(false, gis::ConflictChoice::Leave);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  QStringList named;
  for (const gis::ImportChange& c : r.changes)
    if (c.kind == gis::ChangeKind::Unreadable) named << gis::changeText(c);
  ASSERT_EQ(named.size(), 1) << named.join('\n').toStdString();
  EXPECT_TRUE(named[0].contains("unknown symbol \"渦巻\"")) << named[0].toStdString();
  const std::vector<QByteArray> after = linesOf(fileBytes(fx.points));
  ASSERT_EQ(after.size(), std::size(kSurvey) + 1);
  EXPECT_EQ(item(after.back(), 10), QStringLiteral("走向傾斜"));
}

// Survey A's package brought into survey B, whose point file has the same name and the same
// numbers at other places: refused, naming A; taken when asked for, A's points all new in B.
TEST(FieldWayBack, AnotherSurveysPackageIsNamedNeverMerged) {
  Field a;
  {
    Edit e(a.gpkg);
    e.set("points", e.fidOf("points", "2"), "stratum", QStringLiteral("泥岩"));
    e.set("points", e.fidOf("points", "2"), "memo", QStringLiteral("A のメモ"));
    // A's point 3 deleted on A's phone: nothing of B (whose 1*3 shares the number) is deleted.
    e.remove("points", e.fidOf("points", "3"));
  }
  Field b([](Field& fx) {
    QByteArray bytes = fileBytes(fx.points);
    bytes.replace("13975600,3566100", "13985600,3576100");
    writeFileBytes(fx.points, bytes);
  });
  const QByteArray before = fileBytes(b.points);
  const gis::ImportResult refused = b.import(false, gis::ConflictChoice::TakeGis, false, a.gpkg);
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.error.contains("another survey") && refused.error.contains(a.data)) << refused.error.toStdString();
  EXPECT_EQ(fileBytes(b.points), before);

  gis::ImportRequest req;
  req.dataFolder = b.data;
  req.gpkg = a.gpkg;
  req.newPointsFile = b.points;
  req.today = QDate(2026, 1, 2);
  req.datum = gis::Datum::Tokyo;
  req.otherSurvey = true;
  req.deleteMissing = true;
  const gis::ImportResult taken = gis::importGeoPackage(req, {});
  ASSERT_TRUE(taken.ok) << taken.error.toStdString();
  for (const gis::ImportChange& c : taken.changes) EXPECT_EQ(c.kind, gis::ChangeKind::Added) << gis::changeText(c).toStdString();
  const std::vector<QByteArray> after = linesOf(fileBytes(b.points));
  ASSERT_EQ(after.size(), 2 * std::size(kSurvey) - 1);
  for (size_t k = 0; k < std::size(kSurvey); ++k) EXPECT_EQ(after[k], linesOf(before)[k]) << "B's own line " << k;
  EXPECT_FALSE(QFileInfo::exists(b.data + "/image/1.txt")) << "no memo of A on B's point";
  const QByteArray once = fileBytes(b.points);
  ASSERT_TRUE(gis::importGeoPackage(req, {}).ok);
  EXPECT_EQ(fileBytes(b.points), once);
}

// A package exported before features carried identities: its edits come in, each asked
// about, and its new points are added once.
TEST(FieldWayBack, APackageWithoutIdentitiesStillBringsItsEditsAsked) {
  Field fx;
  {
    Edit e(fx.gpkg);
    e.set("points", e.fidOf("points", "1"), "strike_txt", QStringLiteral("N50E"));
    e.add(139.7601, 35.6650, {{"target", QStringLiteral("Fault")}});
    for (const char* layer : {"points", "lines", "areas", "exported"}) e.dropField(layer, "uid");
    e.dropField("exported", "row_fp");
  }
  const gis::ImportResult left = fx.import(false, gis::ConflictChoice::Leave, true);
  ASSERT_TRUE(left.ok) << left.error.toStdString();
  EXPECT_TRUE(left.notes.join('\n').contains("older version")) << left.notes.join('\n').toStdString();
  bool asked = false;
  for (const gis::ImportChange& c : left.changes)
    asked = asked || (c.kind == gis::ChangeKind::Conflict && gis::conflictText(c).contains("GIS \"N50E\""));
  EXPECT_TRUE(asked) << "the edit is shown and asked about";
  const gis::ImportResult taken = fx.import(false, gis::ConflictChoice::TakeGis);
  ASSERT_TRUE(taken.ok) << taken.error.toStdString();
  const std::vector<QByteArray> after = linesOf(fileBytes(fx.points));
  ASSERT_EQ(after.size(), std::size(kSurvey) + 1);
  EXPECT_EQ(item(after[0], 6), QStringLiteral("N50E"));
  const QByteArray once = fileBytes(fx.points);
  ASSERT_TRUE(fx.import(false, gis::ConflictChoice::TakeGis).ok);
  EXPECT_EQ(fileBytes(fx.points), once);
}

// Conflicts field by field: the question names each field with both values; keeping the
// program's strike still takes the field's memo; the decision is not asked again.
TEST(FieldWayBack, ConflictsAreDecidedFieldByFieldAndRemembered) {
  Field fx;
  {
    Edit e(fx.gpkg);
    const long long one = e.fidOf("points", "1");
    e.set("points", one, "strike_txt", QStringLiteral("N50E"));
    e.set("points", one, "memo", QStringLiteral("fossils"));
    e.set("points", one, "stratum", QStringLiteral("泥岩"));
  }
  QByteArray b = fileBytes(fx.points);
  b.replace("N30E", "N35E");
  writeFileBytes(fx.points, b);
  std::vector<gis::ImportChange> asked;
  auto import = [&](gis::ConflictChoice choice) {
    gis::ImportRequest req;
    req.dataFolder = fx.data;
    req.gpkg = fx.gpkg;
    req.newPointsFile = fx.points;
    req.today = QDate(2026, 1, 2);
    return gis::importGeoPackage(req, [&](const gis::ImportChange& c) {
      asked.push_back(c);
      return choice;
    });
  };
  ASSERT_TRUE(import(gis::ConflictChoice::Leave).ok);
  ASSERT_EQ(asked.size(), 1u);
  ASSERT_EQ(asked[0].conflicts.size(), 1u);
  EXPECT_EQ(asked[0].conflicts[0].field, QStringLiteral("strike_txt"));
  EXPECT_EQ(asked[0].conflicts[0].program, QStringLiteral("N35E"));
  EXPECT_EQ(asked[0].conflicts[0].gis, QStringLiteral("N50E"));
  // The fields changed on one side only are taken though the strike is left.
  std::vector<QByteArray> after = linesOf(fileBytes(fx.points));
  EXPECT_EQ(item(after[0], 6), QStringLiteral("N35E"));
  EXPECT_EQ(item(after[0], 4), QStringLiteral("泥岩"));
  EXPECT_EQ(fromCp932(fileBytes(fx.data + "/image/1.txt")), QStringLiteral("fossils"));
  // Left: asked again; kept: not asked after.
  ASSERT_TRUE(import(gis::ConflictChoice::KeepProgram).ok);
  EXPECT_EQ(asked.size(), 2u);
  ASSERT_TRUE(import(gis::ConflictChoice::TakeGis).ok);
  EXPECT_EQ(asked.size(), 2u);
  after = linesOf(fileBytes(fx.points));
  EXPECT_EQ(item(after[0], 6), QStringLiteral("N35E"));
}

// Memos go back to the files they were read from, each its own part; a registration
// number that cannot name a file gets no memo.
TEST(FieldWayBack, MemosGoBackToTheirOwnFiles) {
  Field fx([](Field& f) {
    QDir().mkpath(f.data + "/image");
    QDir().mkpath(f.data + "/chisou_men/txt");
    writeFileBytes(f.data + "/image/1.txt", toCp932(QStringLiteral("from the panel")));
    writeFileBytes(f.data + "/chisou_men/txt/1.txt", toCp932(QStringLiteral("from the terminal")));
    QByteArray b = fileBytes(f.points);
    b += toCp932(QStringLiteral("0,13975000,3566000,,,その他,,,../../evil*7,,○,2,0,0,0,0,0,0,,,,,,0,\r\n"));
    writeFileBytes(f.points, b);
  });
  {
    Edit e(fx.gpkg);
    e.set("points", e.fidOf("points", "1"), "memo", QStringLiteral("from the panel\n\nfrom the terminal, edited"));
    e.set("points", e.fidOf("points", "7"), "memo", QStringLiteral("outside"));
  }
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const gis::ImportResult r = fx.import(false, gis::ConflictChoice::Leave);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(fromCp932(fileBytes(fx.data + "/image/1.txt")), QStringLiteral("from the panel"));
    EXPECT_EQ(fromCp932(fileBytes(fx.data + "/chisou_men/txt/1.txt")), QStringLiteral("from the terminal, edited"));
    EXPECT_FALSE(QFileInfo::exists(fx.home.file("evil.txt")));
    EXPECT_FALSE(QFileInfo::exists(fx.data + "/evil.txt"));
    QStringList named;
    for (const gis::ImportChange& c : r.changes)
      if (c.kind == gis::ChangeKind::Unreadable) named << gis::changeText(c);
    if (round == 0) {
      EXPECT_TRUE(named.join('\n').contains("cannot name a file: ../../evil")) << named.join('\n').toStdString();
    }
  }
}

// Stopped at each step of its change (before the files are whole, before or after the mark,
// with one file in place): the next import neither doubles nor loses what the first took in.
TEST(FieldWayBack, AnImportStoppedAtEachStepDoublesNothing) {
  for (int step : {1, 2, 3, 4}) {
    SCOPED_TRACE(step);
    Field fx;
    {
      Edit e(fx.gpkg);
      e.add(139.7601, 35.6650, {{"target", QStringLiteral("Fault")}});
      e.set("points", e.fidOf("points", "1"), "strike_txt", QStringLiteral("N50E"));
    }
    stopCommitAfterStepForTests(step);
    fx.import(false, gis::ConflictChoice::Leave);
    stopCommitAfterStepForTests(-1);
    EXPECT_EQ(linesOf(fileBytes(fx.points)).size(), step < 4 ? std::size(kSurvey) : std::size(kSurvey) + 1);
    ASSERT_TRUE(fx.import(false, gis::ConflictChoice::Leave).ok);
    const std::vector<QByteArray> after = linesOf(fileBytes(fx.points));
    ASSERT_EQ(after.size(), std::size(kSurvey) + 1);
    EXPECT_EQ(item(after[0], 6), QStringLiteral("N50E"));
    const QByteArray once = fileBytes(fx.points);
    ASSERT_TRUE(fx.import(false, gis::ConflictChoice::Leave).ok);
    EXPECT_EQ(fileBytes(fx.points), once);
    EXPECT_FALSE(QFileInfo::exists(fx.data + "/chisou_men/field_ids/.journal"));
  }
}

}  // namespace field_trip

namespace field_trip {

// A clinometer download registered after the import gives its records' attitudes to the
// points measured with it, never to what the field drew: a point, a line and an area from
// the field keep their lines whatever IDs the records carry.
TEST(FieldWayBack, ClinometerRecordsNeverClaimFieldFeatures) {
  Field fx;
  {
    Edit e(fx.gpkg);
    e.add(139.7601, 35.6650, {{"target", QStringLiteral("Fault")}, {"strike_txt", QStringLiteral("N20W")},
                              {"dip_txt", QStringLiteral("35E")}});
    e.draw("lines", "LINESTRING (139.76 35.66,139.761 35.661)");
    e.draw("areas", "POLYGON ((139.75 35.66,139.751 35.66,139.751 35.661,139.75 35.66))");
  }
  ASSERT_TRUE(fx.import(false, gis::ConflictChoice::Leave).ok);
  const std::vector<QByteArray> imported = linesOf(fileBytes(fx.points));
  ASSERT_EQ(imported.size(), std::size(kSurvey) + 3);
  std::vector<tiltrak::ClinoRecord> records;
  for (int id = 1; id <= 12; ++id)
    records.push_back(*tiltrak::recordFromListLine(
        QStringLiteral("%1,P,N%1E,%1W,3,,,2008/02/28 10:15:30,1,0,0,,,,,,,,,,,").arg(id)));
  tiltrak::RegistrationResult result;
  PointLoadReport report;
  ASSERT_FALSE(tiltrak::registerIntoPointFile(fx.points, records, result, report).failed);
  const std::vector<QByteArray> after = linesOf(fileBytes(fx.points));
  ASSERT_EQ(after.size(), imported.size());
  // The survey's own points take their records (measurement numbers 1..6 are IDs 1..6).
  EXPECT_EQ(item(after[0], 6), QStringLiteral("N1E"));
  for (size_t k = std::size(kSurvey); k < after.size(); ++k) EXPECT_EQ(after[k], imported[k]) << k;
}

}  // namespace field_trip

namespace field_trip {

// The form gives each feature added in the field its identity, and new points the kind of
// the survey's language (here Japanese, while the program speaks English).
TEST(FieldWayBack, TheFormMakesIdentitiesAndSpeaksTheSurveysLanguage) {
  Field fx;
  const QString qgs = QString::fromUtf8(zipped(fx.package + "/survey.qgz", "survey.qgs"));
  ASSERT_FALSE(qgs.isEmpty());
  EXPECT_TRUE(qgs.contains(QStringLiteral("field=\"uid\" expression=\"uuid()\""))) << "uid default";
  EXPECT_TRUE(qgs.contains(QStringLiteral("field=\"target\" expression=\"'地層面'\""))) << "target default";
  // Every exported feature carries an identity, one of its own.
  GDALAllRegister();
  std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(fx.gpkg).constData(), GDAL_OF_VECTOR));
  ASSERT_TRUE(ds);
  std::set<QString> uids;
  for (auto& f : *ds->GetLayerByName("points")) EXPECT_TRUE(uids.insert(QString::fromUtf8(f->GetFieldAsString("uid"))).second);
  EXPECT_EQ(uids.size(), std::size(kSurvey) - 1);
  EXPECT_EQ(uids.count(QString()), 0u);
}

}  // namespace field_trip

namespace field_trip {

// What a field team may do, at random: edits on both sides, copies of the package kept and
// imported again in any order (the phone's, older ones), columns and layers renamed in a
// copy, identities duplicated, values no point could hold. After every import: no number
// twice, no survey point lost unless deleted, no strike or dip but one somebody typed, no
// new feature twice; at the end every copy imported again changes nothing.
TEST(FieldWayBack, RandomHandlingOfPackagesLosesDoublesAndInventsNothing) {
  for (unsigned seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Field fx;
    std::map<QString, std::set<QString>> strikes, dips;  // measurement number -> values somebody typed
    for (int i = 0; i < 5; ++i) {
      const PointRecord r = parsePointLine(QString::fromUtf8(kSurvey[i])).rec;
      strikes[QString::number(i + 1)].insert(r.strike);
      dips[QString::number(i + 1)].insert(r.dip);
    }
    std::set<QString> deletedInProgram, deletedInField;
    bool removalAsked = false;
    int newFeatures = 0;
    QStringList packages{fx.gpkg};
    auto check = [&](const char* when) {
      SCOPED_TRACE(when);
      std::map<QString, int> numbers;
      int added = 0;
      for (const QByteArray& l : linesOf(fileBytes(fx.points))) {
        const PointRecord r = parsePointLine(fromCp932(l)).rec;
        ++numbers[r.number];
        if (r.number.startsWith(QLatin1String("260102-"))) ++added;
        const QString meas = r.number.section('*', 1);
        if (r.number.startsWith(QLatin1String("1*")) && meas.toInt() <= 5) {
          EXPECT_TRUE(strikes[meas].count(r.strike.trimmed())) << r.number.toStdString() << " " << r.strike.toStdString();
          EXPECT_TRUE(dips[meas].count(r.dip.trimmed())) << r.number.toStdString() << " " << r.dip.toStdString();
        }
      }
      for (const auto& [n, count] : numbers) EXPECT_EQ(count, 1) << n.toStdString();
      EXPECT_LE(added, newFeatures);
      for (int i = 1; i <= 5; ++i) {
        const QString meas = QString::number(i);
        const bool mayBeGone = deletedInProgram.count(meas) || (removalAsked && deletedInField.count(meas));
        if (!mayBeGone) {
          EXPECT_EQ(numbers.count(QStringLiteral("1*") + meas), 1u) << meas.toStdString();
        }
      }
    };
    for (int round = 0; round < 3; ++round) {
      {
        Edit e(fx.gpkg);
        for (int k = 0; k < 6; ++k) {
          const QString meas = QString::number(1 + pick(5));
          const long long fid = e.fidOf("points", meas.toUtf8().constData());
          // An edit of a feature without an identity of its own (a copy whose original is gone)
          // may make it a new point: copies cannot tell it from another copy's feature.
          if (fid >= 0 && !e.ownIdentity("points", fid)) ++newFeatures;
          switch (pick(11)) {
            case 0:
              if (fid >= 0) {
                const QString s = QStringLiteral("N%1E").arg(pick(90));
                e.set("points", fid, "strike_txt", s);
                strikes[meas].insert(s);
              }
              break;
            case 1:
              if (fid >= 0) {
                const QString d = QStringLiteral("%1E").arg(pick(90));
                e.set("points", fid, "dip_txt", d);
                dips[meas].insert(d);
              }
              break;
            case 2:
              // Values no point could hold.
              if (fid >= 0) e.set("points", fid, pick(2) ? "strike_txt" : "dip_txt", pick(2) ? QStringLiteral("N3OE") : QStringLiteral("95E"));
              break;
            case 3:
              // Through the form, or by a tool that gives no identity.
              if (pick(2) == 0) e.add(139.76 + pick(100) * 1e-4, 35.66, {{"target", QStringLiteral("Fault")}});
              else e.add(139.76 + pick(100) * 1e-4, 35.66, {{"target", QStringLiteral("Fault")}, {"uid", QString()}});
              ++newFeatures;
              break;
            case 4:
              // A duplicate is new work: a point of its own.
              if (fid >= 0) {
                e.duplicate("points", fid);
                ++newFeatures;
              }
              break;
            case 5:
              if (fid >= 0) {
                e.remove("points", fid);
                if (e.fidOf("points", meas.toUtf8().constData()) < 0) deletedInField.insert(meas);
              }
              break;
            case 7:
              // Changed back to a value it held before.
              if (fid >= 0) e.set("points", fid, "strike_txt", *std::next(strikes[meas].begin(), pick(static_cast<int>(strikes[meas].size()))));
              break;
            case 8: {
              // Identities exchanged by a slip in the attribute table.
              const long long other = e.fidOf("points", QString::number(1 + pick(5)).toUtf8().constData());
              if (fid >= 0 && other >= 0 && other != fid) {
                const QString a = e.uidOf("points", fid), b = e.uidOf("points", other);
                e.set("points", fid, "uid", b);
                e.set("points", other, "uid", a);
              }
              break;
            }
            case 9:
              // A lineation drawn new, or one duplicated.
              e.add(139.76 + pick(100) * 1e-4, 35.661, {{"target", QStringLiteral("Lineation")}, {"trend_txt", QStringLiteral("N%1E").arg(pick(90))},
                                                         {"plunge_txt", QString::number(pick(90))}});
              ++newFeatures;
              break;
            default:
              if (fid >= 0) e.move("points", fid, 139.75 + pick(100) * 1e-4, 35.66 + pick(100) * 1e-4);
          }
        }
      }
      // Copies: the phone's as it is now, and perhaps one whose column or layer was renamed.
      const QString copy = fx.home.file(QStringLiteral("copy%1.gpkg").arg(round));
      ASSERT_TRUE(QFile::copy(fx.gpkg, copy));
      packages << copy;
      // Each copy may get a point added with plain GDAL: copies made together give theirs the
      // same feature id.
      if (pick(2) == 0) {
        Edit e(copy);
        e.add(139.77 + pick(100) * 1e-4, 35.662, {{"target", QStringLiteral("Fault")}, {"uid", QString()}});
        ++newFeatures;
      }
      if (pick(2) == 0) {
        const QString renamed = fx.home.file(QStringLiteral("renamed%1.gpkg").arg(round));
        ASSERT_TRUE(QFile::copy(fx.gpkg, renamed));
        Edit e(renamed);
        if (pick(2) == 0) e.renameField("points", pick(2) ? "strike_txt" : "memo", "changed");
        else e.renameLayer("points", "points_renamed");
        packages << renamed;
      }
      // The program's side: a strike or dip changed, or a point deleted.
      std::vector<QByteArray> lines = linesOf(fileBytes(fx.points));
      for (QByteArray& l : lines) {
        const PointRecord r = parsePointLine(fromCp932(l)).rec;
        const QString meas = r.number.section('*', 1);
        if (!r.number.startsWith(QLatin1String("1*")) || meas.toInt() > 5 || pick(4) != 0) continue;
        QList<QByteArray> items = l.split(',');
        if (pick(5) == 0) {
          l = "-9999";
          deletedInProgram.insert(meas);
        } else if (pick(2) == 0) {
          items[6] = QStringLiteral("N%1W").arg(pick(90)).toLatin1();
          strikes[meas].insert(QString::fromLatin1(items[6]));
          l = items.join(',');
        } else {
          items[7] = QStringLiteral("%1W").arg(pick(90)).toLatin1();
          dips[meas].insert(QString::fromLatin1(items[7]));
          l = items.join(',');
        }
      }
      std::erase(lines, QByteArray("-9999"));
      QByteArray bytes;
      for (const QByteArray& l : lines) bytes += l + "\r\n";
      writeFileBytes(fx.points, bytes);
      // Imports of copies in any order.
      for (int k = 0; k < 3; ++k) {
        const bool removal = pick(3) == 0;
        removalAsked = removalAsked || removal;
        const gis::ImportResult r =
            fx.import(removal, static_cast<gis::ConflictChoice>(pick(3)), false, packages[pick(static_cast<int>(packages.size()))]);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        for (const auto& ch : r.changes) if (getenv("I94DBG")) fprintf(stderr, "seed %u: %s\n", seed, qPrintable(gis::changeText(ch)));
        check("after an import");
      }
    }
    // Every copy again, twice: the second pass changes nothing.
    for (const QString& p : packages) ASSERT_TRUE(fx.import(false, gis::ConflictChoice::KeepProgram, false, p).ok);
    check("after every copy");
    const QByteArray settled = fileBytes(fx.points);
    for (const QString& p : packages) ASSERT_TRUE(fx.import(false, gis::ConflictChoice::KeepProgram, false, p).ok);
    EXPECT_EQ(fileBytes(fx.points), settled);
    // Every new feature the phone holds once (a duplicated identity holds none) is a line.
    const gis::IdentityBook book = gis::IdentityBook::parse(readPointFileRecord(fx.points));
    GDALAllRegister();
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(fx.gpkg).constData(), GDAL_OF_VECTOR));
    ASSERT_TRUE(ds);
    QString exportId;
    for (auto& f : *ds->GetLayerByName("package")) exportId = QString::fromUtf8(f->GetFieldAsString("export_id"));
    // A feature without an identity of its own is known by its place.
    std::map<QString, int> uids;
    for (auto& f : *ds->GetLayerByName("points"))
      if (QString::fromUtf8(f->GetFieldAsString("reg_no")).isEmpty()) {
        const QString uid = gis::normalIdentity(QString::fromUtf8(f->GetFieldAsString("uid")));
        ++uids[uid.isEmpty() ? gis::placedIdentity(exportId, QStringLiteral("points"), f->GetFID()) : uid];
      }
    std::map<QString, int> numbers;
    for (const QByteArray& l : linesOf(settled)) ++numbers[parsePointLine(fromCp932(l)).rec.number];
    for (const auto& [uid, count] : uids) {
      if (count != 1) continue;
      const gis::IdentityEntry* e = book.find(uid);
      ASSERT_TRUE(e) << uid.toStdString();
      EXPECT_EQ(numbers[e->number], 1) << e->number.toStdString();
    }
  }
}

}  // namespace field_trip

namespace field_trip {

// A text point and a mark made in the field come home as the panel saves them: the symbol
// chosen, the boundary tick on, the size list empty, black colours, no declination flag; the
// text after the "*" of the number, where the map's label shows it.
TEST(FieldWayBack, TextPointsAndMarksFromTheFieldAreThePanelsLines) {
  Field fx;
  {
    Edit e(fx.gpkg);
    e.add(139.7601, 35.6650, {{"symbol", QStringLiteral("文字")}, {"meas_no", QStringLiteral(" 露頭A ")},
                              {"stratum", QStringLiteral("砂岩")}});
    e.add(139.7602, 35.6651, {{"symbol", QStringLiteral("▲")}, {"target", QStringLiteral("その他")}});
    e.add(139.7603, 35.6652, {{"symbol", QStringLiteral("Word")}});
  }
  const gis::ImportResult r = fx.import(false, gis::ConflictChoice::Leave);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  const std::vector<QByteArray> after = linesOf(fileBytes(fx.points));
  ASSERT_EQ(after.size(), std::size(kSurvey) + 3);
  const char* const expected[] = {
      " 1 ,13976010.00,3566500.00,,砂岩,,,,260102-001*露頭A,,文字, 0 , 0 , 0 , 0 , 0 , 0 , 0 ,0,,,,, 0 ,",
      " 1 ,13976020.00,3566510.00,,,その他,,,260102-002,,▲, 0 , 0 , 0 , 0 , 0 , 0 , 0 ,0,,,,, 0 ,",
      " 1 ,13976030.00,3566520.00,,,,,,260102-003,,Word, 0 , 0 , 0 , 0 , 0 , 0 , 0 ,0,,,,, 0 ,",
  };
  for (size_t k = 0; k < std::size(expected); ++k)
    EXPECT_EQ(fromCp932(after[std::size(kSurvey) + k]), QString::fromUtf8(expected[k])) << k;
  // The map reads a text point and a mark, and labels the text point with its text.
  const PointRecord text = parsePointLine(fromCp932(after[std::size(kSurvey)])).rec;
  EXPECT_EQ(readObservation(text).kind, ObservationKind::Text);
  EXPECT_EQ(text.label, QStringLiteral("露頭A"));
  EXPECT_EQ(readObservation(parsePointLine(fromCp932(after[std::size(kSurvey) + 1])).rec).kind, ObservationKind::Mark);
  // A new line or area takes its colours from the form, as the panel's colour buttons give them.
  const QString qgs = QString::fromUtf8(zipped(fx.package + "/survey.qgz", "survey.qgs"));
  for (const char* f : {"mark_color", "line_color"})
    EXPECT_EQ(qgs.count(QStringLiteral("<field name=\"%1\" configurationFlags=\"None\"><editWidget type=\"Color\">").arg(f)), 2)
        << f;
  // Known now: the same package again changes nothing.
  const QByteArray once = fileBytes(fx.points);
  EXPECT_FALSE(fx.import(false, gis::ConflictChoice::Leave).changedAnything());
  EXPECT_EQ(fileBytes(fx.points), once);
}

// What a new point cannot be is refused and named in the program's language, and nothing of
// it written; an edit of what only a new feature takes is named on an exported one.
TEST(FieldWayBack, SymbolsAndTextsNoPointCanTakeAreNamedInBothLanguages) {
  const struct {
    const char* what;
    std::function<void(Edit&)> edit;
    const char* english;
    const char* japanese;
  } cases[] = {
      {"an unknown symbol", [](Edit& e) { e.add(139.7601, 35.665, {{"symbol", QStringLiteral("☆")}}); },
       "unknown symbol \"☆\"", "記号「☆」を知りません"},
      {"an area's word on a point", [](Edit& e) { e.add(139.7601, 35.665, {{"symbol", QStringLiteral("範囲")}}); },
       "unknown symbol \"範囲\"", "記号「範囲」を知りません"},
      {"a measurement number typed on a mark",
       [](Edit& e) { e.add(139.7601, 35.665, {{"symbol", QStringLiteral("○")}, {"meas_no", QStringLiteral("5")}}); },
       "meas_no \"5\" is taken only as the text of a Word point", "meas_no「5」は文字の点の文字としてだけ"},
      {"a text a clinometer record would claim",
       [](Edit& e) { e.add(139.7601, 35.665, {{"symbol", QStringLiteral("文字")}, {"meas_no", QStringLiteral("3号露頭")}}); },
       "the text \"3号露頭\" begins with a number", "文字「3号露頭」は数で始まります"},
      {"a text that makes the line no point",
       [](Edit& e) { e.add(139.7601, 35.665, {{"symbol", QStringLiteral("文字")}, {"meas_no", QStringLiteral("a-9999")}}); },
       "holds -9999", "-9999 があると"},
      {"a symbol changed on an exported point",
       [](Edit& e) { e.set("points", e.fidOf("points", "4"), "symbol", QStringLiteral("△")); },
       "symbol is taken only from a new feature: \"△\" was not taken", "symbol は新しい地物でだけ取り込みます。「△」"},
      {"a colour changed on an exported line",
       [](Edit& e) { e.set("lines", e.fidOf("lines", "6"), "mark_color", QStringLiteral("#00ff00")); },
       "mark_color is taken only from a new feature", "mark_color は新しい地物でだけ"},
  };
  for (const auto& c : cases) {
    for (const bool japanese : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (japanese ? " (Japanese)" : " (English)"));
      Field fx;
      {
        Edit e(fx.gpkg);
        c.edit(e);
      }
      programState().language_mode = japanese ? QStringLiteral("Japanese") : QStringLiteral("English");
      const gis::ImportResult r = fx.import(false, gis::ConflictChoice::Leave);
      ASSERT_TRUE(r.ok) << r.error.toStdString();
      QStringList said;
      for (const gis::ImportChange& ch : r.changes)
        if (ch.kind == gis::ChangeKind::Unreadable) said << gis::changeText(ch);
      EXPECT_EQ(said.size(), 1) << said.join('\n').toStdString();
      EXPECT_TRUE(said.join('\n').contains(QString::fromUtf8(japanese ? c.japanese : c.english)))
          << said.join('\n').toStdString();
      EXPECT_EQ(fileBytes(fx.points), surveyBytes());
    }
  }
}

}  // namespace field_trip

namespace field_trip {

// Points of every kind with every value the point panel's Save writes (its readPanel: the
// boundary tick, X, Y, the height as typed, stratum, kind, strike, dip, number "*" measurement
// number, link, symbol, size, mark and line colours, the true-north tick, trend and plunge),
// and a line and an area as its line input saves them.
std::vector<PointRecord> panelPoints() {
  auto point = [](double x, double y, const char* number) {
    PointRecord r;
    r.x = x;
    r.y = y;
    r.number = QString::fromUtf8(number);
    r.label = r.number.section('*', 1);
    r.size = 2;
    r.f19 = QStringLiteral("0");
    return r;
  };
  std::vector<PointRecord> out;
  PointRecord r = point(13975500, 3566000, "261230-001*1");
  r.boundary = 1, r.z = "120", r.stratum = "砂岩", r.target = "地層面", r.strike = "N30E", r.dip = "45E";
  r.link = "docs/outcrop.pdf", r.symbol = "○", r.size = 3, r.mark = {255, 0, 0}, r.line = {0, 0, 255};
  out.push_back(r);
  r = point(13975600, 3566100, "261230-002*2");
  r.stratum = "泥岩", r.target = "地層境界面", r.strike = "N40E", r.dip = "30W", r.f19 = "1";
  out.push_back(r);
  r = point(13975700, 3566200, "261230-003*3");
  r.target = "断層", r.strike = "N10W", r.dip = "80E", r.f22 = "N20W", r.f23 = "15";
  out.push_back(r);
  r = point(13975800, 3566300, "261230-004*4");
  r.target = "線構造", r.f22 = "N45E", r.f23 = "30", r.mark = {0, 128, 0};
  out.push_back(r);
  r = point(13975900, 3566400, "261230-005*5");
  r.target = "Lineation", r.f22 = "N60W", r.f23 = "12", r.f19 = "1", r.size = 4;
  out.push_back(r);
  r = point(13976000, 3566500, "261230-006*6");
  r.boundary = 1, r.z = "35.5", r.target = "標高点", r.symbol = "●";
  out.push_back(r);
  r = point(13976100, 3566600, "261230-007*");
  r.boundary = 1, r.target = "その他", r.symbol = "▲", r.size = 5, r.mark = {0, 128, 0}, r.link = "https://example.org/a";
  out.push_back(r);
  r = point(13976200, 3566700, "261230-008*露頭A");
  r.boundary = 1, r.stratum = "泥岩", r.symbol = "文字";
  out.push_back(r);
  r = point(13975400, 3565900, "261230-009*");
  r.boundary = 1, r.stratum = "砂岩", r.symbol = "線", r.size = 3, r.mark = {0, 128, 255}, r.line = {255, 0, 0};
  r.vx = {13975400, 13975600, 13975650}, r.vy = {3565900, 3566100, 3566000};
  out.push_back(r);
  r = point(13975000, 3566000, "261230-010*");
  r.boundary = 0, r.stratum = "泥岩", r.symbol = "範囲", r.mark = {255, 128, 0}, r.line = {0, 0, 255};
  r.vx = {13975000, 13975100, 13975100, 13975000}, r.vy = {3566000, 3566000, 3566100, 3566100};
  out.push_back(r);
  return out;
}

// Every feature duplicated in the field comes home as a point line equal to its original in
// every field but the number (the text of a text point kept): a lineation stays a lineation
// with its trend and plunge; symbol, size, colours, link, boundary, true north, height and
// memo all arrive.
TEST(FieldWayBack, EveryDuplicatedFeatureArrivesWithEveryValueOfItsOriginal) {
  const std::vector<PointRecord> panel = panelPoints();
  Field fx([&](Field& f) {
    QByteArray bytes;
    for (const PointRecord& r : panel) bytes += toCp932(formatPointLine(r)) + "\r\n";
    writeFileBytes(f.points, bytes);
    writeFileBytes(f.data + "/image/261230-001.txt", toCp932(QStringLiteral("砂岩の露頭")));
    writeFileBytes(f.data + "/image/261230-004.txt", toCp932(QStringLiteral("lineation on the slab")));
  });
  std::map<std::pair<QString, long long>, QString> originalOf;  // the copy -> its original's number
  {
    Edit e(fx.gpkg);
    ASSERT_TRUE(e.ok());
    for (const char* layer : {"points", "lines", "areas"}) {
      std::vector<std::pair<long long, QString>> features;
      GDALAllRegister();
      std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(fx.gpkg).constData(), GDAL_OF_VECTOR));
      for (auto& f : *ds->GetLayerByName(layer))
        features.push_back({f->GetFID(), QString::fromUtf8(f->GetFieldAsString("reg_no"))});
      for (const auto& [fid, reg] : features) originalOf[{QString::fromLatin1(layer), e.duplicate(layer, fid)}] = reg;
    }
  }
  ASSERT_EQ(originalOf.size(), panel.size());
  const gis::ImportResult r = fx.import(false, gis::ConflictChoice::Leave);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  std::map<QString, PointRecord> byReg;
  for (const QByteArray& l : linesOf(fileBytes(fx.points))) {
    const PointRecord rec = parsePointLine(fromCp932(l)).rec;
    byReg[rec.registrationNumber()] = rec;
  }
  int added = 0;
  for (const gis::ImportChange& c : r.changes) {
    ASSERT_EQ(c.kind, gis::ChangeKind::Added) << gis::changeText(c).toStdString();
    ++added;
    const QString original = originalOf.at({c.layer, c.fid});
    SCOPED_TRACE(original.toStdString());
    PointRecord was = byReg.at(original), now = byReg.at(c.number.section('*', 0, 0));
    EXPECT_EQ(now.label, isTextWord(was.symbol) ? was.label : QString()) << "the text of a text point only";
    EXPECT_EQ(readObservation(now).kind, readObservation(was).kind);
    const QString memo = fromCp932(fileBytes(fx.data + "/image/" + original + ".txt"));
    EXPECT_EQ(fromCp932(fileBytes(fx.data + "/image/" + now.registrationNumber() + ".txt")), memo);
    was.number = now.number = was.label = now.label = QString();
    EXPECT_EQ(formatPointLine(now), formatPointLine(was));
  }
  EXPECT_EQ(added, static_cast<int>(panel.size()));
}

// What the export writes of a point line and what the import reads back are one table: every
// field a column carries is read back, or is the program's or the device's by name.
TEST(FieldWayBack, EveryColumnOfAPointLineFieldGoesBothWays) {
  PointRecord r = panelPoints()[0];
  r.f22 = "N45E", r.f23 = "30", r.f19 = "1";
  gis::SharedTexts shared;
  for (const gis::PointColumn& c : gis::pointColumns()) {
    SCOPED_TRACE(c.column);
    ASSERT_GE(gis::columnIndex(c), 0) << "a column of the layer";
    if (c.back != gis::ColumnBack::Taken) {
      EXPECT_EQ(c.read, nullptr);
      continue;
    }
    ASSERT_NE(c.read, nullptr);
    const gis::Value v = c.write(r, shared);
    QString text;
    if (const auto* s = std::get_if<QString>(&v)) text = *s;
    else if (const auto* n = std::get_if<long long>(&v)) text = QString::number(*n);
    else if (const auto* d = std::get_if<double>(&v)) text = QString::number(*d, 'g', 17);
    PointRecord back;
    c.read(text, back);
    EXPECT_EQ(fromCp932(toCp932(formatPointLine(back))).split(',').value(c.field - 1),
              formatPointLine(r).split(',').value(c.field - 1));
  }
}

}  // namespace field_trip

namespace field_trip {

std::map<gis::ChangeKind, int> kindsOf(const gis::ImportResult& r) {
  std::map<gis::ChangeKind, int> kinds;
  for (const gis::ImportChange& c : r.changes) ++kinds[c.kind];
  return kinds;
}

// A value changed in the field, taken, and changed back: taken again where the program has not
// changed the field since, asked where it has; a later value of any field is no conflict while
// the program left that field alone; never "nothing to change" while the phone holds another.
TEST(FieldWayBack, AValueChangedBackInTheFieldIsTakenOrAsked) {
  Field fx;
  auto strikeOfOne = [&] { return item(linesOf(fileBytes(fx.points))[0], 6); };
  auto dipOfOne = [&] { return item(linesOf(fileBytes(fx.points))[0], 7); };
  const struct {
    const char* field;
    const char* value;
    const char* strike;  // what the point file then holds
    const char* dip;
    gis::ChangeKind kind;
  } steps[] = {
      {"strike_txt", "N50E", "N50E", "45E", gis::ChangeKind::Changed},
      {"strike_txt", "N30E", "N30E", "45E", gis::ChangeKind::Changed},  // back to the exported value
      {"dip_txt", "60E", "N30E", "60E", gis::ChangeKind::Changed},     // another field, never changed by the program
      {"strike_txt", "N70E", "N70E", "60E", gis::ChangeKind::Changed},  // a third value
      {"strike_txt", "N50E", "N50E", "60E", gis::ChangeKind::Changed},  // one taken before, again
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.field) + " " + step.value);
    {
      Edit e(fx.gpkg);
      e.set("points", e.fidOf("points", "1"), step.field, QString::fromLatin1(step.value));
    }
    const gis::ImportResult r = fx.import(false, gis::ConflictChoice::Leave);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(kindsOf(r), (std::map<gis::ChangeKind, int>{{step.kind, 1}}));
    EXPECT_EQ(strikeOfOne(), QString::fromLatin1(step.strike));
    EXPECT_EQ(dipOfOne(), QString::fromLatin1(step.dip));
  }
  // The program changes the strike; the field changes it back to a value it held before: asked
  // with both values, and taken when the user says so.
  std::vector<QByteArray> lines = linesOf(fileBytes(fx.points));
  QList<QByteArray> items = lines[0].split(',');
  items[6] = "N80E";
  lines[0] = items.join(',');
  QByteArray bytes;
  for (const QByteArray& l : lines) bytes += l + "\r\n";
  writeFileBytes(fx.points, bytes);
  {
    Edit e(fx.gpkg);
    e.set("points", e.fidOf("points", "1"), "strike_txt", QStringLiteral("N30E"));
  }
  std::vector<gis::ImportChange> asked;
  gis::ImportRequest req;
  req.dataFolder = fx.data, req.gpkg = fx.gpkg, req.newPointsFile = fx.points, req.today = QDate(2026, 1, 2);
  req.datum = gis::Datum::Tokyo;
  const gis::ImportResult r = gis::importGeoPackage(req, [&](const gis::ImportChange& c) {
    asked.push_back(c);
    return gis::ConflictChoice::TakeGis;
  });
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(asked.size(), 1u);
  ASSERT_EQ(asked[0].conflicts.size(), 1u);
  EXPECT_EQ(asked[0].conflicts[0].program, QStringLiteral("N80E"));
  EXPECT_EQ(asked[0].conflicts[0].gis, QStringLiteral("N30E"));
  EXPECT_EQ(strikeOfOne(), QStringLiteral("N30E"));
  EXPECT_FALSE(fx.import(false, gis::ConflictChoice::Leave).changedAnything());
}

// Two phones with copies of one package each add a point with plain GDAL (the same feature id,
// no identity): both arrive, the second said as a new point naming the first; a copy deleting
// its own feature there lists neither as deleted; every copy again changes nothing.
TEST(FieldWayBack, TwoCopiesAddingFeaturesAtOnePlaceEachArriveAndNoneIsDeletedForTheOther) {
  Field fx;
  const QString phoneA = fx.home.file("a.gpkg"), phoneB = fx.home.file("b.gpkg");
  ASSERT_TRUE(QFile::copy(fx.gpkg, phoneA));
  ASSERT_TRUE(QFile::copy(fx.gpkg, phoneB));
  long long fidA = -1, fidB = -1;
  {
    Edit e(phoneA);
    fidA = e.add(139.7601, 35.6650, {{"target", QStringLiteral("Fault")}, {"strike_txt", QStringLiteral("N10E")},
                                     {"dip_txt", QStringLiteral("70E")}, {"uid", QString()}});
  }
  {
    Edit e(phoneB);
    fidB = e.add(139.7701, 35.6750, {{"target", QStringLiteral("Stratum")}, {"strike_txt", QStringLiteral("N80W")},
                                     {"dip_txt", QStringLiteral("20S")}, {"uid", QString()}});
  }
  ASSERT_EQ(fidA, fidB) << "plain GDAL gives both the same feature id";
  const gis::ImportResult a = fx.import(true, gis::ConflictChoice::Leave, false, phoneA);
  ASSERT_TRUE(a.ok) << a.error.toStdString();
  EXPECT_EQ(kindsOf(a), (std::map<gis::ChangeKind, int>{{gis::ChangeKind::Added, 1}}));
  const gis::ImportResult b = fx.import(true, gis::ConflictChoice::Leave, false, phoneB);
  ASSERT_TRUE(b.ok) << b.error.toStdString();
  ASSERT_EQ(kindsOf(b), (std::map<gis::ChangeKind, int>{{gis::ChangeKind::Added, 1}}));
  EXPECT_TRUE(gis::changeText(b.changes[0]).contains(QStringLiteral("the point 260102-001 taken before")))
      << gis::changeText(b.changes[0]).toStdString();
  auto lines = [&] { return linesOf(fileBytes(fx.points)); };
  ASSERT_EQ(lines().size(), std::size(kSurvey) + 2);
  EXPECT_EQ(item(lines()[6], 6), QStringLiteral("N10E"));
  EXPECT_EQ(item(lines()[7], 6), QStringLiteral("N80W"));
  const QByteArray both = fileBytes(fx.points);
  for (const QString& p : {phoneA, phoneB, phoneA}) EXPECT_FALSE(fx.import(true, gis::ConflictChoice::Leave, false, p).changedAnything());
  EXPECT_EQ(fileBytes(fx.points), both);
  // Phone A deletes its own point: neither copy's point is listed as deleted.
  {
    Edit e(phoneA);
    e.remove("points", fidA);
  }
  for (const QString& p : {phoneA, phoneB}) {
    const gis::ImportResult r = fx.import(true, gis::ConflictChoice::Leave, false, p);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.changes.empty()) << gis::changeText(r.changes[0]).toStdString();
  }
  EXPECT_EQ(fileBytes(fx.points), both);
}

// Identities exchanged between two features, or given to another feature, in a GIS: those
// features are stopped whole and named; no value reaches any line, and no point is deleted.
TEST(FieldWayBack, ExchangedOrGivenIdentitiesMoveNoValueToAnotherLine) {
  const struct {
    const char* what;
    std::function<void(Edit&)> edit;
    int named;
  } cases[] = {
      {"two uids exchanged",
       [](Edit& e) {
         const long long one = e.fidOf("points", "1"), two = e.fidOf("points", "2");
         const QString a = e.uidOf("points", one), b = e.uidOf("points", two);
         e.set("points", one, "uid", b);
         e.set("points", two, "uid", a);
         e.set("points", one, "strike_txt", QStringLiteral("N11E"));
       },
       2},
      {"one feature given another's uid",
       [](Edit& e) {
         const long long three = e.fidOf("points", "3");
         e.set("points", three, "uid", e.uidOf("points", e.fidOf("points", "4")));
         e.set("points", three, "dip_txt", QStringLiteral("10E"));
       },
       1},
      {"a uid emptied", [](Edit& e) { e.set("points", e.fidOf("points", "5"), "uid", QString()); }, 1},
      // A tool that drops the fields it does not know empties the lines' prints: the points'
      // shared registration number then says nothing, their measurement numbers do.
      {"two uids exchanged where the line prints were emptied",
       [](Edit& e) {
         const long long one = e.fidOf("points", "1"), two = e.fidOf("points", "2");
         const QString a = e.uidOf("points", one), b = e.uidOf("points", two);
         e.set("points", one, "uid", b);
         e.set("points", two, "uid", a);
         e.set("points", one, "line_fp", QString());
         e.set("points", two, "line_fp", QString());
         e.set("points", one, "strike_txt", QStringLiteral("N11E"));
       },
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Field fx;
    {
      Edit e(fx.gpkg);
      c.edit(e);
    }
    const gis::ImportResult r = fx.import(true, gis::ConflictChoice::TakeGis);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    QStringList said;
    for (const gis::ImportChange& ch : r.changes) said << gis::changeText(ch);
    EXPECT_EQ(kindsOf(r), (std::map<gis::ChangeKind, int>{{gis::ChangeKind::Unreadable, c.named}})) << said.join('\n').toStdString();
    EXPECT_TRUE(said.join('\n').contains(QStringLiteral("nothing of this feature is imported"))) << said.join('\n').toStdString();
    EXPECT_EQ(fileBytes(fx.points), surveyBytes());
  }
}

// 1,100 new points of one day after the panel's 998th: every number once, past 999 with a
// digit more; the Preview says the point file passes what the program's table holds.
TEST(FieldWayBack, ElevenHundredNewPointsOfADayTakeNumbersNoPointHad) {
  Field fx;
  QByteArray bytes = fileBytes(fx.points);
  bytes += toCp932(QStringLiteral("0,13975500,3566000,,,その他,,,260102-998*7,,○,2,0,0,0,0,0,0,0,,,,,0,")) + "\r\n";
  // Points of other days, so that the file passes 15,000 with the new ones.
  for (int k = 0; k < 13900; ++k) bytes += QStringLiteral("0,13975500,3566000,,,,,,250101-A%1,,○,2,0,0,0,0,0,0,0,,,,,0,\r\n").arg(k + 1).toLatin1();
  writeFileBytes(fx.points, bytes);
  {
    Edit e(fx.gpkg);
    e.begin();
    for (int k = 0; k < 1100; ++k) e.add(139.76 + k * 1e-6, 35.665, {{"target", QStringLiteral("etc")}, {"uid", k % 2 ? QString() : QUuid::createUuid().toString()}});
    e.commit();
  }
  gis::ImportRequest req;
  req.dataFolder = fx.data, req.gpkg = fx.gpkg, req.newPointsFile = fx.points, req.today = QDate(2026, 1, 2);
  req.datum = gis::Datum::Tokyo;
  const gis::ImportPlan plan = gis::planImport(req);
  ASSERT_TRUE(plan.ok) << plan.error.toStdString();
  EXPECT_TRUE(plan.notes.join('\n').contains(QStringLiteral("holds 15007 points, more than 15000"))) << plan.notes.join('\n').toStdString();
  for (const gis::ImportChange& c : plan.changes) ASSERT_EQ(c.kind, gis::ChangeKind::Added) << gis::changeText(c).toStdString();
  EXPECT_EQ(plan.changes.size(), 1100u);
  const gis::ImportResult r = gis::applyImport(plan, gis::decisionsOf(plan, {}));
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  std::map<QString, int> numbers;  // of the day (the survey's own are "1*1" to "1*6")
  for (const QByteArray& l : linesOf(fileBytes(fx.points)))
    if (const QString n = parsePointLine(fromCp932(l)).rec.registrationNumber(); n.startsWith(QLatin1String("260102-"))) ++numbers[n];
  EXPECT_EQ(numbers.size(), 1101u);
  for (const auto& [n, count] : numbers) ASSERT_EQ(count, 1) << n.toStdString();
  EXPECT_EQ(numbers.count("260102-999"), 1u);
  EXPECT_EQ(numbers.count("260102-1000"), 1u);
  EXPECT_EQ(numbers.count("260102-2098"), 1u);
  EXPECT_EQ(numbers.count("260102-2099"), 0u);
}

// A number the point panel holds for a new point not saved yet is never given by an import
// planned meanwhile; one the panel takes after the plan makes the plan stale.
TEST(FieldWayBack, ANumberThePanelHoldsIsNeverGivenByAnImport) {
  Field fx;
  {
    Edit e(fx.gpkg);
    e.add(139.7601, 35.6650, {{"target", QStringLiteral("etc")}});
  }
  gis::ImportRequest req;
  req.dataFolder = fx.data, req.gpkg = fx.gpkg, req.newPointsFile = fx.points, req.today = QDate(2026, 1, 2);
  req.datum = gis::Datum::Tokyo;
  const int panel = 0;
  holdNumber(&panel, QStringLiteral("260102-001"));
  gis::ImportPlan plan = gis::planImport(req);
  ASSERT_TRUE(plan.ok);
  ASSERT_EQ(plan.changes.size(), 1u);
  EXPECT_EQ(plan.changes[0].number, QStringLiteral("260102-002"));
  holdNumber(&panel, {});
  plan = gis::planImport(req);
  ASSERT_EQ(plan.changes.at(0).number, QStringLiteral("260102-001"));
  holdNumber(&panel, QStringLiteral("260102-001"));
  const gis::ImportResult stale = gis::applyImport(plan, gis::decisionsOf(plan, {}));
  EXPECT_TRUE(stale.stale);
  EXPECT_EQ(fileBytes(fx.points), surveyBytes());
  const gis::ImportResult r = gis::importGeoPackage(req, {});
  holdNumber(&panel, {});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(item(linesOf(fileBytes(fx.points)).back(), 8), QStringLiteral("260102-002"));
}

}  // namespace field_trip
