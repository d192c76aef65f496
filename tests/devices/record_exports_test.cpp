// Record list rows, record files, spreadsheet and stereonet lines: golden texts.
#include "devices/record_exports.h"
#include "devices/record_list.h"
#include "devices/record_table.h"

#include <gtest/gtest.h>

using namespace vantrel::tiltrak;

namespace {

// A plane with a position and a lineation without, as the download table holds them.
const QString kPlane = QStringLiteral(
    "7,P,N30E,45E,3,  ,  ,2008/02/28 10:15:30,●,0,0,N23E,45E,3,  ,  ,-7,3539.1234,N,13945.6789,E,-7");
const QString kLineation =
    QStringLiteral("1234,L,N10W,30W,2,S20W,25N,2008/02/28 10:20:00,1,0,0,N17W,30W,2,S13W,25,-7,,,,,-7");

TEST(RecordList, RowsInFixedColumns) {
  const RecordList l = tiltrakOutRows({headerJapanese(), kPlane, kLineation, QStringLiteral("END"), kPlane});
  ASSERT_EQ(l.rows.size(), 2);
  EXPECT_EQ(l.rows[0], QStringLiteral("  7  P  N30E   45E   3") + QString(11, QLatin1Char(' ')) +
                          QStringLiteral("08/02/28 10:15  ●   0 13945.6789 3539.1234"));
  // ID cut to its last three; plunge letter dropped; no position shows "-".
  EXPECT_EQ(l.rows[1], QStringLiteral("234  L  N10W   30W   2   20W 25  08/02/28 10:20  1   0 - -"));
  EXPECT_EQ(l.lines[0], kPlane.section(QLatin1Char(','), 0, 20) + QStringLiteral(",-7"));
  EXPECT_EQ(l.lines[1].split(QLatin1Char(','))[6], QStringLiteral("25"));
}

TEST(RecordList, DeviceDeclinationIsUndoneAndTrueNorthMarked) {
  const RecordList l =
      tiltrakOutRows({QStringLiteral("2,P,N37E,45E,0,0,,2008/02/28 10:16:00,1,0,7,V,,,,")});
  ASSERT_EQ(l.lines.size(), 1);
  EXPECT_TRUE(l.lines[0].startsWith(QStringLiteral("2,P,N30E,45E,,0,,2008/02/28 10:16:00,1,0,0,")));
  const QStringList tn = tiltrakOut2Rows(l.lines, true, QStringLiteral("-7"));
  EXPECT_TRUE(tn[0].startsWith(QStringLiteral("  2  P TN23E   45E")));
  const QStringList mag = tiltrakOut2Rows(l.lines, false, QStringLiteral("-7"));
  EXPECT_TRUE(mag[0].startsWith(QStringLiteral("  2  P  N30E   45E")));
}

// A lineation measured without a plane: in true north it still shows no plane, not one of
// strike d and dip 0; its lineation is turned.
TEST(RecordList, TrueNorthOfARecordWithoutAPlane) {
  for (const char* strike : {"-0-", ""}) {
    const RecordList l = tiltrakOutRows(
        {QStringLiteral("5,L,%1,%1,0,S20W,25N,2008/02/28 10:16:00,1,0,0,V,,,,").arg(QLatin1String(strike))});
    ASSERT_EQ(l.lines.size(), 1);
    const QStringList tn = tiltrakOut2Rows(l.lines, true, QStringLiteral("-7.5"));
    const QStringList mag = tiltrakOut2Rows(l.lines, false, QStringLiteral("-7.5"));
    ASSERT_EQ(tn.size(), 1);
    EXPECT_EQ(tn[0].left(18), mag[0].left(18)) << strike;
    EXPECT_NE(tn[0].mid(22), mag[0].mid(22)) << "the lineation is turned";
  }
}

// Only what was measured goes to a stereonet: a plane row has no lineation to plot, a
// lineation measured alone no plane.
TEST(Stereonet, OnlyMeasuredAttitudesArePlotted) {
  const RecordList l = tiltrakOutRows({kPlane, kLineation,
                                       QStringLiteral("5,L,-0-,-0-,0,S20W,25N,2008/02/28 10:16:00,1,0,0,V,,,,"),
                                       QStringLiteral("6,P,N30E,45E,0,0,,2008/02/28 10:17:00,1,0,0,V,,,,")});
  ASSERT_EQ(l.lines.size(), 4);
  const struct {
    int row;
    bool plane, lineation;
  } cases[] = {{0, true, false}, {1, true, true}, {2, false, true}, {3, true, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(hasAttitude(l.lines[c.row], false), c.plane) << c.row;
    EXPECT_EQ(hasAttitude(l.lines[c.row], true), c.lineation) << c.row;
  }
}

TEST(RecordFiles, NameAndSavedLine) {
  EXPECT_EQ(fileNumber(QStringLiteral("  7  P")), QStringLiteral("007"));
  EXPECT_EQ(fileNumber(QStringLiteral("234  L")), QStringLiteral("234"));
  EXPECT_EQ(recordFileName(QDateTime(QDate(2008, 6, 5), QTime(14, 3, 22)), QStringLiteral("001"), QStringLiteral("045")),
            QStringLiteral("2008-06-05_14-03-22_001-045.csv"));
  const RecordList l = tiltrakOutRows({kPlane, kLineation});
  EXPECT_EQ(savedRecordLine(l.lines[0], QStringLiteral("-7")),
            QStringLiteral("7,P,N30E,45E,3,,,2008/02/28 10:15:30,●,0,0,N23E,45E,3,,,-7,3539.1234,N,13945.6789,E"));
  EXPECT_EQ(savedRecordLine(l.lines[1], QString()),
            QStringLiteral("1234,L,N10W,30W,2,S20W,25,2008/02/28 10:20:00,1,0,0,N10W,30W,2,S20W,25,,,,,"));
  // The record's own columns are saved as read (blanks, letter case); only the true-north
  // columns are the conversion's, so the saved file reads back the same record.
  const RecordList odd = tiltrakOutRows({QStringLiteral("8,L, N10W ,30w,2, S20W,25 ,2008/02/28 10:20:00,1,0,0,,,,,")});
  ASSERT_EQ(odd.lines.size(), 1);
  const QString saved = savedRecordLine(odd.lines[0], QString());
  EXPECT_EQ(saved.section(',', 0, 10), QStringLiteral("8,L, N10W ,30w,2, S20W,25 ,2008/02/28 10:20:00,1,0,0"));
  EXPECT_EQ(saved.section(',', 11, 15), QStringLiteral("N10W,30W,2,S20W,25"));
  const RecordList back = tiltrakOutRows({saved});
  ASSERT_EQ(back.lines.size(), 1);
  EXPECT_EQ(back.lines[0].section(',', 0, 10), odd.lines[0].section(',', 0, 10));
}

// A lineation measured without a plane: empty plane columns, in both norths.
TEST(Spreadsheet, NoPlaneGivesEmptyPlaneColumns) {
  const RecordList l =
      tiltrakOutRows({QStringLiteral("5,L,-0-,-0-,0,S20W,25N,2008/02/28 10:16:00,1,0,0,V,,,,")});
  ASSERT_EQ(l.lines.size(), 1);
  EXPECT_EQ(spreadsheetLine(l.lines[0], false, QStringLiteral("-7")),
            QStringLiteral("5,L,,,200,25,,,,,,S,20,W,25, 0 ,005 2008/02/28 10:16:00 1"));
  EXPECT_EQ(spreadsheetLine(l.lines[0], true, QStringLiteral("-7")),
            QStringLiteral("5,L,,,193,25,,,,,,S,13,W,25,-7 ,005 2008/02/28 10:16:00 1"));
}

TEST(Spreadsheet, GoldenLines) {
  const RecordList l = tiltrakOutRows({kPlane, kLineation});
  EXPECT_EQ(spreadsheetLine(l.lines[0], false, QStringLiteral("-7")),
            QStringLiteral("7,P,30,45,,,N,30,E,45,E,,,,, 0 ,007 2008/02/28 10:15:30 ●"));
  EXPECT_EQ(spreadsheetLine(l.lines[0], true, QStringLiteral("-7")),
            QStringLiteral("7,P,23,45,,,N,23,E,45,E,,,,,-7 ,007 2008/02/28 10:15:30 ●"));
  EXPECT_EQ(spreadsheetLine(l.lines[1], false, QStringLiteral("x")),
            QStringLiteral("1234,L,170,30,200,25,N,10,W,30,W,S,20,W,25, 0 ,1234 2008/02/28 10:20:00 1"));
  EXPECT_TRUE(spreadsheetHeader(false).startsWith(QStringLiteral("NO,計測モード,面走向")));
}

TEST(Stereonet, GoldenLines) {
  const RecordList l = tiltrakOutRows({kPlane, kLineation});
  EXPECT_EQ(stereonetLine(l.lines[0], false, QStringLiteral("●"), QStringLiteral("06"), Qt::red, Qt::red),
            QStringLiteral("30\t45\tL\t007 P 2008/02/28 10:15:30 ●\t{Circle\t12\t-1\t4\t0\t-1\tRGB[255,0,0]\tRGB[255,0,0]}"));
  EXPECT_EQ(stereonetLine(l.lines[1], true, QStringLiteral("?"), QStringLiteral("x"), Qt::blue, QColor(1, 2, 3)),
            QStringLiteral("200\t25\tL\t1234 L 2008/02/28 10:20:00 1\t{\t\t-1\t4\t0\t-1\tRGB[0,0,255]\tRGB[1,2,3]}"));
  EXPECT_EQ(stereonetMark(QStringLiteral("◆")), QStringLiteral("Spade"));
}

}  // namespace
