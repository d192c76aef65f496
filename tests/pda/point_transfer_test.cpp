/*
 * Checks how registered points go from a CP932 CSV file to the card's chisou folder. Each test
 * builds its lines with pointLine and encodes them with crlf. The lines then go through
 * transferPoints with a card writer, or one line goes straight to cardPointFile. The tests compare
 * the card's bytes, the counts in TransferResult and the text transferMessage gives. They cover
 * cardSeconds, naming from field 9, the byte layout of a card file, refused inputs and a card that
 * fills part way.
 */
#include "core/cp932.h"
#include "pda/limited_writer.h"
#include "pda/point_transfer.h"
#include "support/test_env.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::pda;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

// A point line with the given fields (1-based) set and `count` fields in all.
QString pointLine(int count, std::initializer_list<std::pair<int, const char*>> set) {
  // Fields not named in `set` stay empty, so pointLine(3, {{2, "x"}}) gives ",x,".
  QStringList f(count);
  // `i` counts from 1 and must not exceed `count`, or f[i - 1] falls past the list.
  for (const auto& [i, v] : set) f[i - 1] = QString::fromUtf8(v);
  return f.join(QLatin1Char(','));
}

QByteArray crlf(const QStringList& lines) {
  QByteArray b;
  // Each line becomes CP932 and ends with CRLF, the form of the point files these tests write.
  for (const QString& l : lines) b += toCp932(l) + "\r\n";
  return b;
}

// 50 fields: a longer line keeps fields 1 to 49 only. Field 50 carries Japanese text, which
// the card holds in code page 932.
const QString kFull = pointLine(50, {{1, " 1 "}, {2, "1.23"}, {3, "10"}, {7, "N15W"}, {8, "30E"},
                                     {9, "806-01*2"}, {21, "12"}, {50, "砂岩x50"}});

}  // namespace

TEST(PointTransfer, SecondsKeepFifteenDigitsWithoutTrailingZeros) {
  EXPECT_EQ(cardSeconds(QStringLiteral("1.23")), QStringLiteral(".04428"));
  EXPECT_EQ(cardSeconds(QStringLiteral("10")), QStringLiteral(".36"));
  EXPECT_EQ(cardSeconds(QStringLiteral("13975000")), QStringLiteral("503100"));
  EXPECT_EQ(cardSeconds(QStringLiteral("-250")), QStringLiteral("-9"));
}

// Each case pairs a field 9 value with the expected file name and the tail that ends the first
// line. Text after * is dropped and dashes become underscores (806-01*2 gives 20806_01 with tail
// 01). The tail is the text after the first dash, so A-1-2*3 ends in 1_2. A value with no dash, or
// an empty one, gives no file.
TEST(PointTransfer, NamesFromTheRegistrationNumber) {
  struct Case {
    const char* f9;
    const char* no;  // nullptr: no file
    const char* tail;
  } cases[] = {{"806-01*2", "20806_01", "01"}, {"2-05", "2_05", "05"},   {"A01", nullptr, nullptr},
               {"", nullptr, nullptr},         {"261211-004", "261211_004", "004"},
               {"A-1-2*3", "20A_1_2", "1_2"}};
  for (const Case& c : cases) {
    // Fields 2 and 3 are fixed at 0, so only field 9 varies between cases.
    const auto f = cardPointFile(pointLine(25, {{2, "0"}, {3, "0"}, {9, c.f9}}));
    if (!c.no) {
      EXPECT_FALSE(f.has_value()) << c.f9;
      continue;
    }
    ASSERT_TRUE(f.has_value()) << c.f9;
    EXPECT_EQ(f->name, QString::fromLatin1(c.no));
    EXPECT_TRUE(f->lines[0].endsWith(QStringLiteral(", , , ") + QString::fromLatin1(c.tail))) << (f->lines[0]).toStdString();
  }
}

// A 50-field and a 12-field point line go through the default card writer, and each gives a card
// file of eight CRLF lines named from field 9.
TEST(PointTransfer, CardFileIsByteExact) {
  TempHome home;
  const QString pts = home.file(QStringLiteral("points.csv"));
  const QString shortLine = pointLine(12, {{2, "10"}, {3, "1.23"}, {7, "N"}, {8, "5"}, {9, "2-05"}});
  writeFileBytes(pts, crlf({kFull, shortLine}));
  PdaDataSet card(home.file(QStringLiteral("card")));
  const TransferResult r = transferPoints(pts, card, defaultCardWriter());
  ASSERT_EQ(r.outcome, TransferResult::Outcome::Written) << (r.error).toStdString();
  EXPECT_EQ(r.written, 2);

  // First line: field 1 trimmed, fields 2 and 3 through cardSeconds, fields 7 and 8 as given, the
  // name twice, field 50 in CP932, field 21, then ", , , " and the tail.
  QByteArray want = "1,.04428,.36,,,,N15W,30E,20806_01,20806_01,\x8d\xbb\x8a\xe2x50,12, , , 01\r\n";  // 砂岩
  // The other seven lines repeat fields 1 to 3 and the name, with fields 11 to 13 empty, 1 in
  // field 14 and the tail in field 15.
  for (int i = 0; i < 7; ++i) want += "1,.04428,.36,,,,,,20806_01,20806_01,,,,1,01\r\n";
  EXPECT_EQ(fileBytes(card.path(QStringLiteral("chisou/20806_01.csv"))), want);

  // Fewer than 21 fields: fields 11 and 12 of line 1 are empty.
  const QByteArray shortFile = fileBytes(card.path(QStringLiteral("chisou/2_05.csv")));
  // Here field 2 is 10 and field 3 is 1.23, so .36 comes before .04428.
  EXPECT_TRUE(shortFile.startsWith("1,.36,.04428,,,,N,5,2_05,2_05,,, , , 05\r\n")) << shortFile.constData();
  EXPECT_EQ(shortFile.count("\r\n"), 8);
  // The success message is expected only because the outcome is Written.
  EXPECT_EQ(transferMessage(r), QString::fromUtf8("情報登録の地点データをＳＤカードに転送しました。"));

  // A 51st field drops field 50.
  const auto longer = cardPointFile(kFull + QStringLiteral(",z"));
  ASSERT_TRUE(longer.has_value());
  // The 51-field line keeps fields 7, 8 and 21 but loses the CP932 text, so field 11 is empty.
  EXPECT_EQ(longer->lines[0], QStringLiteral("1,.04428,.36,,,,N15W,30E,20806_01,20806_01,,12, , , 01"));
}

