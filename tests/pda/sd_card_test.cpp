/*
 * Checks the card-writing code: the order of the card levels and their folders, set.ini lines
 * built from gridded corners and declination, default settings that leave files already on the
 * card alone, and CardWriter's writes and copies. Each write or copy is expected to put a whole
 * new file under the name, by a rename or by naming an unnamed file, so a hard link to the old
 * file keeps the old bytes. A failure keeps the old file, leaves no temporary one and says whether
 * the source or the card failed. Subclasses of CardWriter override copyRange, openUnnamed and
 * linkByDescriptor to make the kernel refuse at chosen points.
 */
#include "core/cp932.h"
#include "core/igrf.h"
#include "core/basic_number.h"
#include "pda/sd_card.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include "pda/limited_writer.h"

using namespace vantrel;
using namespace vantrel::pda;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {
// Finds a level in cardLevels() by its name; an unknown name throws, so a mistyped case fails the
// test instead of checking the wrong level.
const CardLevel& level(const char* name) {
  for (const CardLevel& l : cardLevels())
    if (qstrcmp(l.name, name) == 0) return l;
  throw std::logic_error("no level");
}
}  // namespace

TEST(SdCard, LevelsRunInCutOrderWithTheirFolders) {
  const auto& ls = cardLevels();
  EXPECT_STREQ(ls[0].folder, "chizu");
  EXPECT_STREQ(ls[1].folder, "chizu2");
  EXPECT_STREQ(ls[2].folder, "chizu3");
  EXPECT_STREQ(ls[3].folder, "CHIZU4");
}

TEST(SdCard, SetIniLineOfEachLevelIsByteExact) {
  // Region corner 139°45'10" E, 35°40'05" N = 503110", 128405".
  struct Case {
    const char* level;
    double west, north;
    const char* line;
  } cases[] = {
      {"SS", 503100, 128412.5, " 503100 , 128412.5 , 320 , 384 ,1000,1000,2000,2000, 2 , 2 ,N,S,-7.25 "},
      {"S", 503100, 128425, " 503100 , 128425 , 160 , 192 ,1000,1000,2000,2000, 2 , 2 ,N,S,-7.25 "},
      {"M", 503100, 128450, " 503100 , 128450 , 80 , 96 ,1000,1000,2000,2000, 2 , 2 ,N,S,-7.25 "},
      {"L", 503100, 128550, " 503100 , 128550 , 32 , 32 ,1000,1000,2000,2000, 2 , 2 ,N,S,-7.25 "},
  };
  // In these cases the west corner 503110 goes down and the north corner 128405 goes up to a
  // multiple of 12.5, 25, 50 or 150 for SS, S, M and L: for SS, 128405 / 12.5 = 10272.4 rounds up
  // to 10273 × 12.5 = 128412.5, and 503110 / 12.5 = 40248.8 rounds down to 40248 × 12.5 = 503100.
  for (const Case& c : cases) {
    const CardLevel& l = level(c.level);
    EXPECT_EQ(gridWest(503110, l), c.west) << c.level;
    EXPECT_EQ(gridNorth(128405, l), c.north) << c.level;
    EXPECT_EQ(setIniLine(l, gridWest(503110, l), gridNorth(128405, l), 2, 2, -7.25), QString::fromLatin1(c.line))
        << c.level;
  }
}

TEST(SdCard, SetIniNumbersDropTheLeadingZeroAndShowTheSign) {
  // Positive numbers put a space where a minus sign would go and drop the zero before the point:
  // 0.5 prints as " .5", 0.25 as " .25" and -1 as "-1".
  EXPECT_EQ(setIniLine(level("SS"), 0.5, -1, 0, 1, 0.25),
            QStringLiteral(" .5 ,-1 , 320 , 384 ,1000,1000,2000,2000, 0 , 1 ,N,S, .25 "));
}

