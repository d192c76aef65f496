#include "devices/record_table.h"

#include "core/cp932.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::tiltrak;

namespace {

struct RowCase {
  const char* line;
  const char* declination;
  const char* row;
};

TEST(RecordTable, RowsOfTheDeviceLines) {
  const RowCase cases[] = {
      // A plane with a valid position, the user's declination -7.
      {"1,P,N30E,45E,3,0,,2008/02/28 10:15:30,1,0,0,A,3539.1234,N,13945.6789,E", "-7",
       "1,P,N30E,45E,3,  ,  ,2008/02/28 10:15:30,1,0,0,N23E,45E,3,  ,  ,-7,3539.1234,N,13945.6789,E,-7"},
      // The device had turned the attitude by 7: undone in columns 3 and 4, applied again by the box.
      {"2,P,N37E,45E,0,0,,2008/02/28 10:16:00,1,0,7,V,,,,", "7",
       "2,P,N30E,45E,0,  ,  ,2008/02/28 10:16:00,1,0,0,N37E,45E,0,  ,  ,7,-,-,-,-,7"},
      // A lineation; a GPS status that is neither A nor V leaves the position empty.
      {"5,L,N10W,30W,2,S20W,25N,2008/02/28 10:20:00,1,0,0, ,,,,", "-7",
       "5,L,N10W,30W,2,S20W,25N,2008/02/28 10:20:00,1,0,0,N17W,30W,2,S13W,25,-7,,,,,-7"},
      // An empty declination box: the true-north columns are the magnetic ones rewritten.
      {"3,P,n30e,45e,1,0,,2008/02/28 10:17:00,1,0,0, A ,3539.0000,N,13945.0000,E", "",
       "3,P,n30e,45E,1,  ,  ,2008/02/28 10:17:00,1,0,0,30,45,1,  ,  ,,3539.0000,N,13945.0000,E,"},
      // No strike, with and without a device declination.
      {"4,P,-0-,,0,0,,2008/02/28 10:18:00,1,0,0,V", "-7",
       "4,P,-0-,,0,  ,  ,2008/02/28 10:18:00,1,0,0,,,0,  ,  ,-7,-,-,-,-,-7"},
      {"6,P,-0-,,0,0,,2008/02/28 10:18:00,1,0,5,V", "-7",
       "6,P,,,0,  ,  ,2008/02/28 10:18:00,1,0,0,353,0,0,  ,  ,-7,-,-,-,-,-7"},
      // A lineation measured with the device's declination: azimuth undone, column 11 "0".
      {"7,L,N40E,20E,0,N47E,10,2008/02/28 10:19:00,1,0,7,V", "0",
       "7,L,N33E,20E,0,N40E,10,2008/02/28 10:19:00,1,0,0,N33E,20E,0,N40E,10,0,-,-,-,-,0"},
      // A line of 7 characters becomes a row, whatever it holds.
      {"abcdefg", "-7", "abcdefg,,,,,  ,  ,,,,0,353,0,,  ,  ,-7,,,,,-7"},
  };
  for (const RowCase& c : cases)
    EXPECT_EQ(recordTableRow(QString::fromUtf8(c.line), QString::fromUtf8(c.declination)), QString::fromUtf8(c.row))
        << c.line;
}

TEST(RecordTable, KeepsLinesLongerThanSixCharactersAndDropsTheEnd) {
  const QStringList kept = keptLines(QStringLiteral("123456\r\n1234567\r\n\r\nEND\r\n8,P,N1E,2E\r\n"));
  EXPECT_EQ(kept, (QStringList{QStringLiteral("1234567"), QStringLiteral("8,P,N1E,2E")}));
}

TEST(RecordTable, LineationRowLeavesNothingToTheNextPlaneRow) {
  const QStringList rows = recordTable(
      QStringLiteral("5,L,N10W,30W,2,S20W,25N,2008/02/28 10:20:00,1,0,0,V\r\n6,P,N10E,30E,2,0,,2008/02/28 10:21:00,1,0,0,V\r\n"
                     "END\r\n"),
      QStringLiteral("0"));
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0], headerJapanese());
  EXPECT_EQ(rows[2].split(QLatin1Char(','))[14], QStringLiteral("  "));
  EXPECT_EQ(rows[2].split(QLatin1Char(','))[15], QStringLiteral("  "));
}

TEST(RecordTable, FilesAfterADownloadHoldTheBytesOfTheTable) {
  test::TempHome home;
  const QByteArray received = "1,P,N30E,45E,3,0,,2008/02/28 10:15:30,1,0,0,V\r\nEND\r\n";
  ASSERT_TRUE(buildRecordTable(received, QStringLiteral("-7")));
  EXPECT_EQ(test::fileBytes(home.file(QStringLiteral("TMP.TMP"))), received + "\r\n");
  const QByteArray expected = toCp932(headerJapanese()) + "\r\n" +
                              "1,P,N30E,45E,3,  ,  ,2008/02/28 10:15:30,1,0,0,N23E,45E,3,  ,  ,-7,-,-,-,-,-7\r\n";
  EXPECT_EQ(test::fileBytes(home.file(QStringLiteral("TMP2.TMP"))), expected);
  // The header is the fixed text, half-width katakana included.
  EXPECT_TRUE(test::fileBytes(home.file(QStringLiteral("TMP2.TMP"))).startsWith(QByteArray("IDNO,\x8c\x76\x91\xaa")));
  EXPECT_EQ(headerMatched().left(5), QStringLiteral("計測NO,"));
  EXPECT_EQ(headerMatched().mid(5), headerJapanese().mid(5));
}

}  // namespace
