// Every export replaces the older set of files all or nothing: the GeoPackage with its
// project and sheets, the shapefiles, the sheets' GeoTIFFs and the field package. Each file
// operation of the whole export fails in turn, once and from then on, and a signal stops
// the program there (SIGKILL too); afterwards the older set or the newer set is whole at
// its names, or the user was told where the older files are, and the next run puts right
// what was left.
#include "core/cp932.h"
#include "core/textfile.h"
#include "gis/field_package.h"
#include "gis/sheet_export.h"
#include "gis/survey_export.h"
#include "state/program_state.h"
#include "support/faulty_disk.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <csignal>
#include <memory>
#include <utility>

#include <sys/wait.h>

using namespace vantrel;
using vantrel::test::Fault;
using vantrel::test::FaultyDisk;
using vantrel::test::fileBytes;
using vantrel::test::writeFileBytes;

namespace replaced_sets {

// A data folder with two points, a line and two registered sheets.
struct ReplacedSurvey {
  test::TempHome home;
  QString data = home.file("data"), out = home.file("out");
  ReplacedSurvey() {
    programState().language_mode = QStringLiteral("English");
    QDir().mkpath(out);
    writeFileBytes(data + "/chisou_men/pts.csv",
                   toCp932(QStringLiteral("1,13975500,3566000,120,砂岩,,N30E,45E,1*1,,走向傾斜,2,255,0,0,0,0,255,,,,,,0,\r\n"
                                          "0,13975600,3566100,,泥岩,,N40E,30W,1*2,,走向傾斜,2,0,0,0,0,0,0,,,,,,0,\r\n"
                                          "1,13975400,3565900,,,,,,1*3,,線,2,0,0,0,0,0,0,,,,,,2,13975400,3565900,"
                                          "13975600,3566100,\r\n")));
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (const char* name : {"coast", "bay"}) {
      picture.save(data + "/" + name + ".BMP", "BMP");
      writeFileBytes(data + "/" + name + ".set",
                     name[0] == 'c' ? "E,139,45,0,N,35,40,0,E,139,46,0,N,35,39,20\r\n"
                                    : "E,139,46,0,N,35,40,0,E,139,47,0,N,35,39,20\r\n");
    }
  }
  gis::ExportRequest request(gis::Format format, const QString& output) const {
    gis::ExportRequest r;
    r.dataFolder = data;
    r.pointFiles = {data + "/chisou_men/pts.csv"};
    r.clinometer = false;
    r.routes = false;
    r.format = format;
    r.output = output;
    r.declination = [](double, double) { return std::optional<double>(0.0); };
    return r;
  }
};

// One whole operation: its places, the folder of its older files, and a run that replaces.
struct Operation {
  const char* name;
  QStringList places;
  QString olderFolder;
  std::function<gis::WriteResult()> run;
};

std::vector<Operation> operations(const ReplacedSurvey& s) {
  std::vector<Operation> ops;
  {
    gis::ExportRequest req = s.request(gis::Format::GeoPackage, s.out + "/survey.gpkg");
    req.project = true;
    const auto survey = std::make_shared<gis::Survey>(gis::collectSurvey(req));
    ops.push_back({"GeoPackage with its project and sheets", gis::outputFiles(req, *survey), olderFolderOf(req.output),
                   [req, survey] { return gis::writeSurvey(req, *survey, true); }});
  }
  {
    const gis::ExportRequest req = s.request(gis::Format::Shapefile, s.out + "/survey.shp");
    const auto survey = std::make_shared<gis::Survey>(gis::collectSurvey(req));
    ops.push_back({"shapefiles", gis::outputFiles(req, *survey), olderFolderOf(req.output),
                   [req, survey] { return gis::writeSurvey(req, *survey, true); }});
  }
  {
    gis::SheetsRequest req;
    req.dataFolder = s.data;
    req.outputFolder = s.out;
    const gis::SheetScan scan = gis::registeredSheets(s.data);
    ops.push_back({"sheets", gis::sheetOutputFiles(req, scan), olderFolderOf(s.out + "/sheets"),
                   [req, scan] { return gis::writeSheets(req, scan, true); }});
  }
  {
    gis::ExportRequest req = s.request(gis::Format::GeoPackage, QString());
    req.fieldIdentity = true;
    const QString folder = s.out + "/field";
    const auto survey = std::make_shared<gis::Survey>(gis::collectSurvey(req));
    gis::ExportRequest placed = req;
    placed.output = folder + "/survey.gpkg";
    placed.project = true;
    // The folder goes to the phone: its older files wait beside it, never in it.
    ops.push_back({"field package", gis::outputFiles(placed, *survey), olderFolderOf(folder), [req, survey, folder] {
                     const gis::FieldPackageResult f = gis::writeFieldPackage(req, *survey, folder, true);
                     gis::WriteResult w;
                     w.ok = f.ok;
                     w.error = f.error;
                     w.note = f.note;
                     return w;
                   }});
  }
  return ops;
}

// The older set: a few bytes of its own at every place.
test::SetBytes putOlderSet(const Operation& op) {
  for (const QString& p : op.places) writeFileBytes(p, "older " + QFileInfo(p).fileName().toUtf8());
  return test::setBytes(op.places);
}

// "older", "newer" (every place holds a file none of the older ones), or what is amiss.
QString wholeSet(const Operation& op, const test::SetBytes& older) {
  const test::SetBytes now = test::setBytes(op.places);
  if (now == older) return QStringLiteral("older");
  QStringList amiss;
  for (const auto& [place, bytes] : now)
    if (bytes.isEmpty() || bytes == older.at(place)) amiss << place + (bytes.isEmpty() ? ": missing" : ": older");
  return amiss.isEmpty() ? QStringLiteral("newer") : amiss.join(QLatin1Char('\n'));
}

// After the next run's look: the older or the newer set whole, nothing left of the replacement.
void expectPutRight(const Operation& op, const test::SetBytes& older) {
  const FileSetRecovery r = recoverFileSet(op.olderFolder);
  EXPECT_NE(r.what, Recovery::Failed) << recoveryText(r, true).toStdString();
  const QString whole = wholeSet(op, older);
  EXPECT_TRUE(whole == "older" || whole == "newer") << whole.toStdString();
  EXPECT_FALSE(QFileInfo::exists(op.olderFolder));
}

}  // namespace replaced_sets

