// A set of files replaced all or nothing (replaceFileSet): whichever step of the disk fails,
// once or from then on, and whatever signal stops the program at that step (SIGKILL too,
// found at the next run by recoverFileSet), the older set or the newer set is whole at its
// names, byte for byte, or the user is told where each older file is.
#include "core/textfile.h"
#include "support/faulty_disk.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel {
namespace {

using test::Fault;
using test::FaultyDisk;
using test::fileBytes;
using test::writeFileBytes;

// OUT.shp and OUT.shx exist (the .shx spelt "OUT.SHX"), OUT.dbf does not; the new set is
// written into work/ beside them.
struct ShapeSet {
  test::TempHome home;
  QString out = home.file("out"), work = home.file("work"), older = home.file("out/.OUT.shp.older");
  std::vector<FileReplacement> set;
  QStringList places;
  test::SetBytes before, after;
  ShapeSet() {
    QDir().mkpath(work);
    writeFileBytes(out + "/OUT.shp", "old shp");
    writeFileBytes(out + "/OUT.SHX", "old shx");
    for (const char* ext : {".shp", ".shx", ".dbf"}) {
      const QString from = work + "/new" + ext;
      writeFileBytes(from, QByteArray("new ") + (ext + 1));
      set.push_back({from, out + "/OUT" + ext, QString()});
      places << out + "/OUT" + ext;
    }
    set[1].old = out + "/OUT.SHX";
    places << set[1].old;
    before = test::setBytes(places);
    after = before;
    after[out + "/OUT.shp"] = "=new shp";
    after[out + "/OUT.shx"] = "=new shx";
    after[out + "/OUT.dbf"] = "=new dbf";
    after[out + "/OUT.SHX"] = QByteArray();
  }
  QStringList names() const { return QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name); }
  QString whole() const { return test::wholeSet(test::setBytes(places), before, after); }
};

TEST(FileSet, EveryFileTakesItsPlaceAndTheOlderOnesGo) {
  ShapeSet s;
  const FileSetOutcome o = replaceFileSet(s.set, s.older, true);
  ASSERT_TRUE(o.ok) << fileSetFailureText(o, true).toStdString();
  EXPECT_EQ(s.whole(), "newer");
  EXPECT_EQ(s.names(), QStringList({"OUT.dbf", "OUT.shp", "OUT.shx"})) << "nothing kept beside";
}

// Links at places of the set, one leading nowhere and one to a file elsewhere, are
// replaced: neither the file they lead to nor a new file where one leads is written.
TEST(FileSet, ALinkAtAPlaceIsReplacedNeverWrittenThrough) {
  ShapeSet s;
  const QString elsewhere = s.home.file("elsewhere.shp"), nowhere = s.home.file("nowhere.dbf");
  writeFileBytes(elsewhere, "not ours");
  QFile::remove(s.out + "/OUT.shp");
  ASSERT_TRUE(QFile::link(elsewhere, s.out + "/OUT.shp"));
  ASSERT_TRUE(QFile::link(nowhere, s.out + "/OUT.dbf"));
  const FileSetOutcome o = replaceFileSet(s.set, s.older, true);
  ASSERT_TRUE(o.ok) << fileSetFailureText(o, true).toStdString();
  for (const char* ext : {".shp", ".dbf"}) {
    const QFileInfo placed(s.out + "/OUT" + ext);
    EXPECT_FALSE(placed.isSymLink()) << ext;
    EXPECT_EQ(fileBytes(placed.filePath()), QByteArray("new ") + (ext + 1));
  }
  EXPECT_EQ(fileBytes(elsewhere), "not ours");
  EXPECT_FALSE(QFileInfo::exists(nowhere));
}

TEST(FileSet, ARefusedPlaceIsTheOneNamed) {
  ShapeSet s;
  const test::RefusedSaves refused(s.out + "/OUT.dbf");
  const FileSetOutcome o = replaceFileSet(s.set, s.older, true);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.failedTo, s.out + "/OUT.dbf");
  EXPECT_TRUE(o.restored);
  EXPECT_EQ(s.whole(), "older");
  EXPECT_EQ(s.names(), QStringList({"OUT.SHX", "OUT.shp"}));
  for (const FileReplacement& r : s.set) EXPECT_TRUE(QFileInfo::exists(r.from)) << "the new files back in work/";
}