// A missing point file and a file whose lines name nothing each give a non-success outcome, and no
// point folder is made.
TEST(PointTransfer, EmptyOrNamelessTransfersAreNotReportedAsDone) {
  TempHome home;
  PdaDataSet card(home.file(QStringLiteral("card")));
  const QString success = QString::fromUtf8("転送しました");

  const TransferResult missing = transferPoints(home.file(QStringLiteral("none.csv")), card, defaultCardWriter());
  EXPECT_EQ(missing.outcome, TransferResult::Outcome::NoPointFile);
  EXPECT_FALSE(transferMessage(missing).contains(success));

  const QString pts = home.file(QStringLiteral("points.csv"));
  // A field 9 with no dash and an all-empty line: neither names a file.
  writeFileBytes(pts, crlf({pointLine(25, {{9, "A01"}}), pointLine(25, {})}));
  const TransferResult none = transferPoints(pts, card, defaultCardWriter());
  EXPECT_EQ(none.outcome, TransferResult::Outcome::NothingWritten);
  EXPECT_EQ(none.written, 0);
  EXPECT_FALSE(transferMessage(none).contains(success));
  EXPECT_FALSE(QFileInfo::exists(card.pointFolder()));
}

// Field 9 values that climb out of the folder or hold a colon are skipped and counted in
// unsafeNames, while the valid line is still written.
TEST(PointTransfer, NamesThatLeaveTheFolderArePassedOverAndTold) {
  TempHome home;
  PdaDataSet card(home.file(QStringLiteral("card")));
  const QString pts = home.file(QStringLiteral("points.csv"));
  writeFileBytes(pts, crlf({pointLine(25, {{9, "2/../../evil-1"}}), pointLine(25, {{9, "2x-1:2"}}),
                            pointLine(25, {{9, "806-02"}})}));
  const TransferResult r = transferPoints(pts, card, defaultCardWriter());
  EXPECT_EQ(r.outcome, TransferResult::Outcome::Written);
  EXPECT_EQ(r.written, 1);
  EXPECT_EQ(r.unsafeNames, 2);
  EXPECT_EQ(QDir(card.pointFolder()).entryList(QDir::Files), QStringList{QStringLiteral("20806_02.csv")});
  // Nothing named after the climbing value exists anywhere under home.
  EXPECT_EQ(QDir(home.path()).entryList(QStringList{QStringLiteral("*evil*")}, QDir::AllEntries).size(), 0);
  // The message names a skipped value in its converted form, with the dash already an underscore.
  EXPECT_TRUE(transferMessage(r).contains(QStringLiteral("2x_1:2"))) << (transferMessage(r)).toStdString();
}

// With a byte-limited writer the run fails on the second file. It counts one written file and
// names the failed file in both the error and the message.
TEST(PointTransfer, AFullCardStopsWithTheFileNamedAndWholeFilesBehind) {
  TempHome home;
  PdaDataSet card(home.file(QStringLiteral("card")));
  writeFileBytes(card.path(QStringLiteral("chisou/20806_02.csv")), "old\r\n");
  const QString pts = home.file(QStringLiteral("points.csv"));
  writeFileBytes(pts, crlf({pointLine(25, {{9, "806-01"}}), pointLine(25, {{9, "806-02"}}),
                            pointLine(25, {{9, "806-03"}})}));
  // Room for the first card file and part of the second.
  const qint64 first = 8 * QByteArray("1,0,0,,,,,,20806_01,20806_01,,,,1,01\r\n").size() + 4;
  // With room ending 20 bytes past `first`, the test expects the first file to fit and the second
  // to fail.
  test::LimitedWriter writer(first + 20);
  const TransferResult r = transferPoints(pts, card, writer);
  EXPECT_EQ(r.outcome, TransferResult::Outcome::Failed);
  EXPECT_EQ(r.written, 1);
  EXPECT_TRUE(r.error.contains(QStringLiteral("20806_02.csv"))) << (r.error).toStdString();
  const QString msg = transferMessage(r);
  EXPECT_FALSE(msg.contains(QString::fromUtf8("転送しました"))) << (msg).toStdString();
  EXPECT_TRUE(msg.contains(QStringLiteral("20806_02.csv"))) << (msg).toStdString();
  // The first file is whole, the second keeps its old content, the third was not begun,
  // and no temporary file is left on the card.
  EXPECT_EQ(fileBytes(card.path(QStringLiteral("chisou/20806_01.csv"))).count("\r\n"), 8);
  // The failed write leaves the existing file as it was, so no half-written file is left here.
  EXPECT_EQ(fileBytes(card.path(QStringLiteral("chisou/20806_02.csv"))), "old\r\n");
  EXPECT_EQ(QDir(card.pointFolder()).entryList(QDir::Files),
            (QStringList{QStringLiteral("20806_01.csv"), QStringLiteral("20806_02.csv")}));
}
