/*
 * Tests of reading and writing point files through PointTable. They cover deleting a single line
 * with deletePointLine, writing a table atomically, backing up every csv into a csv subfolder,
 * appending short records, and building registration numbers from dates, sheet codes and the
 * largest serial already used. The redraw tests drive the global pointTable() through a sequence
 * of steps. Each step calls the `chisoumen_read` form that fills that table, then compares the
 * result, via `describe`, with a fresh read into a local table. Edits to files that keep their
 * size and modification time must still be read again.
 */
#include "core/cp932.h"
#include "maps/device_context.h"
#include "maps/map_view.h"
#include "points/point_drawing.h"
#include "points/point_files.h"
#include "points/point_table.h"
#include "points/registration_number.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::rewriteKeepingSizeAndTime;
using vantrel::test::writeFileBytes;

namespace {

// Converts a string to CP932 bytes, the encoding point files are written in.
QByteArray cp(const QString& s) { return toCp932(s); }

// The y coordinate is fixed at 1, so records made here differ only by x and number.
QByteArray recordLine(double x, const QString& number) {
  PointRecord r;
  r.x = x;
  r.y = 1;
  r.number = number;
  return cp(formatPointLine(r));
}

}  // namespace

// The -9999 lines are skipped by the read and become no entries. Entries are numbered from 1, so
// at(2) is B, which sits on the fourth line of the file.
TEST(PointFileDelete, RemovesExactlyTheChosenLineAmongSkippedOnes) {
  TempHome home;
  const QString p = home.file("chisou_men/a.csv");
  const QByteArray a = recordLine(1, "A"), b = recordLine(2, "B"), c = recordLine(3, "C");
  const QByteArray skipped = "1,-9999,x,";
  writeFileBytes(p, skipped + "\r\n" + a + "\r\n" + skipped + "\r\n" + b + "\r\n" + c + "\r\n");
  PointTable t;
  // The count of 1 reads only the first path of the list.
  chisoumen_read(t, 1, {p});
  ASSERT_EQ(t.count(), 3);
  ASSERT_EQ(t.at(2).number, "B");
  EXPECT_EQ(deletePointLine(t.at(2), p), LineDelete::Deleted);
  EXPECT_EQ(fileBytes(p), skipped + "\r\n" + a + "\r\n" + skipped + "\r\n" + c + "\r\n")
      << "B alone is gone; the skipped lines stay where they were";
}

TEST(PointFileDelete, FindsTheLineAgainWhenTheFileChangedAndRefusesAStranger) {
  TempHome home;
  const QString p = home.file("a.csv");
  const QByteArray a = recordLine(1, "A"), b = recordLine(2, "B");
  writeFileBytes(p, a + "\r\n" + b + "\r\n");
  PointTable t;
  chisoumen_read(t, 1, {p});
  // The entry is copied before the file changes, so it holds the line index and bytes of the old
  // read.
  const PointEntry b2 = t.at(2);
  // Another writer put a line in front.
  writeFileBytes(p, recordLine(9, "Z") + "\r\n" + a + "\r\n" + b + "\r\n");
  EXPECT_EQ(deletePointLine(b2, p), LineDelete::Deleted);
  EXPECT_EQ(fileBytes(p), recordLine(9, "Z") + "\r\n" + a + "\r\n");

  // Once B is gone, a second delete finds nothing and writes nothing.
  EXPECT_EQ(deletePointLine(b2, p), LineDelete::NotInFile);
  EXPECT_EQ(fileBytes(p), recordLine(9, "Z") + "\r\n" + a + "\r\n");
  PointEntry fresh;
  // A default entry has no line or bytes to look for.
  EXPECT_EQ(deletePointLine(fresh, p), LineDelete::NotInFile) << "a new entry was never in the file";
}

