// The clinometer window driven offscreen against the simulator on a pseudo-terminal. The
// test ticks the timers itself; it only waits (poll) for bytes to cross the line.
#include "devices/record_table.h"
#include "devices/tiltrak_read2.h"

#include "core/cp932.h"
#include "core/textfile.h"
#include "platform/modules.h"
#include "points/point_table.h"
#include "shell/clinometer_download.h"
#include "state/program_state.h"
#include "support/test_env.h"
#include "tiltrak_simulator.h"

#include <QDir>
#include <QLockFile>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace vantrel;

namespace {

// Upper bound, in milliseconds, on each wait for the simulator: for a command from the window in
// awaitCommand, and for written bytes to reach the window's side of the pseudo-terminal in
// awaitDelivered.
constexpr int kWaitMs = 2000;

// Only these three fields are set and every other option keeps its default. The unplugging case
// passes 3000 as the byte count, and the other cases pass -1.
tiltrak_sim::Options opts(int records, tiltrak_sim::Mode mode, long unplugAfterBytes) {
  tiltrak_sim::Options o;
  o.records = records;
  o.mode = mode;
  o.unplugAfterBytes = unplugAfterBytes;
  return o;
}

// Tests that need no simulator simply add none. Members are destroyed in reverse order, so the
// window goes first, then the simulators and their pseudo-terminals, and the temporary home last.
class TiltrakWindow : public ::testing::Test {
 protected:
  test::TempHome home;
  std::vector<std::unique_ptr<tiltrak_sim::Simulator>> sims;
  // Device paths in port order, so port n is devices[n-1]. In the scan case the missing path is
  // port 1 and the normal simulator is port 4, and at port 3 PortDevice shows "= " + devices[2].
  QStringList devices;
  std::unique_ptr<Tiltrak_Read2> w;

  // The order of addSim calls decides the port numbers. A failed start is reported as a test
  // failure with the simulator's error text, but its path is still appended so later ports keep
  // their numbers.
  tiltrak_sim::Simulator* addSim(tiltrak_sim::Options o) {
    sims.push_back(std::make_unique<tiltrak_sim::Simulator>(o));
    std::string error;
    EXPECT_TRUE(sims.back()->start(&error)) << error;
    devices << QString::fromStdString(sims.back()->devicePath());
    return sims.back().get();
  }

  // The old window is destroyed before the new one is built, so two windows never exist at once.
  void open() {
    w.reset();  // one window at a time, as the program has
    // These cases read the window's Japanese captions: a missing Language.set is English.
    if (!QFile::exists(home.file(QStringLiteral("Language.set"))))
      test::writeFileBytes(home.file(QStringLiteral("Language.set")), "Japanese\r\n");
    w = std::make_unique<Tiltrak_Read2>();
    // Closing with Command17 or close() then only hides the window and leaves the object to the
    // unique_ptr. The close tests still read its timers, port and visibility afterwards.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    // The lambda returns `devices` as it is when called, not as it was when set.
    w->serialDeviceList = [this] { return devices; };
    w->show();
  }

  // With Check3 unchecked the window uses the one port typed in Combo8. Checked, it scans every
  // port.
  void directMode() { w->Check3->setChecked(false); }

  void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

  // Lets the simulator answer what was sent, writing at most `chunk` bytes, then ticks.
  void step(tiltrak_sim::Simulator* sim, void (Tiltrak_Read2::*tick)(), long chunk = -1) {
    // With no simulator, or one already unplugged, only the tick runs. Otherwise any command the
    // window sent is handled first, and the tick reads the reply.
    if (sim && !sim->unplugged()) {
      // A zero wait, so a tick after which the window sent nothing is not held up.
      sim->awaitCommand(0);
      // When bytes were written, the test waits until they have crossed, so the tick cannot run
      // before the reply arrives and find nothing to read. Passing a chunk of -1 sets no limit on
      // what is written.
      if (sim->pump(chunk) > 0 && !sim->unplugged()) sim->awaitDelivered(kWaitMs);
    }
    (w.get()->*tick)();
  }

  // Ticks the download until it ends; the number of ticks taken.
  int runDownload(tiltrak_sim::Simulator* sim, long chunk = -1, int limit = 5000) {
    // Waits for the first command before the first tick, so the device is given time to answer it.
    if (sim && !sim->unplugged()) sim->awaitCommand(kWaitMs);
    int n = 0;
    // The limit stops a download that never ends from hanging the test. The returned count lets
    // cases check bounds, for example 51 ticks when the device stays silent.
    while (w->Timer3->isActive() && n < limit) {
      step(sim, &Tiltrak_Read2::Timer3_Timer, chunk);
      ++n;
    }
    return n;
  }

