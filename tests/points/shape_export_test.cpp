// The shapefile export: the tmp.tmp line, the three files through shapelib, GDAL's ogrinfo
// reading them back, and the window frm_Shape.
#include "core/program_folder.h"
#include "core/textfile.h"
#include "platform/modules.h"
#include "points/shape_export.h"
#include "state/program_state.h"
#include "support/faulty_disk.h"
#include "support/test_env.h"

#include <shapefil.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>

#include <sys/wait.h>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::Fault;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;

namespace {

// Builds an entry in the table's own units: the tmp-line tests expect 13950000 to print as 139.5,
// a factor of 100000. vx and vy stay empty for a plain point and hold the vertices of an area.
PointEntry entry(double x, double y, const QString& symbol, std::vector<double> vx = {}, std::vector<double> vy = {}) {
  PointEntry e;
  e.x = x;
  e.y = y;
  e.symbol = symbol;
  e.vx = std::move(vx);
  e.vy = std::move(vy);
  return e;
}

// ogrinfo's summary and features of a file; fails the test when GDAL is missing.
QString ogrinfo(const QString& path) {
  // findExecutable searches PATH and gives an empty string when nothing is found. ADD_FAILURE
  // records the failure without stopping the test, so the caller's contains() checks on the empty
  // result fail as well.
  const QString exe = QStandardPaths::findExecutable("ogrinfo");
  if (exe.isEmpty()) {
    ADD_FAILURE() << "ogrinfo is not installed; scripts/install-deps.sh installs gdal-bin";
    return {};
  }
  QProcess p;
  // -ro opens the file read-only and -al lists every layer with its features, which is where the
  // WKT lines the tests search for come from.
  p.start(exe, {"-ro", "-al", path});
  // A run still going after 60 seconds counts as failed, like a nonzero exit, and its standard
  // error goes into the message.
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    ADD_FAILURE() << "ogrinfo failed: " << p.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Copies the eight bytes at offset at into a double in the host's layout. The shapefile header
// holds its bounding box as little-endian doubles: Xmin, Ymin, Xmax, Ymax at offsets 36, 44, 52
// and 60.
double le64(const QByteArray& b, int at) {
  double v = 0;
  std::memcpy(&v, b.constData() + at, 8);
  return v;
}

// The signed area of a closed ring (positive counter-clockwise).
double signedArea(const SHPObject* o) {
  double a = 0;
  // Shoelace sum over consecutive pairs only, so it needs the ring to repeat its first vertex. For
  // (0,0),(1,0),(0,1),(0,0) the terms are 0, 1 and 0, giving +0.5.
  for (int i = 0; i + 1 < o->nVertices; ++i) a += o->padfX[i] * o->padfY[i + 1] - o->padfX[i + 1] * o->padfY[i];
  return a / 2;
}

class ShapeExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window's messages and the area word are compared in Japanese.
    programState().language_mode = "Japanese";
    out = home.file("out");
    QDir().mkpath(out);
  }
  // The .dbf template that ships with the program, copied beside each export.
  QString defDbf() const { return shippedFile("def.dbf"); }
  TempHome home;
  QString out;
};

}  // namespace

TEST(ShapeNumber, WritesAtLeastOneDecimalAndAtMostEleven) {
  const std::pair<double, const char*> cases[] = {
      {139.5, "139.5"}, {35.7, "35.7"}, {35, "35.0"}, {-0.25, "-0.25"}, {0, "0.0"}, {1.234567890123456, "1.23456789012"}};
  // Whole numbers gain ".0" and trailing zeros go. 1.234567890123456 is cut to eleven decimals,
  // giving 1.23456789012.
  for (const auto& [v, text] : cases) EXPECT_EQ(shapeNumber(v), text) << v;
}