// The point was changed by another window after the map read it (the clinometer wrote its
// attitude, the panel moved it): the delete still finds it by its number, and takes that
// line alone.
TEST(PointFileDelete, FindsAPointAnotherWindowChangedSinceTheRead) {
  TempHome home;
  const QString p = home.file("chisou_men/a.csv");
  const QByteArray a = recordLine(1, "A"), b = recordLine(2, "B");
  writeFileBytes(p, a + "\r\n" + b + "\r\n");
  PointTable t;
  chisoumen_read(t, 1, {p});
  ASSERT_EQ(t.count(), 2);
  // The changed line keeps B's number but has a new x, and another line is put in front of it, so
  // neither its bytes nor its index match the read.
  const QByteArray changed = recordLine(5, "B"), other = recordLine(9, "Z");
  writeFileBytes(p, other + "\r\n" + a + "\r\n" + changed + "\r\n");
  EXPECT_EQ(deletePointLine(t.at(2), p), LineDelete::Deleted);
  EXPECT_EQ(fileBytes(p), other + "\r\n" + a + "\r\n");
}

TEST(PointFileSave, WritesEveryEntryButTheRemovedOnes) {
  PointTable t;
  // The entry with x -9999 counts as removed.
  for (double x : {1.0, -9999.0, 3.0}) t.at(t.append()).x = x;
  // Source 1 marks an entry read from another file; the defaults are written.
  t.at(t.append()).source = 1;
  EXPECT_EQ(pointFileBytes(t), cp(formatPointLine(t.at(1))) + "\r\n" + cp(formatPointLine(t.at(3))) + "\r\n")
      << "X -9999 is left out, and so is the entry of another file";
}

TEST(PointFileSave, WritesAtomicallyAndKeepsTheOldFileOnFailure) {
  TempHome home;
  const QString p = home.file("chisou_men/a.csv");
  writeFileBytes(p, "old\r\n");
  PointTable t;
  t.append();
  QString err;
  // A folder that does not exist makes the write fail and fills the error text.
  EXPECT_FALSE(writePointFile(t, home.file("chisou_men/missing/a.csv"), &err));
  EXPECT_FALSE(err.isEmpty());
  // A successful write replaces the old bytes with the table's single line.
  ASSERT_TRUE(writePointFile(t, p, &err)) << err.toStdString();
  EXPECT_EQ(fileBytes(p), cp(formatPointLine(t.at(1))) + "\r\n");
  // Neither a *.tmp file nor a hidden file is left in the folder after the write.
  EXPECT_TRUE(QDir(home.file("chisou_men")).entryList({"*.tmp", ".*"}, QDir::Files | QDir::Hidden).isEmpty())
      << "no temporary file left behind";
}

// The match on .csv ignores case, so B.CSV is copied and c.txt is not. The stale copy is
// overwritten, and an empty list returned means no file failed.
TEST(PointFileBackup, CopiesEveryCsvIntoTheBackupFolder) {
  TempHome home;
  const QString dir = home.file("chisou_men");
  writeFileBytes(dir + "/a.csv", "one\r\n");
  writeFileBytes(dir + "/B.CSV", "two\r\n");
  writeFileBytes(dir + "/c.txt", "not a point file\r\n");
  writeFileBytes(dir + "/empty.csv", "");
  writeFileBytes(dir + "/csv/a.csv", "stale\r\n");
  EXPECT_TRUE(backupPointFiles(dir).isEmpty());
  EXPECT_EQ(fileBytes(dir + "/csv/a.csv"), "one\r\n");
  EXPECT_EQ(fileBytes(dir + "/csv/B.CSV"), "two\r\n");
  EXPECT_FALSE(QFile::exists(dir + "/csv/c.txt"));
  EXPECT_TRUE(QFile::exists(dir + "/csv/empty.csv")) << "an empty point file is copied too";
  // A missing source file returns true.
  EXPECT_TRUE(backupPointFile(dir, "missing.csv")) << "nothing to copy is no failure";
}

