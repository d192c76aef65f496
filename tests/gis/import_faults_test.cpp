// The import writes everything it takes (a point file, its copy and record, memos, a photo
// with its original and media record) as one change. Each file operation fails in turn, once
// and from then on, and a signal (SIGKILL too) stops the program there; afterwards the data
// folder holds all of the import or none of it once the next import has looked, a second
// import takes exactly what the first could not (the data folder then as one clean import
// leaves it, nothing doubled), and no temporary file is left. The package is never written.
#include "core/cp932.h"
#include "core/file_journal.h"
#include "core/textfile.h"
#include "gis/field_package.h"
#include "gis/faulty_sqlite.h"
#include "gis/gis_import.h"
#include "points/photo_window.h"
#include "points/point_file_keeper.h"
#include "state/program_state.h"
#include "support/faulty_disk.h"
#include "support/field_export.h"
#include "support/test_env.h"

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <memory>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

using namespace vantrel;
using vantrel::test::Fault;
using vantrel::test::FaultyDisk;
using vantrel::test::fileBytes;
using vantrel::test::writeFileBytes;

namespace import_faults {

const char* const kSurvey[] = {
    "1,13975500,3566000,120,砂岩,地層面,N30E,45E,260101-001*1,,,2,255,0,0,0,0,255,,,,,,0,",
    "0,13975600,3566100,,泥岩,地層面,N40E,30W,260101-002*,,,2,0,0,0,0,0,0,,,,,,0,",
    "0,13975700,3566200,,,断層,N10W,80E,260101-003*3,,,2,0,0,0,0,0,0,,,,,,0,",
    "0,13975800,3566300,,,その他,,,260101-004*4,,○,2,0,0,0,0,0,0,,,,,,0,",
    "0,13975900,3566400,,砂岩,地層面,N60E,20S,260101-005*5,,,2,0,0,0,0,0,0,,,,,,0,",
};

// Every file under `folder`: its path within it and its bytes ("<dir>" for a folder).
// `throughLinks`: the folders and files links lead to, under the link's own name.
std::map<QString, QByteArray> tree(const QString& folder, bool throughLinks = false) {
  std::map<QString, QByteArray> out;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                  throughLinks ? QDirIterator::Subdirectories | QDirIterator::FollowSymlinks : QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    const QFileInfo fi(p);
    if (fi.isDir() && QDir(p).isEmpty()) continue;  // an empty folder holds nothing of the change
    out[p.mid(folder.size() + 1)] = fi.isDir() ? QByteArray("<dir>") : fileBytes(p);
  }
  return out;
}

void copyTree(const QString& from, const QString& to) {
  QDir(to).removeRecursively();
  QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  QDir().mkpath(to);
  while (it.hasNext()) {
    const QString p = it.next();
    const QString target = to + p.mid(from.size());
    if (QFileInfo(p).isDir()) QDir().mkpath(target);
    else writeFileBytes(target, fileBytes(p));
  }
}

