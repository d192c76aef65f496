/*
 * Checks code page 932 text conversion, line-based file reading and writing, the comma item
 * reader, the path helpers and the program folder lookup. Each test works in a TempHome scratch
 * folder. Files are written with writeFileBytes and read back with fileBytes, so the exact bytes
 * on disk can be compared. Saves are expected to go to a new file that is renamed over the old
 * one. A missing folder, a full disk or a write-protected folder therefore leaves the old bytes in
 * place, and a hard link to the old file keeps its old contents.
 */
#include "core/cp932.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/textfile.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace vantrel;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

// The known byte sequences pin the encoding in both directions. A byte that cannot be decoded
// becomes "?" and the call does not fail. This holds for a lead byte cut off at the end (0x81 with
// nothing after it) and for a byte that starts no character (0xa0).
TEST(Cp932, RoundTripAndKnownBytes) {
  EXPECT_EQ(toCp932(QString::fromUtf8("観測点")), QByteArray("\x8a\xcf\x91\xaa\x93\x5f"));
  EXPECT_EQ(toCp932(QString::fromUtf8("ｱ")), QByteArray("\xb1"));
  EXPECT_EQ(toCp932(QStringLiteral("C:\\data")), QByteArray("C:\\data")) << "backslash stays a backslash";
  EXPECT_EQ(fromCp932(QByteArray("\x8a\xcf\x91\xaa\x93\x5f")), QString::fromUtf8("観測点"));
  EXPECT_EQ(fromCp932(QByteArray("a\x81")), QString("a?")) << "a cut two-byte character";
  EXPECT_EQ(fromCp932(QByteArray("\xa0z")), QString("?z"));
}

// Each pair must decode to exactly one character and encode back to the same two bytes. A
// conversion that used another table would therefore fail either the character check or the round
// trip.
TEST(Cp932, CharactersThatDifferFromPlainShiftJis) {
  // Code page 932 maps these bytes to the full-width forms, not to the JIS ones.
  struct Case {
    const char* bytes;
    char16_t unicode;
  };
  for (const auto& c : std::vector<Case>{{"\x81\x60", u'\uFF5E'},    // ～
                                         {"\x81\x61", u'\u2225'},    // ∥
                                         {"\x81\x7c", u'\uFF0D'},    // －
                                         {"\x81\x8f", u'\uFFE5'},    // ￥
                                         {"\x87\x40", u'\u2460'},    // ① (NEC special row)
                                         {"\xfa\x40", u'\u2170'}}) {  // ⅰ (IBM extension)
    const QByteArray b(c.bytes);
    const QString s = fromCp932(b);
    // This is an ASSERT so that at(0) below is never reached on an empty or longer result.
    ASSERT_EQ(s.size(), 1) << c.bytes;
    EXPECT_EQ(s.at(0).unicode(), c.unicode);
    EXPECT_EQ(toCp932(s), b);
  }
}

TEST(TextFile, JapaneseFileRoundTripKeepsEveryByte) {
  TempHome home;
  QByteArray bytes;
  // Walks every trail byte of four lead bytes and skips 0x7f, which is not a trail byte. It also
  // skips any pair that the lenient decoder turns into "?". What remains is every assigned
  // character of those rows.
  for (int lead = 0x81; lead <= 0x84; ++lead)  // symbols, kana, Greek and Cyrillic rows
    for (int trail = 0x40; trail <= 0xfc; ++trail) {
      if (trail == 0x7f) continue;
      const QByteArray ch = QByteArray(1, char(lead)) + QByteArray(1, char(trail));
      // Comparing with a single "?" works because the lenient decode of an unassigned pair is
      // exactly that one character, as the first test shows.
      if (fromCp932(ch) == QLatin1String("?")) continue;  // unassigned in the code page
      bytes += ch;
    }
  bytes += QByteArray("\x88\x9f\x8c\x9f\xea\xa4 \xb1\xb2\xb3\\");  // kanji, half-width kana, backslash
  const QString path = home.file("jp.txt");
  // The trailing CR LF makes readLines return exactly one line. writeLines must then add the same
  // CR LF back for the byte comparison to hold.
  writeFileBytes(path, bytes + "\r\n");
  auto lines = readLines(path);
  ASSERT_TRUE(lines && lines->size() == 1);
  ASSERT_TRUE(writeLines(home.file("back.txt"), *lines));
  EXPECT_EQ(fileBytes(home.file("back.txt")), bytes + "\r\n");
}