using namespace replaced_sets;

// Every step of the disk fails in turn, and apart from them every sync (a disk that lost
// bytes it had taken): a failed sync fails the export and keeps the older set.
TEST(ReplacedSets, EveryFileOperationFailingOnceOrFromThenOn) {
  ReplacedSurvey s;
  for (const Operation& op : operations(s)) {
    const test::SetBytes older = putOlderSet(op);
    for (const auto& [fault, steps] : {std::pair{Fault::Once, test::kFileSteps}, std::pair{Fault::FromThenOn, test::kFileSteps},
                                       std::pair{Fault::Once, unsigned(test::kSync)}, std::pair{Fault::FromThenOn, unsigned(test::kSync)}}) {
      for (int at = 0;; ++at) {
        SCOPED_TRACE(testing::Message() << op.name << (steps == test::kSync ? ", sync" : "")
                                        << (fault == Fault::Once ? ", once at " : ", from ") << at);
        putOlderSet(op);
        gis::WriteResult w;
        bool struck;
        {
          const FaultyDisk disk(fault, at, 0, steps);
          w = op.run();
          struck = disk.struck();
        }
        if (!struck) {
          EXPECT_TRUE(w.ok) << w.error.toStdString();
          EXPECT_EQ(wholeSet(op, older), "newer");
          EXPECT_GE(at, steps == test::kSync ? 3 : 8) << "every step was tried";
          break;
        }
        if (steps == test::kSync) {
          EXPECT_FALSE(w.ok);
          EXPECT_TRUE(w.error.endsWith("Input/output error")) << w.error.toStdString();
          EXPECT_EQ(wholeSet(op, older), "older");
        } else if (w.ok) {
          EXPECT_EQ(wholeSet(op, older), "newer");
        } else if (w.error.contains("could not all be put back")) {
          EXPECT_TRUE(w.error.contains(op.olderFolder)) << w.error.toStdString();
        } else {
          EXPECT_EQ(wholeSet(op, older), "older") << w.error.toStdString();
        }
        expectPutRight(op, older);
      }
    }
  }
}

