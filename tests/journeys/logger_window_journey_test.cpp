// Journey 12: the clinometer logger window on its own. A memory of many records downloaded
// (times at midnight and in the hours the clocks change, the machine in central Europe);
// the list turned to true north and back; the records saved and read back from the chooser;
// a spreadsheet and stereonet files written and read back, under Japanese names, names the
// code page cannot hold and names differing only in letter case. Then faulty devices: none
// at all, one that answers garbage, a cable pulled during the download, and the window
// closed while a download runs.
#include "day.h"

#include "core/cp932.h"
#include "core/textfile.h"
#include "devices/record_exports.h"
#include "devices/record_folder.h"
#include "devices/tiltrak_read2.h"
#include "tiltrak_simulator.h"

#include <QDir>
#include <QTest>
#include "support/wait_until.h"

using namespace vantrel;
using namespace vantrel::journey;

namespace {

QStringList texts(QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

class LoggerWindowJourney : public Day {
 protected:
  // A memory of `n` generated records; record 2 at the last second of a day, record 3 in
  // the hour central Europe lives twice (27 October 2008), record 4 in the hour it skips.
  static std::vector<std::string> memory(int n) {
    std::vector<std::string> m;
    for (int i = 1; i <= n; ++i) m.push_back(tiltrak_sim::Simulator::recordLine(i));
    m[1] = "2,P,N60W,20S,3,0,,2008/12/31 23:59:59,1,0,0,A,3539.5000,N,13945.7000,E";
    m[2] = "3,L,N10E,30E,3,S20W,25N,2008/10/26 02:30:00,1,0,0,V,,,,";
    m[3] = "4,P,N80E,70S,3,0,,2008/03/30 02:30:00,1,0,7,A,3539.7000,N,13945.3000,E";
    return m;
  }
  frm_main& start() {
    frm_main& m = firstStart(japaneseWords());
    basicSettings(japaneseWords(), data(), "points");
    newMessages();
    return m;
  }
  // A simulator whose device is the only serial port, the window opened from the menu.
  Tiltrak_Read2* openWith(const tiltrak_sim::Options& o) {
    sim = std::make_unique<tiltrak_sim::Simulator>(o);
    if (!sim->start()) stepFailed(QStringLiteral("no pseudo-terminal"));
    qputenv("VANTREL_SERIAL_PORTS", QByteArray::fromStdString(sim->devicePath()));
    chooseMenu({main->menu_tool}, main->menu_dc_read);
    auto* w = main->findChild<Tiltrak_Read2*>();
    if (!w || !w->isVisible()) stepFailed(QStringLiteral("the clinometer window did not open"));
    return w;
  }
  // The device served until the window rests again (connect button enabled, no timer).
  void serveUntilRest(Tiltrak_Read2* w, long bytesPerTick = -1) {
    const bool rests = test::waitUntil(
        [&] {
          sim->pump(bytesPerTick);
          return w->Command49->isEnabled() && !w->Timer1->isActive() && !w->Timer3->isActive();
        },
        test::Work::LongRun);
    if (!rests) stepFailed(QStringLiteral("the window never came to rest"));
  }
};

TEST_F(LoggerWindowJourney, ManyRecordsNorthSwitchSaveSpreadsheetAndStereonet) {
  test::MachineZone tz("Europe/Berlin");
  start();
  const std::vector<std::string> mem = memory(150);
  Tiltrak_Read2* w = download(mem);
  chooseTab(w->TabStrip1, 1);
  ASSERT_EQ(w->List1->count(), 150);
  EXPECT_EQ(newMessages(), QStringList{});
  // The device's own times, whatever the machine's zone says of them.
  EXPECT_TRUE(w->List1->item(1)->text().contains("08/12/31 23:59")) << w->List1->item(1)->text().toStdString();
  EXPECT_TRUE(w->List1->item(2)->text().contains("08/10/26 02:30")) << w->List1->item(2)->text().toStdString();
  EXPECT_TRUE(w->List1->item(3)->text().contains("08/03/30 02:30")) << w->List1->item(3)->text().toStdString();
  const QStringList lines = texts(w->List2);

  // Magnetic, true north with -7.5, magnetic again: the values come back exactly.
  typeInto(w->Text1, "-7.5");
  click(w->Command18);
  const QStringList magnetic = texts(w->List1);
  click(w->Check2);
  click(w->Command18);
  const QStringList trueNorth = texts(w->List1);
  EXPECT_EQ(w->Label3->text(), QString::fromUtf8("真北表示"));
  EXPECT_TRUE(trueNorth[0].mid(6, 6).contains('T')) << trueNorth[0].toStdString();
  EXPECT_NE(trueNorth, magnetic);
  EXPECT_EQ(texts(w->List2), lines) << "the kept lines stay magnetic";
  click(w->Check2);
  click(w->Command18);
  EXPECT_EQ(texts(w->List1), magnetic);
  EXPECT_EQ(w->Label3->text(), QString::fromUtf8("磁北表示"));

  // All saved as a record file and read back from the chooser.
  click(w->Command19);
  click(w->Command10);
  const QStringList saved = newMessages();
  ASSERT_EQ(saved.size(), 1);
  EXPECT_TRUE(saved[0].endsWith(QString::fromUtf8("として保存しました。"))) << saved[0].toStdString();
  const QStringList recordFiles = filesIn(tiltrak::recordsFolder());
  ASSERT_EQ(recordFiles.size(), 1);
  click(w->Command11);
  chooseRow(w->FileImage, recordFiles[0]);
  ASSERT_EQ(w->List2->count(), 150);
  for (int i = 0; i < 150; ++i) {
    const QStringList before = lines[i].split(','), after = w->List2->item(i)->text().split(',');
    ASSERT_GE(after.size(), 21);
    for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17, 18, 19, 20})
      EXPECT_EQ(after[k].trimmed(), before[k].trimmed()) << i << " column " << k + 1;
  }
  click(w->Command12);

