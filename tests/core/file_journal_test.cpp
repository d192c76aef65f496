// Files of two folders written as one change (commitFiles): whichever step of the disk fails,
// once or from then on, whatever stops the program at that step (SIGKILL too), every place
// holds its older bytes or every place its newer ones once the next settling has run, and
// no hidden file of the change is left. A journal that is not ours moves or removes nothing.
#include "core/file_journal.h"
#include "core/textfile.h"
#include "support/faulty_disk.h"
#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

namespace vantrel {
namespace {

using test::Fault;
using test::FaultyDisk;
using test::fileBytes;
using test::writeFileBytes;

// A point file and its record in data/, a memo in maps/ (another root), one of them new.
// `linked`: arranged as users arrange a data folder, the records' folder and the photos'
// folder moved elsewhere and linked back, the point file a link to a file elsewhere.
struct TwoRoots {
  test::TempHome home;
  QString data = home.file("data"), maps = home.file("maps"), elsewhere = home.file("elsewhere"),
          journal = home.file("data/chisou_men/field_ids/.journal");
  QStringList written{data + "/chisou_men/pts.csv", data + "/chisou_men/field_ids/pts.csv", maps + "/image/31.txt"};
  QStringList places = written;  // and, linked, the file the point file leads to
  test::SetBytes before, after;
  explicit TwoRoots(bool linked = false) {
    QString points = written[0];
    if (linked) {
      for (const auto& [folder, to] : {std::pair{data + "/chisou_men/field_ids", elsewhere + "/ids"}, {maps + "/image", elsewhere + "/photos"}}) {
        QDir().mkpath(to);
        QDir().mkpath(QFileInfo(folder).absolutePath());
        EXPECT_TRUE(QFile::link(to, folder));
      }
      points = elsewhere + "/pts.csv";
      places << points;
    }
    writeFileBytes(points, "old points");
    if (linked) {
      EXPECT_TRUE(QFile::link(points, written[0]));
    }
    writeFileBytes(written[2], "old memo");
    before = test::setBytes(places);
    after = before;
    for (const QString& p : places)
      if (!QFileInfo(p).isSymLink()) after[p] = "=new " + QFileInfo(p).fileName().toUtf8();
  }
  std::vector<JournalFile> files() const {
    std::vector<JournalFile> out;
    for (const QString& p : written) {
      const QByteArray bytes = "new " + QFileInfo(p).fileName().toUtf8();
      out.push_back({p, [bytes](QIODevice& o, QString*) { return o.write(bytes) == bytes.size(); }});
    }
    return out;
  }
  JournalOutcome commit(const std::function<bool(qsizetype, qsizetype)>& progress = {}) const {
    return commitFiles(journal, {data, maps}, files(), true, progress);
  }
  QString whole() const { return test::wholeSet(test::setBytes(places), before, after); }
  // Every file under the roots and elsewhere whose name is hidden (a change's own), and the journal.
  QStringList leftOver() const {
    QStringList out;
    for (const QString& root : {data, maps, elsewhere}) {
      QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
      while (it.hasNext())
        if (it.next(); it.fileName().startsWith('.')) out << it.filePath();
    }
    return out;
  }
};

TEST(FileJournal, EveryStepFailingOnceOrFromThenOnLeavesOneWholeSet) {
  for (const bool linked : {false, true})
  for (Fault fault : {Fault::Once, Fault::FromThenOn}) {
    for (int at = 0;; ++at) {
      SCOPED_TRACE(testing::Message() << (linked ? "linked, " : "") << (fault == Fault::Once ? "once at " : "from ") << at);
      TwoRoots s(linked);
      JournalOutcome o;
      bool struck;
      {
        const FaultyDisk disk(fault, at);
        o = s.commit();
        struck = disk.struck();
      }
      if (!struck) {
        EXPECT_TRUE(o.ok) << o.why.toStdString();
        EXPECT_EQ(s.whole(), "newer");
        EXPECT_GE(at, 8) << "every step was tried";
        break;
      }
      // A failed change is the older set, or, failing past its mark, finished by the next settling.
      if (o.ok) {
        EXPECT_EQ(s.whole(), "newer");
      }
      const JournalSettling settled = settleFiles(s.journal, {s.data, s.maps});
      EXPECT_NE(settled.what, JournalState::Failed) << settled.why.toStdString();
      const QString whole = s.whole();
      EXPECT_TRUE(whole == "older" || whole == "newer") << whole.toStdString();
      if (!o.ok && whole == "newer") {
        EXPECT_TRUE(o.why.contains("finished the next time")) << o.why.toStdString();
      }
      // A failure says whether the change stands, so that no caller says nothing changed.
      if (!o.ok) {
        EXPECT_EQ(o.taken, whole == "newer");
      }
      EXPECT_EQ(s.leftOver(), QStringList());
    }
  }
}

TEST(FileJournal, AKillAtEveryStepIsPutRightByTheNextSettling) {
  for (const bool linked : {false, true})
  for (int sig : {SIGTERM, SIGKILL}) {
    for (int at = 0;; ++at) {
      SCOPED_TRACE(testing::Message() << (linked ? "linked, " : "") << "signal " << sig << " at " << at);
      TwoRoots s(linked);
      const int status = test::inChildProcess([&] {
        const FaultyDisk disk(Fault::Signal, at, sig);
        s.commit();
      });
      if (WIFEXITED(status)) {
        EXPECT_EQ(s.whole(), "newer");
        EXPECT_GE(at, 8) << "every step was tried";
        break;
      }
      ASSERT_TRUE(WIFSIGNALED(status));
      const JournalSettling settled = settleFiles(s.journal, {s.data, s.maps});
      EXPECT_NE(settled.what, JournalState::Failed) << settled.why.toStdString();
      const QString whole = s.whole();
      EXPECT_TRUE(whole == "older" || whole == "newer") << whole.toStdString();
      EXPECT_EQ(s.leftOver(), QStringList());
      EXPECT_FALSE(QFileInfo::exists(s.journal));
    }
  }
}

// The steps of the change stopped as a kill would: before the mark the older set comes back,
// after it the newer one is finished.
TEST(FileJournal, StoppedBeforeItsMarkIsUndoneAfterItFinished) {
  const struct {
    int step;
    const char* whole;
    JournalState settled;
  } cases[] = {{1, "older", JournalState::RolledBack},
               {2, "older", JournalState::RolledBack},
               {3, "newer", JournalState::Finished},
               {4, "newer", JournalState::Finished}};
  for (const bool linked : {false, true})
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (linked ? "linked, " : "") << c.step);
    TwoRoots s(linked);
    stopCommitAfterStepForTests(c.step);
    s.commit();
    stopCommitAfterStepForTests(-1);
    bool committed = false;
    EXPECT_TRUE(filesLeft(s.journal, &committed));
    EXPECT_EQ(committed, c.step >= 3);
    EXPECT_EQ(settleFiles(s.journal, {s.data, s.maps}).what, c.settled);
    EXPECT_EQ(s.whole(), c.whole);
    EXPECT_EQ(s.leftOver(), QStringList());
  }
}