TEST(TextFile, UnreadableInputFailsCleanly) {
  TempHome home;
  EXPECT_FALSE(readLines(home.file("missing.csv")).has_value());
  EXPECT_FALSE(ItemReader::open(home.file("missing.csv")).has_value());
  // The length 8 is passed explicitly because the data holds a zero byte, and the plain const
  // char* constructor would stop there. The read still succeeds, and the 0xa0 after the comma
  // comes back as "?".
  writeFileBytes(home.file("junk.csv"), QByteArray("\xff\xfe\x00\x81,\xa0\r\n", 8));
  auto lines = readLines(home.file("junk.csv"));
  ASSERT_TRUE(lines.has_value());
  ASSERT_EQ(lines->size(), 1);
  EXPECT_TRUE(lines->at(0).endsWith(QLatin1String(",?")));
}

TEST(Cp932, StrictDecodeTellsInvalidBytes) {
  struct Case {
    QByteArray bytes;
    bool ok;
  } cases[] = {
      {QByteArray(""), true},
      {QByteArray("plain, 1 ,"), true},
      {QByteArray("\x8a\xcf\x91\xaa\x93\x5f"), true},
      {QByteArray("a\x81"), false},
      {QByteArray("\xa0z"), false},
      {QByteArray("\x8a\xcf\xff"), false},
  };
  for (const auto& c : cases) {
    // ok starts as the opposite of the expected value. This proves fromCp932 writes the flag both
    // when the bytes are valid and when they are not.
    bool ok = !c.ok;
    const QString text = fromCp932(c.bytes, &ok);
    EXPECT_EQ(ok, c.ok) << c.bytes.toHex().toStdString();
    // The strict call only reports through the flag; its text equals the lenient decode, with "?"
    // for bad bytes.
    EXPECT_EQ(text, fromCp932(c.bytes)) << "the lenient text is the same";
  }
}

TEST(TextFile, WritesCp932WithCrLfAndReadsBack) {
  TempHome home;
  const QString p = home.file("sub.csv");
  QString err;
  // writeLines encodes to code page 932 and ends every line with CR LF, the last line included.
  // Spaces and commas inside a line are kept as they are.
  ASSERT_TRUE(writeLines(p, {QString::fromUtf8("砂岩, 5 ,"), QString("last")}, &err)) << err.toStdString();
  EXPECT_EQ(fileBytes(p), QByteArray("\x8d\xbb\x8a\xe2, 5 ,\r\nlast\r\n"));
  auto lines = readLines(p);
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(*lines, (QStringList{QString::fromUtf8("砂岩, 5 ,"), "last"}));
}

TEST(TextFile, SplitLinesAcceptsEveryLineEnd) {
  EXPECT_EQ(splitLines("a\r\nb\nc\rd"), (QStringList{"a", "b", "c", "d"}));
  // "a\r\n\r\n" gives two lines, not three. The empty line between the two CR LF pairs is kept,
  // but a final line end does not start another line.
  EXPECT_EQ(splitLines("a\r\n\r\n"), (QStringList{"a", ""}));
  EXPECT_TRUE(splitLines("").isEmpty());
}

TEST(TextFile, ExistsOnlyWithContent) {
  TempHome home;
  EXPECT_FALSE(fileExists(home.file("missing")));
  writeFileBytes(home.file("empty"), QByteArray());
  // fileExists is false for a zero-byte file as well as for a missing one.
  EXPECT_FALSE(fileExists(home.file("empty")));
  writeFileBytes(home.file("full"), "x");
  EXPECT_TRUE(fileExists(home.file("full")));
  EXPECT_FALSE(fileExists(home.path())) << "a folder is not a file";
}

TEST(TextFile, FailedWriteKeepsTheOldFile) {
  TempHome home;
  const QString p = home.file("keep.ini");
  ASSERT_TRUE(writeLines(p, {"old"}));
  // A folder where the file should be: the write fails, nothing is half-written.
  QString err;
  // The parent folder "nofolder" does not exist, so the write must fail and fill err. The earlier
  // file p is then checked to still hold its bytes.
  EXPECT_FALSE(writeLines(home.file("nofolder/x.ini"), {"new"}, &err));
  EXPECT_FALSE(err.isEmpty());
  EXPECT_EQ(fileBytes(p), QByteArray("old\r\n"));
}