TEST(PointFileCopy, AppendsTheShortRecordAndDropsMarkedLines) {
  TempHome home;
  const QString target = home.file("chisou_men/other.csv");
  QDir().mkpath(home.file("chisou_men"));
  // The record starts with "1," and then joins the fields with commas as given, so the leading
  // space of " 100.5" is kept.
  const QString rec = shortRecord({" 100.5", "200", "12", QString::fromUtf8("砂岩"), QString::fromUtf8("断層"), "N10E",
                                   "80W", "261211-001"});
  EXPECT_EQ(rec, QString::fromUtf8("1, 100.5,200,12,砂岩,断層,N10E,80W,261211-001"));
  ASSERT_TRUE(appendShortRecord(target, rec));
  EXPECT_EQ(fileBytes(target), cp(rec) + "\r\n") << "a missing target is created";
  // This existing file holds a marked line between two kept ones.
  writeFileBytes(target, "keep,1\r\nx,-9999,\r\nkeep,2\r\n");
  ASSERT_TRUE(appendShortRecord(target, rec));
  // Appending also drops the marked line and keeps the rest in order.
  EXPECT_EQ(fileBytes(target), "keep,1\r\nkeep,2\r\n" + cp(rec) + "\r\n");
  PointTable t;
  // Reading the appended file back, the short record becomes the third entry.
  chisoumen_read(t, 1, {target});
  ASSERT_EQ(t.count(), 3);
  EXPECT_EQ(t.at(3).x, 100.5);
  EXPECT_EQ(t.at(3).number, "261211-001");
  EXPECT_EQ(t.at(3).label, "");
  EXPECT_EQ(t.at(3).size, 2);
}

TEST(RegistrationNumber, DatePrefixAndASerialThatGainsADigit) {
  // The prefix is the two-digit year, month and day.
  EXPECT_EQ(datePrefix(QDate(2026, 12, 11)), "261211");
  EXPECT_EQ(datePrefix(QDate(2031, 1, 5)), "310105");
  struct Case {
    QString prefix;
    double largest;
    int digits;
    QString number;
  } cases[] = {
      {"261211", 0, 3, "261211-001"},       {"261211", 12, 3, "261211-013"},      {"261211", 998, 3, "261211-999"},
      {"261211", 999, 3, "261211-1000"},    {"261211", 1099, 3, "261211-1100"},   {"261211", 9999, 3, "261211-10000"},
      {"261211", 12.5, 3, "261211-013"},    {"53394525", 0, 2, "53394525-01"},    {"53394525", 98, 2, "53394525-99"},
      {"53394525", 99, 2, "53394525-100"},  {"53394525", 100, 2, "53394525-101"}, {"53394525", 999, 2, "53394525-1000"},
  };
  for (const Case& c : cases) EXPECT_EQ(nextNumber(c.prefix, c.largest, c.digits), c.number);
}

TEST(RegistrationNumber, ScansEveryCsvOfTheFolder) {
  TempHome home;
  const QString dir = home.file("chisou_men");
  // A folder that does not exist yields 0.
  EXPECT_EQ(largestSerial(dir, "261211", 8), 0) << "a missing folder";
  // 261210-050 has another prefix, so only 7 counts here.
  writeFileBytes(dir + "/a.csv", recordLine(1, "261211-007") + "\r\n" + recordLine(1, "261210-050") + "\r\n");
  // Text after '*' is ignored, so 12 counts, and "2612" carries no serial.
  writeFileBytes(dir + "/b.csv", recordLine(1, "261211-012*4") + "\r\n" + recordLine(1, "2612") + "\r\n");
  // The number field of a marked line counts too, which gives the largest value, 20.
  writeFileBytes(dir + "/c.csv", "1,2,3,4,5,6,7,8,261211-020,-9999\r\n");
  // A .txt file is never scanned, so 500 is not seen.
  writeFileBytes(dir + "/d.txt", recordLine(1, "261211-500") + "\r\n");
  EXPECT_EQ(largestSerial(dir, "261211", 8), 20) << "marked lines count too; other files do not";
  QFile::remove(dir + "/c.csv");
  EXPECT_EQ(largestSerial(dir, "261211", 8), 12);
  writeFileBytes(dir + "/e.csv", recordLine(1, "53394525-03*1") + "\r\n");
  EXPECT_EQ(largestSerial(dir, "53394525", 10), 3);
  // A serial that gained a digit reads as the larger number, and the next one follows it.
  writeFileBytes(dir + "/f.csv", recordLine(1, "261211-999") + "\r\n" + recordLine(1, "261211-1000*2") + "\r\n");
  EXPECT_EQ(largestSerial(dir, "261211", 8), 1000);
  // From 1000 the next number is 1001 with no padding needed.
  EXPECT_EQ(nextNumber("261211", largestSerial(dir, "261211", 8), 3), "261211-1001");
  writeFileBytes(dir + "/g.csv", recordLine(1, "53394525-100") + "\r\n");
  EXPECT_EQ(nextNumber("53394525", largestSerial(dir, "53394525", 10), 2), "53394525-101");
}