// A survey exported for the field and edited on the phone: a strike changed, a memo written,
// a photo attached, a point deleted and a point added with its memo and photo.
struct Trip {
  test::TempHome home;
  QString data = home.file("data"), pristine = home.file("pristine"), phone = home.file("phone");
  QString gpkg = phone + "/survey.gpkg";
  // `edited`: the phone's edits made (else the package as exported).
  explicit Trip(bool edited = true) {
    programState().language_mode = QStringLiteral("English");
    QByteArray b;
    for (const char* l : kSurvey) b += toCp932(QString::fromUtf8(l)) + "\r\n";
    writeFileBytes(data + "/chisou_men/pts.csv", b);
    writeFileBytes(data + "/image/260101-002.txt", toCp932(QStringLiteral("古いメモ")));
    const gis::FieldPackageResult w = test::exportForTheField(data, data + "/chisou_men/pts.csv", phone, false, data);
    EXPECT_TRUE(w.ok) << w.error.toStdString();
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    QDir().mkpath(phone + "/DCIM");
    photo.save(phone + "/DCIM/p1.jpg", "JPG");
    if (edited) edit();
    copyTree(data, pristine);
  }
  void edit() {
    GDALAllRegister();
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(gpkg).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    ASSERT_TRUE(ds);
    OGRLayer* l = ds->GetLayerByName("points");
    std::map<QString, long long> fid;
    for (auto& f : *l) fid[QString::fromUtf8(f->GetFieldAsString("reg_no"))] = f->GetFID();
    auto set = [&](const char* reg, const char* field, const char* value) {
      std::unique_ptr<OGRFeature> f(l->GetFeature(fid.at(QString::fromLatin1(reg))));
      f->SetField(field, value);
      ASSERT_EQ(l->SetFeature(f.get()), OGRERR_NONE);
    };
    set("260101-001", "strike_txt", "N35E");
    set("260101-002", "memo", "新しいメモ");
    set("260101-003", "photo", "DCIM/p1.jpg");
    ASSERT_EQ(l->DeleteFeature(fid.at("260101-005")), OGRERR_NONE);
    OGRFeature added(l->GetLayerDefn());
    added.SetField("uid", QUuid::createUuid().toString().toUtf8().constData());
    added.SetField("target", "Fault");
    added.SetField("strike_txt", "N80E");
    added.SetField("dip_txt", "70N");
    added.SetField("memo", "野外の点");
    added.SetField("photo", "DCIM/p1.jpg");
    added.SetGeometryDirectly(new OGRPoint(139.7555, 35.6640));
    ASSERT_EQ(l->CreateFeature(&added), OGRERR_NONE);
  }
  gis::ImportRequest request() const {
    gis::ImportRequest req;
    req.dataFolder = data;
    req.mapFolder = data;
    req.gpkg = gpkg;
    req.newPointsFile = data + "/chisou_men/pts.csv";
    req.deleteMissing = true;
    req.today = QDate(2026, 1, 2);
    req.datum = gis::Datum::Tokyo;
    return req;
  }
  static gis::ConflictChoice takeGis(const gis::ImportChange&) { return gis::ConflictChoice::TakeGis; }
  gis::ImportResult import() const { return gis::importGeoPackage(request(), takeGis); }
  void restart() const {
    copyTree(pristine, data);
    if (linked) {
      QDir(elsewhere).removeRecursively();
      link();
    }
  }
  // The data folder as users arrange it: the photos, the identity records and the copies of
  // the point files moved to another disk and linked back, the point file linked from there.
  static constexpr const char* kLinked[] = {"image", "chisou_men/field_ids", "chisou_men/csv", "chisou_men/pts.csv"};
  bool linked = false;
  QString elsewhere = home.file("elsewhere");
  void arrangeLinked() {
    linked = true;
    restart();
  }
  void link() const {
    for (const char* name : kLinked) {
      const QString at = data + "/" + name, to = elsewhere + "/" + QString::fromLatin1(name).replace('/', '_');
      QDir().mkpath(elsewhere);
      if (!QFileInfo::exists(at)) {
        QDir().mkpath(to);
      } else {
        EXPECT_TRUE(QFile::rename(at, to)) << name;
      }
      EXPECT_TRUE(QFile::link(to, at)) << name;
    }
  }
  std::map<QString, QByteArray> files() const { return tree(data, linked); }
};

// The data folder as one import leaves it, and as it was.
struct Outcomes {
  std::map<QString, QByteArray> before, after;
  explicit Outcomes(const Trip& t) {
    before = t.files();
    const gis::ImportResult r = t.import();
    EXPECT_TRUE(r.ok && r.keeperErrors.isEmpty()) << r.error.toStdString() << r.keeperErrors.join('\n').toStdString();
    after = t.files();
    t.restart();
  }
  // `settling`: the journal a failing clean-up left is the next look's to remove.
  QString which(const Trip& t, bool settling = false) const {
    auto now = t.files();
    if (settling) std::erase_if(now, [](const auto& e) { return e.first.startsWith("chisou_men/field_ids/.journal"); });
    if (now == before) return "before";
    if (now == after) return "after";
    QStringList odd;
    for (const auto& [p, b] : now)
      if (!after.count(p) || after.at(p) != b) odd << "+" + p;
    for (const auto& [p, b] : after)
      if (!now.count(p)) odd << "-" + p;
    return odd.join(' ');
  }
};

}  // namespace import_faults

using namespace import_faults;

TEST(ImportFaults, TheCleanImportWritesEveryFileOfTheChange) {
  Trip t;
  const Outcomes o(t);
  QStringList written;
  for (const auto& [p, b] : o.after)
    if (!o.before.count(p) || o.before.at(p) != b) written << p;
  EXPECT_EQ(written, QStringList({"chisou_men/csv", "chisou_men/csv/pts.csv", "chisou_men/field_ids/pts.csv",
                                  "chisou_men/pts.csv", "image/260101-002.txt", "image/260101-003.dat",
                                  "image/260101-003_1.bmp", "image/260101-003_1.jpg", "image/260102-001.dat",
                                  "image/260102-001.txt", "image/260102-001_1.bmp", "image/260102-001_1.jpg"}));
  // The phone's photo kept as it came, beside the copy the photo window shows.
  EXPECT_EQ(o.after.at("image/260101-003_1.jpg"), fileBytes(t.phone + "/DCIM/p1.jpg"));
}

TEST(ImportFaults, EveryFileOperationFailingOnceOrFromThenOn) {
  Trip t;
  const Outcomes o(t);
  const QByteArray package = fileBytes(t.gpkg);
  for (Fault fault : {Fault::Once, Fault::FromThenOn}) {
    for (int at = 0;; ++at) {
      SCOPED_TRACE(testing::Message() << (fault == Fault::Once ? "once at " : "from ") << at);
      t.restart();
      gis::ImportResult first;
      bool struck;
      {
        const FaultyDisk disk(fault, at);
        first = t.import();
        struck = disk.struck();
      }
      if (!struck) {
        EXPECT_EQ(o.which(t), "after");
        EXPECT_GE(at, 20) << "every step was tried";
        break;
      }
      // Failed before its mark: nothing of it; after: taken, finished at the next look.
      if (first.ok) {
        EXPECT_EQ(o.which(t, true), "after");
      } else {
        EXPECT_FALSE(first.error.isEmpty());
      }
      const gis::ImportResult second = t.import();
      EXPECT_TRUE(second.ok) << second.error.toStdString();
      EXPECT_EQ(o.which(t), "after");
      EXPECT_EQ(fileBytes(t.gpkg), package);
    }
  }
}