// When the older files cannot go back, the message says so (never that the set is as it
// was), names the folder and where each older file lies, and nothing is deleted.
TEST(FileSet, AFailedPuttingBackIsToldAndDeletesNothing) {
  struct Case {
    bool english;
    const char* failed;
    const char* keptAt;
  };
  const Case cases[] = {
      {true, "The older files could not all be put back. Nothing was deleted; they are kept in ", " is at "},
      {false, "元のファイルを全部は戻せませんでした。何も消していません。元のファイルは ", " は "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english);
    ShapeSet s;
    FileSetOutcome o;
    {
      // Making the folder, the list, the two older files aside, then the first new file: refused from there on.
      const FaultyDisk disk(Fault::FromThenOn, 4);
      o = replaceFileSet(s.set, s.older, c.english);
    }
    EXPECT_FALSE(o.ok);
    EXPECT_FALSE(o.restored);
    const QString text = fileSetFailureText(o, c.english);
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.failed) + s.older)) << text.toStdString();
    ASSERT_EQ(o.kept.size(), 2u);
    for (const KeptFile& k : o.kept) {
      EXPECT_TRUE(text.contains(k.name + QString::fromUtf8(c.keptAt) + k.keptAt)) << text.toStdString();
      EXPECT_EQ(fileBytes(k.keptAt), k.name.endsWith("shp") ? "old shp" : "old shx");
    }
    // The next run puts them back.
    const FileSetRecovery r = recoverFileSet(s.older);
    EXPECT_EQ(r.what, Recovery::Restored);
    EXPECT_TRUE(recoveryText(r, c.english).contains(s.older));
    EXPECT_EQ(s.whole(), "older");
    EXPECT_FALSE(QFileInfo::exists(s.older));
  }
}

// The older set, or the newer, whole at its names once the program, or the next run, is done.
void expectWholeAfterRecovery(ShapeSet& s) {
  const FileSetRecovery r = recoverFileSet(s.older);
  EXPECT_NE(r.what, Recovery::Failed) << recoveryText(r, true).toStdString();
  if (r.what != Recovery::None) {
    EXPECT_TRUE(recoveryText(r, true).contains(s.older));
  }
  EXPECT_TRUE(s.whole() == "older" || s.whole() == "newer") << s.whole().toStdString();
  EXPECT_FALSE(QFileInfo::exists(s.older));
}

// Every step of the replacement fails in turn, once and from then on.
TEST(FileSet, EveryStepFailingOnceOrFromThenOn) {
  for (Fault fault : {Fault::Once, Fault::FromThenOn}) {
    for (int at = 0;; ++at) {
      SCOPED_TRACE(testing::Message() << (fault == Fault::Once ? "once at " : "from ") << at);
      ShapeSet s;
      FileSetOutcome o;
      bool struck;
      {
        const FaultyDisk disk(fault, at);
        o = replaceFileSet(s.set, s.older, true);
        struck = disk.struck();
      }
      if (!struck) {
        EXPECT_TRUE(o.ok);
        EXPECT_GT(at, 10) << "every step was tried";
        break;
      }
      if (o.ok) {
        EXPECT_EQ(s.whole(), "newer");
      } else if (o.restored) {
        EXPECT_EQ(s.whole(), "older");
      } else {
        // Told where each older file is, and each is there with its bytes.
        const QString text = fileSetFailureText(o, true);
        EXPECT_TRUE(text.contains(s.older)) << text.toStdString();
        for (const KeptFile& k : o.kept) EXPECT_EQ(fileBytes(k.keptAt), s.before[k.name].mid(1)) << text.toStdString();
      }
      expectWholeAfterRecovery(s);
    }
  }
}

// A signal at every step: SIGINT, SIGTERM and SIGHUP put the older set back (or let the
// whole newer set stand) before the program ends; after SIGKILL the next run does.
TEST(FileSet, ASignalAtEveryStep) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    for (int at = 0;; ++at) {
      SCOPED_TRACE(testing::Message() << "signal " << sig << " at " << at);
      ShapeSet s;
      const int status = test::inChildProcess([&] {
        const FaultyDisk disk(Fault::Signal, at, sig);
        replaceFileSet(s.set, s.older, true);
      });
      if (WIFEXITED(status)) {
        EXPECT_EQ(s.whole(), "newer") << "every step was done";
        EXPECT_GT(at, 10) << "every step was tried";
        break;
      }
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), sig);
      if (sig != SIGKILL) {
        EXPECT_TRUE(s.whole() == "older" || s.whole() == "newer") << s.whole().toStdString();
        EXPECT_FALSE(QFileInfo::exists(s.older)) << "put right before the end";
      }
      expectWholeAfterRecovery(s);
    }
  }
}