TEST(RegistrationNumber, SheetCodeOfTheClickedPosition) {
  struct Case {
    const char* x;
    const char* y;
    const char* code;
  } cases[] = {
      {"13970000.00", "3572000.00", "53394555"},  // 139.70 E 35.72 N: north-east quarter of 533945
      {"13963000.00", "3568000.00", "53394500"},  // south-west quarter
      {"13976000.00", "3568000.00", "53394600"},  // the sheet to the east
  };
  for (const Case& c : cases) EXPECT_EQ(sheetCodeOf(c.x, c.y), c.code) << c.x << " " << c.y;
}

// The largest is taken from the labels, the text after '*'. Among 3, 12, empty, 2.5 and 7x it is
// 12.
TEST(RegistrationNumber, LargestMeasurementNumber) {
  PointTable t;
  EXPECT_EQ(largestMeasurementNumber(t), 0);
  for (const char* n : {"a*3", "b*12", "c*", "d", "e*2.5", "f*7x"}) {
    const int i = t.append();
    t.at(i).number = n;
    t.at(i).label = QString(n).section('*', 1);
  }
  EXPECT_EQ(largestMeasurementNumber(t), 12);
  t.at(t.append()).label = "12.5";
  // 12.5 rounds half to even, to 12, and 13.5 to 14.
  EXPECT_EQ(largestMeasurementNumber(t), 12) << "rounded half to even";
  t.at(t.append()).label = "13.5";
  EXPECT_EQ(largestMeasurementNumber(t), 14);
}

namespace {

// Everything an entry and a kept line hold, so two tables compare whole.
QString describe(const PointTable& t) {
  // The read's report counters come first, so a difference in what was unreadable or kept shows
  // too.
  QString s = t.path + QStringLiteral("|%1|%2|%3|%4\n")
                           .arg(t.report.unreadable)
                           .arg(t.report.keptWhole)
                           .arg(t.report.boundedCounts)
                           .arg(t.report.overCapacity);
  for (const PointEntry& e : t.entries())
    s += formatPointLine(e) + QStringLiteral("|%1|%2|%3|%4|%5|%6\n")
                                  .arg(e.source)
                                  .arg(e.fileLine)
                                  .arg(QString::fromLatin1(e.raw.toHex()))
                                  .arg(e.keepRaw)
                                  .arg(e.reserved)
                                  .arg(e.label);
  // The kept lines are listed with the entry each follows and their file line and bytes.
  for (const KeptLine& k : t.kept)
    s += QStringLiteral("kept %1 %2 %3\n").arg(k.afterEntry).arg(k.fileLine).arg(QString::fromLatin1(k.raw.toHex()));
  return s;
}

// Reads into a new local table, leaving the global pointTable() alone.
QString freshRead(int count, const QStringList& paths) {
  PointTable t;
  chisoumen_read(t, count, paths);
  return describe(t);
}

// Rewrites the file in place (same inode) with bytes of the same length and puts its
// modification time back.
void editKeepingSizeAndTime(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // ReadWrite does not truncate, so the same inode is overwritten in place.
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  const QDateTime when = f.fileTime(QFileDevice::FileModificationTime);
  // The new bytes must be exactly as long as the file, so its size stays the same.
  ASSERT_EQ(f.size(), bytes.size());
  ASSERT_EQ(f.write(bytes), bytes.size());
  f.flush();
  // The modification time read before the write is put back.
  ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
  f.close();
  // Checks the time actually came back, or the test would not prove that the content alone is
  // compared.
  ASSERT_EQ(QFileInfo(path).lastModified(), when);
}

}  // namespace

