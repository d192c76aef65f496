/*
 * Tests of the point file keeper, which rewrites a point file through a callback given its lines.
 * `find` locates a point again by its bytes or by its number after other writers changed the file.
 * A change rewrites every line with a CRLF ending, and a file inside a chisou_men folder gets a
 * copy in its csv subfolder. `dropSkipMarked` removes readable lines that hold the -9999 mark.
 * Saves fail and leave the file as it was when the file cannot be written, has another hard link,
 * or is a symbolic link to a missing, hidden, non-regular or non-point file.
 */
#include "core/cp932.h"
#include "points/point_file_keeper.h"
#include "points/point_files.h"
#include "points/point_record.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

// Boundary, x and y are fixed, so two lines made here differ only by their number and strike, and
// equal arguments give equal bytes.
QByteArray line(const QString& number, const QString& strike = QString()) {
  PointRecord r;
  r.boundary = 1;
  r.x = 100;
  r.y = 200;
  r.number = number;
  r.strike = strike;
  return toCp932(formatPointLine(r));
}

using Found = PointFileLines::Found;

// Each identity holds the number, the line index and the bytes the point was read from. When the
// same bytes appear twice, the nearer copy to the old index wins. In {b, a, z, a, b} with b read
// at index 3, the copies at 0 and 4 lie 3 and 1 away, so 4 is found. In {a, b, z, a, a, a, b} the
// copies at 1 and 6 lie 2 and 3 away, so 1 is found.
TEST(PointFileKeeper, FindsAPointByItsLineElseByItsNumber) {
  const QByteArray a = line("a*1"), b = line("b*2"), b2 = line("b*2", "N7E"), z = line("z*9");
  struct Case {
    const char* what;
    std::vector<QByteArray> lines;
    // Filled as number, line index and bytes; a point with no number ("*") or no bytes is found
    // only by identical bytes, or not at all.
    PointIdentity id;
    // Unchanged when the bytes match, Changed when only the number matches, Gone otherwise, with
    // `at` then -1.
    Found how;
    qsizetype at;
  } cases[] = {
      {"where it was", {a, b}, {"b*2", 1, b}, Found::Unchanged, 1},
      {"moved by a line put before it", {z, a, b}, {"b*2", 1, b}, Found::Unchanged, 2},
      {"changed by another window", {a, b2}, {"b*2", 1, b}, Found::Changed, 1},
      {"changed and moved", {z, a, b2}, {"b*2", 1, b}, Found::Changed, 2},
      {"removed", {a, z}, {"b*2", 1, b}, Found::Gone, -1},
      {"the nearest of two with the same bytes", {b, a, z, b}, {"b*2", 3, b}, Found::Unchanged, 3},
      {"moved: the nearer of two with the same bytes", {b, a, z, a, b}, {"b*2", 3, b}, Found::Unchanged, 4},
      {"moved the other way: the nearer again", {a, b, z, a, a, a, b}, {"b*2", 3, b}, Found::Unchanged, 1},
      {"changed: the nearer of two with its number", {b2, a, z, a, b2}, {"b*2", 3, b}, Found::Changed, 4},
      {"no number: by its bytes alone", {a, line("*", "N7E")}, {"*", 1, line("*")}, Found::Gone, -1},
      {"a new point was never there", {a, b}, {"", -1, {}}, Found::Gone, -1},
      {"a line holding the mark is no point", {a, line("b*2", "-9999")}, {"b*2", 1, b}, Found::Gone, -1},
  };
  // Each case starts from a fresh PointFileLines with only its lines set.
  for (const Case& c : cases) {
    PointFileLines f;
    f.lines = c.lines;
    const PointFileLines::Match m = f.find(c.id);
    EXPECT_EQ(m.how, c.how) << c.what;
    EXPECT_EQ(m.line, c.at) << c.what;
  }
}

