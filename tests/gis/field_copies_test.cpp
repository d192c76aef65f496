// Copies of one field package (a team's phones, a tablet, the backup left on the laptop), each
// edited on its own and imported in any order, some more than once: each copy brings its own
// edits and nothing else; where two copies, or a copy and the program, changed one field
// differently, the user is asked with both values.
#include "core/cp932.h"
#include "gis/field_package.h"
#include "gis/gis_import.h"
#include "points/point_record.h"
#include "state/program_state.h"
#include "support/field_export.h"
#include "support/test_env.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>

using namespace vantrel;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace field_copies {

// Six points of one survey: measurement numbers 1 to 6, registration numbers 11 to 16.
const char* const kSurvey[] = {
    "0,13975500,3566000,,砂岩,地層面,N30E,45E,11*1,,,2,0,0,0,0,0,0,,,,,,0,",
    "0,13975600,3566100,,泥岩,地層面,N40E,30W,12*2,,,2,0,0,0,0,0,0,,,,,,0,",
    "0,13975700,3566200,,,断層,N10E,80E,13*3,,,2,0,0,0,0,0,0,,,,,,0,",
    "0,13975800,3566300,,砂岩,地層面,N50E,10E,14*4,,,2,0,0,0,0,0,0,,,,,,0,",
    "0,13975900,3566400,,砂岩,地層面,N60E,20E,15*5,,,2,0,0,0,0,0,0,,,,,,0,",
    "0,13976000,3566500,,泥岩,地層面,N70E,35W,16*6,,,2,0,0,0,0,0,0,,,,,,0,",
};
constexpr int kPoints = 6;

// The values of a point the copies may change, as the program holds them.
struct Values {
  QString stratum, strike, dip, memo;
  double x = 0, y = 0;  // degrees
  bool operator==(const Values& o) const {
    return stratum == o.stratum && strike == o.strike && dip == o.dip && memo == o.memo && std::fabs(x - o.x) < 1e-7 &&
           std::fabs(y - o.y) < 1e-7;
  }
};
std::ostream& operator<<(std::ostream& os, const Values& v) {
  return os << v.stratum.toStdString() << "|" << v.strike.toStdString() << "|" << v.dip.toStdString() << "|"
            << v.memo.toStdString() << "|" << v.x << "," << v.y;
}

// What the user was asked: the point's measurement number, the field, both values.
struct Asked {
  QString meas, field, program, gis;
  bool operator<(const Asked& o) const {
    return std::tie(meas, field, program, gis) < std::tie(o.meas, o.field, o.program, o.gis);
  }
  bool operator==(const Asked& o) const { return !(*this < o) && !(o < *this); }
};
std::ostream& operator<<(std::ostream& os, const Asked& a) {
  return os << a.meas.toStdString() << ":" << a.field.toStdString() << " program " << a.program.toStdString() << " gis "
            << a.gis.toStdString();
}

struct Survey {
  TempHome home;
  QString data, points, gpkg;
  Survey() {
    programState().language_mode = QStringLiteral("English");
    data = home.file("data");
    QDir().mkpath(data + "/chisou_men");
    QDir().mkpath(data + "/image");
    points = data + "/chisou_men/pts.csv";
    QByteArray b;
    for (const char* l : kSurvey) b += toCp932(QString::fromUtf8(l)) + "\r\n";
    writeFileBytes(points, b);
    writeFileBytes(data + "/chisou_men/souzyo.dat",
                   toCp932(QStringLiteral("1,1,砂岩,255,255,0,堆積,0,0,1.5,,\r\n2,1,泥岩,0,255,0,堆積,0,0,1.5,,\r\n")));
    for (int i = 1; i <= kPoints; ++i) writeFileBytes(data + QStringLiteral("/image/1%1.txt").arg(i), toCp932(QStringLiteral("memo %1").arg(i)));
    const gis::FieldPackageResult w = test::exportForTheField(data, points, home.file("package"), false, data);
    EXPECT_TRUE(w.ok) << w.error.toStdString();
    gpkg = home.file("package") + "/survey.gpkg";
  }
  // A copy of the package as exported, before anything is edited on it.
  QString copy(const QString& name) {
    const QString path = home.file(name + ".gpkg");
    EXPECT_TRUE(QFile::copy(gpkg, path));
    return path;
  }
  // Imports `package`, answering every question by `answer` and recording it.
  gis::ImportResult import(const QString& package, std::vector<Asked>* asked,
                           const std::function<gis::ConflictChoice(const Asked&)>& answer) {
    gis::ImportRequest req;
    req.dataFolder = data;
    req.gpkg = package;
    req.newPointsFile = points;
    req.today = QDate(2026, 1, 2);
    req.datum = gis::Datum::Tokyo;
    return gis::importGeoPackage(req, [&](const gis::ImportChange& c) {
      gis::ConflictChoice choice = gis::ConflictChoice::Leave;
      for (const gis::FieldDifference& d : c.conflicts) {
        const Asked a{c.number.section('*', 1), d.field, d.program, d.gis};
        if (asked) asked->push_back(a);
        choice = answer(a);
      }
      return choice;
    });
  }
  // The point with measurement number `meas` as the program holds it now.
  std::optional<Values> point(int meas) const {
    for (const QByteArray& raw : fileBytes(points).split('\n')) {
      const PointRecord r = parsePointLine(fromCp932(raw.trimmed())).rec;
      if (r.number.section('*', 1) != QString::number(meas)) continue;
      Values v{r.stratum.trimmed(), r.strike.trimmed(), r.dip.trimmed(), {}, r.x / 100000.0, r.y / 100000.0};
      v.memo = fromCp932(fileBytes(data + QStringLiteral("/image/%1.txt").arg(r.number.section('*', 0, 0)))).trimmed();
      return v;
    }
    return std::nullopt;
  }
};

// Edits of one copy as the phone makes them, through GDAL (the package's own SQL runs).
class Phone {
 public:
  explicit Phone(const QString& path) {
    GDALAllRegister();
    ds_.reset(GDALDataset::Open(QFile::encodeName(path).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    EXPECT_TRUE(ds_) << path.toStdString();
  }
  long long fidOf(int meas) {
    OGRLayer* l = ds_->GetLayerByName("points");
    l->ResetReading();
    for (auto& f : *l)
      if (QString::fromUtf8(f->GetFieldAsString("meas_no")) == QString::number(meas)) return f->GetFID();
    return -1;
  }
  void set(int meas, const char* field, const QString& value) {
    OGRLayer* l = ds_->GetLayerByName("points");
    std::unique_ptr<OGRFeature> f(l->GetFeature(fidOf(meas)));
    ASSERT_TRUE(f) << meas;
    f->SetField(field, value.toUtf8().constData());
    ASSERT_EQ(l->SetFeature(f.get()), OGRERR_NONE);
  }
  void move(int meas, double x, double y) {
    OGRLayer* l = ds_->GetLayerByName("points");
    std::unique_ptr<OGRFeature> f(l->GetFeature(fidOf(meas)));
    ASSERT_TRUE(f) << meas;
    f->SetGeometryDirectly(new OGRPoint(x, y));
    ASSERT_EQ(l->SetFeature(f.get()), OGRERR_NONE);
  }
  void remove(int meas) { ASSERT_EQ(ds_->GetLayerByName("points")->DeleteFeature(fidOf(meas)), OGRERR_NONE); }
  // A new point as the form makes it: an identity of its own.
  void add(double x, double y, const QString& strike) {
    OGRLayer* l = ds_->GetLayerByName("points");
    OGRFeature f(l->GetLayerDefn());
    f.SetField("uid", QUuid::createUuid().toString().toUtf8().constData());
    f.SetField("target", "Fault");
    f.SetField("strike_txt", strike.toUtf8().constData());
    f.SetField("dip_txt", "70E");
    f.SetGeometryDirectly(new OGRPoint(x, y));
    ASSERT_EQ(l->CreateFeature(&f), OGRERR_NONE);
  }

 private:
  std::unique_ptr<GDALDataset> ds_;
};

// The package's triggers dropped, as a tool that rewrites the file leaves it: no record of edits.
void withoutEditLog(const QString& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
  std::vector<std::string> names;
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name NOT LIKE 'rtree%' AND name NOT LIKE "
                                   "'trigger_%_feature_count_%' AND name NOT LIKE 'gpkg%'",
                               -1, &st, nullptr),
            SQLITE_OK);
  while (sqlite3_step(st) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  for (const std::string& n : names) EXPECT_EQ(sqlite3_exec(db, ("DROP TRIGGER \"" + n + "\"").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

gis::ConflictChoice keep(const Asked&) { return gis::ConflictChoice::KeepProgram; }

struct CopyRow {
  const char* what;
  std::vector<const char*> copies;  // made from the package as exported, before any edit
  std::function<void(std::map<QString, QString>&)> edit;  // copy name -> its path
  std::vector<const char*> order;
  std::map<int, std::function<void(Values&)>> expected;  // from the exported values
  std::vector<Asked> asked;
};

std::vector<CopyRow> copyRows() {
  // Phone A changes points 1 and 2, phone B points 3 and 4; in either order both stand.
  const auto twoPhones = [](std::map<QString, QString>& c) {
    Phone a(c["a"]);
    a.set(1, "strike_txt", QStringLiteral("N11E"));
    a.set(2, "memo", QStringLiteral("memo 2, seen again"));
    Phone b(c["b"]);
    b.set(3, "stratum", QStringLiteral("砂岩"));
    b.set(4, "strike_txt", QStringLiteral("N55E"));
  };
  const std::map<int, std::function<void(Values&)>> bothPhones{{1, [](Values& v) { v.strike = "N11E"; }},
                                                               {2, [](Values& v) { v.memo = "memo 2, seen again"; }},
                                                               {3, [](Values& v) { v.stratum = QStringLiteral("砂岩"); }},
                                                               {4, [](Values& v) { v.strike = "N55E"; }}};
  return {
    {"two copies, A then B: neither undoes the other",
     {"a", "b"},
     twoPhones,
     {"a", "b"},
     bothPhones,
     {}},
    {"two copies, B then A",
     {"a", "b"},
     twoPhones,
     {"b", "a", "b", "a"},
     bothPhones,
     {}},
    {"the untouched backup never moves a point back, however often the two come in",
     {"phone", "backup"},
     [](std::map<QString, QString>& c) { Phone(c["phone"]).move(1, 139.7601, 35.6601); },
     {"phone", "backup", "phone", "backup"},
     {{1, [](Values& v) { v.x = 139.7601, v.y = 35.6601; }}},
     {}},
    {"an older copy imported after a newer one is asked with both values",
     {"newer", "older"},
     [](std::map<QString, QString>& c) {
       Phone(c["older"]).set(1, "strike_txt", QStringLiteral("N22E"));
       Phone(c["newer"]).set(1, "strike_txt", QStringLiteral("N11E"));
     },
     {"newer", "older", "older"},
     {{1, [](Values& v) { v.strike = "N11E"; }}},
     {{"1", "strike_txt", "N11E", "N22E"}}},
    {"a value changed back on one copy is taken again",
     {"a"},
     [](std::map<QString, QString>& c) { Phone(c["a"]).set(1, "strike_txt", QStringLiteral("N11E")); },
     {"a", "a-back"},
     {},
     {}},
    {"without a record of edits, an untouched copy after a changed one is asked, never taken unasked",
     {"a", "b"},
     [](std::map<QString, QString>& c) {
       withoutEditLog(c["a"]);
       withoutEditLog(c["b"]);
       Phone(c["a"]).set(1, "strike_txt", QStringLiteral("N11E"));
     },
     {"a", "b", "a"},
     {{1, [](Values& v) { v.strike = "N11E"; }}},
     {{"1", "strike_txt", "N11E", "N30E"}}},
    {"without a record of edits, a value changed back is asked",
     {"a"},
     [](std::map<QString, QString>& c) {
       withoutEditLog(c["a"]);
       Phone(c["a"]).set(1, "strike_txt", QStringLiteral("N11E"));
     },
     {"a", "a-back"},
     {{1, [](Values& v) { v.strike = "N11E"; }}},
     {{"1", "strike_txt", "N11E", "N30E"}}},
  };
}

// The cases the field met, each a row: the copies' edits, the order of the imports, what the
// program then holds and what was asked.
TEST(FieldCopies, EachCopyBringsItsOwnEditsAndAsksWhereCopiesDisagree) {
  for (const CopyRow& row : copyRows()) {
    SCOPED_TRACE(row.what);
    Survey s;
    std::map<int, Values> exported;
    for (int i = 1; i <= kPoints; ++i) exported[i] = *s.point(i);
    std::map<QString, QString> copies;
    for (const char* c : row.copies) copies[c] = s.copy(c);
    row.edit(copies);
    std::vector<Asked> asked;
    for (const char* step : row.order) {
      const QString name = QString::fromLatin1(step);
      if (name.endsWith("-back")) {
        // The copy's value put back as exported, on the same copy.
        Phone(copies[name.chopped(5)]).set(1, "strike_txt", QStringLiteral("N30E"));
        const gis::ImportResult r = s.import(copies[name.chopped(5)], &asked, keep);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        continue;
      }
      const gis::ImportResult r = s.import(copies[name], &asked, keep);
      ASSERT_TRUE(r.ok) << r.error.toStdString();
    }
    for (int i = 1; i <= kPoints; ++i) {
      Values want = exported[i];
      if (const auto it = row.expected.find(i); it != row.expected.end()) it->second(want);
      EXPECT_EQ(s.point(i), want) << "point " << i;
    }
    EXPECT_EQ(asked, row.asked);
  }
}

// The model of the copies: what the program holds, what each copy holds now and what it held
// when its edits were last settled. A field a copy holds otherwise than then is its change:
// taken where the program still holds that value, the same where it holds the copy's,
// else asked; nothing else of the copy is written.
namespace model {

enum F { Stratum, Strike, Dip, Memo, Position, kFields };
const char* const kNames[kFields] = {"stratum", "strike_txt", "dip_txt", "memo", "position"};
using Point = std::array<QString, kFields>;

Point pointOf(const Values& v) {
  return {v.stratum, v.strike, v.dip, v.memo, QString::number(v.x, 'f', 4) + ' ' + QString::number(v.y, 'f', 4)};
}

struct Copy {
  QString path;
  std::map<int, Point> now, settled;  // by measurement number; a deleted point is not in `now`
  int added = 0, taken = 0;           // new points made on it, and of those the program took
};

// The program's side: the strike of a point changed in the point file.
void programStrike(Survey& s, int meas, const QString& strike) {
  QByteArray out;
  for (const QByteArray& raw : fileBytes(s.points).split('\n')) {
    const QByteArray l = raw.trimmed();
    if (l.isEmpty()) continue;
    QList<QByteArray> items = l.split(',');
    if (fromCp932(items[8]).section('*', 1) == QString::number(meas)) items[6] = strike.toLatin1();
    out += items.join(',') + "\r\n";
  }
  writeFileBytes(s.points, out);
}

void run(unsigned seed) {
  SCOPED_TRACE(seed);
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  Survey s;
  std::map<int, Point> program, exported;
  for (int i = 1; i <= kPoints; ++i) program[i] = exported[i] = pointOf(*s.point(i));
  std::vector<Copy> copies(static_cast<size_t>(2 + pick(3)));
  for (size_t c = 0; c < copies.size(); ++c) {
    copies[c].path = s.copy(QStringLiteral("copy%1").arg(c));
    copies[c].now = copies[c].settled = exported;
  }
  const QStringList strata{QStringLiteral("砂岩"), QStringLiteral("泥岩"), QString()};
  int inProgram = 0;  // new points the program took
  for (int round = 0; round < 8; ++round) {
    // Edits on one copy.
    Copy& e = copies[static_cast<size_t>(pick(static_cast<int>(copies.size())))];
    {
      Phone phone(e.path);
      for (int k = 1 + pick(4); k > 0; --k) {
        const int meas = 1 + pick(kPoints);
        if (!e.now.count(meas)) continue;
        Point& p = e.now[meas];
        switch (pick(8)) {
          case 0: p[Strike] = QStringLiteral("N%1E").arg(10 + pick(70)), phone.set(meas, "strike_txt", p[Strike]); break;
          case 1: p[Dip] = QStringLiteral("%1%2").arg(10 + pick(70)).arg(pick(2) ? 'E' : 'W'), phone.set(meas, "dip_txt", p[Dip]); break;
          case 2: p[Stratum] = strata[pick(3)], phone.set(meas, "stratum", p[Stratum]); break;
          case 3: p[Memo] = QStringLiteral("memo %1 of round %2").arg(meas).arg(round), phone.set(meas, "memo", p[Memo]); break;
          case 4:
            // Back to the value it was given.
            p[Strike] = exported[meas][Strike], phone.set(meas, "strike_txt", p[Strike]);
            break;
          case 5: {
            const double x = 139.75 + pick(100) * 1e-4, y = 35.66 + pick(100) * 1e-4;
            p[Position] = QString::number(x, 'f', 4) + ' ' + QString::number(y, 'f', 4);
            phone.move(meas, x, y);
            break;
          }
          case 6:
            phone.add(139.77 + pick(100) * 1e-4, 35.67, QStringLiteral("N%1E").arg(10 + pick(70)));
            ++e.added;
            break;
          default:
            if (pick(3) == 0) phone.remove(meas), e.now.erase(meas);
        }
      }
    }
    // The program changes a strike now and then.
    if (pick(4) == 0) {
      const int meas = 1 + pick(kPoints);
      program[meas][Strike] = QStringLiteral("N%1E").arg(10 + pick(70));
      programStrike(s, meas, program[meas][Strike]);
    }
    // One copy imported, with random answers, point by point.
    const size_t ci = static_cast<size_t>(pick(static_cast<int>(copies.size())));
    Copy& c = copies[ci];
    std::map<QString, gis::ConflictChoice> answers;
    for (int i = 1; i <= kPoints; ++i) answers[QString::number(i)] = static_cast<gis::ConflictChoice>(pick(3));
    std::set<std::pair<QString, QString>> expectAsked, asked;
    for (const auto& [meas, now] : c.now) {
      Point& before = c.settled[meas];
      Point& prog = program[meas];
      for (int f = 0; f < kFields; ++f) {
        if (now[f] == before[f]) continue;
        if (now[f] == prog[f] || prog[f] == before[f]) {
          prog[f] = now[f];
          before[f] = now[f];
          continue;
        }
        expectAsked.insert({QString::number(meas), QLatin1String(kNames[f])});
        const gis::ConflictChoice a = answers[QString::number(meas)];
        if (a == gis::ConflictChoice::TakeGis) prog[f] = now[f];
        if (a != gis::ConflictChoice::Leave) before[f] = now[f];
      }
    }
    std::vector<Asked> got;
    const gis::ImportResult r = s.import(c.path, &got, [&](const Asked& a) { return answers[a.meas]; });
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    for (const Asked& a : got) asked.insert({a.meas, a.field});
    c.taken = c.added;
    inProgram = 0;
    for (const Copy& k : copies) inProgram += k.taken;
    SCOPED_TRACE(QStringLiteral("round %1, copy %2").arg(round).arg(ci).toStdString());
    EXPECT_EQ(asked, expectAsked);
    for (int i = 1; i <= kPoints; ++i) {
      const std::optional<Values> v = s.point(i);
      ASSERT_TRUE(v) << i;
      EXPECT_EQ(pointOf(*v), program[i]) << "point " << i;
    }
    int fresh = 0;
    for (const QByteArray& raw : fileBytes(s.points).split('\n'))
      fresh += parsePointLine(fromCp932(raw.trimmed())).rec.number.startsWith(QLatin1String("260102-"));
    EXPECT_EQ(fresh, inProgram);
  }
}

}  // namespace model

// A value the field holds as the program does is settled even where another value of the point
// cannot be taken: a later change in the program is then no question, and no answer puts the
// older value back.
TEST(FieldCopies, AValueFoundEqualIsSettledWhateverElseOfThePointFails) {
  Survey s;
  model::programStrike(s, 1, QStringLiteral("N33E"));
  {
    Phone p(s.gpkg);
    p.set(1, "strike_txt", QStringLiteral("N33E"));
    p.set(1, "dip_txt", QStringLiteral("95E"));  // no dip
  }
  std::vector<Asked> asked;
  ASSERT_TRUE(s.import(s.gpkg, &asked, keep).ok);
  model::programStrike(s, 1, QStringLiteral("N44E"));
  Phone(s.gpkg).set(1, "dip_txt", QStringLiteral("50E"));
  const gis::ImportResult r = s.import(s.gpkg, &asked, [](const Asked&) { return gis::ConflictChoice::TakeGis; });
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(asked, std::vector<Asked>{});
  EXPECT_EQ(s.point(1)->strike, QStringLiteral("N44E"));
  EXPECT_EQ(s.point(1)->dip, QStringLiteral("50E"));
}

// Two to four copies of one package, each edited at random (values, values put back, moves,
// memos, deletions, new points), imported in random orders, some more than once, with random
// answers: after every import each field of each point is what the copies' own changes make it,
// and the user was asked exactly where a copy's change met another value. More seeds with
// VANTREL_COPY_SEEDS.
TEST(FieldCopies, CopiesImportedInAnyOrderBringTheirOwnEditsOnly) {
  const char* more = std::getenv("VANTREL_COPY_SEEDS");
  const unsigned seeds = more ? static_cast<unsigned>(std::max(1, std::atoi(more))) : 4;
  for (unsigned seed = 1; seed <= seeds; ++seed) model::run(seed);
}

}  // namespace field_copies