  // The spreadsheet under a Japanese name, read back.
  click(w->Command19);
  const QString sheet = data(QString::fromUtf8("傾斜一覧.csv"));
  answerMessage(MsgAnswer::Ok);
  answerFile(sheet);
  click(w->Command9);
  EXPECT_EQ(newMessages(), QStringList({QString::fromUtf8("偏角補正を行わず磁北表示でファイルが作成されます。"),
                                        QString::fromUtf8("150個のデータが書き込まれました。")}));
  const QStringList rows = cp932Lines(sheet);
  ASSERT_EQ(rows.size(), 151);
  EXPECT_EQ(rows[0], tiltrak::spreadsheetHeader(false));
  EXPECT_EQ(rows[2], "2,P,120,20,,,N,60,W,20,W,,,,, 0 ,002 2008/12/31 23:59:59 1");
  EXPECT_EQ(rows[3].section(',', 16), "003 2008/10/26 02:30:00 1");
  EXPECT_EQ(rows[3].section(',', 4, 5), "200,25");

  // A name the code page cannot hold is refused, naming the character; nothing is written.
  const QStringList before = filesIn(data());
  answerMessage(MsgAnswer::Ok);
  answerFile(data(QString::fromUtf8("傾斜𠮷.csv")));
  click(w->Command9);
  QStringList said = newMessages();
  ASSERT_EQ(said.size(), 2);
  EXPECT_TRUE(said[1].contains(QString::fromUtf8("𠮷"))) << said[1].toStdString();
  EXPECT_FALSE(said[1].contains(QString::fromUtf8("書き込まれました"))) << said[1].toStdString();
  EXPECT_EQ(filesIn(data()), before);

  // The same spreadsheet name in other letter case is the same file.
  answerMessage(MsgAnswer::Ok);
  answerFile(data("dips.csv"));
  click(w->Command9);
  answerMessage(MsgAnswer::Ok);
  answerFile(data("DIPS.CSV"));
  click(w->Command9);
  newMessages();
  EXPECT_TRUE(filesIn(data()).contains("dips.csv"));
  EXPECT_FALSE(filesIn(data()).contains("DIPS.CSV"));

  // Stereonet: planes new, lineations appended under the name in other case; only the 31
  // records with a lineation give lineation lines.
  answerFile(data("plot.txt"));
  click(w->Command5);
  EXPECT_EQ(newMessages(), QStringList{QString::fromUtf8("150個のデータが読み込まれました。")});
  click(w->Option2);
  answerFile(data("Plot.TXT"));
  click(w->Command8);
  EXPECT_EQ(newMessages(), QStringList{QString::fromUtf8("31個のデータが追加されました。")});
  EXPECT_FALSE(filesIn(data()).contains("Plot.TXT"));
  const QStringList plot = cp932Lines(data("plot.txt"));
  ASSERT_EQ(plot.size(), 181);
  EXPECT_EQ(plot[1], QString::fromUtf8("120\t20\tL\t002 P 2008/12/31 23:59:59 1\t{Circle\t12\t-1\t4\t0\t-1\tRGB[255,0,0]\tRGB[255,0,0]}"));
  EXPECT_TRUE(plot[150].startsWith("200\t25\tL\t003 L 2008/10/26 02:30:00 1\t")) << plot[150].toStdString();
  for (int i = 150; i < 181; ++i) EXPECT_TRUE(plot[i].section('\t', 3, 3).mid(4, 1) == "L") << plot[i].toStdString();
  // A stereonet name the code page cannot hold is refused too.
  const QStringList beforePlot = filesIn(data());
  answerFile(data(QString::fromUtf8("面𠮷.txt")));
  click(w->Command5);
  said = newMessages();
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said[0].contains(QString::fromUtf8("𠮷"))) << said[0].toStdString();
  EXPECT_EQ(filesIn(data()), beforePlot);

  // Appending to a plot file another program left without a line end after its last line:
  // that line stays whole and the new ones follow on lines of their own.
  const QByteArray earlier = "45\t30\tL\t001 P 2007/05/01 10:00:00 1\t{Star\t4\t-1\t4\t0\t-1\tRGB[0,0,255]\tRGB[0,0,255]}";
  ASSERT_TRUE(writeBytes(data("field.txt"), earlier));
  click(w->Command20);
  click(w->List1, Qt::LeftButton, w->List1->visualItemRect(w->List1->item(1)).center());
  click(w->Option1);
  answerFile(data("field.txt"));
  click(w->Command8);
  EXPECT_EQ(newMessages(), QStringList{QString::fromUtf8("1個のデータが追加されました。")});
  EXPECT_EQ(cp932Lines(data("field.txt")),
            QStringList({QString::fromLatin1(earlier), plot[1]}));

  // A record file copied under a name the code page cannot hold is refused too.
  click(w->Command11);
  chooseRow(w->FileImage, recordFiles[0]);
  newMessages();
  const QStringList beforeCopy = filesIn(tiltrak::recordsFolder());
  answerFile(tiltrak::recordsFolder() + QString::fromUtf8("/写し𠮷.csv"));
  click(w->Command21);
  said = newMessages();
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said[0].contains(QString::fromUtf8("𠮷"))) << said[0].toStdString();
  EXPECT_EQ(filesIn(tiltrak::recordsFolder()), beforeCopy);
}

