// The record operations of the clinometer window: saving selected rows as record files,
// the chooser, showing, copying and deleting, the spreadsheet, stereonet and GPS files.
#include "devices/record_exports.h"
#include "devices/record_table.h"
#include "devices/tiltrak_read2.h"

#include "core/cp932.h"
#include "core/textfile.h"
#include "points/point_panel.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QDir>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace vantrel;

namespace {

class TiltrakRecords : public ::testing::Test {
 protected:
  test::TempHome home;
  std::unique_ptr<Tiltrak_Read2> w;

  void open() {
    w.reset();
    // These cases read the window's Japanese captions: a missing Language.set is English.
    if (!QFile::exists(home.file(QStringLiteral("Language.set"))))
      test::writeFileBytes(home.file(QStringLiteral("Language.set")), "Japanese\r\n");
    w = std::make_unique<Tiltrak_Read2>();
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
  }

  // A download table of `n` records numbered 1..n, shown in the list.
  void showDownload(int n) {
    QStringList rows;
    for (int i = 1; i <= n; ++i)
      rows << QStringLiteral("%1,P,N30E,45E,3,0,,2008/02/28 10:15:%2,1,0,0,A,3539.1234,N,13945.6789,E")
                  .arg(i)
                  .arg(i % 60, 2, 10, QLatin1Char('0'));
    ASSERT_TRUE(tiltrak::buildRecordTable(rows.join(QStringLiteral("\r\n")).toLatin1() + "\r\nEND\r\n",
                                          QStringLiteral("-7")));
    QTest::mouseClick(w->Command13, Qt::LeftButton);
    ASSERT_EQ(w->List1->count(), n);
  }

  void clickRow(int row) {
    QListWidgetItem* it = w->List1->item(row);
    w->List1->scrollToItem(it);
    QTest::mouseClick(w->List1->viewport(), Qt::LeftButton, {}, w->List1->visualItemRect(it).center());
  }

  QString folder() const { return home.file(QStringLiteral("Tiltrak")); }
  QStringList savedFiles() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }
};

TEST_F(TiltrakRecords, SavingTheSelectedRowsNamesTheFileByFirstAndLastRow) {
  open();
  w->TabStrip1->setCurrentIndex(1);
  showDownload(10);
  QTest::mouseClick(w->Command10, Qt::LeftButton);
  EXPECT_EQ(home.prompter.messages(), QStringList{QStringLiteral("保存するデータを選択して下さい。")});
  EXPECT_TRUE(savedFiles().isEmpty());
  clickRow(2);
  clickRow(4);
  QTest::mouseClick(w->Command10, Qt::LeftButton);
  ASSERT_EQ(savedFiles().size(), 1);
  const QString name = savedFiles().first();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d_003-010\\.csv$")).match(name).hasMatch())
      << name.toStdString();
  const QByteArray expected = toCp932(tiltrak::headerJapanese()) + "\r\n" +
                              "3,P,N30E,45E,3,,,2008/02/28 10:15:03,1,0,0,N23E,45E,3,,,-7,3539.1234,N,13945.6789,E\r\n"
                              "5,P,N30E,45E,3,,,2008/02/28 10:15:05,1,0,0,N23E,45E,3,,,-7,3539.1234,N,13945.6789,E\r\n";
  EXPECT_EQ(test::fileBytes(folder() + "/" + name), expected);
  EXPECT_TRUE(home.prompter.messages().last().endsWith(QStringLiteral("として保存しました。")));
  EXPECT_TRUE(w->FileImage->names().contains(name));

  // Shown again from the chooser: the same two records.
  QTest::mouseClick(w->Command11, Qt::LeftButton);
  EXPECT_TRUE(w->Frame5->isVisible());
  EXPECT_EQ(w->Label13->text(), QStringLiteral("保存データ表示"));
  QListWidgetItem* it = w->FileImage->findItems(name, Qt::MatchExactly).first();
  QTest::mouseClick(w->FileImage->viewport(), Qt::LeftButton, {}, w->FileImage->visualItemRect(it).center());
  EXPECT_EQ(w->List1->count(), 2);
  EXPECT_EQ(w->Label14->text(), name);

  // Saved again with the same name: the user is asked first, and Cancel keeps the file.
  QTest::mouseClick(w->Command19, Qt::LeftButton);
  const QByteArray before = test::fileBytes(folder() + "/" + name);
  home.prompter.messageAnswers = {MsgAnswer::Cancel};
  for (int tries = 0; tries < 3 && savedFiles().size() == 1; ++tries) w->Command10_Click();
  EXPECT_EQ(test::fileBytes(folder() + "/" + name), before);
}