TEST(ImportFaults, ASignalAtEveryFileOperationThenTheNextImport) {
  Trip t;
  const Outcomes o(t);
  for (int sig : {SIGTERM, SIGKILL}) {
    for (int at = 0;; ++at) {
      SCOPED_TRACE(testing::Message() << "signal " << sig << " at " << at);
      t.restart();
      const int status = test::inChildProcess([&] {
        const FaultyDisk disk(Fault::Signal, at, sig);
        t.import();
      });
      if (WIFEXITED(status)) {
        EXPECT_EQ(o.which(t), "after");
        EXPECT_GE(at, 20) << "every step was tried";
        break;
      }
      ASSERT_TRUE(WIFSIGNALED(status));
      const gis::ImportResult next = t.import();
      EXPECT_TRUE(next.ok) << next.error.toStdString();
      EXPECT_EQ(o.which(t), "after");
    }
  }
}

// Stopped at each step of its change (as a kill stops it: the journal written, every file
// written, the mark written, the first file in place) with the folders and the point file
// linked elsewhere: the next import finishes or undoes what the links led to and takes the
// rest; the links stay links, and nothing of the change is left where they lead.
TEST(ImportFaults, ALinkedDataFolderStoppedAtEachStepIsPutRightByTheNextImport) {
  Trip t;
  t.arrangeLinked();
  const Outcomes o(t);
  ASSERT_EQ(o.after.count("image/260102-001.txt"), 1u) << "the import wrote through the links";
  for (int step = 1; step <= 4; ++step) {
    SCOPED_TRACE(testing::Message() << "stopped after step " << step);
    t.restart();
    stopCommitAfterStepForTests(step);
    t.import();
    stopCommitAfterStepForTests(-1);
    const QString journal = pointFilesJournalFolder(t.data + "/chisou_men");
    ASSERT_TRUE(filesLeft(journal));
    const gis::ImportResult next = t.import();
    EXPECT_TRUE(next.ok) << next.error.toStdString();
    EXPECT_EQ(o.which(t), "after");
    EXPECT_FALSE(QFileInfo::exists(journal));
    for (const char* name : Trip::kLinked) EXPECT_TRUE(QFileInfo(t.data + "/" + name).isSymLink()) << name;
    QStringList hidden;
    for (const auto& [path, bytes] : tree(t.elsewhere))
      if (QFileInfo(path).fileName().startsWith('.')) hidden << path;
    EXPECT_EQ(hidden, QStringList());
  }
}