// The full redraw's read copies its last table while the files hold the same bytes; any
// edit, even one that keeps the size and the time, is read again, and the table always
// equals a fresh read (changes made in the table since are dropped, as a read drops them).
TEST(PointFileRedrawRead, TableEqualsAFreshReadAcrossEdits) {
  TempHome home;
  const QString p = home.file("chisou_men/pts.csv");
  const QString q = home.file("chisou_men/ref.csv");
  // The length is given because the bytes end inside a character.
  const QByteArray bad("1,2,\x81", 5);  // unreadable: kept, not shown
  const QByteArray a = recordLine(1, "A1"), b = recordLine(2, "B1");
  writeFileBytes(p, a + "\r\n" + bad + "\r\n" + "1,-9999,x\r\n" + b + "\r\n");
  writeFileBytes(q, recordLine(5, "R1") + "\r\n");
  const QStringList both{p, q};

  struct Step {
    const char* what;
    int count;
    std::function<void()> change;
  };
  // count is how many paths of `both` each read takes.
  const Step steps[] = {
      {"first read", 1, [] {}},
      {"unchanged file, table edited meanwhile", 1,
       [] {
         // These edits are made only in the table; the next read must drop them, because the file
         // is unchanged.
         pointTable().at(1).number = QStringLiteral("edited");
         pointTable().at(pointTable().append()).reserved = true;
       }},
      // The clinometer wrote its attitude into the shown table; the file was not saved.
      {"unchanged file, a strike changed in the table", 1, [] { pointTable().at(1).strike = QStringLiteral("N80W"); }},
      {"unchanged file, a dip changed in the table", 1, [] { pointTable().at(2).dip = QStringLiteral("70S"); }},
      {"same size and time, other bytes", 1,
       [&] { editKeepingSizeAndTime(p, recordLine(1, "A2") + "\r\n" + bad + "\r\n" + "1,-9999,x\r\n" + b + "\r\n"); }},
      {"a second file read as well", 2, [] {}},
      {"the second file edited, same size and time", 2,
       [&] { editKeepingSizeAndTime(q, recordLine(5, "R2") + "\r\n"); }},
      {"the point file removed", 2, [&] { QFile::remove(p); }},
  };
  QString previous;
  for (const Step& s : steps) {
    s.change();
    // This form fills the global pointTable().
    chisoumen_read(s.count, both);
    const QString fresh = freshRead(s.count, both);
    EXPECT_EQ(describe(pointTable()), fresh) << s.what;
    // Only steps whose file bytes changed must differ from the step before. "table edited
    // meanwhile" has no "edited," and so is not checked.
    if (std::string(s.what).find("edited,") != std::string::npos ||
        std::string(s.what).find("other bytes") != std::string::npos) {
      EXPECT_NE(fresh, previous) << s.what << ": the edit shows in the table";
    }
    previous = fresh;
  }
  // After p is removed, R2 from the second file is the only entry.
  EXPECT_EQ(pointTable().count(), 1) << "only the second file's entry is left";
  EXPECT_EQ(pointTable().at(1).number, "R2");
}