// A record file of the same name (the name holds the second of the save) is replaced only
// after the user says so. Files of that name wait for every second the save may take.
TEST_F(TiltrakRecords, SavingOverAFileOfTheSameNameAsksAndCancelKeepsIt) {
  open();
  w->TabStrip1->setCurrentIndex(1);
  showDownload(10);
  clickRow(2);
  clickRow(4);
  const QDateTime now = QDateTime::currentDateTime();
  QStringList waiting;
  for (int s = 0; s < 5; ++s) {
    waiting << tiltrak::recordFileName(now.addSecs(s), QStringLiteral("003"), QStringLiteral("010"));
    test::writeFileBytes(folder() + "/" + waiting.last(), "old record\r\n");
  }
  home.prompter.messageAnswers = {MsgAnswer::Cancel};
  QTest::mouseClick(w->Command10, Qt::LeftButton);
  ASSERT_EQ(home.prompter.messages().size(), 1);
  EXPECT_TRUE(home.prompter.messages()[0].endsWith(QStringLiteral("は既にあります。上書きしますか。")))
      << home.prompter.messages()[0].toStdString();
  EXPECT_EQ(savedFiles(), waiting);
  for (const QString& name : waiting) EXPECT_EQ(test::fileBytes(folder() + "/" + name), "old record\r\n") << name.toStdString();

  home.prompter.messageAnswers = {MsgAnswer::Ok};
  QTest::mouseClick(w->Command10, Qt::LeftButton);
  EXPECT_EQ(savedFiles(), waiting);
  int replaced = 0;
  for (const QString& name : waiting) replaced += test::fileBytes(folder() + "/" + name) != "old record\r\n";
  EXPECT_EQ(replaced, 1);
}

TEST_F(TiltrakRecords, CopyAndDeleteTheChosenFile) {
  open();
  test::writeFileBytes(folder() + "/a.csv", "IDNO\r\n");
  w->FileImage->refresh();
  QTest::mouseClick(w->Command21, Qt::LeftButton);
  EXPECT_EQ(home.prompter.messages().last(), QStringLiteral("Plearse Select file"));
  ASSERT_TRUE(w->FileImage->selectName(QStringLiteral("a.csv")));
  home.prompter.fileAnswers = {home.file(QStringLiteral("copy.csv"))};
  QTest::mouseClick(w->Command21, Qt::LeftButton);
  EXPECT_EQ(test::fileBytes(home.file(QStringLiteral("copy.csv"))), QByteArray("IDNO\r\n"));

  // Two questions; Cancel at the second keeps the file.
  ASSERT_TRUE(w->FileImage->selectName(QStringLiteral("a.csv")));
  home.prompter.messageAnswers = {MsgAnswer::Ok, MsgAnswer::Cancel};
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  EXPECT_TRUE(QFile::exists(folder() + "/a.csv"));
  EXPECT_EQ(home.prompter.messages().last(), QStringLiteral("a.csvを本当に削除しますか。復活はできません。"));
  // The right button on the list asks once, in Japanese whatever the language.
  programState().language_mode = QStringLiteral("English");
  QListWidgetItem* it = w->FileImage->findItems(QStringLiteral("a.csv"), Qt::MatchExactly).first();
  home.prompter.messageAnswers = {MsgAnswer::Ok};
  QTest::mouseClick(w->FileImage->viewport(), Qt::RightButton, {}, w->FileImage->visualItemRect(it).center());
  EXPECT_EQ(home.prompter.messages().last(), QStringLiteral("a.csvを削除しますか。"));
  EXPECT_FALSE(QFile::exists(folder() + "/a.csv"));
  EXPECT_FALSE(w->FileImage->names().contains(QStringLiteral("a.csv")));
}