// A journal that names places outside the roots given, files that are not the change's own
// hidden ones, or lies in a folder others may enter is refused and nothing is touched. So is
// one this program did not sign for this folder that a link inside the roots leads out of
// them, and one whose places no longer lead where it says they led.
TEST(FileJournal, AJournalNotOursMovesNothing) {
  TwoRoots s;
  const QString outside = s.home.file("elsewhere/victim.txt");
  writeFileBytes(outside, "not ours");
  writeFileBytes(s.home.file("elsewhere/.victim.txt.0123456789abcdef"), "planted");
  ASSERT_TRUE(QFile::link(s.home.file("elsewhere"), s.data + "/chisou_men/evil"));
  QDir().mkpath(s.home.file("other"));
  const QByteArray head = "vantrel journal 1\ntoken 0123456789abcdef\n", head2 = "vantrel journal 2\ntoken 0123456789abcdef\n";
  const QByteArray root = "root " + QUrl::toPercentEncoding(s.data) + "\n";
  const QByteArray victim = QUrl::toPercentEncoding(QFileInfo(outside).canonicalFilePath());
  QDir().mkpath(s.home.file("elsewhere/a-folder"));
  ASSERT_TRUE(QFile::link(s.home.file("elsewhere/a-folder"), s.data + "/chisou_men/to-folder"));
  ASSERT_TRUE(QFile::link("/dev/null", s.data + "/chisou_men/to-device"));
  const QByteArray folderTarget = QUrl::toPercentEncoding(QFileInfo(s.home.file("elsewhere/a-folder")).canonicalFilePath());
  enum Signed { No, ForThisFolder, ForAnother };
  const struct {
    const char* what;
    QByteArray journal;
    mode_t mode;
    Signed sign;
  } cases[] = {
      {"a root not given", head + "root " + QFile::encodeName(s.home.file("elsewhere")) + "\nfile 0 victim.txt\n", 0700, No},
      {"a place climbing out", head + "root " + QFile::encodeName(s.data) + "\nfile 0 ..%2Felsewhere%2Fvictim.txt\n", 0700, No},
      {"an absolute place", head + "root " + QFile::encodeName(s.data) + "\nfile 0 %2Fetc%2Fpasswd\n", 0700, No},
      {"a folder others may enter", head + "root " + QFile::encodeName(s.data) + "\nfile 0 chisou_men%2Fpts.csv\n", 0777, No},
      {"a link out of the root, older form", head + root + "file 0 chisou_men%2Fevil%2Fvictim.txt\n", 0700, No},
      {"a link out of the root, unsigned", head2 + root + "file 0 chisou_men%2Fevil%2Fvictim.txt " + victim + "\n", 0700, No},
      {"a link out of the root, signed for another folder", head2 + root + "file 0 chisou_men%2Fevil%2Fvictim.txt " + victim + "\n",
       0700, ForAnother},
      {"a place that leads elsewhere than it says, signed", head2 + root + "file 0 chisou_men%2Fpts.csv " + victim + "\n", 0700,
       ForThisFolder},
      {"a place that is a link to a folder, signed", head2 + root + "file 0 chisou_men%2Fto-folder " + folderTarget + "\n", 0700,
       ForThisFolder},
      {"a place that is a link to a device, signed", head2 + root + "file 0 chisou_men%2Fto-device %2Fdev%2Fnull\n", 0700,
       ForThisFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(s.journal).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(s.journal));
    ::chmod(QFile::encodeName(s.journal).constData(), c.mode);
    const QString signedFor = c.sign == ForAnother ? s.home.file("other") : QFileInfo(s.journal).canonicalFilePath();
    writeFileBytes(s.journal + "/journal", c.journal + (c.sign == No ? QByteArray() : "sign " + folderSignature(signedFor, c.journal) + "\n"));
    writeFileBytes(s.journal + "/committed", QByteArray());
    const JournalSettling r = settleFiles(s.journal, {s.data, s.maps});
    EXPECT_EQ(r.what, JournalState::Refused);
    EXPECT_FALSE(settlingText(r, s.journal, true).isEmpty());
    EXPECT_EQ(fileBytes(outside), "not ours");
    EXPECT_EQ(fileBytes(s.home.file("elsewhere/.victim.txt.0123456789abcdef")), "planted");
    EXPECT_EQ(s.whole(), "older");
    // And a change is not made over it.
    EXPECT_FALSE(s.commit().ok);
    EXPECT_EQ(s.whole(), "older");
  }
}

