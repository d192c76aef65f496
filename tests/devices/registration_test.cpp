/*
 * Checks how clinometer records read from record-list lines are written into a PointTable. A
 * record overwrites the attitude and date of every point whose text after the star reads as its
 * ID. A record matching no ID but holding a northern, eastern position becomes one new point,
 * unless a point already sits there. Records with no usable position are counted as unplaced.
 * Entries from another point file, and entries not yet saved, are left alone. Saving keeps the
 * bytes of lines the records do not touch.
 */
#include "devices/registration.h"

#include "points/point_files.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::tiltrak;

namespace {

// The placeholder attitude N1E/1E shows whether a record overwrote the point. The label is the
// text after the first star, and stays empty when there is none.
PointEntry point(const QString& number, double x = 100, double y = 200) {
  PointEntry e;
  e.boundary = 1;
  e.x = x;
  e.y = y;
  e.number = number;
  const qsizetype star = number.indexOf(QLatin1Char('*'));
  if (star >= 0) e.label = number.mid(star + 1);
  e.strike = QStringLiteral("N1E");
  e.dip = QStringLiteral("1E");
  return e;
}

// Meant only for lines that parse, since the optional is dereferenced without a check.
ClinoRecord rec(const char* line) { return *recordFromListLine(QString::fromUtf8(line)); }

TEST(Registration, RecordPositionsAndTheirAbsence) {
  const ClinoRecord r = rec("12,P,N30E,45E,3,,,2008/02/28 10:15:30,1,0,0,,,,,,,3539.1234,N,13945.6789,E,");
  EXPECT_DOUBLE_EQ(r.id, 12);
  // 3539.1234 reads as 35 degrees 39.1234 minutes, which is 35.6520567 degrees, held times 100000.
  // Likewise 13945.6789 gives 13976131.5.
  EXPECT_DOUBLE_EQ(r.lat, 3565205.67);
  EXPECT_DOUBLE_EQ(r.lon, 13976131.5);
  // A void status, a south latitude or a west longitude each leave a negative value in place of a
  // position.
  EXPECT_LT(rec("1,P,a,b,c,,,d,1,0,0,,,,,,,-,-,-,-,").lat, 0) << "a void status has no position";
  EXPECT_LT(rec("1,P,a,b,c,,,d,1,0,0,,,,,,,3539.1,S,13945.6,E").lat, 0);
  EXPECT_LT(rec("1,P,a,b,c,,,d,1,0,0,,,,,,,3539.1,N,13945.6,W").lon, 0);
  EXPECT_FALSE(recordFromListLine(QStringLiteral("1,2,3,4")).has_value());
}

TEST(Registration, UpdatesEveryPointOfTheIdAndAddsOwnPositionsOnce) {
  PointTable t;
  // Both "12" and "012" read as ID 12, so record 12 updates both entries.
  t.entries().push_back(point(QStringLiteral("080228-001*12")));
  t.entries().push_back(point(QStringLiteral("080228-002*012")));
  // A label with no digits reads as 0, so record 0 updates this entry.
  t.entries().push_back(point(QStringLiteral("080228-003*x")));  // reads 0
  PointEntry other = point(QStringLiteral("x*12"));
  other.source = 1;  // another point file's record: shown, never touched
  t.entries().push_back(other);
  PointEntry unsaved = point(QStringLiteral("*12"));
  unsaved.reserved = true;  // a new entry not saved yet
  t.entries().push_back(unsaved);
  const std::vector<ClinoRecord> records{
      rec("12,L,N30E,45E,3,S20W,25,2008/02/28 10:15:30,1,0,0,,,,,,,3539.1234,N,13945.6789,E,"),
      rec("0,P,N10W,20W,3,-0-,,2008/02/28 10:16:00,1,0,7,,,,,,,,,,,"),
      rec("7,P,N5E,10E,3,,,2008/02/28 10:17:00,1,0,0,,,,,,,3539.1234,N,13945.6789,E,"),
      rec("8,P,N6E,10E,3,,,2008/02/28 10:18:00,1,0,0,,,,,,,3539.1234,N,13945.6789,E,"),
      rec("9,L,N6E,10E,3,S1W,,2008/02/28 10:19:00,1,0,0,,,,,,,3540.0000,N,13945.0000,E,")};
  const RegistrationResult r = registerRecords(t, records);
  // Records 7 and 9 are added as new points. Record 8 has record 7's position, so it is neither
  // added nor counted as unplaced. Record 12 carries a position too, but it is placed by its ID
  // and adds nothing.
  EXPECT_EQ(r.written, 5);  // two by ID 12, one by ID 0, two new points
  EXPECT_EQ(r.added, 2);
  EXPECT_EQ(r.unplaced, 0);
  ASSERT_EQ(t.count(), 7);
  for (int k : {1, 2}) {
    EXPECT_EQ(t.at(k).strike, QStringLiteral("N30E"));
    EXPECT_EQ(t.at(k).f22, QStringLiteral("S20W"));
    EXPECT_EQ(t.at(k).f23, QStringLiteral("25"));
    EXPECT_EQ(t.at(k).f21, QStringLiteral("2008/02/28 10:15:30"));
  }
  EXPECT_EQ(t.at(3).strike, QStringLiteral("N10W"));
  EXPECT_EQ(t.at(3).f19, QStringLiteral("1"));
  EXPECT_TRUE(t.at(3).f22.isEmpty());
  // Entries 4 and 5 keep the placeholder attitude, one from another file and one unsaved, even
  // though their label reads 12.
  EXPECT_EQ(t.at(4).strike, QStringLiteral("N1E"));
  EXPECT_EQ(t.at(5).strike, QStringLiteral("N1E"));
  const PointEntry& added = t.at(6);
  EXPECT_DOUBLE_EQ(added.x, 13976131.5);
  EXPECT_DOUBLE_EQ(added.y, 3565205.67);
  EXPECT_EQ(added.strike, QStringLiteral("N5E"));
  // A new point gets size 0 and an empty number. Its x is the longitude and its y the latitude.
  EXPECT_DOUBLE_EQ(added.size, 0);
  EXPECT_TRUE(added.number.isEmpty());
  // A lineation without plunge leaves the trend out too.
  EXPECT_TRUE(t.at(7).f22.isEmpty());
  // The same records again add nothing.
  EXPECT_EQ(registerRecords(t, records).added, 0);
}

TEST(Registration, RecordsThatGoNowhereAreCounted) {
  PointTable t;
  t.entries().push_back(point(QStringLiteral("080228-001*12")));
  const RegistrationResult r =
      registerRecords(t, {rec("12,P,N30E,45E,3,,,2008/02/28 10:15:30,1,0,0,,,,,,,,,,,"),            // by its ID
                          rec("13,P,N30E,45E,3,,,2008/02/28 10:16:00,1,0,0,,,,,,,,,,,"),            // nothing
                          rec("14,P,N30E,45E,3,,,2008/02/28 10:17:00,1,0,0,,,,,,,-,-,-,-,"),         // void status
                          rec("15,P,N30E,45E,3,,,2008/02/28 10:18:00,1,0,0,,,,,,,3539.1,S,13945.6,E"),  // south
                          rec("16,P,N30E,45E,3,,,2008/02/28 10:19:00,1,0,0,,,,,,,3539.1,N,13945.6,E"),  // placed
                          rec("17,P,N30E,45E,3,,,2008/02/28 10:20:00,1,0,0,,,,,,,3539.1,N,13945.6,E")});  // already there
  // Record 12 writes to the existing point. Record 16 adds a point, and record 17 then finds its
  // position taken. Records 13, 14 and 15 are the three unplaced.
  EXPECT_EQ(r.written, 2);
  EXPECT_EQ(r.added, 1);
  EXPECT_EQ(r.unplaced, 3);
}

TEST(Registration, ALineReadOnlyInPartKeepsWhatTheTableCannotHold) {
  test::TempHome home;
  const QString path = home.file(QStringLiteral("chisou_men/p.csv"));
  // Text in the size field: kept whole on a plain save; the registration patches its fields.
  test::writeFileBytes(path, " 1 ,100.00,200.00,,,,N1E,1E,a*3,,x,big, 0 , 0 , 0 , 0 , 0 , 0 ,,,,,, 0 ,\r\n"
                             "skip,-9999\r\n");
  PointTable t;
  chisoumen_read(t, 1, {path});
  ASSERT_EQ(t.count(), 1);
  // The text "big" in the size field cannot be held by the table, so the entry keeps its raw line.
  ASSERT_TRUE(t.at(1).keepRaw);
  registerRecords(t, {rec("3,P,N30E,45E,3,,,2008/02/28 10:15:30,1,0,0,,,,,,,,,,,")});
  ASSERT_TRUE(writePointFile(t, path));
  // Only the strike, dip and date fields change, and "big" survives. The skip line is not written
  // back by this save.
  EXPECT_EQ(test::fileBytes(path),
            QByteArray(" 1 ,100.00,200.00,,,,N30E,45E,a*3,,x,big, 0 , 0 , 0 , 0 , 0 , 0 ,,,2008/02/28 10:15:30,,, 0 ,\r\n"));
}

// The registration into the file changes the lines of the points it updates and no other:
// a line another program wrote in its own form, and a line holding the mark, keep their
// bytes.
TEST(Registration, IntoTheFileOnlyTheUpdatedLinesChange) {
  test::TempHome home;
  const QString path = home.file(QStringLiteral("chisou_men/p.csv"));
  const QByteArray other("1,100,200,,,,N1E,1E,a*3,,,,0,0,0,0,0,0,,,,,,0,");
  const QByteArray skip("skip,-9999");
  test::writeFileBytes(path, other + "\r\n" + "1,300,400,,,,N1E,1E,b*5,,,,0,0,0,0,0,0,,,,,,0,\r\n" + skip + "\r\n");
  RegistrationResult result;
  PointLoadReport report;
  const KeeperResult r =
      registerIntoPointFile(path, {rec("5,P,N30E,45E,3,,,2008/02/28 10:15:30,1,0,0,,,,,,,,,,,")}, result, report);
  ASSERT_TRUE(r.written) << r.error.toStdString();
  EXPECT_EQ(result.written, 1);
  const QList<QByteArray> lines = test::fileBytes(path).split('\n');
  // Splitting on LF leaves an empty fourth part after the last CR LF.
  ASSERT_EQ(lines.size(), 4);  // three lines, each ended by CR LF
  EXPECT_EQ(lines[0], other + "\r") << "a line the records do not touch keeps its bytes";
  // Only the point labelled with ID 5 is rewritten, here with its new attitude and date.
  EXPECT_TRUE(lines[1].contains(",N30E,45E,b*5,")) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains(",2008/02/28 10:15:30,")) << lines[1].toStdString();
  EXPECT_EQ(lines[2], skip + "\r");
}

}  // namespace