// A full disk: the save fails with a reason and the old file keeps its bytes. A small
// tmpfs stands for the disk; mounting one needs root.
TEST(TextFile, SaveOnAFullDiskFailsAndKeepsTheOldFile) {
  const test::SmallDisk disk(QStringLiteral("64k"));
  // SmallDisk gives an empty path when it could not mount the tmpfs, and why() then holds the
  // reason for skipping.
  if (disk.path().isEmpty()) GTEST_SKIP() << disk.why();

  const QString p = disk.path() + QStringLiteral("/points.csv");
  ASSERT_TRUE(writeLines(p, {"old"}));
  // The disk filled up, then saves both small (held in the write buffer until the end)
  // and large.
  {
    QFile filler(disk.path() + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray page(4096, 'f');
    // Writes 4 KiB pages and flushes after each one, until a write or a flush falls short and the
    // disk is full. The file is closed when the block ends.
    while (filler.write(page) == page.size() && filler.flush()) {
    }
  }
  for (const qsizetype size : {qsizetype(8 * 1024), qsizetype(200 * 1024)}) {
    QString err;
    // Both sizes must report failure, give a reason and leave points.csv with its previous bytes.
    EXPECT_FALSE(writeBytes(p, QByteArray(size, 'x'), &err)) << size << ": a save that did not fit was reported as done";
    EXPECT_FALSE(err.isEmpty()) << size;
    EXPECT_TRUE(fileBytes(p) == QByteArray("old\r\n")) << size << ": the old file was replaced";
  }
  // Hidden entries are listed too, so a temporary file left by a failed save would show up next to
  // the filler and the target.
  EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"filler", "points.csv"}));
}

// A save goes to a new file renamed over the old one, never into the old file's bytes: a
// second name (hard link) of the old file still holds the old bytes afterwards. This holds
// whoever runs the test, root included.
TEST(TextFile, SaveReplacesTheFileInsteadOfWritingIntoIt) {
  TempHome home;
  const QString p = home.file("keep.ini"), link = home.file("keep.lnk");
  ASSERT_TRUE(writeLines(p, {"old"}));
  // ::link gives the same file a second name. If a save wrote into the existing file, both names
  // would then show the new bytes.
  if (::link(QFile::encodeName(p).constData(), QFile::encodeName(link).constData()) != 0)
    GTEST_SKIP() << "the temporary folder takes no hard links: " << std::strerror(errno);
  ASSERT_TRUE(writeLines(p, {"new", "longer"}));
  EXPECT_EQ(fileBytes(p), QByteArray("new\r\nlonger\r\n"));
  EXPECT_EQ(fileBytes(link), QByteArray("old\r\n")) << "the old file was written into";
  // writeBytes gets the same check as writeLines, and it writes the bytes exactly as given, with
  // no line end added.
  ASSERT_TRUE(writeBytes(p, "bytes"));
  EXPECT_EQ(fileBytes(p), QByteArray("bytes"));
  EXPECT_EQ(fileBytes(link), QByteArray("old\r\n")) << "the old file was written into";
  // After removing the two known names nothing may remain, so no temporary file from either save
  // is left over.
  QStringList left = QDir(home.path()).entryList(QDir::Files | QDir::Hidden);
  left.removeAll("keep.ini");
  left.removeAll("keep.lnk");
  EXPECT_TRUE(left.isEmpty()) << "left behind: " << left.join(' ').toStdString();
}

// A write-protected folder refuses the save and keeps the old file.
TEST(TextFile, WriteProtectedFolderRefusesTheSave) {
  TempHome home;
  const QString p = home.file("keep.ini");
  ASSERT_TRUE(writeLines(p, {"old"}));
  // RefusedSaves makes saves into this folder fail and counts them. The two calls below give the
  // count of 2.
  const test::RefusedSaves refused(home.path());
  QString err;
  EXPECT_FALSE(writeLines(p, {"new"}, &err));
  EXPECT_FALSE(err.isEmpty());
  bool written = true;
  // The content "other" differs from "old\r\n", so a changed-content check cannot skip the write.
  // written starts as true to prove it is set to false on refusal.
  EXPECT_FALSE(writeBytesIfChanged(p, "other", &err, &written));
  EXPECT_FALSE(written);
  EXPECT_EQ(refused.refusals(), 2);
  EXPECT_EQ(fileBytes(p), QByteArray("old\r\n"));
}