TEST(ShapeTmpLine, PointAreaAndTheAreaWordOfTheLanguage) {
  // The symbol is not the area word, so a P line is written with each coordinate divided by
  // 100000.
  EXPECT_EQ(shapeTmpLine(entry(13950000, 3570000, "○"), "範囲", 1, 1), "P,139.5,35.7");
  const PointEntry area = entry(13950000, 3570000, "範囲", {13950000, 13960000, 13960000}, {3570000, 3570000, 3580000});
  // S, then three x,y pairs: 1 + 6 = 7 items.
  EXPECT_EQ(shapeTmpLine(area, "範囲", 1, 1), "S,139.5,35.7,139.6,35.7,139.6,35.8") << "seven items";
  // The third argument -1 negates every x and leaves every y as it is.
  EXPECT_EQ(shapeTmpLine(area, "範囲", -1, 1), "S,-139.5,35.7,-139.6,35.7,-139.6,35.8") << "a western sheet";
  // The area word given is not the symbol, so even an entry with vertices is written as a point.
  EXPECT_EQ(shapeTmpLine(area, "Area", 1, 1), "P,139.5,35.7") << "English: 範囲 is not the area word";
}

TEST_F(ShapeExport, APointReadByGdalWithItsOwnBoundingBoxAndOneRecord) {
  const QString base = out + "/pt";
  QString error;
  ASSERT_TRUE(shape_point_w(base, QString("P,139.5,35.7").split(','), defDbf(), &error)) << error.toStdString();
  const QByteArray shp = fileBytes(base + ".shp");
  // 100-byte file header + 8-byte record header + 20-byte point (type 4, x 8, y 8) = 128. The .shx
  // is 100 + one 8-byte index entry = 108.
  ASSERT_EQ(shp.size(), 128);
  EXPECT_EQ(fileBytes(base + ".shx").size(), 108);
  // The bounding box is the point itself.
  EXPECT_DOUBLE_EQ(le64(shp, 36), 139.5);
  EXPECT_DOUBLE_EQ(le64(shp, 44), 35.7);
  EXPECT_DOUBLE_EQ(le64(shp, 52), 139.5);
  EXPECT_DOUBLE_EQ(le64(shp, 60), 35.7);
  const QByteArray dbf = fileBytes(base + ".dbf");
  ASSERT_GE(dbf.size(), 8);
  // Bytes 4 to 7 of a dBase header hold the record count as a little-endian integer; byte 4 is its
  // low byte.
  EXPECT_EQ(static_cast<uint8_t>(dbf[4]), 1) << "one record for the one shape";

  const QString info = ogrinfo(base + ".shp");
  EXPECT_TRUE(info.contains("Geometry: Point")) << info.toStdString();
  EXPECT_TRUE(info.contains("Feature Count: 1")) << info.toStdString();
  EXPECT_TRUE(info.contains("POINT (139.5 35.7)")) << info.toStdString();
}

TEST_F(ShapeExport, AnAreaBecomesAClosedClockwiseRingThatGdalReads) {
  // Three vertices given counter-clockwise.
  const QString base = out + "/area";
  QString error;
  ASSERT_TRUE(shape_polygon_w(base, QString("S,139.5,35.7,139.6,35.7,139.6,35.8").split(','), defDbf(), &error))
      << error.toStdString();
  // shapelib is given the base name without an extension, in the file-name encoding of the
  // platform.
  SHPHandle h = SHPOpen(QFile::encodeName(base).constData(), "rb");
  ASSERT_NE(h, nullptr);
  SHPObject* o = SHPReadObject(h, 0);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->nSHPType, SHPT_POLYGON);
  // Three vertices plus the first repeated at the end.
  ASSERT_EQ(o->nVertices, 4) << "the ring is closed";
  EXPECT_EQ(o->padfX[0], o->padfX[3]);
  EXPECT_EQ(o->padfY[0], o->padfY[3]);
  // The input ring has area +0.005 (counter-clockwise); the shapefile rule for an outer ring is
  // clockwise, so the stored ring must come out negative.
  EXPECT_LT(signedArea(o), 0) << "an outer ring runs clockwise";
  EXPECT_DOUBLE_EQ(o->dfXMin, 139.5);
  EXPECT_DOUBLE_EQ(o->dfYMax, 35.8);
  // The object is freed and the handle closed before ogrinfo opens the same files.
  SHPDestroyObject(o);
  SHPClose(h);

  const QString info = ogrinfo(base + ".shp");
  EXPECT_TRUE(info.contains("Geometry: Polygon")) << info.toStdString();
  EXPECT_TRUE(info.contains("Feature Count: 1")) << info.toStdString();
  // Captures the text between "POLYGON ((" and the first ")"; the points are split on commas, so
  // every point after the first carries a leading space.
  const QRegularExpression poly(R"(POLYGON \(\(([^)]*)\)\))");
  const auto m = poly.match(info);
  ASSERT_TRUE(m.hasMatch()) << info.toStdString();
  QStringList pts = m.captured(1).split(',');
  ASSERT_EQ(pts.size(), 4);
  // Only membership is checked, since the ring's start and direction differ from the input.
  for (const char* p : {"139.5 35.7", "139.6 35.7", "139.6 35.8"})
    EXPECT_TRUE(pts.contains(p) || pts.contains(QString(" ") + p)) << p << " in " << m.captured(1).toStdString();
}

