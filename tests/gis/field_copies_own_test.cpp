// Copies of one field package (a team's phones, a backup) imported in turn: a copy deletes only
// what it held, a feature without identity edited after it was taken comes back onto its own
// point, and what a new feature takes is what the point panel writes for a new point.
#include "core/cp932.h"
#include "gis/field_package.h"
#include "gis/gis_import.h"
#include "points/point_record.h"
#include "points/registration_number.h"
#include "state/program_state.h"
#include "support/field_export.h"
#include "support/test_env.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

using namespace vantrel;
using vantrel::test::fileBytes;
using vantrel::test::writeFileBytes;

namespace field_copies_own {

// Points as the point panel saves them (boundary tick, size list empty, true north unticked).
const char* const kPanelLines[] = {
    "1,13975500,3566000,120,砂岩,地層面,N30E,45E,261230-001*1,,○,0,255,0,0,0,0,255,0,,,,,0,",
    "1,13975600,3566100,,泥岩,地層面,N40E,30W,261230-002*2,,,0,0,0,0,0,0,0,0,,,,,0,",
    "1,13975700,3566200,,,断層,N10W,80E,261230-003*3,,,0,0,0,0,0,0,0,0,,,,,0,",
};

QByteArray panelBytes() {
  QByteArray b;
  for (const char* l : kPanelLines) b += toCp932(QString::fromUtf8(l)) + "\r\n";
  return b;
}

QStringList linesOf(const QString& path) { return fromCp932(fileBytes(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts); }

struct Survey {
  test::TempHome home;
  QString data, points, gpkg;
  // `more`: point lines and memos (number -> text) beside the panel's three points.
  explicit Survey(const QStringList& more = {}, const std::map<QString, QByteArray>& memos = {}) {
    programState().language_mode = QStringLiteral("English");
    data = home.file("data");
    QDir().mkpath(data + "/chisou_men");
    points = data + "/chisou_men/pts.csv";
    writeFileBytes(points, panelBytes() + toCp932(more.join(QStringLiteral("\r\n")) + (more.isEmpty() ? "" : "\r\n")));
    for (const auto& [number, text] : memos) writeFileBytes(data + "/image/" + number + ".txt", text);
    const gis::FieldPackageResult w = test::exportForTheField(data, points, home.file("phone"), false, data);
    EXPECT_TRUE(w.ok) << w.error.toStdString();
    gpkg = home.file("phone") + "/survey.gpkg";
  }
  // A copy of the package as exported, as a phone or the backup holds it.
  QString copy(const char* name) {
    const QString to = home.file(name);
    EXPECT_TRUE(QFile::copy(gpkg, to));
    return to;
  }
  gis::ImportRequest request(const QString& from, bool deleteMissing) const {
    gis::ImportRequest req;
    req.dataFolder = data;
    req.gpkg = from;
    req.newPointsFile = points;
    req.deleteMissing = deleteMissing;
    req.today = QDate(2026, 1, 2);
    req.datum = gis::Datum::Tokyo;
    return req;
  }
  gis::ImportResult import(const QString& from, bool deleteMissing, gis::ConflictChoice choice = gis::ConflictChoice::Leave,
                           std::vector<gis::ImportChange>* asked = nullptr) {
    return gis::importGeoPackage(request(from, deleteMissing), [&](const gis::ImportChange& c) {
      if (asked) asked->push_back(c);
      return choice;
    });
  }
};

// Edits of a copy through OGR, as QField's form (a feature made with the form's uid) and plain
// GDAL (no uid) make them.
class Phone {
 public:
  explicit Phone(const QString& path) {
    GDALAllRegister();
    ds_.reset(GDALDataset::Open(QFile::encodeName(path).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    EXPECT_TRUE(ds_) << path.toStdString();
  }
  long long add(double x, double y, const std::map<const char*, QString>& values, bool formUid = true) {
    OGRLayer* l = ds_->GetLayerByName("points");
    OGRFeature f(l->GetLayerDefn());
    if (formUid) f.SetField("uid", QUuid::createUuid().toString().toUtf8().constData());
    for (const auto& [k, v] : values) f.SetField(k, v.toUtf8().constData());
    f.SetGeometryDirectly(new OGRPoint(x, y));
    EXPECT_EQ(l->CreateFeature(&f), OGRERR_NONE);
    return f.GetFID();
  }
  void set(long long fid, const char* field, const QString& value) {
    OGRLayer* l = ds_->GetLayerByName("points");
    std::unique_ptr<OGRFeature> f(l->GetFeature(fid));
    ASSERT_TRUE(f);
    f->SetField(field, value.toUtf8().constData());
    ASSERT_EQ(l->SetFeature(f.get()), OGRERR_NONE);
  }
  void move(long long fid, double x, double y) {
    OGRLayer* l = ds_->GetLayerByName("points");
    std::unique_ptr<OGRFeature> f(l->GetFeature(fid));
    ASSERT_TRUE(f);
    f->SetGeometryDirectly(new OGRPoint(x, y));
    ASSERT_EQ(l->SetFeature(f.get()), OGRERR_NONE);
  }
  void remove(long long fid) { ASSERT_EQ(ds_->GetLayerByName("points")->DeleteFeature(fid), OGRERR_NONE); }
  // A feature copied whole, identity columns and all, as a copy and paste does.
  long long duplicate(const char* layer, const char* reg) {
    OGRLayer* l = ds_->GetLayerByName(layer);
    l->ResetReading();
    for (auto& f : *l)
      if (QString::fromUtf8(f->GetFieldAsString("reg_no")) == QLatin1String(reg)) {
        std::unique_ptr<OGRFeature> copy(f->Clone());
        copy->SetFID(OGRNullFID);
        EXPECT_EQ(l->CreateFeature(copy.get()), OGRERR_NONE);
        return copy->GetFID();
      }
    ADD_FAILURE() << reg;
    return -1;
  }

 private:
  std::unique_ptr<GDALDataset> ds_;
};

std::map<gis::ChangeKind, int> kindsOf(const gis::ImportResult& r) {
  std::map<gis::ChangeKind, int> kinds;
  for (const gis::ImportChange& c : r.changes) ++kinds[c.kind];
  return kinds;
}

QString said(const gis::ImportResult& r) {
  QStringList out;
  for (const gis::ImportChange& c : r.changes) out << gis::changeText(c);
  return out.join('\n');
}

std::map<const char*, QString> fault(const char* strike) {
  return {{"target", QStringLiteral("Fault")}, {"strike_txt", QString::fromLatin1(strike)}, {"dip_txt", QStringLiteral("70E")}};
}

// A copy offers for deletion only the points it held: those exported in it and those taken from
// its own features. Each row: what the copies do, the imports in order (deletions taken), and
// the point lines at the end.
TEST(FieldCopies, ACopyDeletesOnlyWhatItHeld) {
  const struct {
    const char* what;
    std::function<void(std::map<char, QString>&)> edit;
    QString order;  // copies imported in turn, each with deletions taken
    int lines;      // point lines at the end
    int offered;    // points offered for deletion by the last import
  } rows[] = {
      {"A adds three and deletes its third before any import, B adds three; B then A",
       [](std::map<char, QString>& c) {
         {
           Phone a(c['A']);
           a.add(139.7601, 35.6650, fault("N01E"));
           a.add(139.7602, 35.6650, fault("N02E"));
           a.remove(a.add(139.7603, 35.6650, fault("N03E")));
         }
         Phone b(c['B']);
         for (int k = 1; k <= 3; ++k) b.add(139.7701 + k * 1e-4, 35.6750, fault("N20W"));
       },
       QStringLiteral("BA"), 3 + 3 + 2, 0},
      {"the same with plain GDAL's features (no uid); B then A",
       [](std::map<char, QString>& c) {
         {
           Phone a(c['A']);
           a.add(139.7601, 35.6650, fault("N01E"), false);
           a.add(139.7602, 35.6650, fault("N02E"), false);
           a.remove(a.add(139.7603, 35.6650, fault("N03E"), false));
         }
         Phone b(c['B']);
         for (int k = 1; k <= 3; ++k) b.add(139.7701 + k * 1e-4, 35.6750, fault("N20W"), false);
       },
       QStringLiteral("BA"), 3 + 3 + 2, 0},
      {"B's own deletion after its import is still offered; A imported between",
       [](std::map<char, QString>& c) {
         Phone a(c['A']);
         a.add(139.7601, 35.6650, fault("N01E"));
         Phone b(c['B']);
         for (int k = 1; k <= 3; ++k) b.add(139.7701 + k * 1e-4, 35.6750, fault("N20W"));
       },
       QStringLiteral("BAb"), 3 + 3 + 1 - 1, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Survey s;
    std::map<char, QString> copies{{'A', s.copy("a.gpkg")}, {'B', s.copy("b.gpkg")}};
    row.edit(copies);
    gis::ImportResult last;
    for (const QChar step : row.order) {
      const char name = step.toUpper().toLatin1();
      if (step.isLower()) {
        // The copy deletes the first feature it added (after the three exported), then comes in again.
        Phone(copies[name]).remove(4);
      }
      last = s.import(copies[name], true);
      ASSERT_TRUE(last.ok) << last.error.toStdString();
    }
    EXPECT_EQ(kindsOf(last)[gis::ChangeKind::Deleted], row.offered) << said(last).toStdString();
    EXPECT_EQ(linesOf(s.points).size(), row.lines) << said(last).toStdString();
  }
}

// A feature added without identity (plain GDAL), taken in, then edited on the same phone (QGIS
// and QField give it no uid on edit): its change comes onto the point it became, taken where the
// program left the point alone and asked where it did not; never a second point. Moved with
// every other value kept, it is asked (another copy's feature there could hold those values too),
// unless the copy is known by another point of its own.
TEST(FieldCopies, AFeatureWithoutIdentityEditedAfterItWasTakenComesBackOntoItsPoint) {
  const struct {
    const char* what;
    std::function<void(Phone&, long long)> edit;
    bool sibling;               // the copy holds a second point of its own, unchanged
    const char* programStrike;  // the strike the program gives the point meanwhile ("" none)
    const char* asked;          // the field asked about ("" nothing asked)
    const char* strike;         // of the point at the end
  } rows[] = {
      {"its strike corrected", [](Phone& p, long long f) { p.set(f, "strike_txt", QStringLiteral("N11E")); }, false, "", "",
       "N11E"},
      {"its strike and memo corrected",
       [](Phone& p, long long f) {
         p.set(f, "strike_txt", QStringLiteral("N12E"));
         p.set(f, "memo", QStringLiteral("second look"));
       },
       false, "", "", "N12E"},
      {"its strike corrected while the program changed it too",
       [](Phone& p, long long f) { p.set(f, "strike_txt", QStringLiteral("N13E")); }, false, "N50E", "strike_txt", "N13E"},
      {"moved a little", [](Phone& p, long long f) { p.move(f, 139.76012, 35.66503); }, false, "", "position", "N01E"},
      {"moved a little, the copy known by its other point", [](Phone& p, long long f) { p.move(f, 139.76012, 35.66503); }, true,
       "", "", "N01E"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Survey s;
    const QString phone = s.copy("a.gpkg");
    long long fid = -1;
    {
      Phone p(phone);
      std::map<const char*, QString> values = fault("N01E");
      values["memo"] = QStringLiteral("first look");
      fid = p.add(139.7601, 35.6650, values, false);
      if (row.sibling) p.add(139.7701, 35.6650, fault("N77E"), false);
    }
    ASSERT_EQ(kindsOf(s.import(phone, true)), (std::map<gis::ChangeKind, int>{{gis::ChangeKind::Added, row.sibling ? 2 : 1}}));
    if (*row.programStrike) {
      QStringList lines = linesOf(s.points);
      QStringList items = lines[3].split(',');
      items[6] = QString::fromLatin1(row.programStrike);
      lines[3] = items.join(',');
      writeFileBytes(s.points, toCp932(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }
    const QStringList before = linesOf(s.points);
    {
      Phone p(phone);
      row.edit(p, fid);
    }
    std::vector<gis::ImportChange> asked;
    const gis::ImportResult r = s.import(phone, true, gis::ConflictChoice::TakeGis, &asked);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const gis::ChangeKind done = *row.asked ? gis::ChangeKind::ConflictTaken : gis::ChangeKind::Changed;
    EXPECT_EQ(kindsOf(r), (std::map<gis::ChangeKind, int>{{done, 1}})) << said(r).toStdString();
    ASSERT_EQ(asked.size(), *row.asked ? 1u : 0u);
    if (*row.asked) {
      ASSERT_EQ(asked[0].conflicts.size(), 1u);
      EXPECT_EQ(asked[0].conflicts[0].field, QString::fromLatin1(row.asked));
      if (*row.programStrike) {
        EXPECT_EQ(asked[0].conflicts[0].program, QString::fromLatin1(row.programStrike));
        EXPECT_EQ(asked[0].conflicts[0].gis, QString::fromLatin1(row.strike));
      }
    }
    const QStringList lines = linesOf(s.points);
    ASSERT_EQ(lines.size(), before.size()) << said(r).toStdString();
    EXPECT_EQ(lines[3].split(',')[6], QString::fromLatin1(row.strike));
    const bool moved = std::string(row.what).find("moved") != std::string::npos;
    EXPECT_EQ(lines[3].split(',')[1] != before[3].split(',')[1], moved);
    const QString reg = lines[3].split(',')[8].section('*', 0, 0);
    EXPECT_EQ(fromCp932(fileBytes(s.data + "/image/" + reg + ".txt")).trimmed(),
              std::string(row.what).find("memo") != std::string::npos ? QStringLiteral("second look") : QStringLiteral("first look"));
    EXPECT_FALSE(s.import(phone, true).changedAnything()) << "a second import of the same copy changes nothing";
  }
}

// A number the point panel holds for a new point not saved yet is held for `vantrel import-gis`
// run in a terminal on the same data folder: the field point takes another number and the
// panel's memo stays the panel's. A record a crashed panel left holds nothing.
TEST(FieldCopies, ANumberAPanelHoldsIsHeldAgainstTheCommandInATerminal) {
  const struct {
    const char* what;
    bool live;      // held by a panel of a running program; else a record left behind
    bool numbered;  // the field point takes the number held
  } rows[] = {
      {"held by an open panel", true, false},
      {"a record a crash left", false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Survey s;
    const QString phone = s.copy("a.gpkg");
    {
      std::map<const char*, QString> values = fault("N01E");
      values["memo"] = QStringLiteral("field memo");
      Phone(phone).add(139.7601, 35.6650, values);
    }
    // Today's number and tomorrow's, so that a run across midnight holds the one the command gives.
    const QString chisou = s.data + "/chisou_men";
    const QString today = datePrefix(QDate::currentDate()) + "-001", tomorrow = datePrefix(QDate::currentDate().addDays(1)) + "-001";
    const int panel = 0, later = 0;
    if (row.live) {
      ASSERT_EQ(holdNumber(&panel, today, chisou), QString());
      ASSERT_EQ(holdNumber(&later, tomorrow, chisou), QString());
    } else {
      QDir().mkpath(chisou + "/.held_numbers");
      writeFileBytes(chisou + "/.held_numbers/held-999999-1", today.toUtf8());
      writeFileBytes(chisou + "/.held_numbers/held-999999-2", tomorrow.toUtf8());
    }
    // The open panel wrote its memo before its point is saved.
    if (row.live)
      for (const QString& n : {today, tomorrow}) writeFileBytes(s.data + "/image/" + n + ".txt", "panel memo");
    QProcess p;
    p.start(QStringLiteral(VANTREL_EXE), {"import-gis", "--data-folder", s.data, "--points", "pts", phone});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    holdNumber(&panel, {});
    holdNumber(&later, {});
    ASSERT_EQ(p.exitCode(), 0) << err.toStdString();
    const QStringList lines = linesOf(s.points);
    ASSERT_EQ(lines.size(), 4) << err.toStdString();
    const QString reg = lines[3].split(',')[8];
    EXPECT_EQ(reg == today || reg == tomorrow, row.numbered) << reg.toStdString();
    EXPECT_EQ(fromCp932(fileBytes(s.data + "/image/" + reg + ".txt")).trimmed(), QStringLiteral("field memo"));
    if (!row.numbered) {
      EXPECT_EQ(fileBytes(s.data + "/image/" + today + ".txt"), QByteArray("panel memo")) << "the panel's memo stays its own";
    }
  }
}

// A record of the numbers panels hold that cannot be read (here refused as a file of mode 000
// refuses it) stops the import, when it is planned and when it is applied: what the record
// holds is not known, so no new point may be given a number. Nothing is written.
TEST(FieldCopies, ARecordOfHeldNumbersThatCannotBeReadStopsTheImport) {
  for (const bool whenApplied : {false, true}) {
    SCOPED_TRACE(whenApplied ? "when applied" : "when planned");
    Survey s;
    const QString phone = s.copy("a.gpkg");
    Phone(phone).add(139.7601, 35.6650, fault("N01E"));
    const QString record = s.data + "/chisou_men/.held_numbers/held-999999-1";
    writeFileBytes(record, "260102-009");
    const QByteArray before = fileBytes(s.points);
    gis::ImportResult r;
    if (whenApplied) {
      const gis::ImportPlan plan = gis::planImport(s.request(phone, false));
      ASSERT_TRUE(plan.ok) << plan.error.toStdString();
      const test::RefusedReads refused(record);
      r = gis::applyImport(plan, {});
    } else {
      const test::RefusedReads refused(record);
      r = s.import(phone, false);
    }
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.cancelled);
    EXPECT_TRUE(r.error.contains("cannot be read") && r.error.contains("held-999999-1") && r.error.contains("Permission denied"))
        << r.error.toStdString();
    EXPECT_EQ(fileBytes(s.points), before);
    EXPECT_TRUE(s.import(phone, false).ok) << "the import goes once the record can be read";
    EXPECT_EQ(linesOf(s.points).size(), 4);
  }
}

// A file where the records' folder would be holds no number (no record can be made there):
// the import gives its new point a number.
TEST(FieldCopies, AFileInPlaceOfTheHeldNumbersFolderHoldsNothing) {
  Survey s;
  const QString phone = s.copy("a.gpkg");
  Phone(phone).add(139.7601, 35.6650, fault("N01E"));
  writeFileBytes(s.data + "/chisou_men/.held_numbers", "260102-001");
  const gis::ImportResult r = s.import(phone, false);
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(linesOf(s.points).size(), 4);
}

// What a feature made in the field becomes is what the point panel writes: a duplicate keeps its
// original's size (the panel's empty size stays 0, never 2), a duplicated line or area its
// original's position beside its vertices, and its memo names its own number; a plane or a
// lineation made with the form takes the new point's boundary tick and true-north field; QGIS's
// colours (#AARRGGBB) and sizes above 10 are read as written.
TEST(FieldCopies, FeaturesMadeInTheFieldAreWrittenAsThePanelWritesThem) {
  const QStringList more = {
      QString::fromUtf8("1,13975300.00,3565800.00,,砂岩,,,,261230-004*,,線,3,0,128,255,255,0,0,0,,,,,3,13975400,3565900,13975600,3566100,13975650,3566000,"),
      QString::fromUtf8("1,13975000.00,3565950.00,,泥岩,,,,261230-005*,,範囲,0,255,128,0,0,0,255,0,,,,,4,13975000,3566000,13975100,3566000,13975100,3566100,13975000,3566100,"),
  };
  Survey s(more, {{"261230-001", toCp932(QString::fromUtf8("261230-001\r\n砂岩の露頭\r\n"))}});
  const QString phone = s.copy("a.gpkg");
  struct Row {
    const char* what;
    std::function<long long(Phone&)> make;
    const char* layer;
    std::map<int, const char*> items;  // 0-based items of the new line and what they hold
    const char* memo;                   // its memo, "%1" its own number ("" none)
  };
  const std::vector<Row> rows = {
      {"a duplicate of a point the panel saved with its size empty",
       [](Phone& p) { return p.duplicate("points", "261230-001"); }, "points",
       {{0, "1"}, {10, "○"}, {11, "0"}, {12, "255"}, {17, "255"}, {18, "0"}}, "%1\n砂岩の露頭"},
      {"a duplicated line", [](Phone& p) { return p.duplicate("lines", "261230-004"); }, "lines",
       {{1, "13975300.00"}, {2, "3565800.00"}, {10, "線"}, {11, "3"}, {23, "3"}, {24, "13975400"}}, ""},
      {"a duplicated area", [](Phone& p) { return p.duplicate("areas", "261230-005"); }, "areas",
       {{1, "13975000.00"}, {2, "3565950.00"}, {10, "範囲"}, {11, "0"}, {23, "4"}}, ""},
      {"a plane made with the form",
       [](Phone& p) {
         return p.add(139.7601, 35.6650, {{"target", QStringLiteral("Fault")}, {"strike_txt", QStringLiteral("N10E")}, {"dip_txt", QStringLiteral("70E")}});
       },
       "points", {{0, "1"}, {5, "Fault"}, {6, "N10E"}, {11, "0"}, {18, "0"}}, ""},
      {"a lineation made with the form",
       [](Phone& p) {
         return p.add(139.7602, 35.6650, {{"target", QStringLiteral("Lineation")}, {"trend_txt", QStringLiteral("N45E")}, {"plunge_txt", QStringLiteral("30")}});
       },
       "points", {{0, "1"}, {11, "0"}, {18, "0"}, {21, "N45E"}, {22, "30"}}, ""},
      {"a mark with QGIS's colours and a large size",
       [](Phone& p) {
         return p.add(139.7603, 35.6650, {{"target", QStringLiteral("etc")}, {"symbol", QStringLiteral("▲")}, {"size", QStringLiteral("15")},
                                           {"mark_color", QStringLiteral("#ff00c832")}, {"line_color", QStringLiteral("#800000ff")}});
       },
       "points", {{10, "▲"}, {11, "15"}, {12, "0"}, {13, "200"}, {14, "50"}, {15, "0"}, {16, "0"}, {17, "255"}}, ""},
  };
  std::map<std::pair<QString, long long>, const Row*> made;
  {
    Phone p(phone);
    for (const Row& row : rows) made[{QString::fromLatin1(row.layer), row.make(p)}] = &row;
  }
  const gis::ImportResult r = s.import(phone, false);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  std::map<QString, QStringList> byNumber;
  for (const QString& l : linesOf(s.points)) byNumber[l.split(',')[8].section('*', 0, 0)] = l.split(',');
  size_t seen = 0;
  for (const gis::ImportChange& c : r.changes) {
    ASSERT_EQ(c.kind, gis::ChangeKind::Added) << gis::changeText(c).toStdString();
    const Row& row = *made.at({c.layer, c.fid});
    SCOPED_TRACE(row.what);
    ++seen;
    const QString reg = c.number.section('*', 0, 0);
    const QStringList items = byNumber.at(reg);
    // Numbers in the print form the panel writes (" 0 "), X and Y through its mask.
    for (const auto& [i, want] : row.items) EXPECT_EQ(items.value(i).trimmed(), QString::fromUtf8(want)) << "item " << i;
    const QString memo = fromCp932(fileBytes(s.data + "/image/" + reg + ".txt")).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
    EXPECT_EQ(memo, *row.memo ? QString::fromUtf8(row.memo).arg(reg) : QString());
  }
  EXPECT_EQ(seen, rows.size());
}

}  // namespace field_copies_own
