// The import writes everything it takes (a point file, its copy and record, memos, a photo
// with its original and media record) as one change. Each file operation fails in turn, once
// and from then on, and a signal (SIGKILL too) stops the program there; afterwards the data
// folder holds all of the import or none of it once the next import has looked, a second
// import takes exactly what the first could not (the data folder then as one clean import
// leaves it, nothing doubled), and no temporary file is left. The package is never written.
#include "core/cp932.h"
#include "core/textfile.h"
#include "gis/field_package.h"
#include "gis/gis_import.h"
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

#include <csignal>
#include <map>

#include <sys/file.h>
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
std::map<QString, QByteArray> tree(const QString& folder) {
  std::map<QString, QByteArray> out;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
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
  gis::ImportResult import() const {
    gis::ImportRequest req;
    req.dataFolder = data;
    req.mapFolder = data;
    req.gpkg = gpkg;
    req.newPointsFile = data + "/chisou_men/pts.csv";
    req.deleteMissing = true;
    req.today = QDate(2026, 1, 2);
    req.datum = gis::Datum::Tokyo;
    return gis::importGeoPackage(req, [](const gis::ImportChange&) { return gis::ConflictChoice::TakeGis; });
  }
  void restart() const { copyTree(pristine, data); }
};

// The data folder as one import leaves it, and as it was.
struct Outcomes {
  std::map<QString, QByteArray> before, after;
  explicit Outcomes(const Trip& t) {
    before = tree(t.data);
    const gis::ImportResult r = t.import();
    EXPECT_TRUE(r.ok && r.keeperErrors.isEmpty()) << r.error.toStdString() << r.keeperErrors.join('\n').toStdString();
    after = tree(t.data);
    t.restart();
  }
  // `settling`: the journal a failing clean-up left is the next look's to remove.
  QString which(const Trip& t, bool settling = false) const {
    auto now = tree(t.data);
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

// A package copied while a save was under way (a hot journal): what was saved before is read,
// and the user is told why the last save is not there.
TEST(ImportFaults, AHotJournalIsUndoneInTheCopyAndNamed) {
  Trip t;
  const int status = test::inChildProcess([&] {
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(t.gpkg).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    if (!ds || ds->StartTransaction(TRUE) != OGRERR_NONE) _exit(3);
    OGRLayer* l = ds->GetLayerByName("points");
    for (auto& f : *l) {
      f->SetField("strike_txt", "N1E");
      if (l->SetFeature(f.get()) != OGRERR_NONE) _exit(4);
    }
    ds->FlushCache();
    _exit(0);  // as a phone switched off in the middle of a save
  });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_GT(QFileInfo(t.gpkg + "-journal").size(), 0) << "no save was left half-done";
  const QByteArray package = fileBytes(t.gpkg), journal = fileBytes(t.gpkg + "-journal");
  const gis::ImportResult r = t.import();
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  ASSERT_EQ(r.notes.size(), 1);
  EXPECT_TRUE(r.notes[0].contains("survey.gpkg-journal")) << r.notes[0].toStdString();
  EXPECT_FALSE(fromCp932(fileBytes(t.data + "/chisou_men/pts.csv")).contains(",N1E,"));
  EXPECT_TRUE(fromCp932(fileBytes(t.data + "/chisou_men/pts.csv")).contains(",N35E,45E,260101-001"));
  EXPECT_EQ(fileBytes(t.gpkg), package);
  EXPECT_EQ(fileBytes(t.gpkg + "-journal"), journal);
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
  const int lock = ::open(QFile::encodeName(running + "/lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