TEST_F(TiltrakRecords, TrueNorthRedrawKeepsTheMagneticLines) {
  open();
  w->TabStrip1->setCurrentIndex(1);
  showDownload(2);
  const QString line = w->List2->item(0)->text();
  w->Check2->setChecked(true);
  QTest::mouseClick(w->Command18, Qt::LeftButton);
  EXPECT_EQ(w->Label3->text(), QStringLiteral("真北表示"));
  EXPECT_TRUE(w->List1->item(0)->text().contains(QStringLiteral("TN23E")));
  EXPECT_EQ(w->List2->item(0)->text(), line);
  QTest::mouseClick(w->Command13, Qt::LeftButton);
  EXPECT_FALSE(w->Check2->isChecked());
  EXPECT_EQ(w->Label3->text(), QStringLiteral("磁北表示"));
}

TEST_F(TiltrakRecords, SpreadsheetFileInCodePage932) {
  open();
  w->TabStrip1->setCurrentIndex(1);
  showDownload(3);
  w->Text1->setText(QStringLiteral("-7"));
  QTest::mouseClick(w->Command9, Qt::LeftButton);
  EXPECT_EQ(home.prompter.messages().last(), QStringLiteral("データを選択して下さい。"));
  EXPECT_EQ(test::fileBytes(home.file(QStringLiteral("henkaku.dat"))), QByteArray("-7\r\n"));
  clickRow(0);
  clickRow(2);
  w->Check2->setChecked(true);
  const QString out = home.file(QStringLiteral("sheet.csv"));
  home.prompter.fileAnswers = {out};
  QTest::mouseClick(w->Command9, Qt::LeftButton);
  const QStringList msgs = home.prompter.messages();
  EXPECT_EQ(msgs[msgs.size() - 2], QStringLiteral("偏角補正を行い真北表示でファイルが作成されます。"));
  EXPECT_EQ(msgs.last(), QStringLiteral("2個のデータが書き込まれました。"));
  EXPECT_EQ(test::fileBytes(out),
            toCp932(QStringLiteral("NO,計測モード,面走向,面傾斜,線走向,線傾斜,面走向基準,面走向値,面走向方位,面傾斜,"
                                   "面傾斜方向,線走向基準,線走向値,線走向方位,線傾斜,偏角,コメント\r\n"
                                   "1,P,23,45,,,N,23,E,45,E,,,,,-7 ,001 2008/02/28 10:15:01 1\r\n"
                                   "3,P,23,45,,,N,23,E,45,E,,,,,-7 ,003 2008/02/28 10:15:03 1\r\n")));
}

TEST_F(TiltrakRecords, StereonetFilesNewAndAppended) {
  open();
  w->TabStrip1->setCurrentIndex(1);
  showDownload(2);
  const QString out = home.file(QStringLiteral("net.txt"));
  home.prompter.fileAnswers = {out};
  QTest::mouseClick(w->Command5, Qt::LeftButton);
  EXPECT_EQ(home.prompter.messages().last(), QStringLiteral("選択されたデータがありません。"));
  EXPECT_FALSE(QFile::exists(out));
  QTest::mouseClick(w->Command19, Qt::LeftButton);
  home.prompter.colorAnswers = {QColor(0, 0, 255)};
  QTest::mouseClick(w->Command6, Qt::LeftButton);
  home.prompter.colorAnswers = {QColor(0, 0, 0)};  // black leaves the swatch
  QTest::mouseClick(w->Command7, Qt::LeftButton);
  home.prompter.fileAnswers = {out};
  QTest::mouseClick(w->Command5, Qt::LeftButton);
  EXPECT_EQ(home.prompter.messages().last(), QStringLiteral("2個のデータが読み込まれました。"));
  const QByteArray first =
      "30\t45\tL\t001 P 2008/02/28 10:15:01 1\t{Circle\t12\t-1\t4\t0\t-1\tRGB[0,0,255]\tRGB[255,0,0]}\r\n";
  EXPECT_TRUE(test::fileBytes(out).startsWith(first));
  home.prompter.fileAnswers = {out};
  QTest::mouseClick(w->Command8, Qt::LeftButton);
  EXPECT_EQ(home.prompter.messages().last(), QStringLiteral("2個のデータが追加されました。"));
  EXPECT_EQ(test::fileBytes(out).count("\r\n"), 4);
}