TEST(ReplacedSets, ASignalAtEveryFileOperation) {
  ReplacedSurvey s;
  for (const Operation& op : operations(s)) {
    const test::SetBytes older = putOlderSet(op);
    op.run();  // GDAL loaded before the children start
    for (int sig : {SIGTERM, SIGKILL}) {
      for (int at = 0;; ++at) {
        SCOPED_TRACE(testing::Message() << op.name << ", signal " << sig << " at " << at);
        putOlderSet(op);
        const int status = test::inChildProcess([&] {
          const FaultyDisk disk(Fault::Signal, at, sig);
          op.run();
        });
        if (WIFEXITED(status)) {
          EXPECT_EQ(wholeSet(op, older), "newer");
          EXPECT_GE(at, 8) << "every step was tried";
          break;
        }
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), sig);
        if (sig != SIGKILL) {
          const QString whole = wholeSet(op, older);
          EXPECT_TRUE(whole == "older" || whole == "newer") << whole.toStdString();
          EXPECT_FALSE(QFileInfo::exists(op.olderFolder));
        }
        expectPutRight(op, older);
      }
    }
  }
}

// A command run before the program folder was ever made (as the command line is, the window
// never opened): a kill at every step of the GeoPackage's replacement is put right by the
// next run as with the folder there. Where no key can be made, nothing is replaced.
TEST(ReplacedSets, AKillWithoutAProgramFolderIsPutRightAndNoKeyReplacesNothing) {
  ReplacedSurvey s;
  const Operation op = operations(s).front();
  const test::SetBytes older = putOlderSet(op);
  op.run();  // GDAL loaded before the children start
  const QByteArray home = qgetenv("VANTREL_HOME");
  const QString program = s.home.file("never-made/program");
  qputenv("VANTREL_HOME", QFile::encodeName(program));
  for (int at = 0;; ++at) {
    SCOPED_TRACE(testing::Message() << "killed at " << at);
    putOlderSet(op);
    QDir(s.home.file("never-made")).removeRecursively();
    const int status = test::inChildProcess([&] {
      const FaultyDisk disk(Fault::Signal, at, SIGKILL);
      op.run();
    });
    if (WIFEXITED(status)) {
      EXPECT_EQ(wholeSet(op, older), "newer");
      EXPECT_GE(at, 8) << "every step was tried";
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    expectPutRight(op, older);
  }
  // A program folder that cannot be made (a file where it would go): no list is signed, and
  // the older set stays whole at its names.
  QDir(s.home.file("never-made")).removeRecursively();
  writeFileBytes(s.home.file("never-made"), "a file");
  putOlderSet(op);
  const gis::WriteResult w = op.run();
  qputenv("VANTREL_HOME", home);
  EXPECT_FALSE(w.ok);
  EXPECT_TRUE(w.error.contains("the key file_set.key cannot be made")) << w.error.toStdString();
  EXPECT_EQ(wholeSet(op, older), "older");
  EXPECT_FALSE(QFileInfo::exists(op.olderFolder));
}

// Killed half-way, the next export to the same place puts the older set back first and
// says so, naming the folder, in the language of the program.
TEST(ReplacedSets, TheNextExportPutsRightAKilledOneAndSaysSo) {
  struct Case {
    const char* language;
    const char* said;
  };
  const Case cases[] = {{"English", "the older files were put back from "}, {"Japanese", "元のファイルを "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    ReplacedSurvey s;
    programState().language_mode = QString::fromLatin1(c.language);
    const Operation op = operations(s).front();
    const test::SetBytes older = putOlderSet(op);
    // Killed at the first step that leaves the older set apart: an older file moved aside.
    for (int at = 0; at < 40 && !QFileInfo::exists(op.olderFolder + "/0-survey.gpkg"); ++at) {
      recoverFileSet(op.olderFolder);
      putOlderSet(op);
      test::inChildProcess([&] {
        const FaultyDisk disk(Fault::Signal, at, SIGKILL);
        op.run();
      });
    }
    ASSERT_NE(wholeSet(op, older), "older");
    const gis::WriteResult w = op.run();
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    EXPECT_TRUE(w.note.contains(QString::fromUtf8(c.said))) << w.note.toStdString();
    EXPECT_TRUE(w.note.contains(op.olderFolder)) << w.note.toStdString();
    EXPECT_EQ(wholeSet(op, older), "newer");
    EXPECT_FALSE(QFileInfo::exists(op.olderFolder));
  }
}

// Links at the places of each set, one leading nowhere and one to a file elsewhere, are
// replaced by the new files: nothing is written where they lead.
TEST(ReplacedSets, ALinkAtAPlaceIsReplacedNeverWrittenThrough) {
  ReplacedSurvey s;
  const QString elsewhere = s.home.file("elsewhere"), nowhere = s.home.file("nowhere");
  for (const Operation& op : operations(s)) {
    SCOPED_TRACE(op.name);
    ASSERT_GE(op.places.size(), 2);
    writeFileBytes(elsewhere, "not ours");
    QFile::remove(nowhere);
    for (const QString& p : op.places) QDir().mkpath(QFileInfo(p).absolutePath());
    for (int k = 0; k < 2; ++k) {
      QFile::remove(op.places[k]);
      ASSERT_TRUE(QFile::link(k == 0 ? nowhere : elsewhere, op.places[k]));
    }
    const gis::WriteResult w = op.run();
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    for (int k = 0; k < 2; ++k) {
      const QFileInfo placed(op.places[k]);
      EXPECT_TRUE(placed.isFile() && !placed.isSymLink()) << op.places[k].toStdString();
    }
    EXPECT_EQ(fileBytes(elsewhere), "not ours");
    EXPECT_FALSE(QFileInfo::exists(nowhere));
  }
}

namespace replaced_sets {

// The working folders (.gis-export-XXXXXX) in `folder`.
QStringList workFolders(const QString& folder) {
  return QDir(folder).entryList({".gis-export-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace replaced_sets

// A working folder that a SIGKILL left is removed by the next export; the field package's
// is never inside the folder that goes to the phone, and neither are its older files.
TEST(ReplacedSets, TheNextExportRemovesAWorkingFolderAKillLeft) {
  ReplacedSurvey s;
  for (const Operation& op : operations(s)) {
    SCOPED_TRACE(op.name);
    const test::SetBytes older = putOlderSet(op);
    op.run();  // GDAL loaded before the child starts
    putOlderSet(op);
    // Killed at the first step of the disk, the older folder being made: the working folder is full.
    test::inChildProcess([&] {
      const FaultyDisk disk(Fault::Signal, 0, SIGKILL);
      op.run();
    });
    const QString package = QFileInfo(op.places.front()).absolutePath();
    const bool travels = QString(op.name) == "field package";
    const QString workIn = travels ? QFileInfo(package).absolutePath() : package;
    EXPECT_EQ(workFolders(workIn).size(), 1);
    EXPECT_TRUE(workFolders(package).isEmpty() || !travels);
    const gis::WriteResult w = op.run();
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    EXPECT_TRUE(workFolders(workIn).isEmpty()) << workFolders(workIn).join(", ").toStdString();
    EXPECT_EQ(wholeSet(op, older), "newer");
    if (travels) {
      EXPECT_EQ(QDir(package).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot).filter(QRegularExpression("^\\.")),
                QStringList());
    }
  }
}

namespace replaced_sets {

// Runs `program` with `args` (leak checks off: they cannot run under a tracer); its status.
int run(const QString& program, const QStringList& args, QString* err) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForFinished(300000)) return -1;
  *err = QString::fromUtf8(p.readAllStandardError());
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace replaced_sets

// The commands under a disk whose every fdatasync fails (strace's fault injection): the
// export keeps the older package and the import the older point file; both say so and end
// with a status other than 0.
TEST(ReplacedSets, ASyncTheDiskFailsStopsTheCommands) {
  const QString strace = QStandardPaths::findExecutable("strace");
  if (strace.isEmpty()) GTEST_SKIP() << "strace is not installed";
  const QStringList injected = {"-f", "-qq", "-o", "/dev/null", "-e", "trace=fdatasync", "-e", "inject=fdatasync:error=EIO",
                                VANTREL_EXE};
  QString err;
  if (run(strace, {"-f", "-qq", "-o", "/dev/null", "true"}, &err) != 0) GTEST_SKIP() << "strace cannot trace here";
  ReplacedSurvey s;
  const QString package = s.out + "/field";
  const QStringList exportArgs = {"export-gis", "--data-folder", s.data, "--points", "pts", "--field-package", package, "--overwrite"};
  ASSERT_EQ(run(VANTREL_EXE, exportArgs, &err), 0) << err.toStdString();
  // Another export would write other bytes (identities are made anew).
  const QByteArray gpkg = fileBytes(package + "/survey.gpkg"), qgz = fileBytes(package + "/survey.qgz");
  // Over a field folder the sync of the private copy the check for field work reads fails
  // first: the export stops there, said with the system's reason.
  EXPECT_EQ(run(strace, injected + exportArgs, &err), 2);
  EXPECT_TRUE(err.contains("could not be written") && err.trimmed().endsWith("Input/output error")) << err.toStdString();
  EXPECT_EQ(fileBytes(package + "/survey.gpkg"), gpkg);
  EXPECT_EQ(fileBytes(package + "/survey.qgz"), qgz);
  // Shapefiles, which GDAL writes without a sync: the set's own sync of each file fails.
  const QStringList shapeArgs = {"export-gis", "--data-folder", s.data, "--points", "pts", "-o", s.out + "/survey.shp", "--overwrite"};
  ASSERT_EQ(run(VANTREL_EXE, shapeArgs, &err), 0) << err.toStdString();
  const QByteArray dbf = fileBytes(s.out + "/survey_points.dbf");
  ASSERT_FALSE(dbf.isEmpty());
  writeFileBytes(s.data + "/chisou_men/pts.csv",
                 fileBytes(s.data + "/chisou_men/pts.csv").replace("N30E", "N35E"));  // the next export differs
  EXPECT_EQ(run(strace, injected + shapeArgs, &err), 2);
  EXPECT_TRUE(err.trimmed().endsWith("Input/output error")) << err.toStdString();
  EXPECT_EQ(fileBytes(s.out + "/survey_points.dbf"), dbf);

  // A stratum changed in the field, which the import writes into the point file.
  GDALAllRegister();
  {
    std::unique_ptr<GDALDataset> ds(
        GDALDataset::Open(QFile::encodeName(package + "/survey.gpkg").constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    ASSERT_TRUE(ds);
    OGRLayer* l = ds->GetLayerByName("points");
    ASSERT_TRUE(l);
    l->ResetReading();
    std::unique_ptr<OGRFeature> f(l->GetNextFeature());
    ASSERT_TRUE(f);
    f->SetField("stratum", "Conglomerate");
    ASSERT_EQ(l->SetFeature(f.get()), OGRERR_NONE);
  }
  const QByteArray points = fileBytes(s.data + "/chisou_men/pts.csv");
  const QStringList importArgs = {"import-gis", "--data-folder", s.data, "--points", "pts", package + "/survey.gpkg"};
  EXPECT_NE(run(strace, injected + importArgs, &err), 0);
  EXPECT_TRUE(err.contains("Input/output error")) << err.toStdString();
  EXPECT_EQ(fileBytes(s.data + "/chisou_men/pts.csv"), points);
  // The disk well again, the import takes the change.
  EXPECT_EQ(run(VANTREL_EXE, importArgs, &err), 0) << err.toStdString();
  EXPECT_TRUE(fileBytes(s.data + "/chisou_men/pts.csv").contains("Conglomerate"));
}