TEST(ItemReader, ItemsEndAtCommaOrLineEnd) {
  // Items are trimmed of spaces. A quoted item keeps its comma, and the text after the closing
  // quote up to the next comma ("tail") is dropped. nextLine takes the rest of the line as it
  // stands, backslashes included. next() at the end gives an empty string instead of failing.
  ItemReader r(QString::fromUtf8(" 5 , abc ,\r\n\"x, y\" tail,True\r\n\r\n-2.5\r\nC:\\map\\"));
  EXPECT_EQ(r.next(), "5");
  EXPECT_EQ(r.next(), "abc");
  EXPECT_EQ(r.next(), "x, y");
  EXPECT_EQ(r.next(), "True");
  EXPECT_EQ(r.next(), "") << "an empty line is an empty item";
  EXPECT_EQ(r.next(), "-2.5");
  EXPECT_FALSE(r.atEnd());
  EXPECT_EQ(r.nextLine(), "C:\\map\\");
  EXPECT_TRUE(r.atEnd());
  EXPECT_EQ(r.next(), "");
}

TEST(Paths, JoinSplitAndSafety) {
  EXPECT_EQ(joinPath("a", "b"), "a/b");
  // Slashes at each joint collapse to one, so "a/" with "/b" gives "a/b".
  EXPECT_EQ(joinPath("a/", "/b", "c"), "a/b/c");
  EXPECT_EQ(splitPath("C:\\data\\chisou_men/x.csv"), (QStringList{"C:", "data", "chisou_men", "x.csv"}));
  EXPECT_EQ(lastPathPart("C:\\data\\x.csv"), "x.csv");
  EXPECT_EQ(lastPathPart("/data/y.csv"), "y.csv");
  struct Case {
    QString name;
    bool safe;
  };
  // isSafeComponent refuses empty, "." and "..", either kind of slash, a drive colon and a control
  // character. It accepts ".." inside a longer name and accepts non-ASCII names.
  for (const auto& c : std::vector<Case>{{"533946", true},
                                         {QString::fromUtf8("地層.csv"), true},
                                         {"a..b", true},
                                         {"", false},
                                         {".", false},
                                         {"..", false},
                                         {"a/b", false},
                                         {"a\\b", false},
                                         {"C:x", false},
                                         {QString("a") + QChar(7), false}})
    EXPECT_EQ(isSafeComponent(c.name), c.safe) << c.name.toStdString();
}

TEST(Paths, CaseInsensitiveLookup) {
  TempHome home;
  writeFileBytes(home.file("MAP/533946.BMP"), "x");
  EXPECT_EQ(findCaseInsensitive(home.file("MAP"), "533946.bmp"), home.file("MAP/533946.BMP"));
  writeFileBytes(home.file("MAP/533946.bmp"), "y");
  EXPECT_EQ(findCaseInsensitive(home.file("MAP"), "533946.bmp"), home.file("MAP/533946.bmp")) << "exact wins";
  // With no match at all, the folder joined with the requested name, as given, comes back.
  EXPECT_EQ(findCaseInsensitive(home.file("MAP"), "none.bmp"), home.file("MAP/none.bmp"));
  // Without the exact name, among names differing only in case the first in name order.
  writeFileBytes(home.file("INI/set.INI"), "a");
  writeFileBytes(home.file("INI/SET.ini"), "b");
  // The 300 extra files make the folder larger. The expected answer is the first entry QDir lists
  // for the filter "set.ini", and the next check keeps it one of the two case variants.
  for (int i = 0; i < 300; ++i) writeFileBytes(home.file(QStringLiteral("INI/%1.bmp").arg(i, 4, 10, QLatin1Char('0'))), "t");
  const QString found = findCaseInsensitive(home.file("INI"), "set.ini");
  EXPECT_EQ(found, home.file("INI/") + QDir(home.file("INI")).entryList({"set.ini"}, QDir::Files).value(0));
  EXPECT_TRUE(found == home.file("INI/SET.ini") || found == home.file("INI/set.INI")) << found.toStdString();
  writeFileBytes(home.file("ONE/0000.bmp"), "t");
  writeFileBytes(home.file("ONE/Set.Ini"), "c");
  // With a single case variant in the folder, that variant is returned.
  EXPECT_EQ(findCaseInsensitive(home.file("ONE"), "set.ini"), home.file("ONE/Set.Ini"));
}

TEST(ProgramFolder, FollowsVantrelHome) {
  TempHome home;
  // TempHome makes programFolder() its own folder, and programFile joins a name under it with a
  // forward slash.
  EXPECT_EQ(programFolder(), home.path());
  EXPECT_EQ(programFile("settei.ini"), home.path() + "/settei.ini");
}