TEST(SdCard, WriteSetIniAddsCorrectionsAndTakesDeclinationAtTheGridCorner) {
  TempHome home;
  const QString coef = QCoreApplication::applicationDirPath() + QStringLiteral("/igrf10.coef");
  ASSERT_TRUE(QFileInfo::exists(coef)) << "the build copies data/igrf10.coef beside the test program";
  ASSERT_TRUE(QFile::copy(coef, home.file(QStringLiteral("igrf10.coef"))));
  const QString folder = home.file(QStringLiteral("card/chizu"));
  QDir().mkpath(folder);
  QString error;
  const CardLevel& ss = level("SS");
  // The gridded corner 503100, 128412.5 gets the corrections 0.5 and -1, so the line reads
  // 503100.5 and 128411.5. The declination, though, is worked out at the uncorrected corner, with
  // seconds turned into degrees by dividing by 3600, and the line ends in CR LF.
  ASSERT_TRUE(writeSetIni(defaultCardWriter(), folder, ss, 503100, 128412.5, 0.5, -1, 2, 2, &error)) << (error).toStdString();
  const auto decl = modFunction::GetDeclination(128412.5 / 3600, 503100.0 / 3600);
  ASSERT_TRUE(decl.has_value());
  EXPECT_LT(*decl, -5);  // Tokyo lies west of magnetic north by several degrees
  const QByteArray want = " 503100.5 , 128411.5 , 320 , 384 ,1000,1000,2000,2000, 2 , 2 ,N,S," +
                          printForm(*decl).toLatin1() + "\r\n";
  EXPECT_EQ(fileBytes(folder + QStringLiteral("/set.ini")), want);
}

TEST(SdCard, FoldersAndDefaultSettingsKeepTheTerminalsOwnFiles) {
  TempHome home;
  PdaDataSet card(home.file(QStringLiteral("card")));
  writeFileBytes(card.path(QStringLiteral("settei/Chiso.txt")), "mine\r\n");
  writeFileBytes(card.path(QStringLiteral("settei/Taisho.txt")), "");
  writeFileBytes(card.path(QStringLiteral("chisou/20806_01.csv")), "kept\r\n");
  QString error;
  ASSERT_TRUE(card.makeFolders(&error)) << (error).toStdString();
  ASSERT_TRUE(card.writeDefaultSettings(defaultCardWriter(), &error)) << (error).toStdString();
  for (const char* f : {"chisou", "file", "files", "save_files", "settei"})
    EXPECT_TRUE(QFileInfo(card.path(QString::fromLatin1(f))).isDir()) << f;
  // The non-empty Chiso.txt keeps its bytes, but the empty Taisho.txt is replaced by the default,
  // written in CP932, and the csv placed beforehand is untouched.
  EXPECT_EQ(fileBytes(card.path(QStringLiteral("settei/Chiso.txt"))), "mine\r\n");
  EXPECT_EQ(fileBytes(card.path(QStringLiteral("settei/Taisho.txt"))),
            toCp932(QString::fromUtf8("地層面,亀裂,断層,,,,,,,,,,,,,,,\r\n")));
  EXPECT_EQ(fileBytes(card.path(QStringLiteral("chisou/20806_01.csv"))), "kept\r\n");

  // A fresh card gets both defaults.
  PdaDataSet fresh(home.file(QStringLiteral("fresh")));
  ASSERT_TRUE(fresh.makeFolders(&error));
  ASSERT_TRUE(fresh.writeDefaultSettings(defaultCardWriter(), &error));
  EXPECT_EQ(fileBytes(fresh.path(QStringLiteral("settei/Chiso.txt"))), "a,b,c,d,,,,,,,,,,,,,,\r\n");
  // writeTileFolderNote writes the given path followed by CR LF into pdasettei.ini at the card
  // root.
  ASSERT_TRUE(fresh.writeTileFolderNote(defaultCardWriter(), QStringLiteral("/data/tiles"), &error));
  EXPECT_EQ(fileBytes(fresh.path(QStringLiteral("pdasettei.ini"))), "/data/tiles\r\n");
}

