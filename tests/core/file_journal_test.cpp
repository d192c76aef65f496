// Files of two folders written as one change (commitFiles): whichever step of the disk fails,
// once or from then on, whatever stops the program at that step (SIGKILL too), every place
// holds its older bytes or every place its newer ones once the next settling has run, and
// no hidden file of the change is left. A journal that is not ours moves or removes nothing.
#include "core/file_journal.h"
#include "core/textfile.h"
#include "support/faulty_disk.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>

namespace vantrel {
namespace {

using test::Fault;
using test::FaultyDisk;
using test::fileBytes;
using test::writeFileBytes;

// A point file and its record in data/, a memo in maps/ (another root), one of them new.
struct TwoRoots {
  test::TempHome home;
  QString data = home.file("data"), maps = home.file("maps"), journal = home.file("data/chisou_men/field_ids/.journal");
  QStringList places{data + "/chisou_men/pts.csv", data + "/chisou_men/field_ids/pts.csv", maps + "/image/31.txt"};
  test::SetBytes before, after;
  TwoRoots() {
    writeFileBytes(places[0], "old points");
    writeFileBytes(places[2], "old memo");
    before = test::setBytes(places);
    after = before;
    for (const QString& p : places) after[p] = "=new " + QFileInfo(p).fileName().toUtf8();
  }
  std::vector<JournalFile> files() const {
    std::vector<JournalFile> out;
    for (const QString& p : places) {
      const QByteArray bytes = "new " + QFileInfo(p).fileName().toUtf8();
      out.push_back({p, [bytes](QIODevice& o, QString*) { return o.write(bytes) == bytes.size(); }});
    }
    return out;
  }
  JournalOutcome commit() const { return commitFiles(journal, {data, maps}, files(), true); }
  QString whole() const { return test::wholeSet(test::setBytes(places), before, after); }
  // Every file under both roots whose name is hidden (a change's own), and the journal.
  QStringList leftOver() const {
    QStringList out;
    for (const QString& root : {data, maps})
      for (const QFileInfo& fi : QDir(root).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System))
        if (fi.isDir()) {
          QDir d(fi.absoluteFilePath());
          for (const QString& sub : {QString(), QStringLiteral("/field_ids"), QStringLiteral("/csv")})
            for (const QString& e : QDir(d.path() + sub).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
              if (e.startsWith('.')) out << d.path() + sub + "/" + e;
        }
    return out;
  }
};

TEST(FileJournal, EveryStepFailingOnceOrFromThenOnLeavesOneWholeSet) {
  for (Fault fault : {Fault::Once, Fault::FromThenOn}) {
    for (int at = 0;; ++at) {
      SCOPED_TRACE(testing::Message() << (fault == Fault::Once ? "once at " : "from ") << at);
      TwoRoots s;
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
      EXPECT_EQ(s.leftOver(), QStringList());
    }
  }
}

TEST(FileJournal, AKillAtEveryStepIsPutRightByTheNextSettling) {
  for (int sig : {SIGTERM, SIGKILL}) {
    for (int at = 0;; ++at) {
      SCOPED_TRACE(testing::Message() << "signal " << sig << " at " << at);
      TwoRoots s;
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    TwoRoots s;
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
// hidden ones, or lies in a folder others may enter is refused and nothing is touched.
TEST(FileJournal, AJournalNotOursMovesNothing) {
  TwoRoots s;
  const QString outside = s.home.file("elsewhere/victim.txt");
  writeFileBytes(outside, "not ours");
  writeFileBytes(s.home.file("elsewhere/.victim.txt.0123456789abcdef"), "planted");
  const QByteArray head = "vantrel journal 1\ntoken 0123456789abcdef\n";
  const struct {
    const char* what;
    QByteArray journal;
    mode_t mode;
  } cases[] = {
      {"a root not given", head + "root " + QFile::encodeName(s.home.file("elsewhere")) + "\nfile 0 victim.txt\n", 0700},
      {"a place climbing out", head + "root " + QFile::encodeName(s.data) + "\nfile 0 ..%2Felsewhere%2Fvictim.txt\n", 0700},
      {"an absolute place", head + "root " + QFile::encodeName(s.data) + "\nfile 0 %2Fetc%2Fpasswd\n", 0700},
      {"a folder others may enter", head + "root " + QFile::encodeName(s.data) + "\nfile 0 chisou_men%2Fpts.csv\n", 0777},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(s.journal).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(s.journal));
    ::chmod(QFile::encodeName(s.journal).constData(), c.mode);
    writeFileBytes(s.journal + "/journal", c.journal);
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

}  // namespace
}  // namespace vantrel