// The coordinate system of the survey's datum and the text encoding beside the three files,
// which stay as they were.
TEST_F(ShapeExport, ProjectionAndCodePageBesideTheThreeFiles) {
  const struct {
    qint16 datum;
    const char* gcs;
    const char* crs;  // as ogrinfo names it
  } cases[] = {{0, "GCS_Tokyo", "GEOGCRS[\"Tokyo\""}, {1, "GCS_JGD_2000", "GEOGCRS[\"JGD2000\""}};
  for (const auto& c : cases) {
    // The datum is program-wide state, read when the export writes the .prj.
    programState().datum_flag = c.datum;
    const QString base = out + QStringLiteral("/datum%1").arg(c.datum);
    QString error;
    ASSERT_TRUE(shape_point_w(base, QString("P,139.5,35.7").split(','), defDbf(), &error)) << error.toStdString();
    EXPECT_EQ(fileBytes(base + ".shp").size(), 128);
    // The .dbf is the template byte for byte, with no record added.
    EXPECT_EQ(fileBytes(base + ".dbf"), fileBytes(defDbf())) << "the template as it is";
    EXPECT_EQ(fileBytes(base + ".cpg"), QByteArray("UTF-8"));
    const QByteArray prj = fileBytes(base + ".prj");
    EXPECT_TRUE(prj.startsWith("GEOGCS[\"") && prj.contains(c.gcs)) << prj.toStdString();
    const QString info = ogrinfo(base + ".shp");
    // Requires that ogrinfo identified the coordinate system from the .prj.
    EXPECT_FALSE(info.contains("(unknown)")) << info.toStdString();
    EXPECT_TRUE(info.contains(c.crs)) << info.toStdString();
  }
  // Two exports of five files each (.shp, .shx, .dbf, .prj, .cpg) make 10; anything more is a
  // leftover.
  EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 10) << QDir(out).entryList(QDir::Files).join(' ').toStdString();
}

TEST_F(ShapeExport, AReplacedExportAndTheRefusals) {
  const QString base = out + "/same";
  QString error;
  // A closed square of five stored vertices: 100 + 8 + (4 + 32 + 4 + 4 + 4 + 80) = 236 bytes. The
  // point export after it must leave exactly 128.
  ASSERT_TRUE(shape_polygon_w(base, QString("S,1,1,2,1,2,2,1,2").split(','), defDbf(), &error));
  ASSERT_TRUE(shape_point_w(base, QString("P,3,4").split(','), defDbf(), &error));
  EXPECT_EQ(fileBytes(base + ".shp").size(), 128) << "the longer old file is replaced whole";

  const struct {
    const char* line;
    bool (*writer)(const QString&, const QStringList&, const QString&, QString*);
  } refused[] = {{"S", shape_polygon_w}, {"S,1,1,2,2", shape_polygon_w}, {"L,1,1", shape_line_w}, {"P,x,1", shape_point_w}};
  for (const auto& r : refused) {
    error.clear();
    EXPECT_FALSE(r.writer(base, QString(r.line).split(','), defDbf(), &error)) << r.line;
    EXPECT_FALSE(error.isEmpty()) << r.line;
    EXPECT_EQ(fileBytes(base + ".shp").size(), 128) << "the earlier export is left as it was: " << r.line;
  }
  error.clear();
  // The template is missing, so the export stops before any .shp appears.
  EXPECT_FALSE(shape_point_w(out + "/nodbf", QString("P,3,4").split(','), home.file("missing.dbf"), &error));
  EXPECT_FALSE(QFile::exists(out + "/nodbf.shp")) << "nothing half written without the template";
}