  // TMP2.TMP holds a header line and then one line per record: 12 records give 13 lines. A missing
  // file gives an empty list.
  QStringList tableLines() { return readLines(home.file(QStringLiteral("TMP2.TMP"))).value_or(QStringList()); }
};

// Opening sets the defaults: declination -7 and port 05. The port box is disabled because the scan
// box starts checked.
TEST_F(TiltrakWindow, OpensOnTheConnectPageWithItsDesignValues) {
  test::writeFileBytes(home.file(QStringLiteral("TMP2.TMP")), "kept\r\n");
  test::writeFileBytes(home.file(QStringLiteral("Tiltrak.tmp")), "\r\nraw\r\n");
  test::writeFileBytes(home.file(QStringLiteral("Language.set")), "Japanese\r\n");
  open();
  EXPECT_TRUE(w->Frame3->isVisible());
  EXPECT_FALSE(w->Frame6->isVisible());
  EXPECT_EQ(programState().language_mode, QStringLiteral("Japanese"));
  EXPECT_EQ(w->Text1->text(), QStringLiteral("-7"));
  EXPECT_EQ(w->Combo8->currentText(), QStringLiteral("05"));
  EXPECT_FALSE(w->Combo8->isEnabled());
  EXPECT_TRUE(w->Check3->isChecked());
  EXPECT_EQ(w->Command49->text(), QStringLiteral("Tiltrak 接続"));
  // With no data folder set, the record folder is created in the home folder when the window
  // opens.
  EXPECT_TRUE(QFileInfo(home.file(QStringLiteral("Tiltrak"))).isDir());
  EXPECT_EQ(w->FileImage->path(), home.file(QStringLiteral("Tiltrak")));
  // The last download is not thrown away by opening the window.
  EXPECT_EQ(test::fileBytes(home.file(QStringLiteral("TMP2.TMP"))), QByteArray("kept\r\n"));
  EXPECT_EQ(test::fileBytes(home.file(QStringLiteral("Tiltrak.tmp"))), QByteArray("\r\nraw\r\n"));
}

// Only one Language.set line changes between the two languages: the captions, the tab text and
// which tools are shown.
TEST_F(TiltrakWindow, EnglishCaptionsHideTheJapaneseOnlyTools) {
  test::writeFileBytes(home.file(QStringLiteral("Language.set")), "English\r\n");
  open();
  EXPECT_EQ(w->Command49->text(), QStringLiteral("Tiltrak Connection"));
  EXPECT_EQ(w->Label1[16]->text(), QStringLiteral("Y/M/D H:Min"));
  EXPECT_EQ(w->TabStrip1->tabText(1), QStringLiteral("TiltrakDataShow"));
  click(w->Command17);  // closes; reopen to see the data page controls
  open();
  w->TabStrip1->setCurrentIndex(1);
  EXPECT_FALSE(w->Command14->isVisible());
  EXPECT_FALSE(w->Frame2->isVisible());
  EXPECT_FALSE(w->Frame7->isVisible());
  EXPECT_TRUE(w->Command9->isVisible());
}

TEST_F(TiltrakWindow, SettingsFilesAreRestored) {
  test::writeFileBytes(home.file(QStringLiteral("henkaku.dat")), "5.5\r\n");
  test::writeFileBytes(home.file(QStringLiteral("RSPORT.dat")),
                       "03\r\n012\r\nC:\r\n/nowhere\r\n/nowhere\r\nC:\r\n/x\r\n/x\r\nD:\r\n/y\r\n/y\r\n-9\r\n 0 \r\n");
  test::writeFileBytes(home.file(QStringLiteral("settei.ini")),
                       "a\r\nb\r\n/data/survey\r\nd\r\ne\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n13\r\n14\r\n15\r\n16\r\n"
                       "True\r\nroute.csv\r\n");
  open();
  EXPECT_EQ(w->Text1->text(), QStringLiteral("5.5"));
  EXPECT_EQ(w->Combo8->currentText(), QStringLiteral("03"));
  EXPECT_EQ(w->Text15->text(), QStringLiteral("12"));
  EXPECT_FALSE(w->Check3->isChecked());
  EXPECT_EQ(w->DriveGPS2->drive(), QStringLiteral("D:"));
  EXPECT_EQ(programState().data_folder, QStringLiteral("/data/survey"));
  EXPECT_EQ(programState().datum_flag, 1);
  EXPECT_EQ(programState().point_file, QStringLiteral("route.csv"));
  // The chooser always starts in the record folder.
  EXPECT_EQ(w->DirImage->path(), home.file(QStringLiteral("Tiltrak")));
}

// Only results 1 to 256 are ports, and 0 means refused. "2.6" is taken as 3, 256 is the highest
// port, and 257, 0, exponent forms that overflow, words and the empty string all give 0.
TEST(TiltrakPortNumber, OnlyNumbersOfAPortAreTaken) {
  const std::pair<const char*, int> cases[] = {{"03", 3},  {"2.6", 3}, {"256", 256}, {"257", 0}, {"0", 0},
                                               {"1e10", 0}, {"-1e10", 0}, {"1e300", 0}, {"abc", 0}, {"", 0}};
  for (const auto& [text, port] : cases) EXPECT_EQ(tiltrakPortNumber(QString::fromUtf8(text)), port) << text;
}

TEST_F(TiltrakWindow, APortNumberBeyondThePortsIsRefusedFromTheFileAndTheBox) {
  test::writeFileBytes(home.file(QStringLiteral("RSPORT.dat")), "1e10\r\n012\r\n");
  programState().language_mode = QStringLiteral("Japanese");
  addSim(opts(12, tiltrak_sim::Mode::Normal, -1));
  open();
  ASSERT_EQ(home.prompter.messages().size(), 1);
  EXPECT_EQ(home.prompter.messages()[0],
            QStringLiteral("RSPORT.dat の1行目のポート番号「1e10」は1から256の数ではありません。前のポート番号のままにします。"));
  EXPECT_EQ(w->Combo8->currentText(), QStringLiteral("05"));
  // One bad line does not stop the rest of RSPORT.dat from being read.
  EXPECT_EQ(w->Text15->text(), QStringLiteral("12")) << "the rest of the file is still read";
  directMode();
  w->Combo8->setEditText(QStringLiteral("1e10"));
  EXPECT_EQ(w->PortDevice->text(), QStringLiteral("= (この番号のポートはありません)"));
  click(w->Command49);
  EXPECT_EQ(home.prompter.messages().value(1), QStringLiteral("接続COMポート番号を確認してください。"));
  EXPECT_FALSE(w->Timer3->isActive());
}

TEST_F(TiltrakWindow, ScanSkipsMissingSilentAndGarbagePortsAndDownloads) {
  // The first entry has no device behind it and becomes port 1. The silent, garbage and normal
  // simulators become ports 2, 3 and 4.
  devices << QStringLiteral("/dev/vantrel-no-such-port");
  addSim(opts(0, tiltrak_sim::Mode::Silent, -1));
  auto* garbage = addSim(opts(0, tiltrak_sim::Mode::Garbage, -1));
  auto* sim = addSim(opts(12, tiltrak_sim::Mode::Normal, -1));
  open();
  click(w->Command49);
  EXPECT_FALSE(w->Command49->isEnabled());
  EXPECT_TRUE(w->Timer1->isActive());
  EXPECT_TRUE(w->Timer5->isActive());
  // Connecting writes RSPORT.dat back, 13 lines long.
  EXPECT_EQ(readLines(home.file(QStringLiteral("RSPORT.dat")))->size(), 13);
  // Port 1 does not exist: one tick. Port 2 stays silent: eleven empty polls.
  w->Timer1_Timer();
  EXPECT_EQ(w->port_no, 2);
  for (int i = 0; i < 11; ++i) w->Timer1_Timer();
  EXPECT_EQ(w->port_no, 3);
  EXPECT_EQ(w->Combo8->currentText(), QStringLiteral("03"));
  EXPECT_EQ(w->PortDevice->text(), QStringLiteral("= ") + devices[2]);
  // Port 3 answers with text that is no record: not taken for the clinometer.
  ASSERT_TRUE(garbage->awaitCommand(kWaitMs));
  // One tick after the garbage reply is enough to reject port 3 and move on to port 4.
  step(garbage, &Tiltrak_Read2::Timer1_Timer);
  EXPECT_EQ(w->port_no, 4);
  EXPECT_TRUE(w->Timer1->isActive());
  // Port 4 is opened and probed at the next tick.
  w->Timer1_Timer();
  ASSERT_TRUE(sim->awaitCommand(kWaitMs));
  // The probe was answered, so the scan timer stops, the download timer takes over, and Combo8
  // shows the found port as "04".
  step(sim, &Tiltrak_Read2::Timer1_Timer);
  EXPECT_FALSE(w->Timer1->isActive());
  EXPECT_TRUE(w->Timer3->isActive());
  EXPECT_EQ(w->Combo8->currentText(), QStringLiteral("04"));
  EXPECT_EQ(w->Label12->text(), QStringLiteral("Tiltrakと接続しました。"));
  EXPECT_EQ(w->label12Colour(), QColor(0, 0, 255));
  EXPECT_TRUE(w->Command49->isEnabled());
  runDownload(sim);
  // The probe asked for one record ("o1"), and the download then asked with "o999".
  EXPECT_EQ(QString::fromStdString(sim->commands()), QStringLiteral("o1o999"));
  EXPECT_FALSE(w->Timer3->isActive());
  EXPECT_EQ(w->List1->count(), 12);
  EXPECT_EQ(w->List2->count(), 12);
  EXPECT_EQ(tableLines().size(), 13);
  EXPECT_EQ(w->Label13->text(), QStringLiteral("Tiltrakメモリー表示"));
  // The raw log holds one empty line and what arrived.
  const QByteArray raw = test::fileBytes(home.file(QStringLiteral("Tiltrak.tmp")));
  EXPECT_TRUE(raw.startsWith("\r\n1,P,"));
  EXPECT_TRUE(raw.endsWith("END\r\n"));
}

// With an empty device list the scan takes 51 ticks before it gives up. Giving up also stops the
// blinking caption timer and tells the user once.
TEST_F(TiltrakWindow, NoDeviceAnywhereGivesUpAfterPortFifty) {
  open();
  click(w->Command49);
  int ticks = 0;
  while (w->Timer1->isActive() && ticks < 100) {
    w->Timer1_Timer();
    ++ticks;
  }
  EXPECT_EQ(ticks, 51);
  EXPECT_EQ(w->Label12->text(), QStringLiteral("Tiltrak未接続"));
  EXPECT_EQ(w->label12Colour(), QColor(Qt::red));
  EXPECT_TRUE(w->Command49->isEnabled());
  EXPECT_FALSE(w->Timer5->isActive());
  EXPECT_EQ(home.prompter.messages(),
            QStringList{QStringLiteral("Tiltrakが見つかりません。Tiltrakの電源,ケーブル接続を確認して下さい。")});
}

// The fields are: the records the simulator holds, the count typed in Text15, the command the
// window must send, and the most bytes written per tick (-1 for no limit).
struct CountCase {
  int records;
  const char* text15;
  const char* command;
  long chunk;
};

// Reuses the window fixture so each count case gets a fresh home, fresh simulators and a fresh
// window.
class TiltrakDownload : public TiltrakWindow, public ::testing::WithParamInterface<CountCase> {};

// Qt Serial Port is in a module loaded with the first port: without it the connect button
// says so in the language, rather than naming a wrong port, and sends nothing.
TEST_F(TiltrakWindow, WithoutTheSerialPortModuleConnectingSaysSo) {
  // This simulator is port 1 in every case. No case may send it anything until the module is back.
  auto* sim = addSim(opts(3, tiltrak_sim::Mode::Normal, -1));
  struct Case {
    const char* language;
    bool scan;
    QString says;
  };
  const Case cases[] = {{"Japanese", true, QStringLiteral("シリアルポートのモジュールを読み込めません: ")},
                        {"Japanese", false, QStringLiteral("シリアルポートのモジュールを読み込めません: ")},
                        {"English", false, QStringLiteral("The serial port module could not be loaded: ")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + (c.scan ? " scan" : " direct"));
    open();
    // The language is set after open, because open leaves Language.set as Japanese. The English
    // message therefore shows that the text follows programState when the button is clicked.
    programState().language_mode = QString::fromLatin1(c.language);
    if (!c.scan) directMode();
    // The only candidate is a file that does not exist in the temporary home, so the module cannot
    // be loaded while this case runs.
    setModuleCandidatesForTests(kSerialModule, {home.file(QStringLiteral("libvantrel_serial.so"))});
    // A number with no port beside it names the missing module as the reason.
    w->Combo8->setEditText(QStringLiteral("49"));
    EXPECT_EQ(w->PortDevice->text(), c.language[0] == 'J' ? QStringLiteral("= (シリアルポートのモジュールがありません)")
                                                          : QStringLiteral("= (no serial port module)"));
    w->Combo8->setEditText(QStringLiteral("01"));
    const qsizetype told = home.prompter.messages().size();
    click(w->Command49);
    // The candidate list is restored before the ASSERT below, so a failed case cannot leave the
    // later cases without the module.
    setModuleCandidatesForTests(kSerialModule, {});
    ASSERT_EQ(home.prompter.messages().size(), told + 1);
    EXPECT_TRUE(home.prompter.messages().last().startsWith(c.says)) << home.prompter.messages().last().toStdString();
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_FALSE(w->Timer3->isActive());
    EXPECT_TRUE(w->Command49->isEnabled());
  }
  // No case sent the simulator a single byte.
  EXPECT_EQ(sim->commands(), std::string());
  // With the module back, the same click downloads, and a number with no port says so.
  w->Combo8->setEditText(QStringLiteral("49"));
  // The last case left the language English, so this caption is the English one.
  EXPECT_EQ(w->PortDevice->text(), QStringLiteral("= (no port of this number)"));
  w->Combo8->setEditText(QStringLiteral("01"));
  const qsizetype told = home.prompter.messages().size();
  directMode();
  click(w->Command49);
  EXPECT_TRUE(w->Timer3->isActive());
  runDownload(sim);
  EXPECT_EQ(w->List1->count(), 3);
  EXPECT_EQ(home.prompter.messages().size(), told);
}

TEST_P(TiltrakDownload, DirectModeDownloadsTheRecordsAsked) {
  const CountCase c = GetParam();
  auto* sim = addSim(opts(c.records, tiltrak_sim::Mode::Normal, -1));
  open();
  directMode();
  w->Combo8->setEditText(QStringLiteral("01"));
  w->Text15->setText(QString::fromLatin1(c.text15));
  click(w->Command49);
  ASSERT_TRUE(w->Timer3->isActive());
  runDownload(sim, c.chunk);
  EXPECT_EQ(QString::fromStdString(sim->commands()), QString::fromLatin1(c.command));
  // Worked example: "o012" gives 12 and "o234" gives min(12, 234) = 12. The 0-record case gives 0,
  // so only the header remains.
  const int expected = std::min(c.records, QString::fromLatin1(c.command).mid(1).toInt());
  EXPECT_EQ(w->List1->count(), expected);
  const QStringList table = tableLines();
  ASSERT_EQ(table.size(), expected + 1);
  EXPECT_EQ(table[0], tiltrak::headerJapanese());
  if (expected > 0) {
    // The last row is numbered by the count, for example "12," for twelve records.
    EXPECT_TRUE(table.last().startsWith(QString::number(expected) + QLatin1Char(',')));
  }
  EXPECT_TRUE(w->Command49->isEnabled());
  EXPECT_TRUE(home.prompter.messages().isEmpty());
}

// The chunk sizes test split input: one byte at a time, 7 bytes, no limit, and 2048 bytes for the
// 999-record memory.
INSTANTIATE_TEST_SUITE_P(Counts, TiltrakDownload,
                         ::testing::Values(CountCase{0, "999", "o999", 2},  // "END" split as "EN" and "D\r\n"
                                           CountCase{1, "999", "o999", 1},
                                           CountCase{12, "12", "o012", 7},
                                           CountCase{12, "1234", "o234", -1},
                                           CountCase{999, "999", "o999", 2048}));

// A silent device fails the download after 51 ticks and leaves the previous table untouched.
TEST_F(TiltrakWindow, SilenceGivesUpAndKeepsTheLastDownload) {
  test::writeFileBytes(home.file(QStringLiteral("TMP2.TMP")), "last\r\n");
  auto* sim = addSim(opts(12, tiltrak_sim::Mode::Silent, -1));
  open();
  directMode();
  // A port number without its leading zero, "1", is taken as port 1.
  w->Combo8->setEditText(QStringLiteral("1"));
  click(w->Command49);
  EXPECT_EQ(runDownload(sim), 51);
  EXPECT_EQ(w->label12Colour(), QColor(Qt::red));
  EXPECT_EQ(home.prompter.messages(),
            QStringList{QStringLiteral("Tiltrakが見つかりません。Tiltrakの電源,ケーブル接続を確認して下さい。")});
  EXPECT_EQ(test::fileBytes(home.file(QStringLiteral("TMP2.TMP"))), QByteArray("last\r\n"));
  EXPECT_TRUE(w->Command49->isEnabled());
}

// The Endless device keeps sending at 4096 bytes a tick. The allowed 2 extra bytes in the raw log
// are its leading empty line.
TEST_F(TiltrakWindow, APeerThatNeverEndsIsCutOffWithBoundedLogs) {
  test::writeFileBytes(home.file(QStringLiteral("TMP2.TMP")), "last\r\n");
  auto* sim = addSim(opts(12, tiltrak_sim::Mode::Endless, -1));
  open();
  directMode();
  w->Combo8->setEditText(QStringLiteral("01"));
  click(w->Command49);
  const int ticks = runDownload(sim, 4096);
  EXPECT_FALSE(w->Timer3->isActive());
  EXPECT_LT(ticks, 200);
  ASSERT_EQ(home.prompter.messages().size(), 1);
  EXPECT_TRUE(home.prompter.messages()[0].contains(QStringLiteral("中止")));
  EXPECT_LE(w->recv_buffer.bytes().size(), tiltrak::kReceiveByteLimit);
  EXPECT_LE(test::fileBytes(home.file(QStringLiteral("Tiltrak.tmp"))).size(), tiltrak::kReceiveByteLimit + 2);
  EXPECT_EQ(test::fileBytes(home.file(QStringLiteral("TMP2.TMP"))), QByteArray("last\r\n"));
}

// Here the scan, not the download, meets the endless device. The simulator is the only entry, so
// it is port 1.
TEST_F(TiltrakWindow, CloseEndsAScanOfAPeerThatNeverEndsAtOnce) {
  auto* sim = addSim(opts(12, tiltrak_sim::Mode::Endless, -1));
  open();
  ASSERT_TRUE(w->Check3->isChecked());  // the scan of every port
  click(w->Command49);
  for (int i = 0; i < 5; ++i) step(sim, &Tiltrak_Read2::Timer1_Timer, 4096);
  ASSERT_TRUE(w->Timer1->isActive());
  ASSERT_TRUE(w->MSComm2.isOpen());
  // Closing stops all three timers and closes the port at once, without waiting for the scan to
  // end.
  click(w->Command17);
  EXPECT_FALSE(w->isVisible());
  for (QTimer* t : {w->Timer1, w->Timer3, w->Timer5}) EXPECT_FALSE(t->isActive());
  EXPECT_FALSE(w->MSComm2.isOpen());
  // A tick already queued when the window closed scans nothing more.
  w->Timer1_Timer();
  EXPECT_FALSE(w->MSComm2.isOpen());
  EXPECT_EQ(home.prompter.messages(), QStringList());
}

// Text that is not records is refused with a message, and the last table is kept.
TEST_F(TiltrakWindow, GarbageIsNotTakenForRecords) {
  test::writeFileBytes(home.file(QStringLiteral("TMP2.TMP")), "last\r\n");
  auto* sim = addSim(opts(0, tiltrak_sim::Mode::Garbage, -1));
  open();
  directMode();
  w->Combo8->setEditText(QStringLiteral("01"));
  click(w->Command49);
  runDownload(sim);
  ASSERT_EQ(home.prompter.messages().size(), 1);
  EXPECT_TRUE(home.prompter.messages()[0].contains(QStringLiteral("記録ではありません")));
  EXPECT_EQ(test::fileBytes(home.file(QStringLiteral("TMP2.TMP"))), QByteArray("last\r\n"));
}

// The simulator stops after 3000 bytes, written 1000 a tick, so the loss is found within 51 ticks
// and the port is closed.
TEST_F(TiltrakWindow, UnpluggingMidDownloadCutsOffAndKeepsTheLastDownload) {
  test::writeFileBytes(home.file(QStringLiteral("TMP2.TMP")), "last\r\n");
  auto* sim = addSim(opts(999, tiltrak_sim::Mode::Normal, 3000));
  open();
  directMode();
  w->Combo8->setEditText(QStringLiteral("01"));
  click(w->Command49);
  const int ticks = runDownload(sim, 1000);
  EXPECT_LT(ticks, 51);
  EXPECT_FALSE(w->MSComm2.isOpen());
  ASSERT_EQ(home.prompter.messages().size(), 1);
  EXPECT_TRUE(home.prompter.messages()[0].contains(QStringLiteral("接続が切れました")));
  EXPECT_EQ(test::fileBytes(home.file(QStringLiteral("TMP2.TMP"))), QByteArray("last\r\n"));
}

// An empty port box cannot be opened. The user is asked to check the port, and no download starts.
TEST_F(TiltrakWindow, APortThatCannotBeOpenedIsReported) {
  open();
  directMode();
  w->Combo8->setEditText(QString());
  click(w->Command49);
  EXPECT_FALSE(w->Timer3->isActive());
  EXPECT_EQ(home.prompter.messages(), QStringList{QStringLiteral("接続COMポート番号を確認してください。")});
  EXPECT_TRUE(w->Command49->isEnabled());
}

// The second click comes while Timer3 is running. The single "o999" shows it sent nothing more.
TEST_F(TiltrakWindow, ConnectDuringADownloadIsIgnored) {
  auto* sim = addSim(opts(12, tiltrak_sim::Mode::Normal, -1));
  open();
  directMode();
  w->Combo8->setEditText(QStringLiteral("01"));
  click(w->Command49);
  w->Command49_Click();
  runDownload(sim);
  EXPECT_EQ(QString::fromStdString(sim->commands()), QStringLiteral("o999"));
  EXPECT_EQ(w->List1->count(), 12);
}

// Each Timer5 tick switches the caption between the magenta searching text and empty. Each Timer2
// tick switches Label3's filled background.
TEST_F(TiltrakWindow, BusyCaptionBlinksAndTheNorthLabelToggles) {
  open();
  w->Label12->setText(QString());
  w->Timer5_Timer();
  EXPECT_EQ(w->Label12->text(), QStringLiteral("Tiltrakを探しています。"));
  EXPECT_EQ(w->label12Colour(), QColor(255, 0, 255));
  w->Timer5_Timer();
  EXPECT_TRUE(w->Label12->text().isEmpty());
  const bool before = w->Label3->autoFillBackground();
  w->Timer2_Timer();
  EXPECT_NE(w->Label3->autoFillBackground(), before);
}

// The close button Command17 writes the declination to henkaku.dat and does not quit the
// application. The window's own close() writes nothing.
TEST_F(TiltrakWindow, CloseStoresTheDeclinationAndNeverEndsTheProgram) {
  programState().data_folder.clear();
  open();
  bool quit = false;
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { quit = true; });
  w->Text1->setText(QStringLiteral("-6.5"));
  click(w->Command17);
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(quit);
  EXPECT_EQ(test::fileBytes(home.file(QStringLiteral("henkaku.dat"))), QByteArray("-6.5\r\n"));
  // The close box stores nothing.
  open();
  w->Text1->setText(QStringLiteral("3"));
  w->close();
  EXPECT_EQ(test::fileBytes(home.file(QStringLiteral("henkaku.dat"))), QByteArray("-6.5\r\n"));
}