TEST(SdCard, AFullCardKeepsTheOldFileAndNamesTheFailedOne) {
  TempHome home;
  PdaDataSet card(home.file(QStringLiteral("card")));
  QString error;
  ASSERT_TRUE(card.makeFolders(&error));
  writeFileBytes(card.path(QStringLiteral("pdasettei.ini")), "/old\r\n");
  // With this writer the write fails: the call returns false, the error names pdasettei.ini, the
  // old bytes stay and no other file is listed in the root.
  test::LimitedWriter full(3);
  EXPECT_FALSE(card.writeTileFolderNote(full, QStringLiteral("/data/tiles"), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("pdasettei.ini"))) << (error).toStdString();
  EXPECT_EQ(fileBytes(card.path(QStringLiteral("pdasettei.ini"))), "/old\r\n");
  EXPECT_EQ(QDir(card.root()).entryList(QDir::Files), QStringList{QStringLiteral("pdasettei.ini")});
}

// Batched or not, a card file is written under another name and renamed over the old one:
// a second name (hard link) of the old file keeps the old bytes. When the temporary name
// cannot be made, the batched write fails and the old file stays.
TEST(SdCard, CardWritesReplaceTheFileAndAFailedOneKeepsIt) {
  {
    TempHome home;
    const QString file = home.file(QStringLiteral("pdasettei.ini"));
    writeFileBytes(file, "/old\r\n");
    // A folder where the temporary file would go: it cannot be made, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral(".part~")));
    CardWriter w;
    // The temporary name is taken by a folder, so the batched write has to fail with an error and
    // leave the old bytes.
    w.setBatched(true);
    QString error;
    EXPECT_FALSE(w.write(file, "/new\r\n", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(fileBytes(file), "/old\r\n");
  }
  for (const bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "batched" : "one by one");
    TempHome home;
    const QString file = home.file(QStringLiteral("pdasettei.ini")), second = home.file(QStringLiteral("second"));
    writeFileBytes(file, "/old\r\n");
    // A second name for the old file; where the file system refuses hard links the rest cannot be
    // checked, so the case is skipped.
    if (::link(QFile::encodeName(file).constData(), QFile::encodeName(second).constData()) != 0)
      GTEST_SKIP() << "the temporary folder takes no hard links: " << std::strerror(errno);
    CardWriter w;
    w.setBatched(batched);
    QString error;
    ASSERT_TRUE(w.write(file, "/new\r\n", &error)) << error.toStdString();
    EXPECT_EQ(fileBytes(file), "/new\r\n");
    // The second name still reads the old bytes only if the new bytes went into a new file that
    // took over the name, not into the old file.
    EXPECT_EQ(fileBytes(second), "/old\r\n") << "the old file was written into";
    // Hidden files are listed too, so a leftover temporary file would show here.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("pdasettei.ini"), QStringLiteral("second")}));
  }
}

TEST(SdCard, NamesFromDataMustBeOnePlainFileName) {
  // Rejected are the empty name, dot and dot-dot, either slash, a colon, a question mark, a
  // trailing dot and a control character; a non-ASCII name is accepted.
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {{"20806_01", true}, {"", false}, {".", false}, {"..", false}, {"a/b", false},
               {"..\\x", false}, {"a:b", false}, {"a?", false}, {"ab.", false}, {"\x01" "a", false}};
  for (const Case& c : cases) EXPECT_EQ(isSafeCardFileName(QString::fromLatin1(c.name)), c.ok) << c.name;
  EXPECT_TRUE(isSafeCardFileName(QString::fromUtf8("20地点_1")));
}

namespace {
// The plain writer with the kernel's copy standing in: refused with `refusal` from the
// call numbered `refuseFrom` on (0: every call), after copying what the real call copies.
class KernelCopyWriter : public CardWriter {
 public:
  KernelCopyWriter(int refusal, int refuseFrom) : CardWriter(true, true), refusal_(refusal), refuseFrom_(refuseFrom) {}
  // Counts every copyRange call, refused or not, so the test can tell that the kernel's copy was
  // asked.
  std::atomic<int> calls{0};

 protected:
  // Calls are numbered from 0. Before refuseFrom_, the real copy runs but moves at most 1000
  // bytes, so the 77878-byte file takes at least 78 calls. From refuseFrom_ on, it sets errno to
  // refusal_ and returns -1. A refuseFrom of 0 refuses the first call, and 1 << 30 refuses none in
  // this file.
  long copyRange(int in, int out, unsigned long length) override {
    const int call = calls++;
    if (call < refuseFrom_) return CardWriter::copyRange(in, out, std::min(length, 1000ul));
    errno = refusal_;
    return -1;
  }

 private:
  const int refusal_, refuseFrom_;
};
}  // namespace

// A file copied in the kernel, or through a buffer where the kernel refuses it (another
// file system, an old kernel) or fails after part of it: the same bytes under the name,
// an old file replaced, no temporary file left.
TEST(SdCard, CopiedFilesHaveTheSameBytesWhereverTheKernelRefusesTheCopy) {
  // In the EIO case calls 0 and 1 copy up to 1000 bytes each and call 2 fails part way into the
  // file; the whole file is still expected under the name.
  const struct {
    const char* what;
    int refusal, refuseFrom;
  } cases[] = {
      {"copied in the kernel", 0, 1 << 30},     {"EXDEV", EXDEV, 0}, {"ENOSYS", ENOSYS, 0},
      {"EOPNOTSUPP", EOPNOTSUPP, 0},           {"EINVAL", EINVAL, 0},
      {"EIO after two calls, started over", EIO, 2},
  };
  QByteArray bytes;
  // 77878 is not a multiple of 1000, so the capped copy ends on a short chunk.
  for (int i = 0; i < 77878; ++i) bytes += static_cast<char>((i * 7 + i / 251) % 256);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempHome home;
    const QString source = home.file(QStringLiteral("tile.bmp")), target = home.file(QStringLiteral("card/0000.bmp"));
    writeFileBytes(source, bytes);
    writeFileBytes(target, "old");
    KernelCopyWriter w(c.refusal, c.refuseFrom);
    w.setBatched(true);
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Set to true first, so the test sees copyFile clear it on success.
    bool sourceFailed = true;
    QString error;
    EXPECT_TRUE(w.copyFile(fd, bytes.size(), target, &sourceFailed, &error)) << error.toStdString();
    ::close(fd);
    EXPECT_FALSE(sourceFailed);
    EXPECT_GT(w.calls.load(), 0) << "the kernel's copy was asked";
    EXPECT_EQ(fileBytes(target), bytes);
    EXPECT_EQ(QDir(home.file(QStringLiteral("card"))).entryList(QDir::Files | QDir::Hidden), QStringList{"0000.bmp"});
  }
}