TEST_F(TiltrakRecords, PositionMatchingRewritesTheRecordFileAndKeepsABackup) {
  open();
  w->TabStrip1->setCurrentIndex(1);
  const QString record = folder() + "/r.csv";
  const QByteArray old = toCp932(tiltrak::headerJapanese()) +
                         "\r\n1,P,N30E,45E,3,,,2008/02/28 10:15:30,1,0,0,N23E,45E,3,,,-7,,,,\r\nEND\r\n";
  test::writeFileBytes(record, old);
  const QString logs = home.file(QStringLiteral("logs"));
  test::writeFileBytes(logs + "/a.nmea", "$GPRMC,011520,A,3539.5000,N,13945.2500,E,0,0,280208,,\r\n");
  w->FileImage->refresh();
  ASSERT_TRUE(w->FileImage->selectName(QStringLiteral("r.csv")));
  QTest::mouseClick(w->Command14, Qt::LeftButton);
  EXPECT_TRUE(w->Frame1->isVisible());
  w->DirGPS2->setPath(logs);
  ASSERT_TRUE(w->FileGPS2->selectName(QStringLiteral("a.nmea")));
  QTest::mouseClick(w->Command4, Qt::LeftButton);
  EXPECT_EQ(test::fileBytes(record + ".bak"), old);
  EXPECT_EQ(test::fileBytes(record),
            toCp932(tiltrak::headerMatched()) +
                "\r\n1,P,N30E,45E,3,,,2008/02/28 10:15:30,1,0,0,N23E,45E,3,,,-7,3539.5000,N,13945.2500,E\r\n");
  ASSERT_EQ(w->List1->count(), 1);
  EXPECT_TRUE(w->List1->item(0)->text().endsWith(QStringLiteral("13945.2500 3539.5000")));
  QTest::mouseClick(w->Command15, Qt::LeftButton);
  EXPECT_FALSE(w->Frame1->isVisible());

  // The NMEA file of that record.
  clickRow(0);
  const QString nme = home.file(QStringLiteral("out.NME"));
  home.prompter.fileAnswers = {nme};
  QTest::mouseClick(w->Command16, Qt::LeftButton);
  const QStringList lines = readLines(nme).value_or(QStringList());
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[0], QStringLiteral("@Sonygps/ver1.0/wgs-84"));
  EXPECT_TRUE(lines[3].startsWith(QStringLiteral("$GPGGA,011530.00,3539.5000,N,13945.2500,E,1,08,,,M,,M,,*")));
}

// A data folder brought from Windows spells the records folder in other letter case: it is
// the records folder there, so it is used, not a second one beside it.
TEST_F(TiltrakRecords, RecordsFolderInOtherLetterCaseIsTheRecordsFolder) {
  const QString data = home.file(QStringLiteral("data"));
  test::writeFileBytes(data + "/TILTRAK/2008-02-28_10-00-00_001-003.csv", "IDNO\r\n");
  programState().data_folder = data;
  open();
  EXPECT_EQ(QDir::cleanPath(w->FileImage->path()), data + "/TILTRAK");
  EXPECT_EQ(w->FileImage->count(), 1);
  EXPECT_EQ(QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"TILTRAK"});
}

}  // namespace