// An import killed after its mark, then its data folder renamed, or its journal changed by a
// byte: the next import finishes it and names the points it brought, or, when the journal can
// no longer be proven, refuses naming the half-changed files; set aside on the user's word, the
// import and a save of the point file go on.
TEST(ImportFaults, AnImportKilledAfterItsMarkIsFinishedOrSetAsideAndTheNextGoesOn) {
  const struct {
    const char* what;
    bool proven;
    std::function<void(Trip&)> after;
  } cases[] = {
      {"the data folder renamed", true, [](Trip& t) {
         ASSERT_TRUE(QDir().rename(t.data, t.home.file("renamed")));
         t.data = t.home.file("renamed");
       }},
      {"a byte of the journal changed", false, [](Trip& t) {
         const QString journal = pointFilesJournalFolder(t.data + "/chisou_men") + "/journal";
         QByteArray j = fileBytes(journal);
         j[j.indexOf("token ") + 6] = 'x';
         QFile::remove(journal);
         writeFileBytes(journal, j);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Trip t;
    stopCommitAfterStepForTests(3);
    t.import();
    stopCommitAfterStepForTests(-1);
    c.after(t);
    const QString chisou = t.data + "/chisou_men";
    gis::ImportResult next = t.import();
    if (c.proven) {
      ASSERT_TRUE(next.ok) << next.error.toStdString();
      const QString notes = next.notes.join('\n');
      EXPECT_TRUE(notes.contains("What that change brought:") && notes.contains("added pts.csv 260102-001"))
          << "names the points the finished change brought: " << notes.toStdString();
    } else {
      ASSERT_FALSE(next.ok);
      EXPECT_TRUE(next.unsettled);
      EXPECT_TRUE(next.error.contains(chisou + "/pts.csv") && next.error.contains("Set the change aside")) << next.error.toStdString();
      bool aside = false;
      const QString said = setAsidePointFiles(chisou, {t.data}, &aside);
      ASSERT_TRUE(aside) << said.toStdString();
      EXPECT_TRUE(said.contains(t.data + "/set_aside/")) << said.toStdString();
      next = t.import();
      EXPECT_TRUE(next.ok) << next.error.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(pointFilesJournalFolder(chisou)));
    const KeeperResult saved = changePointFile(chisou + "/pts.csv", [](PointFileLines& f) {
      f.lines.pop_back();
      return true;
    });
    EXPECT_TRUE(saved.written) << saved.error.toStdString();
  }
}

// Cancel at each report of the apply: while the files are written, the import stops, says
// so, and nothing is changed; once they are all written it finishes.
TEST(ImportFaults, CancelAtEachStepOfTheApply) {
  Trip t;
  const Outcomes o(t);
  for (int at = 1;; ++at) {
    SCOPED_TRACE(testing::Message() << "cancel at " << at);
    t.restart();
    const gis::ImportPlan plan = gis::planImport(t.request());
    ASSERT_TRUE(plan.ok) << plan.error.toStdString();
    qsizetype asked = 0, total = 0;
    const gis::ImportResult r = gis::applyImport(plan, gis::decisionsOf(plan, Trip::takeGis), [&](qsizetype, qsizetype all) {
      total = all;
      return ++asked != at;
    });
    if (at > asked) {
      EXPECT_TRUE(r.ok) << r.error.toStdString();
      EXPECT_EQ(o.which(t), "after");
      EXPECT_GE(at, 20) << "every file was reported";
      break;
    }
    const bool beforeMark = 2 * at <= total;
    EXPECT_EQ(r.cancelled, beforeMark);
    EXPECT_EQ(r.ok, !beforeMark) << r.error.toStdString();
    EXPECT_EQ(o.which(t), beforeMark ? "before" : "after");
    if (beforeMark) {
      EXPECT_EQ(r.error, "Cancelled while the files were written: nothing was changed.");
    }
  }
}

namespace import_faults {

// The strike of point 004 set through GDAL with the package in WAL mode; `copy` gets the
// package's files while GDAL still holds it, as a phone's folder copied during the work is.
void editInWalMode(const QString& gpkg, const QString& copy, bool withLog) {
  CPLSetConfigOption("OGR_SQLITE_JOURNAL", "WAL");
  {
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(gpkg).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    ASSERT_TRUE(ds);
    OGRLayer* l = ds->GetLayerByName("points");
    for (auto& f : *l)
      if (QString::fromUtf8(f->GetFieldAsString("reg_no")) == "260101-004") {
        f->SetField("strike_txt", "N45W");
        f->SetField("dip_txt", "30S");
        ASSERT_EQ(l->SetFeature(f.get()), OGRERR_NONE);
      }
    ds->FlushCache();
    QDir().mkpath(copy);
    writeFileBytes(copy + "/survey.gpkg", fileBytes(gpkg));
    if (withLog) {
      ASSERT_GT(QFileInfo(gpkg + "-wal").size(), 0) << "GDAL left no log to copy";
      writeFileBytes(copy + "/survey.gpkg-wal", fileBytes(gpkg + "-wal"));
      writeFileBytes(copy + "/survey.gpkg-shm", fileBytes(gpkg + "-shm"));
    }
  }
  CPLSetConfigOption("OGR_SQLITE_JOURNAL", nullptr);
}

std::map<QString, QByteArray> files(const QString& folder) {
  std::map<QString, QByteArray> out;
  for (const QString& n : QDir(folder).entryList(QDir::Files | QDir::Hidden)) out[n] = fileBytes(folder + "/" + n);
  return out;
}

bool strikeTaken(const Trip& t) {
  return fromCp932(fileBytes(t.data + "/chisou_men/pts.csv")).contains(QStringLiteral(",N45W,30S,260101-004"));
}

}  // namespace import_faults

// Edits QGIS or QField leave in the package's log come in, and neither the preview nor the
// import changes a byte of the package, its log or its shared memory file.
TEST(ImportFaults, ThePackageAndItsLogAreReadNeverWritten) {
  Trip t(false);
  const QString copy = t.home.file("copied");
  editInWalMode(t.gpkg, copy, true);
  const auto before = files(copy);
  ASSERT_TRUE(before.count("survey.gpkg-wal"));
  gis::ImportRequest req;
  req.dataFolder = t.data;
  req.gpkg = copy + "/survey.gpkg";
  req.newPointsFile = t.data + "/chisou_men/pts.csv";
  req.today = QDate(2026, 1, 2);
  req.datum = gis::Datum::Tokyo;
  const gis::ImportPlan plan = gis::planImport(req);
  ASSERT_TRUE(plan.ok) << plan.error.toStdString();
  EXPECT_EQ(plan.notes, QStringList());
  EXPECT_EQ(files(copy), before) << "the preview";
  const gis::ImportResult r = gis::applyImport(plan, gis::decisionsOf(plan, {}));
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_TRUE(strikeTaken(t));
  EXPECT_EQ(files(copy), before) << "the import";
}

// The package copied without its log: the edits may be there, so it is said, never "nothing to change".
TEST(ImportFaults, APackageInWalModeWithoutItsLogIsNamed) {
  for (const char* language : {"English", "Japanese"}) {
    SCOPED_TRACE(language);
    Trip t(false);
    programState().language_mode = QString::fromLatin1(language);
    const QString copy = t.home.file("copied");
    editInWalMode(t.gpkg, copy, false);
    gis::ImportRequest req;
    req.dataFolder = t.data;
    req.gpkg = copy + "/survey.gpkg";
    req.newPointsFile = t.data + "/chisou_men/pts.csv";
    req.datum = gis::Datum::Tokyo;
    const gis::ImportPlan plan = gis::planImport(req);
    ASSERT_TRUE(plan.ok) << plan.error.toStdString();
    ASSERT_EQ(plan.notes.size(), 1);
    EXPECT_TRUE(plan.notes[0].contains("survey.gpkg-wal")) << plan.notes[0].toStdString();
    EXPECT_TRUE(plan.notes[0].contains(programState().english() ? "Copy the whole folder" : "フォルダを丸ごと"))
        << plan.notes[0].toStdString();
  }
}

// A package saved and closed in WAL mode (its log folded in and removed) imported again: the
// edits were taken the first time, and nothing is said of a log that is not there.
TEST(ImportFaults, APackageSavedAndClosedInWalModeImportedAgainRaisesNoAlarm) {
  Trip t(false);
  CPLSetConfigOption("OGR_SQLITE_JOURNAL", "WAL");
  t.edit();
  CPLSetConfigOption("OGR_SQLITE_JOURNAL", nullptr);
  const QByteArray head = fileBytes(t.gpkg).left(20);
  ASSERT_TRUE(head[18] == 2 && head[19] == 2) << "the package's header says WAL";
  ASSERT_FALSE(QFileInfo::exists(t.gpkg + "-wal"));
  const gis::ImportResult first = t.import();
  ASSERT_TRUE(first.ok) << first.error.toStdString();
  EXPECT_TRUE(first.changedAnything());
  const gis::ImportPlan again = gis::planImport(t.request());
  ASSERT_TRUE(again.ok) << again.error.toStdString();
  EXPECT_EQ(again.notes, QStringList());
}

// A package copied while a save was under way (a hot journal): what was saved before is read,
// and the user is told why the last save is not there; also where SQLite's cache was too small
// for the save and some of its pages already stand in the package itself.
TEST(ImportFaults, AHotJournalIsUndoneInTheCopyAndNamed) {
  struct Case {
    const char* what;
    bool reachesPackage;  // a small cache and a long save: pages of the save spilled into the file
  } cases[] = {
      {"a save held in SQLite's cache", false},
      {"a save whose pages reached the package", true},
  };
  auto sql = [](GDALDataset& ds, const char* statement) {
    if (OGRLayer* r = ds.ExecuteSQL(statement, nullptr, nullptr)) ds.ReleaseResultSet(r);
  };
  const char* const notes[] = {"CREATE TABLE notes (t TEXT)",
                               "INSERT INTO notes WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                               "SELECT hex(zeroblob(1000)) FROM n"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Trip t;
    if (c.reachesPackage) {
      // An earlier save's notes, deleted: the next save takes their free pages, so the file
      // keeps its length and a page of the save written early is read as part of it.
      std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(t.gpkg).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
      ASSERT_TRUE(ds);
      for (const char* s : notes) sql(*ds, s);
      sql(*ds, "DROP TABLE notes");
    }
    const QByteArray saved = fileBytes(t.gpkg);
    const int status = test::inChildProcess([&] {
      std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(t.gpkg).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
      if (!ds) _exit(2);
      if (c.reachesPackage) sql(*ds, "PRAGMA cache_size = 1");
      if (ds->StartTransaction(TRUE) != OGRERR_NONE) _exit(3);
      OGRLayer* l = ds->GetLayerByName("points");
      for (auto& f : *l) {
        f->SetField("strike_txt", "N1E");
        if (l->SetFeature(f.get()) != OGRERR_NONE) _exit(4);
      }
      // More of the save than the cache holds: its oldest pages, the points', are written early.
      if (c.reachesPackage)
        for (const char* s : notes) sql(*ds, s);
      ds->FlushCache();
      _exit(0);  // as a phone switched off in the middle of a save
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(QFileInfo(t.gpkg + "-journal").size(), 0) << "no save was left half-done";
    EXPECT_EQ(fileBytes(t.gpkg) != saved, c.reachesPackage) << "where the half-done save's pages are";
    const QByteArray package = fileBytes(t.gpkg), journal = fileBytes(t.gpkg + "-journal");
    const gis::ImportResult r = t.import();
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(r.notes.size(), 1);
    EXPECT_TRUE(r.notes[0].contains("survey.gpkg-journal")) << r.notes[0].toStdString();
    const QString points = fromCp932(fileBytes(t.data + "/chisou_men/pts.csv"));
    EXPECT_FALSE(points.contains(",N1E,"));
    EXPECT_TRUE(points.contains(",N35E,45E,260101-001"));
    EXPECT_EQ(fileBytes(t.gpkg), package);
    EXPECT_EQ(fileBytes(t.gpkg + "-journal"), journal);
  }
}

namespace import_faults {

// The line whose number starts with `number` in the point file, as text ("" when none).
QString lineOf(const Trip& t, const QString& number) {
  for (const QString& l : fromCp932(fileBytes(t.data + "/chisou_men/pts.csv")).split("\r\n"))
    if (l.section(',', 8, 8).startsWith(number)) return l;
  return {};
}

// Point 004's colour changed as the panel changes a point: through the keeper.
void colourPoint4(const Trip& t) {
  const KeeperResult k = changePointFile(t.data + "/chisou_men/pts.csv", [](PointFileLines& f) {
    for (QByteArray& l : f.lines)
      if (l.contains("260101-004*4")) {
        QList<QByteArray> items = l.split(',');
        items[12] = "9";
        l = items.join(',');
        return true;
      }
    return false;
  });
  ASSERT_TRUE(k.written) << k.error.toStdString();
}

}  // namespace import_faults

// The program changes a file the import will write between the plan (the Preview) and its
// apply (Import): the apply writes nothing and says the plan is stale, the program's change
// stays; the command's import, whose plan goes stale while it asks about a conflict, plans
// again once and takes the field's work beside the program's change.
TEST(ImportFaults, AFileChangedAfterThePlanIsNeverWrittenOver) {
  struct Case {
    const char* what;
    std::function<void(const Trip&)> change;
    std::function<void(const Trip&, bool imported)> kept;
  } cases[] = {
      {"a point changed in the panel", colourPoint4,
       [](const Trip& t, bool) { EXPECT_EQ(lineOf(t, "260101-004*4").section(',', 12, 12), QStringLiteral("9")); }},
      {"the memo of a point the field wrote a memo for, rewritten at home",
       [](const Trip& t) { ASSERT_TRUE(writeLines(t.data + "/image/260101-002.txt", {QStringLiteral("家で書いたメモ")})); },
       [](const Trip& t, bool) { EXPECT_EQ(fromCp932(fileBytes(t.data + "/image/260101-002.txt")), QStringLiteral("家で書いたメモ\r\n")); }},
      {"a photo registered at home for the point the field gave a photo",
       [](const Trip& t) {
         QImage home(32, 24, QImage::Format_RGB32);
         home.fill(Qt::red);
         ASSERT_TRUE(home.save(t.data + "/image/260101-003_1.bmp", "BMP"));
         ASSERT_TRUE(writeLines(t.data + "/image/260101-003.dat",
                                {mediaRecordLine1("260101-003", "139.45.30", "35.40.00"),
                                 mediaRecordLine2({{0, QStringLiteral("260101-003_1.bmp")}})}));
       },
       [](const Trip& t, bool imported) {
         EXPECT_EQ(QImage(t.data + "/image/260101-003_1.bmp").pixel(0, 0), qRgb(255, 0, 0));
         const QString listed = fromCp932(fileBytes(t.data + "/image/260101-003.dat"));
         EXPECT_TRUE(listed.contains("260101-003_1.bmp")) << listed.toStdString();
         EXPECT_EQ(listed.contains("260101-003_2.bmp"), imported) << listed.toStdString();
       }},
  };
  // The home's memo where both sides wrote one; the field's strike.
  auto choose = [](const gis::ImportChange& ch) {
    const bool memo = std::any_of(ch.conflicts.begin(), ch.conflicts.end(), [](const gis::FieldDifference& d) { return d.field == "memo"; });
    return memo ? gis::ConflictChoice::KeepProgram : gis::ConflictChoice::TakeGis;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Trip t;
    const gis::ImportPlan plan = gis::planImport(t.request());
    ASSERT_TRUE(plan.ok) << plan.error.toStdString();
    ASSERT_TRUE(plan.writesAnything());
    c.change(t);
    const auto changed = tree(t.data);
    const gis::ImportResult stale = gis::applyImport(plan, gis::decisionsOf(plan, choose));
    EXPECT_FALSE(stale.ok);
    EXPECT_TRUE(stale.stale) << stale.error.toStdString();
    EXPECT_TRUE(tree(t.data) == changed) << "the stale plan wrote something";
    c.kept(t, false);

    // The command: point 001's strike changed at home too, so that it asks, and the program's
    // change made while it asks.
    t.restart();
    const KeeperResult k = changePointFile(t.data + "/chisou_men/pts.csv", [](PointFileLines& f) {
      for (QByteArray& l : f.lines)
        if (l.contains("260101-001*1")) l.replace("N30E", "N50E");
      return true;
    });
    ASSERT_TRUE(k.written);
    int asked = 0;
    const gis::ImportResult both = gis::importGeoPackage(t.request(), [&](const gis::ImportChange& ch) {
      if (asked++ == 0) c.change(t);
      return choose(ch);
    });
    ASSERT_TRUE(both.ok) << both.error.toStdString();
    EXPECT_GE(asked, 2) << "planned again";
    EXPECT_TRUE(both.notes.join('\n').contains("it was made again")) << both.notes.join('\n').toStdString();
    c.kept(t, true);
    EXPECT_TRUE(lineOf(t, "260101-001*1").contains(",N35E,45E,")) << lineOf(t, "260101-001*1").toStdString();
    EXPECT_FALSE(lineOf(t, "260102-001").isEmpty()) << "the point added in the field";
    EXPECT_TRUE(lineOf(t, "260101-005*5").isEmpty()) << "the point deleted in the field";
    EXPECT_TRUE(QFileInfo::exists(t.data + "/image/260102-001.txt"));
  }
}

namespace import_faults {

const QString kCopyNotWhole = QStringLiteral("The copy the GeoPackage is read from could not be written");

// The user's place for the private copies of packages being read.
QString privatePlace() { return QDir::tempPath() + QStringLiteral("/vantrel-%1").arg(::getuid()); }

// Those of this process's readings (other programs of the user's may be reading too).
QStringList leftCopies(qint64 pid = ::getpid()) {
  return QDir(privatePlace()).entryList({QStringLiteral("import-%1-*").arg(pid)}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace import_faults

// The private copy of the package fails at each write, its sync and its close, once and from
// then on (a disk that fills, a quota, an I/O error): the import stops with that said, nothing
// written, never "nothing to change"; the copy is never read cut short.
TEST(ImportFaults, ThePrivateCopyFailingAtEachWriteSyncAndClose) {
  Trip t;
  const Outcomes o(t);
  const QByteArray package = fileBytes(t.gpkg);
  for (Fault fault : {Fault::Once, Fault::FromThenOn}) {
    for (int at = 0;; ++at) {
      SCOPED_TRACE(testing::Message() << (fault == Fault::Once ? "once at " : "from ") << at);
      t.restart();
      gis::ImportResult r;
      bool struck;
      {
        const FaultyDisk disk(fault, at, 0, test::kWrite | test::kSync | test::kClose);
        r = t.import();
        struck = disk.struck();
      }
      EXPECT_EQ(fileBytes(t.gpkg), package);
      // Past the copy the import's own syncs fail: those are the other fault tests' to follow.
      if (!struck || !r.error.startsWith(kCopyNotWhole)) {
        EXPECT_GE(at, 3) << "a write, the sync and the close were tried";
        break;
      }
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(o.which(t), "before");
    }
  }
  EXPECT_TRUE(leftCopies().isEmpty()) << leftCopies().join(' ').toStdString();
}

// The export over a field folder looks for field work not yet imported through the same
// private copy: a copy that fails at a write or its close stops the export with that said,
// and the folder for the field is left exactly as it was (the package never replaced).
TEST(ImportFaults, TheExportsCheckOfFieldWorkStopsWhenItsCopyFails) {
  Trip t;
  ASSERT_TRUE(t.import().ok);
  const auto before = tree(t.phone);
  for (Fault fault : {Fault::Once, Fault::FromThenOn}) {
    for (int at = 0;; ++at) {
      SCOPED_TRACE(testing::Message() << (fault == Fault::Once ? "once at " : "from ") << at);
      gis::FieldPackageResult w;
      bool struck;
      {
        const FaultyDisk disk(fault, at, 0, test::kWrite | test::kClose);
        w = test::exportForTheField(t.data, t.data + "/chisou_men/pts.csv", t.phone, true, t.data);
        struck = disk.struck();
      }
      if (!struck) {
        EXPECT_TRUE(w.ok) << w.error.toStdString();
        EXPECT_GE(at, 2) << "a write and the close were tried";
        // Back to the folder as the import left it, for the next fault.
        ASSERT_TRUE(QDir(t.phone).removeRecursively());
        for (const auto& [p, b] : before) b == "<dir>" ? (void)QDir().mkpath(t.phone + "/" + p) : writeFileBytes(t.phone + "/" + p, b);
        break;
      }
      EXPECT_FALSE(w.ok);
      EXPECT_TRUE(w.error.contains(kCopyNotWhole)) << w.error.toStdString();
      EXPECT_EQ(tree(t.phone), before);
    }
  }
}

namespace import_faults {

// The folder `folder` back as `tree` gave it.
void putBack(const QString& folder, const std::map<QString, QByteArray>& was) {
  ASSERT_TRUE(QDir(folder).removeRecursively());
  for (const auto& [p, b] : was) b == "<dir>" ? (void)QDir().mkpath(folder + "/" + p) : writeFileBytes(folder + "/" + p, b);
}

}  // namespace import_faults

// The same check with SQLite's own operations failing, each in turn, once and from then on:
// its reads, writes, syncs, truncations, sizes and opens of the package there and of the
// private copy (an I/O error, a full temporary folder). The export stops with the system's
// reason and the folder for the field is left exactly as it was: the package is never taken
// for one that cannot be read, never replaced. Where SQLite rides over a fault, the export is
// the one no fault makes (nothing kept beside).
TEST(ImportFaults, EveryFileOperationOfSqliteInTheExportsCheckFailing) {
  Trip t;
  ASSERT_TRUE(t.import().ok);
  const auto before = tree(t.phone);
  const QStringList watched{QFileInfo(t.phone).canonicalFilePath(), QFileInfo(privatePlace()).canonicalFilePath()};
  ASSERT_FALSE(watched.contains(QString()));
  int stopped = 0;
  for (Fault fault : {Fault::Once, Fault::FromThenOn}) {
    for (int at = 0;; ++at) {
      SCOPED_TRACE(testing::Message() << (fault == Fault::Once ? "once at " : "from ") << at);
      gis::FieldPackageResult w;
      bool struck;
      {
        const test::FaultySqlite disk(fault, at, watched);
        w = test::exportForTheField(t.data, t.data + "/chisou_men/pts.csv", t.phone, true, t.data);
        struck = disk.struck();
      }
      EXPECT_FALSE(w.refreshed.contains("cannot be read")) << w.refreshed.toStdString();
      EXPECT_FALSE(w.error.contains("cannot be read or imported")) << w.error.toStdString();
      if (w.ok) {
        EXPECT_TRUE(QDir(t.phone).entryList({"survey_before_*"}).isEmpty());
        putBack(t.phone, before);
        if (!struck) {
          EXPECT_GE(at, 10) << "SQLite's operations were tried";
          break;
        }
        continue;
      }
      ++stopped;
      EXPECT_TRUE(struck) << w.error.toStdString();
      EXPECT_EQ(tree(t.phone), before);
      if (!struck) break;
    }
  }
  EXPECT_GT(stopped, 0) << "no fault stopped the export";
}

// A reading's private folder is its own while it lives: a second reading that starts while the
// first copies (a second import, the export's check) takes it for no killed reading's and
// leaves it; and the user's place for the copies is used only while no one else may write
// it, else the copy goes into a folder of its own elsewhere.
TEST(ImportFaults, AReadingsPrivateFolderIsNeitherTakenNorShared) {
  struct Case {
    const char* what;
    bool second;    // a second reading starts while the first copies
    int placeMode;  // the user's place for the copies (0: as the program makes it)
  };
  const Case cases[] = {{"a second reading meanwhile", true, 0}, {"a place others may write", false, 0777}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Trip t;
    ASSERT_TRUE(QDir().mkpath(privatePlace()));
    if (c.placeMode) {
      ASSERT_EQ(::chmod(QFile::encodeName(privatePlace()).constData(), c.placeMode), 0);
    }
    gis::ImportRequest req = t.request();
    bool asked = false;
    QStringList inPlace;
    gis::ImportPlan second;
    req.progress = [&](qsizetype, qsizetype) {
      if (asked) return true;
      asked = true;
      inPlace = leftCopies();
      if (c.second) {
        gis::ImportRequest again = t.request();
        second = gis::planImport(again);
      }
      return true;
    };
    const gis::ImportPlan first = gis::planImport(req);
    ::chmod(QFile::encodeName(privatePlace()).constData(), 0700);
    ASSERT_TRUE(asked);
    EXPECT_TRUE(first.ok) << first.error.toStdString();
    if (c.second) {
      EXPECT_TRUE(second.ok) << second.error.toStdString();
    }
    if (c.placeMode) {
      EXPECT_TRUE(inPlace.isEmpty()) << inPlace.join(' ').toStdString();
    } else {
      EXPECT_EQ(inPlace.size(), 1);
    }
    EXPECT_TRUE(leftCopies().isEmpty()) << leftCopies().join(' ').toStdString();
  }
}

// An import killed while it copies the package leaves its private copy; the next import
// removes it, and every other folder there is left: one whose reading still runs (its lock
// held), and a link, which is not followed.
TEST(ImportFaults, ACopyLeftByAKilledImportIsRemovedByTheNext) {
  Trip t;
  pid_t child = 0;
  const int status = test::inChildProcess([&] {
    const FaultyDisk disk(Fault::Signal, 0, SIGKILL, test::kWrite);
    t.import();
  }, &child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const QStringList left = leftCopies(child);
  ASSERT_FALSE(left.isEmpty()) << "the killed import left no copy";
  // A reading of another process still at work, and a link to a folder of the user's.
  const QString running = privatePlace() + "/import-1-running";
  writeFileBytes(running + "/survey.gpkg", "being read");
  const int lock = ::open(QFile::encodeName(running).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  writeFileBytes(t.home.file("mine/keep.txt"), "the user's");
  const QString link = privatePlace() + "/import-2-link";
  ASSERT_TRUE(QFile::link(t.home.file("mine"), link));
  const gis::ImportResult r = t.import();
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  for (const QString& l : left) EXPECT_FALSE(QFileInfo::exists(privatePlace() + "/" + l)) << l.toStdString();
  EXPECT_EQ(fileBytes(running + "/survey.gpkg"), "being read");
  EXPECT_EQ(fileBytes(t.home.file("mine/keep.txt")), "the user's");
  ::close(lock);
  QDir(running).removeRecursively();
  QFile::remove(link);
}