// A failed copy says which side failed and leaves the old file and no temporary one.
TEST(SdCard, AFailedCopyTellsAnUnreadableSourceFromAnUnwritableCard) {
  const struct {
    const char* what;
    // A write-only descriptor makes reading the source fail, which should set sourceFailed. A
    // folder on the temporary name makes the card side fail, which should clear it.
    bool writeOnlySource, folderInTheWay;
    bool sourceFailed;
  } cases[] = {
      {"a source that cannot be read", true, false, true},
      {"a temporary name that cannot be made", false, true, false},
  };
  for (const bool kernel : {true, false})
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(kernel ? "in the kernel" : "through write()");
      TempHome home;
      const QString source = home.file(QStringLiteral("tile.bmp")), target = home.file(QStringLiteral("card/0000.bmp"));
      writeFileBytes(source, "new tile");
      writeFileBytes(target, "old");
      if (c.folderInTheWay) {
        ASSERT_TRUE(QDir().mkpath(target + QStringLiteral(".part~")));
      }
      CardWriter w(true, kernel);
      w.setBatched(true);
      const int fd = ::open(QFile::encodeName(source).constData(), (c.writeOnlySource ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      // Starts at the opposite of the expected value, so a flag that copyFile never sets fails the
      // check.
      bool sourceFailed = !c.sourceFailed;
      QString error;
      EXPECT_FALSE(w.copyFile(fd, 8, target, &sourceFailed, &error));
      ::close(fd);
      EXPECT_EQ(sourceFailed, c.sourceFailed);
      EXPECT_FALSE(error.isEmpty());
      EXPECT_EQ(fileBytes(target), "old");
      if (!c.folderInTheWay) {
        EXPECT_EQ(QDir(home.file(QStringLiteral("card"))).entryList(QDir::Files | QDir::Hidden), QStringList{"0000.bmp"});
      }
    }
}

namespace {
// The plain writer whose card may make no unnamed files, or refuse naming one by its
// descriptor; it notes what the card folder held while the first file was being copied.
class UnnamedWriter : public CardWriter {
 public:
  // An argument of 0 lets the real call run; any other value is set as errno and the call returns
  // -1.
  UnnamedWriter(QString folder, int unnamedRefusal, int linkRefusal)
      : CardWriter(true, true), folder_(std::move(folder)), unnamedRefusal_(unnamedRefusal), linkRefusal_(linkRefusal) {}
  // Counted so the test can tell how often the writer asked for an unnamed file and whether it
  // named one by its descriptor.
  int unnamedAsked = 0, linksAsked = 0;
  std::optional<QStringList> whileCopying;

 protected:
  long copyRange(int in, int out, unsigned long length) override {
    // Lists the card folder once, at the first copyRange, while the first file's bytes are going
    // in, with hidden entries and folders included.
    if (!whileCopying) whileCopying = QDir(folder_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    return CardWriter::copyRange(in, out, length);
  }
  int openUnnamed(int folder) override {
    ++unnamedAsked;
    if (unnamedRefusal_ == 0) return CardWriter::openUnnamed(folder);
    errno = unnamedRefusal_;
    return -1;
  }
  int linkByDescriptor(int file, int folder, const char* name) override {
    ++linksAsked;
    if (linkRefusal_ == 0) return CardWriter::linkByDescriptor(file, folder, name);
    errno = linkRefusal_;
    return -1;
  }

 private:
  QString folder_;
  int unnamedRefusal_, linkRefusal_;
};
}  // namespace

// Files copied into a card folder opened once: written unnamed and named when complete, or,
// on a card that makes no unnamed files, under a temporary name and renamed; either way the
// same bytes under the name, an old file replaced whole, nothing else left, and never a
// half-written file under the name.
TEST(SdCard, FilesCopiedIntoAFolderAppearOnlyWhole) {
  // After EOPNOTSUPP, EISDIR or EINVAL the writer asks once for the two files, after ENOSPC it
  // asks again, and with the seam it never asks. An empty whileCopying means the file being copied
  // had no name.
  const struct {
    const char* what;
    int unnamedRefusal, linkRefusal;
    bool oldFile, seam;
    int unnamedAsked;           // for the two files copied
    const char* whileCopying;   // what the folder held during the first copy, besides an old file
  } cases[] = {
      {"unnamed, named by its descriptor", 0, 0, false, false, 2, ""},
      {"unnamed, named through /proc where the descriptor alone is refused", 0, ENOENT, false, false, 2, ""},
      {"unnamed, the name taken: the old file replaced whole", 0, 0, true, false, 2, ""},
      {"a FAT card (EOPNOTSUPP): a temporary name, not asked again", EOPNOTSUPP, 0, false, false, 1, "0000.bmp.part~"},
      {"EISDIR", EISDIR, 0, true, false, 1, "0000.bmp.part~"},
      {"EINVAL", EINVAL, 0, false, false, 1, "0000.bmp.part~"},
      {"a full card: the temporary name tries, asked again", ENOSPC, 0, false, false, 2, "0000.bmp.part~"},
      {"a test's disk seam: every file goes through its rename", 0, 0, true, true, 0, "0000.bmp.part~"},
  };
  QByteArray bytes;
  for (int i = 0; i < 77878; ++i) bytes += static_cast<char>((i * 13 + i / 97) % 256);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempHome home;
    const QString source = home.file(QStringLiteral("tile.bmp")), card = home.file(QStringLiteral("card"));
    writeFileBytes(source, bytes);
    ASSERT_TRUE(QDir().mkpath(card));
    QStringList old;
    if (c.oldFile) {
      writeFileBytes(card + QStringLiteral("/0000.bmp"), "old");
      old << QStringLiteral("0000.bmp");
    }
    // The seam lives in an optional so it is made only for its case and lasts until that case
    // ends.
    std::optional<test::RefusedSaves> seam;
    if (c.seam) seam.emplace(home.file(QStringLiteral("elsewhere")));  // refuses nothing here
    UnnamedWriter w(card, c.unnamedRefusal, c.linkRefusal);
    w.setBatched(true);
    // The card folder is opened once, and both files are copied into it through the same
    // CardFolder.
    CardFolder folder(card);
    ASSERT_GE(folder.fd(), 0);
    for (const char* name : {"0000.bmp", "0001.bmp"}) {
      const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      bool sourceFailed = true;
      QString error;
      EXPECT_TRUE(w.copyFileInto(fd, bytes.size(), folder, name, &sourceFailed, &error)) << error.toStdString();
      ::close(fd);
      EXPECT_FALSE(sourceFailed);
      EXPECT_EQ(fileBytes(card + QLatin1Char('/') + QLatin1String(name)), bytes) << name;
    }
    EXPECT_EQ(w.unnamedAsked, c.unnamedAsked);
    // Where unnamed files are made, naming them has to go through linkByDescriptor, whether or not
    // it is refused.
    if (c.unnamedRefusal == 0 && !c.seam) {
      EXPECT_GT(w.linksAsked, 0);
    }
    ASSERT_TRUE(w.whileCopying);
    // The expected listing is any old file plus the temporary name, if the case has one, sorted to
    // compare with the folder's listing.
    QStringList during = old;
    if (*c.whileCopying) during << QString::fromLatin1(c.whileCopying);
    during.sort();
    EXPECT_EQ(*w.whileCopying, during) << "a half-written file had a name";
    EXPECT_EQ(QDir(card).entryList(QDir::Files | QDir::Hidden), (QStringList{"0000.bmp", "0001.bmp"}));
  }
}

// An unreadable source copied into a folder: said so, the old file kept, nothing left.
TEST(SdCard, AnUnreadableSourceCopiedIntoAFolderLeavesTheOldFile) {
  TempHome home;
  const QString source = home.file(QStringLiteral("tile.bmp")), card = home.file(QStringLiteral("card"));
  writeFileBytes(source, "new tile");
  writeFileBytes(card + QStringLiteral("/0000.bmp"), "old");
  CardWriter w(true, true);
  w.setBatched(true);
  CardFolder folder(card);
  // Opened write-only, so reading the source fails; sourceFailed starts false so the test sees it
  // set, and the old file is expected to stay alone in the folder.
  const int fd = ::open(QFile::encodeName(source).constData(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  bool sourceFailed = false;
  QString error;
  EXPECT_FALSE(w.copyFileInto(fd, 8, folder, "0000.bmp", &sourceFailed, &error));
  ::close(fd);
  EXPECT_TRUE(sourceFailed);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(fileBytes(card + QStringLiteral("/0000.bmp")), QByteArray("old"));
  EXPECT_EQ(QDir(card).entryList(QDir::Files | QDir::Hidden), QStringList{"0000.bmp"});
}