// Record files belong to the survey: they are saved in the data folder's Tiltrak, and
// those an earlier version kept in the program folder move there when the window opens.
TEST_F(TiltrakRecords, RecordsLiveInTheDataFolderAndOldOnesMoveThere) {
  const QString data = home.file(QStringLiteral("survey"));
  QDir().mkpath(data);
  QStringList settings(27, QStringLiteral("x"));
  settings[2] = data;
  test::writeFileBytes(home.file(QStringLiteral("settei.ini")), (settings.join("\r\n") + "\r\n").toUtf8());
  test::writeFileBytes(folder() + "/old1.csv", "IDNO\r\n1\r\n");
  test::writeFileBytes(folder() + "/old2.csv", "IDNO\r\n2\r\n");
  test::writeFileBytes(folder() + "/both.csv", "IDNO\r\nold\r\n");
  const QString records = data + "/Tiltrak";
  test::writeFileBytes(records + "/both.csv", "IDNO\r\nnew\r\n");

  open();
  EXPECT_EQ(w->DirImage->path(), records);
  EXPECT_EQ(w->FileImage->names(), (QStringList{"both.csv", "old1.csv", "old2.csv"}));
  EXPECT_EQ(test::fileBytes(records + "/old1.csv"), QByteArray("IDNO\r\n1\r\n"));
  EXPECT_EQ(test::fileBytes(records + "/both.csv"), QByteArray("IDNO\r\nnew\r\n")) << "never replaced";
  // Nothing is lost: the one the data folder could not take stays, and the user is told.
  EXPECT_EQ(savedFiles(), QStringList{"both.csv"});
  EXPECT_EQ(test::fileBytes(folder() + "/both.csv"), QByteArray("IDNO\r\nold\r\n"));
  ASSERT_EQ(home.prompter.messages().size(), 1);
  const QString told = home.prompter.messages().first();
  for (const QString& part : {QDir::toNativeSeparators(records), QStringLiteral("old1.csv"), QStringLiteral("old2.csv"),
                              QDir::toNativeSeparators(folder()), QStringLiteral("both.csv")})
    EXPECT_TRUE(told.contains(part)) << told.toStdString();

  // A new record file goes to the data folder too.
  w->TabStrip1->setCurrentIndex(1);
  showDownload(3);
  clickRow(0);
  QTest::mouseClick(w->Command10, Qt::LeftButton);
  EXPECT_EQ(QDir(records).entryList(QDir::Files).size(), 4);
  EXPECT_EQ(savedFiles(), QStringList{"both.csv"});
}

// Each column title stands over its column of the rows as the list draws them.
TEST_F(TiltrakRecords, ColumnTitlesStandOverTheirColumns) {
  open();
  showDownload(2);
  QTest::mouseClick(w->TabStrip1, Qt::LeftButton, {}, w->TabStrip1->tabRect(1).center());
  QCoreApplication::processEvents();
  const QString row = w->List1->item(0)->text();
  const QRect first = w->List1->visualItemRect(w->List1->item(0));
  // Where the row's characters are drawn: the ink of the ID "1", its third character.
  const QImage drawn = w->List1->viewport()->grab().toImage();
  int idAt = -1;
  for (int x = first.left(); x < first.right() && idAt < 0; ++x)
    for (int y = first.top(); y <= first.bottom(); ++y)
      if (qGray(drawn.pixel(x * drawn.width() / w->List1->viewport()->width(), y)) < 128) {
        idAt = x;
        break;
      }
  ASSERT_GE(idAt, 0) << "the first row is drawn";
  const int advance = QFontMetrics(w->List1->font()).horizontalAdvance(QLatin1Char('0'));
  ASSERT_EQ(row.indexOf('1'), 2) << row.toStdString();
  auto xOf = [&](qsizetype column) {
    return w->List1->viewport()->mapTo(w.get(), QPoint(idAt + static_cast<int>(column - 2) * advance, 0)).x();
  };
  // The row's columns: fixed to the date, then the mark, declination, longitude, latitude.
  const qsizetype mark = 49, dec = mark + row.mid(mark).section(' ', 0, 0).size() + 1, lon = dec + 4;
  const qsizetype lat = lon + row.mid(lon).section(' ', 0, 0).size() + 1;
  const struct {
    size_t title;
    qsizetype from, to;  // the characters of the column
  } cols[] = {{19, 0, 3},   {14, 3, 6},     {18, 6, 18},    {17, 18, 22},   {13, 25, 32},
              {16, 33, 47}, {15, mark, dec - 1}, {12, dec, dec + 3}, {11, lon, lat - 1}, {10, lat, row.size()}};
  for (const auto& c : cols) {
    const int at = w->Label1[c.title]->mapTo(w.get(), QPoint(0, 0)).x();
    // From two characters before the column (a title may be wider than a narrow column; the
    // ink of a glyph starts inside its cell).
    EXPECT_GE(at, xOf(c.from) - 2 * advance - advance / 2) << c.title << " " << row.toStdString();
    EXPECT_LE(at, xOf(c.to)) << c.title << " " << row.toStdString();
  }
}