// The five files are one set: a refusal of any one of them leaves every file of the earlier
// export as it was (the older .SHX spelt in capitals among them), and says which file failed.
TEST_F(ShapeExport, ARefusedFileOfTheSetLeavesTheWholeEarlierExport) {
  const QString base = out + "/set";
  QString error;
  ASSERT_TRUE(shape_polygon_w(base, QString("S,1,1,2,1,2,2,1,2").split(','), defDbf(), &error)) << error.toStdString();
  // The set now holds an upper-case .SHX, which the next export must treat as a member of the set.
  ASSERT_TRUE(QFile::rename(base + ".shx", base + ".SHX"));
  // Names, sorted, and bytes of the earlier set, to compare with after each refusal.
  const QStringList names = QDir(out).entryList(QDir::Files, QDir::Name);
  std::vector<QByteArray> earlier;
  for (const QString& n : names) earlier.push_back(fileBytes(out + "/" + n));

  for (const char* ext : {".shp", ".SHX", ".dbf", ".prj", ".cpg"}) {
    SCOPED_TRACE(ext);
    // Refuses the one save of this path, once, for the duration of the scope.
    const test::RefusedSaves refused(base + ext, 1);
    error.clear();
    EXPECT_FALSE(shape_point_w(base, QString("P,3,4").split(','), defDbf(), &error));
    EXPECT_EQ(refused.refusals(), 1);
    // The message names the refused path and ends its first line there.
    EXPECT_TRUE(error.startsWith("ファイルを置き換えられません: " + base + ext + "\n")) << error.toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name), names);
    for (size_t k = 0; k < earlier.size(); ++k)
      EXPECT_EQ(fileBytes(out + "/" + names[static_cast<qsizetype>(k)]), earlier[k]) << names[static_cast<qsizetype>(k)].toStdString();
  }
  // Hidden entries and folders included: the export leaves no working folder behind.
  EXPECT_TRUE(QDir(out).entryList(QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) << "no working folder left";
}

// Every file operation of the export fails in turn, once and from then on, and a signal
// stops the program there (SIGKILL too, put right by the next export): the five older files
// or the five newer ones are whole at their names, or the user was told where the older are.
TEST_F(ShapeExport, EveryFileOperationFailingOrStoppedLeavesOneWholeSet) {
  const QString base = out + "/set";
  QString error;
  ASSERT_TRUE(shape_polygon_w(base, QString("S,1,1,2,1,2,2,1,2").split(','), defDbf(), &error)) << error.toStdString();
  QStringList places;
  // The five paths whose bytes decide whether the set is whole.
  for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) places << base + ext;
  const test::SetBytes older = test::setBytes(places);
  ASSERT_TRUE(shape_point_w(base, QString("P,3,4").split(','), defDbf(), &error)) << error.toStdString();
  const test::SetBytes newer = test::setBytes(places);
  // The folder the older files are moved into while the set is being replaced.
  const QString olderFolder = out + "/.set.shp.older";
  auto putOlder = [&] {
    for (const auto& [place, bytes] : older) test::writeFileBytes(place, bytes.mid(1));
  };
  // Does what the next export does first: recoverFileSet puts the set back from the older folder.
  // Afterwards the set must be wholly older or wholly newer, and the folder gone.
  auto expectPutRight = [&] {
    // The next export's look: what a stop left is put right first.
    const FileSetRecovery r = recoverFileSet(olderFolder);
    EXPECT_NE(r.what, Recovery::Failed) << recoveryText(r, true).toStdString();
    const QString whole = test::wholeSet(test::setBytes(places), older, newer);
    EXPECT_TRUE(whole == "older" || whole == "newer") << whole.toStdString();
    EXPECT_FALSE(QFileInfo::exists(olderFolder));
  };
  struct Case {
    Fault fault;
    int signal;
  };
  // A fault striking once, one striking every operation from then on, and a stop by SIGTERM or
  // SIGKILL.
  for (const Case c : {Case{Fault::Once, 0}, Case{Fault::FromThenOn, 0}, Case{Fault::Signal, SIGTERM}, Case{Fault::Signal, SIGKILL}}) {
    // at picks which file operation fails. The loop ends once an export finishes without the fault
    // being reached.
    for (int at = 0;; ++at) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(c.fault) << " signal " << c.signal << " at " << at);
      putOlder();
      bool ended = false, ok = false;
      if (c.fault == Fault::Signal) {
        // The signal stops only a child process, so the test's own process goes on to inspect the
        // files.
        const int status = test::inChildProcess([&] {
          const test::FaultyDisk disk(c.fault, at, c.signal);
          shape_point_w(base, QString("P,3,4").split(','), defDbf(), nullptr);
        });
        ASSERT_TRUE(WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == c.signal));
        // A normal exit means the signal index lay beyond the export's last operation.
        ended = WIFEXITED(status);
        ok = ended;
      } else {
        const test::FaultyDisk disk(c.fault, at);
        error.clear();
        ok = shape_point_w(base, QString("P,3,4").split(','), defDbf(), &error);
        // An untouched disk means at was past every operation.
        ended = !disk.struck();
      }
      const QString whole = test::wholeSet(test::setBytes(places), older, newer);
      if (ended) {
        EXPECT_EQ(whole, "newer");
        // The export must have at least ten file operations, so every one of them was tried.
        EXPECT_GE(at, 10) << "every step was tried";
        break;
      }
      if (ok) {
        EXPECT_EQ(whole, "newer");
      } else if (error.contains("元のファイルを全部は戻せませんでした")) {
        EXPECT_TRUE(error.contains(olderFolder)) << error.toStdString();
      } else if (c.signal != SIGKILL) {
        EXPECT_TRUE(whole == "older" || whole == "newer") << whole.toStdString() << error.toStdString();
      }
      expectPutRight();
    }
  }
}

