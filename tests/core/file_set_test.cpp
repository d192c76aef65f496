// A set of files replaced all or nothing (replaceFileSet): whichever move of the disk fails,
// the older set stays at its names with its bytes and no new file is left in its place.
#include "core/textfile.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using test::fileBytes;
using test::writeFileBytes;

// The disk, except that its move number `failing` (0 first) is refused.
struct FailingMove : DiskSeam {
  int failing = -1, moves = 0;
  bool move(const QString& from, const QString& to, QString* why) override {
    if (moves++ == failing) {
      if (why) *why = QStringLiteral("No space left on device");
      return false;
    }
    return DiskSeam::move(from, to, why);
  }
};

struct SeamInstalled {
  explicit SeamInstalled(DiskSeam* seam) { setDiskSeam(seam); }
  ~SeamInstalled() { setDiskSeam(nullptr); }
  SeamInstalled(const SeamInstalled&) = delete;
  SeamInstalled& operator=(const SeamInstalled&) = delete;
};

// OUT.shp and OUT.shx exist (the .shx spelt "OUT.SHX"), OUT.dbf does not; the new set is
// written into work/ beside them.
struct ShapeSet {
  test::TempHome home;
  QString out = home.file("out"), work = home.file("work"), aside = home.file("work/aside");
  std::vector<FileReplacement> set;
  ShapeSet() {
    QDir().mkpath(aside);
    writeFileBytes(out + "/OUT.shp", "old shp");
    writeFileBytes(out + "/OUT.SHX", "old shx");
    for (const char* ext : {".shp", ".shx", ".dbf"}) {
      const QString from = work + "/new" + ext;
      writeFileBytes(from, QByteArray("new ") + (ext + 1));
      set.push_back({from, out + "/OUT" + ext, QString()});
    }
    set[1].old = out + "/OUT.SHX";
  }
  QStringList names() const { return QDir(out).entryList(QDir::Files, QDir::Name); }
};

TEST(FileSet, EveryFileTakesItsPlaceAndTheOlderOnesGo) {
  ShapeSet s;
  QString why;
  ASSERT_TRUE(replaceFileSet(s.set, s.aside, &why)) << why.toStdString();
  EXPECT_EQ(s.names(), QStringList({"OUT.dbf", "OUT.shp", "OUT.shx"}));
  EXPECT_EQ(fileBytes(s.out + "/OUT.shp"), "new shp");
  EXPECT_EQ(fileBytes(s.out + "/OUT.shx"), "new shx");
  EXPECT_EQ(fileBytes(s.out + "/OUT.dbf"), "new dbf");
  EXPECT_TRUE(QDir(s.aside).isEmpty()) << "the older files are not kept";
}

// Two older files go aside, then three new ones come in: five moves, each failed in turn.
TEST(FileSet, AFailedMoveAtAnyStepLeavesTheOlderSetAsItWas) {
  for (int failing = 0; failing < 5; ++failing) {
    SCOPED_TRACE(failing);
    ShapeSet s;
    FailingMove disk;
    disk.failing = failing;
    const SeamInstalled installed(&disk);
    QString why, failedTo;
    EXPECT_FALSE(replaceFileSet(s.set, s.aside, &why, &failedTo));
    EXPECT_EQ(why, "No space left on device");
    EXPECT_TRUE(failedTo.startsWith(s.out + "/OUT.")) << failedTo.toStdString();
    EXPECT_EQ(s.names(), QStringList({"OUT.SHX", "OUT.shp"}));
    EXPECT_EQ(fileBytes(s.out + "/OUT.shp"), "old shp");
    EXPECT_EQ(fileBytes(s.out + "/OUT.SHX"), "old shx");
    for (const FileReplacement& r : s.set) EXPECT_TRUE(QFileInfo::exists(r.from)) << r.from.toStdString();
  }
}

TEST(FileSet, ARefusedPlaceIsTheOneNamed) {
  ShapeSet s;
  const test::RefusedSaves refused(s.out + "/OUT.dbf");
  QString why, failedTo;
  EXPECT_FALSE(replaceFileSet(s.set, s.aside, &why, &failedTo));
  EXPECT_EQ(failedTo, s.out + "/OUT.dbf");
  EXPECT_EQ(s.names(), QStringList({"OUT.SHX", "OUT.shp"}));
  EXPECT_EQ(fileBytes(s.out + "/OUT.shp"), "old shp");
}

// A place of the set that is a symbolic link, pointing nowhere or at a file elsewhere:
// the new file takes the place itself, and nothing is written where the link points.
TEST(FileSet, ALinkAtAPlaceIsReplacedNotWrittenThrough) {
  for (const bool dangling : {true, false}) {
    SCOPED_TRACE(dangling ? "dangling" : "to a file");
    ShapeSet s;
    const QString target = s.home.file("elsewhere/target.dbf");
    QDir().mkpath(s.home.file("elsewhere"));
    if (!dangling) writeFileBytes(target, "not ours");
    ASSERT_TRUE(QFile::link(target, s.out + "/OUT.dbf"));
    QString why;
    ASSERT_TRUE(replaceFileSet(s.set, s.aside, &why)) << why.toStdString();
    const QFileInfo placed(s.out + "/OUT.dbf");
    EXPECT_FALSE(placed.isSymLink());
    EXPECT_EQ(fileBytes(s.out + "/OUT.dbf"), "new dbf");
    EXPECT_EQ(QFileInfo::exists(target), !dangling);
    if (!dangling) {
      EXPECT_EQ(fileBytes(target), "not ours");
    }
  }
}

}  // namespace
}  // namespace vantrel