// A second program finding the folder at work leaves it alone.
TEST(FileSet, AFolderAtWorkIsLeftAlone) {
  ShapeSet s;
  ASSERT_TRUE(QDir().mkpath(s.older));
  writeFileBytes(s.older + "/0-OUT.shp", "old shp");
  const int fd = ::open(QFile::encodeName(s.older).constData(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const FileSetRecovery r = recoverFileSet(s.older);
  ::close(fd);
  EXPECT_EQ(r.what, Recovery::Busy);
  EXPECT_TRUE(recoveryText(r, false).contains(s.older));
  EXPECT_EQ(fileBytes(s.older + "/0-OUT.shp"), "old shp");
}

// A file put at a place after the program stopped is not replaced by the older one, nor
// deleted: the user is told where the older file is.
TEST(FileSet, AnUnknownFileAtAPlaceIsNeverOverwritten) {
  ShapeSet s;
  test::inChildProcess([&] {
    const FaultyDisk disk(Fault::Signal, 4, SIGKILL);  // the two older files aside, nothing in
    replaceFileSet(s.set, s.older, true);
  });
  ASSERT_FALSE(QFileInfo::exists(s.out + "/OUT.shp"));
  writeFileBytes(s.out + "/OUT.shp", "someone else's");
  const FileSetRecovery r = recoverFileSet(s.older);
  EXPECT_EQ(r.what, Recovery::Failed);
  ASSERT_EQ(r.kept.size(), 1u);
  EXPECT_EQ(r.kept[0].name, s.out + "/OUT.shp");
  EXPECT_EQ(fileBytes(r.kept[0].keptAt), "old shp");
  EXPECT_EQ(fileBytes(s.out + "/OUT.shp"), "someone else's");
  EXPECT_EQ(fileBytes(s.out + "/OUT.SHX"), "old shx");
  EXPECT_TRUE(recoveryText(r, true).contains(r.kept[0].keptAt));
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
    const FileSetOutcome o = replaceFileSet(s.set, s.older, true);
    ASSERT_TRUE(o.ok) << o.why.toStdString();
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

namespace vantrel {
namespace {

// A sync the disk fails, at each sync in turn, once and from then on: the set is not
// replaced, the older files stay at their names byte for byte, and the reason is told.
TEST(FileSet, ASyncFailingAtEverySync) {
  for (Fault fault : {Fault::Once, Fault::FromThenOn}) {
    for (int at = 0;; ++at) {
      SCOPED_TRACE(testing::Message() << (fault == Fault::Once ? "once at " : "from ") << at);
      ShapeSet s;
      FileSetOutcome o;
      bool struck;
      {
        const FaultyDisk disk(fault, at, 0, test::kSync);
        o = replaceFileSet(s.set, s.older, true);
        struck = disk.struck();
      }
      if (!struck) {
        EXPECT_TRUE(o.ok);
        EXPECT_GE(at, 4) << "each new file, the list and the mark of a whole set were synced";
        break;
      }
      EXPECT_FALSE(o.ok);
      EXPECT_TRUE(o.restored);
      EXPECT_TRUE(fileSetFailureText(o, true).endsWith("Input/output error")) << fileSetFailureText(o, true).toStdString();
      EXPECT_EQ(s.whole(), "older");
      expectWholeAfterRecovery(s);
    }
  }
}

// One kind of step failing alone, from a step on, while every other step works: what the
// undo does with the steps that still work is seen.
TEST(FileSet, OneKindOfStepFailingAlone) {
  const struct Case {
    const char* name;
    unsigned steps;
    int at;
    std::function<void(const ShapeSet&, const FileSetOutcome&)> check;
  } cases[] = {
      // The first new file's move fails, and so every move back: the list stays for the
      // next run, which puts the older files back.
      {"the moves back fail: the list stays", test::kMove, 2,
       [](const ShapeSet& s, const FileSetOutcome& o) {
         EXPECT_FALSE(o.restored);
         EXPECT_EQ(o.kept.size(), 2u);
         EXPECT_TRUE(QFileInfo::exists(s.older + "/set"));
       }},
      // The second new file's move fails: the first, which cannot be moved back either, is
      // removed, so that no new file stands among the older ones.
      {"a new file that cannot go back is removed", test::kMove, 3,
       [](const ShapeSet& s, const FileSetOutcome& o) {
         EXPECT_FALSE(o.restored);
         for (const char* ext : {".shp", ".shx", ".dbf"}) EXPECT_FALSE(QFileInfo::exists(s.out + "/OUT" + ext)) << ext;
         EXPECT_TRUE(QFileInfo::exists(s.older + "/set"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeSet s;
    FileSetOutcome o;
    {
      const FaultyDisk disk(Fault::FromThenOn, c.at, 0, c.steps);
      o = replaceFileSet(s.set, s.older, true);
    }
    EXPECT_FALSE(o.ok);
    c.check(s, o);
    const FileSetRecovery r = recoverFileSet(s.older);
    EXPECT_EQ(r.what, Recovery::Restored) << recoveryText(r, true).toStdString();
    EXPECT_EQ(s.whole(), "older");
  }
}

// A folder of older files that this program did not make for this output, or a list it
// did not sign for this folder, or one naming anything outside the output's folder, is
// refused with a message and left as it is: nothing outside is made, moved or deleted.
TEST(FileSet, APlantedListIsRefusedAndLeftAlone) {
  const struct Case {
    const char* name;
    std::function<QByteArray(const ShapeSet&)> list;  // the list's lines; "" for none
    bool signedForTheFolder;
    std::function<void(const ShapeSet&)> plant;  // more than the folder and its files
    const char* says;
  } cases[] = {
      {"an absolute place, unsigned",
       [](const ShapeSet& s) { return "vantrel file set 2\nolder 0-OUT.shp " + QFile::encodeName(s.home.file("made.desktop")) + "\n"; },
       false, nullptr, "it carries no signature"},
      {"a user's file named by its identity, unsigned",
       [](const ShapeSet& s) {
         struct stat st {};
         ::lstat(QFile::encodeName(s.home.file("mine")).constData(), &st);
         return "vantrel file set 2\nnewer " + QByteArray::number(static_cast<quint64>(st.st_dev)) + ' ' +
                QByteArray::number(static_cast<quint64>(st.st_ino)) + " " + QFile::encodeName(s.home.file("mine")) + "\n";
       },
       false, nullptr, "it carries no signature"},
      {"an absolute place, signed",
       [](const ShapeSet& s) { return "vantrel file set 2\nolder 0-OUT.shp " + QFile::encodeName(s.home.file("made.desktop")) + "\n"; },
       true, nullptr, "cannot be taken"},
      {"a place above the folder", [](const ShapeSet&) { return QByteArray("vantrel file set 2\nolder 0-OUT.shp ../made.desktop\n"); },
       true, nullptr, "cannot be taken"},
      {"a kept file outside the older folder", [](const ShapeSet&) { return QByteArray("vantrel file set 2\nolder ../mine OUT.dbf\n"); },
       true, [](const ShapeSet& s) { writeFileBytes(s.out + "/mine", "the user's"); }, "cannot be taken"},
      {"the list itself as a kept file", [](const ShapeSet&) { return QByteArray("vantrel file set 2\nolder set OUT.dbf\n"); }, true,
       nullptr, "cannot be taken"},
      {"the mark of a whole set as a kept file", [](const ShapeSet&) { return QByteArray("vantrel file set 2\nolder whole OUT.dbf\n"); },
       true, nullptr, "cannot be taken"},
      {"a list signed for another folder", [](const ShapeSet&) { return QByteArray("vantrel file set 2\nolder 0-OUT.shp OUT.dbf\n"); },
       false, [](const ShapeSet& s) {
         QDir().mkpath(s.home.file("other"));
         writeFileBytes(s.older + "/set", signFileSetList(s.home.file("other"), "vantrel file set 2\nolder 0-OUT.shp OUT.dbf\n"));
       },
       "its signature is not one made for this folder"},
      {"an empty signature", [](const ShapeSet&) { return QByteArray("vantrel file set 2\nolder 0-OUT.shp OUT.dbf\n"); }, false,
       [](const ShapeSet& s) { writeFileBytes(s.older + "/set", "vantrel file set 2\nolder 0-OUT.shp OUT.dbf\ntoken \n"); },
       "its signature is not one made for this folder"},
      {"the first characters of the right signature",
       [](const ShapeSet&) { return QByteArray("vantrel file set 2\nolder 0-OUT.shp OUT.dbf\n"); }, false,
       [](const ShapeSet& s) {
         const QByteArray whole = signFileSetList(s.older, "vantrel file set 2\nolder 0-OUT.shp OUT.dbf\n");
         writeFileBytes(s.older + "/set", whole.left(whole.indexOf("token ") + 6 + 16) + "\n");
       },
       "its signature is not one made for this folder"},
      {"a signed newer file above the folder",
       [](const ShapeSet& s) {
         struct stat st {};
         ::lstat(QFile::encodeName(s.home.file("mine")).constData(), &st);
         return "vantrel file set 2\nnewer " + QByteArray::number(static_cast<quint64>(st.st_dev)) + ' ' +
                QByteArray::number(static_cast<quint64>(st.st_ino)) + " ../mine\n";
       },
       true, nullptr, "cannot be taken"},
      {"a list of another kind", [](const ShapeSet&) { return QByteArray("vantrel file set 9\nolder 0-OUT.shp OUT.dbf\n"); }, true,
       nullptr, "cannot be taken: vantrel file set 9"},
      {"a kept file's line with a word too many",
       [](const ShapeSet&) { return QByteArray("vantrel file set 2\nolder 0-OUT.shp OUT.dbf ../made.desktop\n"); }, true, nullptr,
       "cannot be taken: older 0-OUT.shp OUT.dbf ../made.desktop"},
      {"a newer file's line with a word too many",
       [](const ShapeSet&) { return QByteArray("vantrel file set 2\nnewer 1 2 OUT.dbf ../made.desktop\n"); }, true, nullptr,
       "cannot be taken: newer 1 2 OUT.dbf ../made.desktop"},
      {"a newer file named by an identity that is no number",
       [](const ShapeSet&) { return QByteArray("vantrel file set 2\nnewer 1 x OUT.dbf\n"); }, true, nullptr,
       "cannot be taken: newer 1 x OUT.dbf"},
      {"a line of no kind the list holds", [](const ShapeSet&) { return QByteArray("vantrel file set 2\nremove OUT.dbf\n"); }, true,
       nullptr, "cannot be taken: remove OUT.dbf"},
      {"a list a byte past its bound",
       [](const ShapeSet&) {
         const QByteArray head = "vantrel file set 2\nolder 0-OUT.shp OUT.dbf\n";
         return head + QByteArray((4 << 20) + 1 - head.size(), '\n');
       },
       false, nullptr, "too large for its kind"},
      {"a folder others may write into", [](const ShapeSet&) { return QByteArray("vantrel file set 2\nolder 0-OUT.shp OUT.dbf\n"); },
       true, [](const ShapeSet& s) { ::chmod(QFile::encodeName(s.older).constData(), 0777); }, "other users may use it (777)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeSet s;
    writeFileBytes(s.home.file("mine"), "the user's own");
    ASSERT_TRUE(QDir().mkdir(s.older));
    ASSERT_EQ(::chmod(QFile::encodeName(s.older).constData(), 0700), 0);
    writeFileBytes(s.older + "/0-OUT.shp", "planted");
    const QByteArray lines = c.list(s);
    writeFileBytes(s.older + "/set", c.signedForTheFolder ? signFileSetList(s.older, lines) : lines);
    if (c.plant) c.plant(s);
    const QStringList inOut = s.names(), inOlder = QDir(s.older).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const FileSetRecovery r = recoverFileSet(s.older);
    EXPECT_EQ(r.what, Recovery::Refused);
    const QString text = recoveryText(r, true);
    EXPECT_TRUE(text.contains(s.older + " is not one this program made for this output")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
    EXPECT_EQ(s.names(), inOut);
    EXPECT_EQ(QDir(s.older).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), inOlder);
    EXPECT_EQ(s.whole(), "older");
    EXPECT_EQ(fileBytes(s.home.file("mine")), "the user's own");
    EXPECT_FALSE(QFileInfo::exists(s.home.file("made.desktop")));
    if (QFileInfo::exists(s.out + "/mine")) {
      EXPECT_EQ(fileBytes(s.out + "/mine"), "the user's");
    }
  }
}

// A list of ours naming a place under a folder that became a link is not followed: the
// older file stays where it is kept, and nothing is written where the link leads.
TEST(FileSet, APlaceReachedThroughALinkIsNotFollowed) {
  ShapeSet s;
  const QString elsewhere = s.home.file("elsewhere");
  QDir().mkpath(elsewhere);
  ASSERT_TRUE(QFile::link(elsewhere, s.out + "/sub"));
  ASSERT_TRUE(QDir().mkdir(s.older));
  ASSERT_EQ(::chmod(QFile::encodeName(s.older).constData(), 0700), 0);
  writeFileBytes(s.older + "/0-x", "kept");
  writeFileBytes(s.older + "/set", signFileSetList(s.older, "vantrel file set 2\nolder 0-x sub/x\n"));
  const FileSetRecovery r = recoverFileSet(s.older);
  EXPECT_EQ(r.what, Recovery::Failed);
  ASSERT_EQ(r.kept.size(), 1u);
  EXPECT_EQ(fileBytes(r.kept[0].keptAt), "kept");
  EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

}  // namespace
}  // namespace vantrel