TEST(PointFileKeeper, ChangesOnlyTheLinesItMeansAndKeepsTheCopyAfterEachChange) {
  TempHome home;
  const QString p = home.file("data/chisou_men/pts.csv");
  // An LF file with an unreadable line and a line holding the mark: both kept byte for byte.
  const QByteArray odd("\x82\xff,odd,");
  writeFileBytes(p, line("a*1") + "\n" + odd + "\n1,-9999,\n" + line("b*2"));
  // The callback edits the lines in place, and returning true asks for the file to be written.
  const KeeperResult r = changePointFile(p, [](PointFileLines& f) {
    f.lines[3] = line("b*2", "N7E");
    return true;
  });
  ASSERT_TRUE(r.written) << r.error.toStdString();
  const QByteArray after = line("a*1") + "\r\n" + odd + "\r\n1,-9999,\r\n" + line("b*2", "N7E") + "\r\n";
  EXPECT_EQ(fileBytes(p), after);
  EXPECT_EQ(fileBytes(home.file("data/chisou_men/csv/pts.csv")), after) << "the copy is the file after the change";

  // A change that writes nothing leaves both alone.
  EXPECT_FALSE(changePointFile(p, [](PointFileLines&) { return false; }).written);
  // The false return wrote nothing, so the file still holds the bytes of the last change.
  EXPECT_EQ(fileBytes(p), after);

  // An emptied file empties its copy.
  ASSERT_TRUE(replacePointFile(p, {}).written);
  // Zero lines give zero bytes, with no lone line end.
  EXPECT_EQ(fileBytes(p), QByteArray());
  // The copy is truncated rather than removed.
  EXPECT_TRUE(QFileInfo::exists(home.file("data/chisou_men/csv/pts.csv")));
  EXPECT_EQ(fileBytes(home.file("data/chisou_men/csv/pts.csv")), QByteArray());

  // A file outside a chisou_men folder gets no copy.
  const QString elsewhere = home.file("logs/list.csv");
  // The logs folder is made so the replacement has a place to write; it is not a chisou_men
  // folder.
  QDir().mkpath(home.file("logs"));
  ASSERT_TRUE(replacePointFile(elsewhere, {"1,2,3,"}).written);
  // No csv subfolder is made next to a file outside chisou_men.
  EXPECT_FALSE(QFileInfo::exists(home.file("logs/csv")));
}

// A readable line with -9999 in its second field is dropped. The odd line also holds the mark but
// is kept because it cannot be read, so the count returned is 1.
TEST(PointFileKeeper, DropsOnlyReadableLinesHoldingTheMark) {
  PointFileLines f;
  const QByteArray odd("\x82\xff,-9999,");
  f.lines = {line("a*1"), "1,-9999,", odd, line("b*2")};
  EXPECT_EQ(f.dropSkipMarked(), 1);
  EXPECT_EQ(f.lines, (std::vector<QByteArray>{line("a*1"), odd, line("b*2")}));
}

// RefusedSaves makes saving to p fail. The change that would empty the file must then report
// failed, not written, and leave the old bytes.
TEST(PointFileKeeper, AFileThatCannotBeWrittenStaysAsItWas) {
  TempHome home;
  const QString p = home.file("data/chisou_men/pts.csv");
  writeFileBytes(p, line("a*1") + "\r\n");
  test::RefusedSaves refused(p);
  const KeeperResult r = changePointFile(p, [](PointFileLines& f) {
    f.lines.clear();
    return true;
  });
  EXPECT_TRUE(r.failed);
  EXPECT_FALSE(r.written);
  EXPECT_EQ(fileBytes(p), line("a*1") + "\r\n");
}