// Cancel at each report of the bar: while the files are written it stops the change and
// nothing is changed; once the mark is written the change is taken and finishes.
TEST(FileJournal, CancelAtEachStepStopsBeforeTheMarkAndNotAfter) {
  for (const bool linked : {false, true}) {
    for (int at = 1;; ++at) {
      SCOPED_TRACE(testing::Message() << (linked ? "linked, " : "") << "cancel at " << at);
      TwoRoots s(linked);
      int asked = 0;
      const JournalOutcome o = s.commit([&](qsizetype, qsizetype) { return ++asked != at; });
      EXPECT_EQ(s.leftOver(), QStringList());
      if (at > asked) {
        EXPECT_TRUE(o.ok);
        EXPECT_EQ(s.whole(), "newer");
        EXPECT_EQ(asked, 2 * s.written.size()) << "told as each file is written and as each takes its place";
        break;
      }
      const bool beforeMark = at <= s.written.size();
      EXPECT_EQ(o.ok, !beforeMark) << o.why.toStdString();
      EXPECT_EQ(o.cancelled, beforeMark);
      EXPECT_EQ(s.whole(), beforeMark ? "older" : "newer");
      if (beforeMark) {
        EXPECT_EQ(o.why, "Cancelled");
        EXPECT_EQ(asked, at) << "not asked again once cancelled";
      }
    }
  }
}

