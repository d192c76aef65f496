// The program runs; the user starts it again from a terminal with the clinometer's port
// (VANTREL_SERIAL_PORTS), as the clinometer steps say. The running copy comes to the front,
// but it keeps the ports it was started with: the second start says so, in a message and on
// standard error, in the program's language, and tells the user to quit first. After a quit
// and a start with the port, the clinometer's memory comes down.
#include "day.h"

#include "shell/later_copy.h"
#include "shell/later_start.h"
#include "shell/single_instance.h"

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace vantrel;
using namespace vantrel::journey;

namespace {

// What a start wrote on its standard error.
class ErrorOutput {
 public:
  ErrorOutput() : file_(std::tmpfile()) {}
  ~ErrorOutput() {
    if (file_) std::fclose(file_);
  }
  ErrorOutput(const ErrorOutput&) = delete;
  ErrorOutput& operator=(const ErrorOutput&) = delete;
  std::FILE* file() const { return file_; }
  QString text() const {
    if (!file_) return {};
    std::fflush(file_);
    std::rewind(file_);
    QByteArray all;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) all.append(buffer, static_cast<qsizetype>(n));
    return QString::fromUtf8(all);
  }

 private:
  std::FILE* file_;
};

class SecondStartJourney : public Day {
 protected:
  std::unique_ptr<SingleInstance> running;
  ~SecondStartJourney() override { running.reset(); }

  // The running copy as main() makes it: the folder claimed, later copies answered by the
  // main window.
  void claimFolder() {
    running = std::make_unique<SingleInstance>(home.path());
    ASSERT_TRUE(running->claim([this](const LaterCopyRequest& r) {
      if (main) answerLaterCopy(*main, r);
    }));
  }
};

const std::vector<std::string> kMemory{"1,P,N30E,45E,3,0,,2008/02/28 10:15:30,1,0,0,A,3539.7000,N,13945.3000,E",
                                       "2,P,N60W,20S,3,0,,2008/02/28 10:20:00,1,0,0,A,3539.5000,N,13945.7000,E"};

TEST_F(SecondStartJourney, ASecondStartWithItsOwnSerialPortsSaysTheyAreNotUsedAndAStartAfterAQuitUsesThem) {
  struct Case {
    const char* language;
    bool english;
    bool withPlotFile;  // the second start also names a file, which the running copy opens
    QString opening;    // how the message starts
    QString portsLine;  // the line naming the ports, with %1 for the device
    QString whatToDo;
  };
  const Case cases[] = {
      {"English", true, false, "Vantrel is already running with this program folder.",
       "- the serial ports VANTREL_SERIAL_PORTS=%1 (the running copy keeps the ports it was started with)",
       "To use it, quit Vantrel (File > End) and start it again."},
      {"Japanese", false, false, QString::fromUtf8("このプログラムフォルダのヴァントレルは既に起動しています。"),
       QString::fromUtf8("- シリアルポート VANTREL_SERIAL_PORTS=%1 (起動中の Vantrel は起動時のポートのままです)"),
       QString::fromUtf8("使うには、Vantrel を終了 (ファイル > 終了) してから起動し直して下さい。")},
      {"English", true, true, "Vantrel is already running with this program folder; the file opens there.",
       "- the serial ports VANTREL_SERIAL_PORTS=%1 (the running copy keeps the ports it was started with)",
       "To use it, quit Vantrel (File > End) and start it again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + (c.withPlotFile ? " with a plot file" : ""));
    // The first copy runs, started without the clinometer's port.
    qunsetenv("VANTREL_SERIAL_PORTS");
    writeLines(program("Language.set"), {c.language});
    frm_main& m = startProgram();
    newMessages();
    claimFolder();
    if (HasFatalFailure()) return;
    m.showMinimized();

    // The clinometer on a pseudo-terminal; the second start names it.
    tiltrak_sim::Options o;
    o.memory = kMemory;
    sim = std::make_unique<tiltrak_sim::Simulator>(o);
    ASSERT_TRUE(sim->start());
    const QString device = QString::fromStdString(sim->devicePath());
    LaterStart second;
    second.serialPorts = device;
    const QString plot = data("planes.txt");
    if (c.withPlotFile) {
      QDir().mkpath(data());
      writeLines(plot, {"30.5\t45\tL\t#001 1 2026/01/01 10:00:00 a\t{Circle\t12\t-1\t4\t0\t-1\tRGB[255,0,0]\tRGB[0,0,255]}"});
      second.arg = QFile::encodeName(plot);
      second.given = argumentPath(second.arg);
    }
    ErrorOutput err;
    SingleInstance later(home.path());
    ASSERT_FALSE(later.claim({})) << "the second start took the folder of the running copy";
    EXPECT_EQ(startAsLaterCopy(later, second, c.english, err.file()), 0);

    const QStringList told = newMessages();
    ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
    const QString message = told[0];
    EXPECT_TRUE(message.startsWith(c.opening)) << message.toStdString();
    EXPECT_TRUE(message.contains(c.portsLine.arg(device))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(c.whatToDo)) << message.toStdString();
    EXPECT_EQ(err.text(), QStringLiteral("vantrel: ") + message + QLatin1Char('\n'));

    // The running copy came to the front (and opened the file), with its window as it was.
    ASSERT_TRUE(test::waitUntil([&] { return !m.isMinimized() && running->waiting() == 0; }, test::Work::Window))
        << "the running copy did not come to the front";
    if (c.withPlotFile) {
      auto* net = m.findChild<QWidget*>(QStringLiteral("frm_Stereonet"));
      EXPECT_TRUE(net && net->isVisible()) << "the plot file did not open in the running copy";
    }

    // As the message says: quit, start again with the port; the memory comes down.
    running.reset();
    endProgram();
    startProgram();
    claimFolder();
    if (HasFatalFailure()) return;
    newMessages();
    qputenv("VANTREL_SERIAL_PORTS", device.toLocal8Bit());
    chooseMenu({main->menu_tool}, main->menu_dc_read);
    auto* w = main->findChild<Tiltrak_Read2*>();
    ASSERT_TRUE(w && w->isVisible()) << "the clinometer window did not open";
    click(w->Command49);
    test::waitUntil(
        [&] {
          sim->pump();
          return w->List1->count() >= static_cast<int>(kMemory.size());
        },
        test::Work::LongRun);
    EXPECT_EQ(w->List1->count(), static_cast<int>(kMemory.size())) << "the records did not come down after the restart";
    running.reset();
    endProgram();
    sim.reset();
  }
}

}  // namespace