// Both pages share one position, so only the tab chooses which page is seen.
TEST_F(TiltrakWindow, TabsShowOnePageAtATime) {
  open();
  const QRect dataTab = w->TabStrip1->tabRect(1);
  QTest::mouseClick(w->TabStrip1, Qt::LeftButton, {}, dataTab.center());
  EXPECT_TRUE(w->Frame6->isVisible());
  EXPECT_FALSE(w->Frame3->isVisible());
  QTest::mouseClick(w->TabStrip1, Qt::LeftButton, {}, w->TabStrip1->tabRect(0).center());
  EXPECT_TRUE(w->Frame3->isVisible());
  EXPECT_FALSE(w->Frame6->isVisible());
  EXPECT_EQ(w->Frame3->pos(), w->Frame6->pos());
}

// A move event carrying only the right button leaves the frame where it is. One carrying the left
// button moves it by the pointer's offset, here (20, 10).
TEST_F(TiltrakWindow, ChooserFrameJumpsToThePointerWhileTheLeftButtonIsHeld) {
  open();
  w->Frame5->show();
  const QPoint start = w->Frame5->pos();
  QMouseEvent right(QEvent::MouseMove, QPointF(20, 10), w->Frame5->mapToGlobal(QPointF(20, 10)), Qt::NoButton,
                    Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(w->Frame5, &right);
  EXPECT_EQ(w->Frame5->pos(), start);
  QMouseEvent left(QEvent::MouseMove, QPointF(20, 10), w->Frame5->mapToGlobal(QPointF(20, 10)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w->Frame5, &left);
  EXPECT_EQ(w->Frame5->pos(), start + QPoint(20, 10));
  click(w->Command12);
  EXPECT_FALSE(w->Frame5->isVisible());
}

// A lock held on Tiltrak.lock makes the new window refuse, with one message.
TEST_F(TiltrakWindow, ASecondProgramDoesNotOpenTheWindow) {
  QLockFile other(home.file(QStringLiteral("Tiltrak.lock")));
  ASSERT_TRUE(other.tryLock(0));
  w.reset();
  w = std::make_unique<Tiltrak_Read2>();
  EXPECT_TRUE(w->refused());
  EXPECT_EQ(home.prompter.messages().size(), 1);
  // The pointer is released because the refused window schedules its own deletion when shown.
  // Sending the posted DeferredDelete events then deletes it, so nothing is deleted twice.
  w.release()->show();  // deletes itself instead of showing
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

namespace {
// The names are sorted by name, upper case before lower here: "Other.csv", "TWIN.csv", "case.csv".
QStringList namesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }
}  // namespace

// Names are compared without regard to case. Case.csv stays because case.csv is already there. Of
// TWIN.csv and Twin.csv, TWIN.csv moves and Twin.csv stays.
TEST_F(TiltrakWindow, OldRecordsJoinTheDataFolderOnceWhateverTheirLetterCase) {
  const QString data = home.file(QStringLiteral("survey"));
  test::writeFileBytes(data + QStringLiteral("/Tiltrak/case.csv"), "in the data folder\r\n");
  const QString old = home.file(QStringLiteral("Tiltrak"));
  test::writeFileBytes(old + QStringLiteral("/Case.csv"), "kept before\r\n");
  test::writeFileBytes(old + QStringLiteral("/Other.csv"), "other\r\n");
  test::writeFileBytes(old + QStringLiteral("/TWIN.csv"), "twin 1\r\n");
  test::writeFileBytes(old + QStringLiteral("/Twin.csv"), "twin 2\r\n");
  test::writeFileBytes(home.file(QStringLiteral("settei.ini")),
                       "a\r\nb\r\n" + data.toUtf8() + "\r\nd\r\ne\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n13\r\n14\r\n"
                                                      "15\r\n16\r\nTrue\r\nroute.csv\r\n");
  open();
  // One name, one file: the data folder's case.csv stays alone and unchanged.
  EXPECT_EQ(namesIn(data + QStringLiteral("/Tiltrak")), QStringList({"Other.csv", "TWIN.csv", "case.csv"}));
  EXPECT_EQ(test::fileBytes(data + QStringLiteral("/Tiltrak/case.csv")), QByteArray("in the data folder\r\n"));
  EXPECT_EQ(namesIn(old), QStringList({"Case.csv", "Twin.csv"}));
  EXPECT_EQ(test::fileBytes(old + QStringLiteral("/Case.csv")), QByteArray("kept before\r\n"));
  ASSERT_EQ(home.prompter.messages().size(), 1);
  // The message names what moved, then what stayed in the old folder.
  const QString said = home.prompter.messages()[0];
  // The last mention of the old folder starts the part of the message that lists what stayed.
  // Case.csv must appear only after it.
  const qsizetype stay = said.lastIndexOf(old);
  ASSERT_GE(stay, 0) << said.toStdString();
  EXPECT_FALSE(said.left(stay).contains(QStringLiteral("Case.csv"))) << said.toStdString();
  EXPECT_TRUE(said.mid(stay).contains(QStringLiteral("Case.csv")) && said.mid(stay).contains(QStringLiteral("Twin.csv")))
      << said.toStdString();
}

// A record that changes a point the map shows (the same measurement number): the map's
// entry holds the line as it is written now, so a panel opened on it, or a delete, meets
// no change made elsewhere.
TEST_F(TiltrakWindow, APointARecordChangedIsShownAsWritten) {
  // The point file holds one line with strike N1E. The downloaded record carries N30E, and after
  // Command19 and Command24 the file line and the shared table entry must both show it.
  const QString data = home.file(QStringLiteral("survey"));
  const QString file = data + QStringLiteral("/chisou_men/points.csv");
  test::writeFileBytes(file, toCp932(QString::fromUtf8(
                                 " 1 ,13980000.00,3572000.00,,,,N1E,1E,080228-001*1,,●, 2 , 0 , 0 , 0 , 0 , 0 , 0 ,,,,,, 0 ,\r\n")));
  programState().data_folder = data;
  programState().point_file = QStringLiteral("points.csv");
  // Clears the shared point table when the test ends, even when an ASSERT returns early, so later
  // tests start with no points shown.
  struct ShownCleared {
    ~ShownCleared() {
      pointTable().clear();
      pointTable().path.clear();
    }
  } cleared;
  // Loads the file into the shared table, so its one point is the entry the record later changes.
  chisoumen_read(pointTable(), 1, {file});
  ASSERT_EQ(pointTable().count(), 1);
  tiltrak_sim::Options o;
  o.memory = {"1,P,N30E,45E,3,0,,2008/02/28 10:15:30,1,0,0,A,3543.2000,N,13948.0000,E"};
  auto* sim = addSim(o);
  open();
  test::runClinometerDownload(w.get(), *sim);
  ASSERT_EQ(w->List1->count(), 1);
  // Set again after open and the download, so Command24 runs with these values whatever the window
  // did to them in between.
  programState().data_folder = data;
  programState().point_file = QStringLiteral("points.csv");
  w->Command19_Click();
  w->Command24_Click();
  // Splitting on '\n' gives the one CRLF-ended line and an empty part after it, so a size of 2
  // means one line.
  const QList<QByteArray> written = test::fileBytes(file).split('\n');
  ASSERT_EQ(written.size(), 2);
  EXPECT_TRUE(written[0].contains(",N30E,45E,")) << home.prompter.messages().join('|').toStdString();
  ASSERT_EQ(pointTable().count(), 1);
  // The stored raw line is the written line without its final '\r'.
  EXPECT_EQ(pointTable().at(1).raw, written[0].chopped(1));
  EXPECT_EQ(pointTable().at(1).strike, QStringLiteral("N30E"));
}