// A place whose file has other names (hard links), or a link leading nowhere, is refused
// before anything is written, saying why; a link to a file is written through.
TEST(FileJournal, APlaceTheUserLinkedIsWrittenThroughOrRefusedBeforeAnything) {
  const struct {
    const char* what;
    std::function<void(const TwoRoots&)> arrange;
    const char* says;
  } cases[] = {
      {"a hard link", [](const TwoRoots& s) { ASSERT_TRUE(::link(QFile::encodeName(s.written[2]).constData(),
                                                                 QFile::encodeName(s.home.file("other-name.txt")).constData()) == 0); },
       "has other names (hard links)"},
      {"a link leading nowhere", [](const TwoRoots& s) {
         QFile::remove(s.written[2]);
         ASSERT_TRUE(QFile::link(s.home.file("nowhere.txt"), s.written[2]));
       },
       "a link there leads to no file"},
      {"a folder on the way that is a file", [](const TwoRoots& s) {
         QDir(s.maps + "/image").removeRecursively();
         writeFileBytes(s.maps + "/image", "a file");
       },
       "is not a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TwoRoots s;
    c.arrange(s);
    const test::SetBytes arranged = test::setBytes(s.places);
    const JournalOutcome o = s.commit();
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(o.why.contains(c.says)) << o.why.toStdString();
    EXPECT_EQ(test::setBytes(s.places), arranged);
    EXPECT_FALSE(QFileInfo::exists(s.journal));
    EXPECT_EQ(s.leftOver(), QStringList());
  }
  TwoRoots s(true);
  ASSERT_TRUE(s.commit().ok);
  EXPECT_TRUE(QFileInfo(s.written[0]).isSymLink()) << "the point file stays a link";
  EXPECT_EQ(fileBytes(s.elsewhere + "/pts.csv"), "new pts.csv");
  EXPECT_EQ(fileBytes(s.elsewhere + "/photos/31.txt"), "new 31.txt");
}


// Sets or clears the immutable flag of `path`; false where the file system or our rights do not allow it.
bool makeImmutable(const QString& path, bool on) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return ok;
}