// The full redraw reads the point file alone and then with the reference files, again and
// again: both reads are kept, each always equals a fresh read of its own list, also after
// an edit that keeps the size and the time, and a list whose further files are missing
// or empty reads as the point file alone.
TEST(PointFileRedrawRead, AloneAndWithTheOtherFilesInTurn) {
  TempHome home;
  const QString p = home.file("chisou_men/pts.csv");
  const QString q = home.file("chisou_men/ref.csv");
  const QString none = home.file("chisou_men/none.csv");
  const QString empty = home.file("chisou_men/empty.csv");
  writeFileBytes(p, recordLine(1, "A1") + "\r\n" + recordLine(2, "B1") + "\r\n");
  writeFileBytes(q, recordLine(5, "R1") + "\r\n");
  writeFileBytes(empty, "");
  // idle lists p followed by a missing file and an empty one.
  const QStringList alone{p}, both{p, q}, idle{p, none, empty};
  // Kept to show at the end that the in-place edit of p was really read.
  const QString pointFileAlone = freshRead(1, alone);

  struct Step {
    const char* what;
    QStringList paths;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"alone", alone, [] {}},
      {"with the reference file", both, [] {}},
      {"alone again", alone, [] { pointTable().at(1).number = QStringLiteral("edited"); }},
      {"with it again", both, [] {}},
      {"a text changed in place", alone, [] { pointTable().at(2).number[0] = QLatin1Char('Z'); }},
      {"a number and a vertex changed", both,
       [] {
         pointTable().at(1).x += 1;
         pointTable().at(2).vx.push_back(3);
       }},
      {"an entry removed", alone, [] { pointTable().removeAt(1); }},
      {"with missing and empty files", idle, [] {}},
      {"alone, point file edited", alone,
       [&] { ASSERT_TRUE(rewriteKeepingSizeAndTime(p, recordLine(1, "A2") + "\r\n" + recordLine(2, "B1") + "\r\n")); }},
      {"with it, reference file edited", both,
       [&] { ASSERT_TRUE(rewriteKeepingSizeAndTime(q, recordLine(5, "R2") + "\r\n")); }},
      {"alone once more", alone, [] {}},
      {"with it once more", both, [] {}},
  };
  for (const Step& s : steps) {
    s.change();
    // The count is always the whole list.
    chisoumen_read(static_cast<int>(s.paths.size()), s.paths);
    EXPECT_EQ(describe(pointTable()), freshRead(static_cast<int>(s.paths.size()), s.paths)) << s.what;
  }
  EXPECT_NE(freshRead(1, alone), pointFileAlone) << "the edit shows";
  // The entries are A2 and B1 from p, then R2 from the reference file.
  EXPECT_EQ(pointTable().count(), 3);
  EXPECT_EQ(pointTable().at(1).number, "A2");
  EXPECT_EQ(pointTable().at(3).number, "R2");
}

// The drawing trims the strike and dip texts of the table it draws, and edits change it
// between redraws: neither reaches the read the redraw keeps, so the next redraw of the
// unchanged file gives a fresh read's table again, drawing after drawing.
TEST(PointFileRedrawRead, DrawingsAndEditsBetweenRedrawsLeaveTheKeptReadAsRead) {
  TempHome home;
  const QString p = home.file("chisou_men/pts.csv");
  PointRecord padded;
  padded.x = 1;
  padded.y = 1;
  padded.number = "A1";
  // The padded, lower-case texts are written as they are, for the drawing to trim.
  padded.strike = " n30e ";
  padded.dip = " 45w";
  writeFileBytes(p, cp(formatPointLine(padded)) + "\r\n" + recordLine(2, "B1") + "\r\n");
  const QStringList paths{p};
  const QString fresh = freshRead(1, paths);
  PointReadingCache cache;
  auto draw = [&] {
    QImage img(60, 60, QImage::Format_RGB32);
    img.fill(Qt::white);
    DeviceContext dc(&img);
    MapView view;
    view.view_scale = 1;
    view.axis_mode = 1;
    PointLayerServices services;
    // The declination is always 0 in these drawings.
    services.declination = [](double, double) { return std::optional<double>(0); };
    services.readings = &cache;
    // The drawing gets the global table, which it changes.
    chiten_out(dc, view, pointTable(), {}, services);
    dc.end();
  };
  for (int round = 0; round < 3; ++round) {
    chisoumen_read(1, paths);
    ASSERT_EQ(describe(pointTable()), fresh) << round;
    draw();
    // The drawing left the strike trimmed and upper-cased.
    EXPECT_EQ(std::as_const(pointTable()).at(1).strike, "N30E") << round;
    EXPECT_NE(describe(pointTable()), fresh) << round << ": the drawing trimmed the texts";
    // On the last round a table edit is added on top of the drawing's changes; the read after the
    // loop must drop it too.
    if (round == 2) pointTable().at(2).number = QStringLiteral("edited");
  }
  chisoumen_read(1, paths);
  EXPECT_EQ(describe(pointTable()), fresh);
}