// No device, a device answering garbage, a cable pulled mid-download: each a clear message,
// the last download kept. The window closed during a download, opened again: a full download.
TEST_F(LoggerWindowJourney, FaultyDevicesAndTheWindowClosedDuringADownload) {
  start();
  const std::vector<std::string> mem = memory(40);
  Tiltrak_Read2* w = download(mem);
  const QByteArray table = test::fileBytes(program("TMP2.TMP"));
  newMessages();

  // Garbage on the line: no port takes it for the clinometer.
  {
    tiltrak_sim::Options o;
    o.mode = tiltrak_sim::Mode::Garbage;
    closeByTitleBar(w);
    w = openWith(o);
    click(w->Command49);
    serveUntilRest(w);
    EXPECT_EQ(newMessages(), QStringList{QString::fromUtf8("Tiltrakが見つかりません。Tiltrakの電源,ケーブル接続を確認して下さい。")});
    EXPECT_EQ(w->Label12->text(), QString::fromUtf8("Tiltrak未接続"));
  }
  // The cable pulled after some records.
  {
    tiltrak_sim::Options o;
    o.memory = mem;
    o.unplugAfterBytes = 900;
    closeByTitleBar(w);
    w = openWith(o);
    click(w->Command49);
    serveUntilRest(w, 200);
    const QStringList said = newMessages();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith(QString::fromUtf8("Tiltrakとの接続が切れました。"))) << said[0].toStdString();
    chooseTab(w->TabStrip1, 1);
    click(w->Command13);  // the memory display shows what was there before
    EXPECT_EQ(w->List1->count(), 40) << "the last download is kept, as the message says";
  }
  // No device at all.
  {
    closeByTitleBar(w);
    sim.reset();
    qputenv("VANTREL_SERIAL_PORTS", "/nonexistent/tty");
    chooseMenu({main->menu_tool}, main->menu_dc_read);
    w = main->findChild<Tiltrak_Read2*>();
    ASSERT_TRUE(w && w->isVisible());
    click(w->Command49);
    test::waitUntil([&] { return w->Command49->isEnabled(); }, test::Work::Window);
    EXPECT_EQ(newMessages(), QStringList{QString::fromUtf8("Tiltrakが見つかりません。Tiltrakの電源,ケーブル接続を確認して下さい。")});
    EXPECT_TRUE(w->Command49->isEnabled());
  }
  // Closed during a download: no timer of the gone window runs on, the port is free, and
  // the window opened again downloads the whole memory.
  {
    tiltrak_sim::Options o;
    o.memory = mem;
    closeByTitleBar(w);
    w = openWith(o);
    click(w->Command49);
    test::waitUntil(
        [&] {
          sim->pump(100);
          return w->Timer3->isActive();
        },
        test::Work::Window);
    ASSERT_TRUE(w->Timer3->isActive());
    sim->pump(100);
    QTest::qWait(150);
    closeByTitleBar(w);
    for (int i = 0; i < 20; ++i) {
      sim->pump(100);
      QTest::qWait(20);
    }
    EXPECT_EQ(main->findChild<Tiltrak_Read2*>(), nullptr);
    EXPECT_EQ(newMessages(), QStringList{});
    Tiltrak_Read2* again = download(mem);
    EXPECT_EQ(again->List1->count(), 40);
    EXPECT_EQ(test::fileBytes(program("TMP2.TMP")), table);
  }
}

}  // namespace