// A point file that is a link to a file elsewhere is saved through it, the link kept; one
// with another hard link is refused with a message before anything is written, by every save.
TEST(PointFileKeeper, APointFileThatIsALinkIsSavedThroughItOrRefused) {
  // Each save appends or writes c*3 after a*1, so every one of them turns `before` into `after`.
  const struct {
    const char* what;
    std::function<KeeperResult(const QString&)> save;
  } saves[] = {
      {"a change", [](const QString& p) { return changePointFile(p, [](PointFileLines& f) { f.lines.push_back(line("c*3")); return true; }); }},
      {"a change with its record",
       [](const QString& p) {
         // This form also hands the callback a record to fill along with the lines.
         return changePointFileAndRecord(p, [](PointFileLines& f, QByteArray& record) {
           f.lines.push_back(line("c*3"));
           record = "taken";
           return true;
         });
       }},
      {"a replacement", [](const QString& p) { return replacePointFile(p, {QString::fromLatin1(line("a*1")), QString::fromLatin1(line("c*3"))}); }},
  };
  const QByteArray before = line("a*1") + "\r\n", after = before + line("c*3") + "\r\n";
  for (const auto& s : saves) {
    // Every save is tried once through a symbolic link and once through a hard link to the same
    // target.
    for (const bool hard : {false, true}) {
      SCOPED_TRACE(testing::Message() << s.what << (hard ? ", a hard link" : ", a symbolic link"));
      TempHome home;
      const QString p = home.file("data/chisou_men/pts.csv"), target = home.file("elsewhere/pts.csv");
      writeFileBytes(target, before);
      QDir().mkpath(home.file("data/chisou_men"));
      // `::link` makes a second hard name for the target. `QFile::link` makes a symbolic link.
      ASSERT_TRUE(hard ? ::link(QFile::encodeName(target).constData(), QFile::encodeName(p).constData()) == 0 : QFile::link(target, p));
      const KeeperResult r = s.save(p);
      // A hard link is refused before anything is written: no new bytes, and neither the csv copy
      // folder nor field_ids is made.
      if (hard) {
        EXPECT_TRUE(r.failed);
        EXPECT_TRUE(r.error.contains("has other names (hard links)")) << r.error.toStdString();
        EXPECT_EQ(fileBytes(p), before);
        EXPECT_FALSE(QFileInfo::exists(home.file("data/chisou_men/csv")));
        EXPECT_FALSE(QFileInfo::exists(home.file("data/chisou_men/field_ids")));
      } else {
        // Through a symbolic link the link itself stays in place and the change lands in the
        // target.
        ASSERT_TRUE(r.written) << r.error.toStdString();
        EXPECT_TRUE(QFileInfo(p).isSymLink());
        EXPECT_EQ(fileBytes(target), after);
      }
      // In both cases p and the target still read as one file.
      EXPECT_EQ(fileBytes(target), fileBytes(p)) << "one file under both names";
    }
  }
}


// A point file linked where the user could not have chosen a point file (nowhere, a hidden
// file, a pipe, a file of another kind) is refused by every save, naming the link and where it
// leads, and nothing is made or written there.
TEST(PointFileKeeper, APointFileLinkedWhereNoPointFileCouldBeIsNeverSavedThrough) {
  // Each case names a target path, how to make it and the words the error must contain.
  const struct {
    const char* what;
    const char* target;
    std::function<void(const QString&)> make;
    const char* says;
  } cases[] = {
      {"a link leading nowhere", "elsewhere/pts.csv", [](const QString&) {}, "leads to no file"},
      {"a link to a hidden file", "elsewhere/.profile", [](const QString& t) { writeFileBytes(t, "PATH=/bin\n"); }, "which is hidden"},
      {"a link to a pipe", "elsewhere/pts.csv", [](const QString& t) { ASSERT_EQ(::mkfifo(QFile::encodeName(t).constData(), 0600), 0); },
       "not a regular file"},
      {"a link to a file of another kind", "elsewhere/notes.txt", [](const QString& t) { writeFileBytes(t, "notes"); },
       "a file of another kind"},
  };
  // Both a change and a replacement must refuse every case.
  const std::function<KeeperResult(const QString&)> saves[] = {
      [](const QString& p) { return changePointFile(p, [](PointFileLines& f) { f.lines.push_back(line("c*3")); return true; }); },
      [](const QString& p) { return replacePointFile(p, {QString::fromLatin1(line("c*3"))}); },
  };
  for (const auto& c : cases)
    for (const auto& save : saves) {
      SCOPED_TRACE(c.what);
      TempHome home;
      const QString p = home.file("data/chisou_men/pts.csv"), target = home.file(c.target);
      // The elsewhere folder exists even when the link leads nowhere, so its listing can be
      // compared.
      QDir().mkpath(home.file("elsewhere"));
      QDir().mkpath(home.file("data/chisou_men"));
      c.make(target);
      ASSERT_TRUE(QFile::link(target, p));
      // The listing is taken before the save, with hidden and system entries included, so anything
      // the save creates there shows as a difference.
      const QStringList there = QDir(home.file("elsewhere")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
      const KeeperResult r = save(p);
      EXPECT_TRUE(r.failed);
      EXPECT_FALSE(r.written);
      // The error must give the reason and name the link's own path.
      EXPECT_TRUE(r.error.contains(c.says) && r.error.contains(p)) << r.error.toStdString();
      EXPECT_EQ(QDir(home.file("elsewhere")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), there)
          << "nothing made where the link leads";
      EXPECT_FALSE(QFileInfo::exists(home.file("data/chisou_men/csv")));
    }
}

}  // namespace