QStringList entriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A point file linked to what the user could not have chosen as one (a hidden file, a file of
// another kind, another user's file in a shared folder, a file that cannot be replaced, a pipe,
// a folder or a device), or a place that cannot be replaced, is refused before anything is
// written, naming the link and where it leads; nothing is left behind.
TEST(FileJournal, APlaceThatCannotBeChosenOrReplacedIsRefusedBeforeAnything) {
  const struct {
    const char* what;
    const char* target;  // under the test's home; "" for the memo in its place
    std::function<bool(const QString& target)> make;  // false: cannot be arranged here
    const char* says;
  } cases[] = {
      {"a link to a hidden file", "user/.profile", [](const QString& t) { writeFileBytes(t, "PATH=/bin\n"); return true; }, "which is hidden"},
      {"a link to a file of another kind", "elsewhere/notes.txt", [](const QString& t) { writeFileBytes(t, "notes"); return true; },
       "a file of another kind"},
      {"a link to another user's file in a shared folder", "shared/pts.csv",
       [](const QString& t) {
         QDir().mkpath(QFileInfo(t).absolutePath());
         ::chmod(QFile::encodeName(QFileInfo(t).absolutePath()).constData(), 01777);
         writeFileBytes(t, "a colleague's points");
         ::chmod(QFile::encodeName(t).constData(), 0666);
         return ::chown(QFile::encodeName(t).constData(), 65534, 65534) == 0;
       },
       "belongs to another user"},
      {"a link to a file that cannot be replaced", "elsewhere/pts.csv",
       [](const QString& t) { writeFileBytes(t, "kept points"); return makeImmutable(t, true); }, "cannot be replaced"},
      {"a link to a pipe", "elsewhere/pts.csv", [](const QString& t) {
         QDir().mkpath(QFileInfo(t).absolutePath());
         return ::mkfifo(QFile::encodeName(t).constData(), 0600) == 0;
       },
       "not a regular file"},
      {"a link to a folder", "elsewhere/pts.csv", [](const QString& t) { return QDir().mkpath(t); }, "not a regular file"},
      {"a link to a device", "/dev/null", [](const QString&) { return true; }, "not a regular file"},
      {"a memo that cannot be replaced", "", [](const QString&) { return true; }, "cannot be replaced"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TwoRoots s;
    const QString target = QString(c.target).startsWith('/') ? QString(c.target) : s.home.file(c.target);
    const bool memo = QString(c.target).isEmpty();
    if (memo ? !makeImmutable(s.written[2], true) : !c.make(target)) {
      std::printf("  (%s cannot be arranged on this machine: not tried)\n", c.what);
      continue;
    }
    if (!memo) {
      QFile::remove(s.written[0]);
      ASSERT_TRUE(QFile::link(target, s.written[0]));
    }
    const QString folder = memo ? QFileInfo(s.written[2]).absolutePath() : QFileInfo(target).absolutePath();
    const QStringList there = entriesOf(folder);
    const test::SetBytes arranged = test::setBytes(s.places);
    const JournalOutcome o = s.commit();
    makeImmutable(memo ? s.written[2] : target, false);
    EXPECT_FALSE(o.ok);
    EXPECT_FALSE(o.taken);
    EXPECT_TRUE(o.why.contains(c.says)) << o.why.toStdString();
    if (!memo) {
      EXPECT_TRUE(o.why.contains(s.written[0]) && o.why.contains(target)) << "names the link and where it leads: " << o.why.toStdString();
    }
    EXPECT_EQ(test::setBytes(s.places), arranged);
    EXPECT_EQ(entriesOf(folder), there) << "nothing written where the link leads";
    EXPECT_FALSE(QFileInfo::exists(s.journal));
    EXPECT_EQ(s.leftOver(), QStringList());
  }
}


// A place that names no folder at all (an empty name) is refused, not searched upwards forever
// for a folder that exists.
TEST(FileJournal, APlaceNamingNoFolderIsRefused) {
  EXPECT_TRUE(placeRefusal(QString(), true).contains("cannot be replaced"));
}


// Every file under `folders` whose name is hidden (a change's own).
QStringList hiddenUnder(const QStringList& folders) {
  QStringList out;
  for (const QString& root : folders) {
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
      if (it.next(); it.fileName().startsWith('.')) out << it.filePath();
  }
  return out;
}

test::SetBytes movedSet(const test::SetBytes& set, const QString& from, const QString& to) {
  test::SetBytes out;
  for (const auto& [place, bytes] : set) out[place.startsWith(from + '/') ? to + place.mid(from.size()) : place] = bytes;
  return out;
}

// A change stopped before or after its mark, then its data folder renamed or copied, the
// photos' link pointed at a copy, the program folder made anew or the journal edited: the
// next settling finishes or undoes it wherever the data folder went, or, when the journal can
// no longer be proven, refuses it naming its files, and on the user's word sets it aside (its
// hidden files kept in a folder of the data folder). Either way the next change is written.
TEST(FileJournal, AStoppedChangeIsSettledOrSetAsideWhereverItsFolderWent) {
  namespace fs = std::filesystem;
  enum Proof { Proven, SetAside, ProvenUnlinkedOnly };
  const struct {
    const char* what;
    std::function<QString(TwoRoots&)> after;  // gives the data folder used from then on
    Proof proof;
    bool linkedOnly;
  } cases[] = {
      {"the data folder renamed", [](TwoRoots& s) {
         EXPECT_TRUE(QDir().rename(s.data, s.home.file("renamed")));
         return s.home.file("renamed");
       }, Proven, false},
      {"the data folder copied and the copy used", [](TwoRoots& s) {
         fs::copy(QFile::encodeName(s.data).toStdString(), QFile::encodeName(s.home.file("copy")).toStdString(),
                  fs::copy_options::recursive | fs::copy_options::copy_symlinks);
         return s.home.file("copy");
       }, Proven, false},
      {"the photos' link pointed at a copy", [](TwoRoots& s) {
         // The photos moved to a larger disk, the link pointed there.
         const QString moved = s.elsewhere + "/photos2";
         EXPECT_TRUE(QDir().rename(s.elsewhere + "/photos", moved));
         EXPECT_TRUE(QFile::remove(s.maps + "/image"));
         EXPECT_TRUE(QFile::link(moved, s.maps + "/image"));
         return s.data;
       }, SetAside, true},
      {"the program folder made anew", [](TwoRoots& s) {
         EXPECT_TRUE(QFile::remove(s.home.file("file_set.key")));
         return s.data;
       }, ProvenUnlinkedOnly, false},
      {"a byte of the journal changed", [](TwoRoots& s) {
         QByteArray j = fileBytes(s.journal + "/journal");
         const qsizetype at = j.indexOf("token ") + 6;
         j[at] = 'x';
         QFile::remove(s.journal + "/journal");
         writeFileBytes(s.journal + "/journal", j);
         return s.data;
       }, SetAside, false},
  };
  for (const bool linked : {false, true})
  for (const int step : {2, 3})
  for (const auto& c : cases) {
    if (c.linkedOnly && !linked) continue;
    SCOPED_TRACE(testing::Message() << c.what << (linked ? ", linked" : "") << ", stopped after step " << step);
    TwoRoots s(linked);
    stopCommitAfterStepForTests(step);
    s.commit();
    stopCommitAfterStepForTests(-1);
    const QString oldData = s.data;
    s.data = c.after(s);
    s.journal = s.data + "/chisou_men/field_ids/.journal";
    for (QString& w : s.written)
      if (w.startsWith(oldData + '/')) w = s.data + w.mid(oldData.size());
    const test::SetBytes before = movedSet(s.before, oldData, s.data), after = movedSet(s.after, oldData, s.data);
    QStringList places;
    for (const auto& [place, bytes] : before) places << place;
    const bool proven = c.proof == Proven || (c.proof == ProvenUnlinkedOnly && !linked);
    const JournalSettling settled = settleFiles(s.journal, {s.data, s.maps});
    const QString whole = test::wholeSet(test::setBytes(places), before, after);
    if (proven) {
      EXPECT_EQ(settled.what, step == 3 ? JournalState::Finished : JournalState::RolledBack) << settled.why.toStdString();
      EXPECT_EQ(whole, step == 3 ? "newer" : "older");
    } else {
      ASSERT_EQ(settled.what, JournalState::Refused) << settled.why.toStdString();
      const QString said = settlingText(settled, s.journal, true);
      EXPECT_TRUE(said.contains("chisou_men/pts.csv") && said.contains("image/31.txt")) << "names its files: " << said.toStdString();
      EXPECT_EQ(whole, "older") << "nothing moved on a journal not proven";
      const SetAsideOutcome aside = setAsideFiles(s.journal, {s.data, s.maps}, true);
      ASSERT_TRUE(aside.ok) << aside.why.toStdString();
      EXPECT_TRUE(aside.into.startsWith(s.data + "/")) << aside.into.toStdString();
      EXPECT_EQ(fileBytes(aside.into + "/chisou_men/pts.csv"), "new pts.csv") << "the newer point file kept aside";
      EXPECT_EQ(test::wholeSet(test::setBytes(places), before, after), "older") << "the point files stay as they are";
      EXPECT_FALSE(QFileInfo::exists(s.journal));
    }
    EXPECT_EQ(hiddenUnder({s.data, s.maps, s.elsewhere}), QStringList());
    // The next change is written, there and then.
    const JournalOutcome next = commitFiles(s.journal, {s.data, s.maps}, s.files(), true);
    EXPECT_TRUE(next.ok) << next.why.toStdString();
    EXPECT_EQ(test::wholeSet(test::setBytes(places), before, after), "newer");
  }
}


// A change whose links lead out of its folders is written only with a journal signed with the
// program folder's key: where no key can be made, it is refused before anything is written
// (unsigned, the next run could not prove it); one inside its folders needs no key.
TEST(FileJournal, AChangeLedOutOfItsFoldersIsWrittenOnlyWithAKeyToSignIt) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "linked out" : "inside its folders");
    TwoRoots s(linked);
    writeFileBytes(s.home.file("a-file"), "not a folder");
    const QByteArray home = qgetenv("VANTREL_HOME");
    qputenv("VANTREL_HOME", QFile::encodeName(s.home.file("a-file/home")));
    const JournalOutcome o = s.commit();
    qputenv("VANTREL_HOME", home);
    EXPECT_EQ(o.ok, !linked) << o.why.toStdString();
    EXPECT_EQ(s.whole(), linked ? "older" : "newer");
    if (linked) {
      EXPECT_TRUE(o.why.contains("no key to sign its record")) << o.why.toStdString();
      EXPECT_FALSE(QFileInfo::exists(s.journal));
    }
    EXPECT_EQ(s.leftOver(), QStringList());
  }
}

}  // namespace
}  // namespace vantrel