// shapelib is in a module of its own now: the .shp and .shx hold the bytes shapelib writes for
// the same shape called directly, as the program called it before.
TEST_F(ShapeExport, TheFilesHoldTheBytesOfShapelibCalledDirectly) {
  const struct {
    const char* line;
    bool (*writer)(const QString&, const QStringList&, const QString&, QString*);
    int type;
  } shapes[] = {{"P,139.25,35.5", shape_point_w, SHPT_POINT},
                {"L,139.5,35.7,139.6,35.75,139.55,35.8", shape_line_w, SHPT_ARC},
                {"S,139.5,35.7,139.6,35.7,139.6,35.8", shape_polygon_w, SHPT_POLYGON},
                {"S,1,1,1,2,2,2,2,1,1,1", shape_polygon_w, SHPT_POLYGON}};
  int n = 0;
  for (const auto& s : shapes) {
    SCOPED_TRACE(s.line);
    // base is exported through the program; direct is written by calling shapelib here.
    const QString base = out + "/shape" + QString::number(++n), direct = home.file("direct" + QString::number(n));
    QString error;
    ASSERT_TRUE(s.writer(base, QString(s.line).split(','), defDbf(), &error)) << error.toStdString();
    const QStringList items = QString(s.line).split(',');
    std::vector<double> x, y;
    // Items after the type letter are taken as x,y pairs.
    for (int k = 1; k + 1 < items.size(); k += 2) {
      x.push_back(items[k].toDouble());
      y.push_back(items[k + 1].toDouble());
    }
    // An open polygon ring is closed as the export closes it; the square already repeats its first
    // point.
    if (s.type == SHPT_POLYGON && (x.front() != x.back() || y.front() != y.back())) {
      x.push_back(x.front());
      y.push_back(y.front());
    }
    SHPHandle h = SHPCreate(QFile::encodeName(direct).constData(), s.type);
    ASSERT_NE(h, nullptr);
    SHPObject* o = SHPCreateSimpleObject(s.type, static_cast<int>(x.size()), x.data(), y.data(), nullptr);
    // Orders the ring as shapelib orders outer rings, as the export is expected to.
    if (s.type == SHPT_POLYGON) SHPRewindObject(h, o);
    // -1 appends a new shape; the first one gets index 0.
    EXPECT_EQ(SHPWriteObject(h, -1, o), 0);
    SHPDestroyObject(o);
    SHPClose(h);
    for (const char* ext : {".shp", ".shx"}) {
      // Guards against two empty files comparing equal.
      EXPECT_FALSE(fileBytes(direct + ext).isEmpty()) << ext;
      EXPECT_EQ(fileBytes(base + ext), fileBytes(direct + ext)) << ext;
    }
  }
}

