// The survey to the field and back: a field package exported, its GeoPackage edited
// through OGR as QField would (points added, changed, moved, deleted, one changed on both
// sides), imported through the point-file keeper. The point file holds exactly the lines
// expected, every other line byte for byte; a second import changes nothing; the project
// read back has editable layers with their forms and relative paths only.
#include "core/cp932.h"
#include "gis/field_package.h"
#include "gis/gis_import.h"
#include "points/observation.h"
#include "points/point_record.h"
#include "points/point_table.h"
#include "state/program_state.h"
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
#include <QXmlStreamReader>

#include <gtest/gtest.h>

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
  Field() {
    programState().language_mode = QStringLiteral("English");
    data = home.file("data");
    QDir().mkpath(data + "/chisou_men");
    points = data + "/chisou_men/pts.csv";
    writeFileBytes(points, surveyBytes());
    writeFileBytes(data + "/chisou_men/souzyo.dat", toCp932(QStringLiteral("1,1,砂岩,255,255,0,堆積,0,0,1.5,,\r\n2,1,泥岩,0,255,0,堆積,0,0,1.5,,\r\n3,1,Base,255,255,255,堆積,0,0,1.5,,\r\n")));
    package = home.file("phone");
    gis::ExportRequest req;
    req.dataFolder = data;
    req.pointFiles = {points};
    req.clinometer = false;
    req.routes = false;
    req.fieldIdentity = true;
    req.declination = [](double, double) { return std::optional<double>(0.0); };
    const gis::Survey survey = gis::collectSurvey(req);
    const gis::FieldPackageResult w = gis::writeFieldPackage(req, survey, package, false);
    EXPECT_TRUE(w.ok) << w.error.toStdString();
    gpkg = package + "/survey.gpkg";
  }
  gis::ImportResult import(bool deleteMissing, gis::ConflictChoice choice, bool dryRun = false) {
    gis::ImportRequest req;
    req.dataFolder = data;
    req.gpkg = gpkg;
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
  // A new point as QField adds it: no identity, the fields the form offers.
  long long add(double x, double y, const std::map<const char*, QString>& values, bool geometry = true) {
    OGRLayer* l = ds_->GetLayerByName("points");
    OGRFeature f(l->GetLayerDefn());
    for (const auto& [k, v] : values) f.SetField(k, v.toUtf8().constData());
    if (geometry) f.SetGeometryDirectly(new OGRPoint(x, y));
    EXPECT_EQ(l->CreateFeature(&f), OGRERR_NONE);
    return f.GetFID();
  }
  // A new line or area as QField draws it: no identity, the geometry given as WKT.
  long long draw(const char* layer, const char* wkt, const std::map<const char*, QString>& values = {}) {
    OGRLayer* l = ds_->GetLayerByName(layer);
    EXPECT_TRUE(l) << layer;
    if (!l) return -1;
    OGRFeature f(l->GetLayerDefn());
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
  void close() { ds_.reset(); }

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
  EXPECT_EQ(a.number, QStringLiteral("260102-001*7"));
  EXPECT_EQ(b.number, QStringLiteral("260102-002*8"));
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

// A feature copied in the field (identity and all) is a new point, not the same one twice.
TEST(FieldRoundTrip, CopiedFeatureBecomesANewPoint) {
  Field fx;
  {
    Edit e(fx.gpkg);
    e.duplicate("points", e.fidOf("points", "4"));
  }
  const gis::ImportResult r = fx.import(false, gis::ConflictChoice::Leave);
  ASSERT_TRUE(r.ok);
  const std::vector<QByteArray> after = linesOf(fileBytes(fx.points));
  ASSERT_EQ(after.size(), std::size(kSurvey) + 1);
  const PointRecord copy = parsePointLine(fromCp932(after.back())).rec;
  EXPECT_EQ(copy.number, QStringLiteral("260102-001*7"));
  EXPECT_EQ(copy.target, QStringLiteral("その他"));

  // A copied line is a new line with the vertices, symbol and colours of the one copied.
  {
    Edit e(fx.gpkg);
    e.duplicate("lines", e.fidOf("lines", "6"));
  }
  ASSERT_TRUE(fx.import(false, gis::ConflictChoice::Leave).ok);
  const std::vector<QByteArray> twice = linesOf(fileBytes(fx.points));
  ASSERT_EQ(twice.size(), after.size() + 1);
  const PointRecord line = parsePointLine(fromCp932(twice.back())).rec;
  const PointRecord source = parsePointLine(QString::fromUtf8(kSurvey[5])).rec;
  EXPECT_EQ(line.number, QStringLiteral("260102-002*8"));
  EXPECT_EQ(line.symbol, source.symbol);
  EXPECT_EQ(line.size, source.size);
  EXPECT_EQ(line.mark, source.mark);
  EXPECT_EQ(line.line, source.line);
  EXPECT_EQ(line.vx, source.vx);
  EXPECT_EQ(line.vy, source.vy);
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
           {{"stratum", QStringLiteral("泥岩")}, {"symbol", QStringLiteral("範囲")}, {"mark_color", QStringLiteral("#FF8000")},
            {"line_color", QStringLiteral("#0000FF")}, {"size", QStringLiteral("3")}});
    e.draw("lines", "LINESTRING (139.76 35.66,139.77 35.66)", {{"target", QStringLiteral("Fault")}, {"boundary", QStringLiteral("0")}});
  }
  const gis::ImportResult r = fx.import(false, gis::ConflictChoice::Leave);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_TRUE(r.keeperErrors.isEmpty()) << r.keeperErrors.join('\n').toStdString();
  const std::vector<QByteArray> after = linesOf(fileBytes(fx.points));
  ASSERT_EQ(after.size(), original.size() + 3);
  for (size_t i = 0; i < original.size(); ++i) EXPECT_EQ(after[i], original[i]) << i;
  // Written as the panel writes a line (numbers in print form): X and Y at the first vertex
  // through its mask, the vertex count, then each vertex. New lines come layer by layer.
  const char* const expected[] = {
      " 1 ,13975410.00,3565910.00,,砂岩,,,,260102-001*7,,Line, 2 , 0 , 0 , 0 , 0 , 0 , 0 ,,,,,, 3 , 13975410 , 3565910 , 13975520 , "
      "3566030 , 13975630 , 3566110 ,",
      " 0 ,13976000.00,3566000.00,,,Fault,,,260102-002*8,,Line, 2 , 0 , 0 , 0 , 0 , 0 , 0 ,,,,,, 2 , 13976000 , 3566000 , 13977000 , "
      "3566000 ,",
      " 1 ,13975000.00,3566000.00,,泥岩,,,,260102-003*9,,範囲, 3 , 255 , 128 , 0 , 0 , 0 , 255 ,,,,,, 4 , 13975000 , 3566000 , 13975100 , "
      "3566000 , 13975100 , 3566100 , 13975000 , 3566100 ,",
  };
  for (size_t k = 0; k < std::size(expected); ++k)
    EXPECT_EQ(fromCp932(after[original.size() + k]), QString::fromUtf8(expected[k]));

  QStringList said;
  for (const gis::ImportChange& c : r.changes) said << gis::changeText(c);
  EXPECT_EQ(said.size(), 3) << said.join('\n').toStdString();
  EXPECT_TRUE(said.join('\n').contains(QStringLiteral("added pts.csv 260102-001*7 (lines")));
  EXPECT_TRUE(said.join('\n').contains(QStringLiteral("added pts.csv 260102-003*9 (areas")));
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
  QString layer, field, widget;
  std::map<QString, QString> widgets;         // points' field -> widget
  std::map<QString, QStringList> choices;     // points' field -> value map
  std::map<QString, QString> editable;        // points' field -> "1"/"0"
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
      } else if (n == QLatin1String("datasource")) {
        sources << xml.readElementText();
      } else if (n == QLatin1String("layername")) {
        layer = xml.readElementText();
        // Every layer is editable in the field but the one that only draws the points' labels.
        EXPECT_EQ(readOnly, layer == QLatin1String("points_labels")) << layer.toStdString();
      } else if (n == QLatin1String("editable")) {
        inEditable = true;
      } else if (n == QLatin1String("field") && layer == QLatin1String("points")) {
        field = at.value("name").toString();
        if (inEditable) editable[field] = at.value("editable").toString();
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
  // The points' labels, points, lines, areas (empty, to draw in), the sheet.
  ASSERT_EQ(sources.size(), 5u);
  for (const QString& s : sources) EXPECT_TRUE(s.startsWith("./")) << s.toStdString();
  EXPECT_EQ(widgets["target"], QStringLiteral("ValueMap"));
  EXPECT_TRUE(choices["target"].contains(QStringLiteral("Stratum")));
  EXPECT_TRUE(choices["target"].contains(QStringLiteral("地層面")));
  EXPECT_EQ(choices["stratum"], QStringList({QStringLiteral("泥岩"), QStringLiteral("砂岩")}));
  EXPECT_EQ(widgets["strike_txt"], QStringLiteral("TextEdit"));
  EXPECT_EQ(widgets["memo"], QStringLiteral("TextEdit"));
  EXPECT_EQ(widgets["photo"], QStringLiteral("ExternalResource"));
  for (const char* f : {"target", "stratum", "strike_txt", "dip_txt", "memo", "photo"}) EXPECT_EQ(editable[f], "1") << f;
  for (const char* f : {"file", "line", "reg_no", "meas_no", "line_fp", "edit_fp", "kind"}) EXPECT_EQ(editable[f], "0") << f;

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
  lines[1] = toCp932(QStringLiteral("0,13975600,3566100,,泥岩,断層,N40E,30W,1*2,,,2,0,0,0,0,0,0,,,,,,0,"));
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
      {{"--dry-run", "--on-conflict", "take-gis"}, 0, "(dry run) changed on both sides, the GIS's taken pts.csv 1*2", "N40E"},
      {{}, 3, "changed on both sides, left as it is pts.csv 1*2", "N40E"},
      {{"--on-conflict", "keep-program"}, 0, "the program's kept pts.csv 1*2", "N40E"},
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
    std::map<QString, int> copies;  // a copy stands in for its point once that is deleted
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
              if (copies[meas] > 0) {
                --copies[meas];
                --addedInGis;
              } else {
                deletedInGis.insert(meas);
              }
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
              ++addedInGis;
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
    EXPECT_EQ(newOnes, addedInGis);
    for (int i = 1; i <= 6; ++i) {
      const QString meas = QString::number(i);
      const bool gone = deletedInProgram.count(meas) ||
                        (deleteMissing && deletedInGis.count(meas) && !changedInProgram.count(meas));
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
  ASSERT_EQ(r.keeperErrors.size(), 1);
  EXPECT_TRUE(r.keeperErrors[0].contains("outside")) << r.keeperErrors[0].toStdString();
  EXPECT_EQ(QDir(image).entryList({"*.bmp"}, QDir::Files).size(), 2);
  // Imported again: no photo stored twice.
  EXPECT_TRUE(fx.import(false, gis::ConflictChoice::Leave).ok);
  EXPECT_EQ(QDir(image).entryList({"*.bmp"}, QDir::Files).size(), 2);
}

}  // namespace field_trip

namespace field_trip {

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
