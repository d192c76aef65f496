#include "core/argument_path.h"
#include "core/cp932.h"
#include "core/textfile.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

// What a file of each kind gives the bounded reader: a FIFO with no writer and a device
// that never ends are refused without waiting or reading, a file beyond the bound too.
TEST(BoundedRead, OnlyRegularFilesWithinTheBoundAreRead) {
  TempHome home;
  writeFileBytes(home.file("ten.txt"), "0123456789");
  writeFileBytes(home.file("eleven.txt"), "0123456789a");
  writeFileBytes(home.file("empty.txt"), "");
  QDir().mkpath(home.file("folder"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(home.file("fifo")).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(home.file("fifo"), home.file("to_fifo")));
  ASSERT_TRUE(QFile::link(home.file("ten.txt"), home.file("to_ten")));
  struct Case {
    QString path;
    ReadFault whole, head;
    QByteArray bytes;  // what a whole read gives
  } cases[] = {
      {home.file("ten.txt"), ReadFault::None, ReadFault::None, "0123456789"},
      {home.file("to_ten"), ReadFault::None, ReadFault::None, "0123456789"},
      {home.file("eleven.txt"), ReadFault::TooLarge, ReadFault::None, ""},
      {home.file("empty.txt"), ReadFault::None, ReadFault::None, ""},
      {home.file("folder"), ReadFault::Folder, ReadFault::Folder, ""},
      {home.file("fifo"), ReadFault::NotRegular, ReadFault::NotRegular, ""},
      {home.file("to_fifo"), ReadFault::NotRegular, ReadFault::NotRegular, ""},
      {"/dev/zero", ReadFault::NotRegular, ReadFault::NotRegular, ""},
      {"/dev/null", ReadFault::NotRegular, ReadFault::NotRegular, ""},
      {home.file("missing.txt"), ReadFault::Missing, ReadFault::Missing, ""},
      {home.file("ten.txt/below"), ReadFault::Missing, ReadFault::Missing, ""},
      {QString(), ReadFault::Missing, ReadFault::Missing, ""},
  };
  for (const Case& c : cases) {
    const FileRead whole = readBoundedFile(c.path, 10);
    EXPECT_EQ(whole.fault, c.whole) << c.path.toStdString();
    EXPECT_EQ(whole.bytes, c.bytes) << c.path.toStdString();
    const FileRead head = readFileHead(c.path, 4);
    EXPECT_EQ(head.fault, c.head) << c.path.toStdString();
    if (head.ok()) {
      EXPECT_EQ(head.bytes, QByteArray("0123456789").left(QFileInfo(c.path).size() ? 4 : 0)) << c.path.toStdString();
    }
    // The text readers every window uses refuse the same files.
    EXPECT_EQ(readText(c.path, 10).has_value(), c.whole == ReadFault::None) << c.path.toStdString();
    EXPECT_EQ(readLines(c.path, 10).has_value(), c.whole == ReadFault::None) << c.path.toStdString();
    EXPECT_EQ(ItemReader::open(c.path, 10).has_value(), c.whole == ReadFault::None) << c.path.toStdString();
  }
}

// The text readers without a bound of their own still stop at the general one, and a file
// that is exactly at a bound is read whole.
TEST(BoundedRead, TheGeneralBoundHoldsForEveryTextReader) {
  TempHome home;
  QFile big(home.file("big.txt"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  ASSERT_TRUE(big.resize(kTextFileLimit + 1));  // sparse: no disk used
  big.close();
  FileRead fault;
  EXPECT_FALSE(readText(home.file("big.txt"), kTextFileLimit, &fault));
  EXPECT_EQ(fault.fault, ReadFault::TooLarge);
  EXPECT_FALSE(readLines(home.file("big.txt")));
  EXPECT_FALSE(ItemReader::open(home.file("big.txt")));
  // Its head is there to look at.
  EXPECT_EQ(readFileHead(home.file("big.txt"), 8).bytes, QByteArray(8, '\0'));
}

// A file that holds more than its size says (the system's own files say 0) is bounded by
// what is read, not by the size: beyond the bound it is refused, within it read whole.
TEST(BoundedRead, AFileHoldingMoreThanItsSizeIsBoundedByWhatIsRead) {
  const QString path = QStringLiteral("/proc/self/status");
  ASSERT_EQ(QFileInfo(path).size(), 0);
  struct Case {
    qint64 limit;
    ReadFault fault;
  } cases[] = {{16, ReadFault::TooLarge}, {1 << 20, ReadFault::None}};
  for (const Case& c : cases) {
    const FileRead r = readBoundedFile(path, c.limit);
    EXPECT_EQ(r.fault, c.fault) << c.limit;
    EXPECT_EQ(r.bytes.startsWith("Name:"), c.fault == ReadFault::None) << c.limit;
    EXPECT_EQ(readText(path, c.limit).has_value(), c.fault == ReadFault::None) << c.limit;
  }
}

TEST(BoundedRead, EachRefusalIsToldInBothLanguagesNamingTheFile) {
  const QString path = QStringLiteral("/media/card/survey.txt");
  struct Case {
    ReadFault fault;
    const char* english;
    const char* japanese;
  } cases[] = {
      {ReadFault::Missing, "was not found", "見つかりません"},
      {ReadFault::Folder, "is a folder", "フォルダです"},
      {ReadFault::NotRegular, "not an ordinary file", "通常のファイルではない"},
      {ReadFault::TooLarge, "at most 32 MB", "32 MB まで"},
      {ReadFault::Unreadable, "cannot be read", "読めません"},
  };
  for (const Case& c : cases) {
    FileRead r;
    r.fault = c.fault;
    r.limit = 32LL << 20;
    const QString en = readFaultText(r, path, true), ja = readFaultText(r, path, false);
    EXPECT_TRUE(en.contains(QString::fromUtf8(c.english)) && en.contains(path)) << en.toStdString();
    EXPECT_TRUE(ja.contains(QString::fromUtf8(c.japanese)) && ja.contains(path)) << ja.toStdString();
  }
}

// Items a file writes through quotedItem come back exactly, whatever quotes, commas and
// edge blanks they hold, and the item after them stays in its place.
TEST(ItemReader, QuotedItemsComeBackExactly) {
  const char* texts[] = {"plain", "", "\"B4", "/home/u/d\"q,c", "a,b", " edge ", "\tx\t", "\"", "\"\"", "a\"\"b",
                         ",", "end,", "\"quoted\"", "x\" tail", "日本語,\"語\"", "  "};
  for (const char* t : texts) {
    const QString text = QString::fromUtf8(t);
    ItemReader r(quotedItem(text) + QStringLiteral("\r\nnext,") + quotedItem(text) + QStringLiteral(",last\r\n"));
    r.takeDoubledQuotes();
    EXPECT_EQ(r.next(), text) << t;
    EXPECT_EQ(r.next(), QStringLiteral("next")) << t;
    EXPECT_EQ(r.next(), text) << t;
    EXPECT_EQ(r.next(), QStringLiteral("last")) << t;
    EXPECT_TRUE(r.atEnd()) << t;
  }
  // The other files are read as they always were: a doubled quote ends a quoted item there.
  ItemReader old(QStringLiteral("\"a\"\"b\",c"));
  EXPECT_EQ(old.next(), QStringLiteral("a"));
  EXPECT_EQ(old.next(), QStringLiteral("c"));
}

// A name on the command line in bytes that are no UTF-8 (code page 932 from a card) opens
// the file it names, keeps the names after it, and is shown as code page 932.
TEST(ArgumentPath, NamesInAnyBytesOpenTheFileTheyName) {
  TempHome home;
  const QByteArray base = QFile::encodeName(home.path());
  const QByteArray folder = base + "/" + toCp932(QString::fromUtf8("調査")) + "_" + toCp932(QString::fromUtf8("地点"));
  ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
  ASSERT_EQ(::mkdir((folder + "/chisou_men").constData(), 0700), 0);
  auto make = [](const QByteArray& name, const QByteArray& bytes) {
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << name.toStdString();
    ASSERT_EQ(::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
    ::close(fd);
  };
  const QByteArray cpFile = base + "/" + toCp932(QString::fromUtf8("面.txt"));
  make(folder + "/chisou_men/a.csv", "in the folder");
  make(cpFile, "named in cp932");
  make(base + "/plain.txt", "plain");

  struct Case {
    QByteArray arg;
    QByteArray holds;
    QString shown;
    bool byDescriptor;
    QString fileName;  // of the path the program opens
  } cases[] = {
      {folder + "/chisou_men/a.csv", "in the folder", home.path() + QString::fromUtf8("/調査_地点/chisou_men/a.csv"), true,
       "a.csv"},
      {cpFile, "named in cp932", home.path() + QString::fromUtf8("/面.txt"), true, ""},
      {base + "/plain.txt", "plain", home.path() + "/plain.txt", false, "plain.txt"},
  };
  for (const Case& c : cases) {
    const ArgumentPath a = argumentPath(c.arg);
    EXPECT_EQ(a.shown, c.shown);
    EXPECT_EQ(a.byDescriptor, c.byDescriptor) << a.path.toStdString();
    EXPECT_EQ(reachedByDescriptor(a.path), c.byDescriptor) << a.path.toStdString();
    EXPECT_EQ(shownPath(a.path), c.shown) << "named as the user knows it";
    EXPECT_FALSE(a.lost);
    EXPECT_EQ(readBoundedFile(a.path, 100).bytes, c.holds) << a.path.toStdString();
    if (!c.fileName.isEmpty()) {
      EXPECT_EQ(QFileInfo(a.path).fileName(), c.fileName);
    }
  }
  // The point file keeps its chisou_men, which says what kind of file it is.
  EXPECT_EQ(QFileInfo(argumentPath(folder + "/chisou_men/a.csv").path).dir().dirName(), QString("chisou_men"));
  // A name that names nothing and cannot be spelt is said to be lost.
  const ArgumentPath none = argumentPath(base + "/" + toCp932(QString::fromUtf8("無.txt")));
  EXPECT_TRUE(none.lost);
  EXPECT_EQ(none.shown, home.path() + QString::fromUtf8("/無.txt"));
  EXPECT_FALSE(readBoundedFile(none.path, 100).ok());
}

}  // namespace