// Without the shapefile module the export says so in the language and leaves the earlier
// export as it was.
TEST_F(ShapeExport, WithoutItsModuleTheExportSaysSo) {
  const QString base = out + "/kept";
  QString error;
  ASSERT_TRUE(shape_point_w(base, QString("P,3,4").split(','), defDbf(), &error)) << error.toStdString();
  const QByteArray kept = fileBytes(base + ".shp");
  // The only candidate is a library that does not exist in the temporary home, so loading the
  // module fails.
  setModuleCandidatesForTests(kShapeModule, {home.file("libvantrel_shp.so")});
  for (const char* language : {"Japanese", "English"}) {
    SCOPED_TRACE(language);
    programState().language_mode = language;
    error.clear();
    EXPECT_FALSE(shape_point_w(base, QString("P,5,6").split(','), defDbf(), &error));
    // The message prefix follows the language mode set just above.
    EXPECT_TRUE(error.startsWith(programState().japanese() ? QString("Shapeファイルのモジュールを読み込めません: ")
                                                           : QString("The shapefile module could not be loaded: ")))
        << error.toStdString();
    EXPECT_EQ(fileBytes(base + ".shp"), kept);
  }
  // An empty list restores the usual candidates; the next export succeeds and replaces the kept
  // file.
  setModuleCandidatesForTests(kShapeModule, {});
  EXPECT_TRUE(shape_point_w(base, QString("P,5,6").split(','), defDbf(), &error)) << error.toStdString();
  EXPECT_NE(fileBytes(base + ".shp"), kept);
}

TEST_F(ShapeExport, TheWindowWritesTheTmpLineIntoFilesAndRemembersTheFolder) {
  PointTable table;
  const int k = table.append();
  table.at(k) = entry(13950000, 3570000, "○");
  // Writes the entry's tmp line into tmp.tmp, ended by CR LF.
  ASSERT_TRUE(writeShapeTmp(table, k, "範囲", 1, 1));
  EXPECT_EQ(fileBytes(programFile("tmp.tmp")), "P,139.5,35.7\r\n");

  frm_Shape w;
  // Dir1 is the folder, Text1 the file name and Command2 the export button.
  w.Dir1->setPath(out);
  w.Text1->setText("");
  w.Command2->click();
  EXPECT_EQ(home.prompter.messages().value(0), "Shapeファイル名を入力して下さい。");
  // shape.set is written only after an export that succeeded.
  EXPECT_FALSE(QFile::exists(programFile("shape.set"))) << "nothing written for an empty name";

  w.Text1->setText("../escape");
  w.Command2->click();
  // A name reaching above the folder must not create a file there.
  EXPECT_FALSE(QFile::exists(home.file("escape.shp")));

  w.Text2->setText("exports");
  // Command1 makes the folder named in Text2 inside Dir1 and moves to it.
  w.Command1->click();
  EXPECT_EQ(w.Dir1->path(), QDir::cleanPath(out + "/exports"));
  w.Text1->setText("080605-001");
  // Cleared so that the message list holds only this export's messages.
  home.prompter.asked.clear();
  w.Command2->click();
  const QString base = out + "/exports/080605-001";
  EXPECT_EQ(home.prompter.messages(), QStringList{base + "を作成しました。"});
  EXPECT_TRUE(ogrinfo(base + ".shp").contains("POINT (139.5 35.7)"));
  // The folder is remembered in shape.set, ended by CR LF.
  EXPECT_EQ(fileBytes(programFile("shape.set")), (out + "/exports\r\n").toUtf8());

  // A new window reads shape.set when it opens.
  frm_Shape again;
  EXPECT_EQ(again.Dir1->path(), QDir::cleanPath(out + "/exports")) << "shape.set brings the folder back";
}
