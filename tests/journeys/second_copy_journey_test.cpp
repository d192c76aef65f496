// The program runs; the user double-clicks files, so a second copy starts, hands the file
// to the running one and ends. The running copy's answer may be a message the user has to
// close; meanwhile the second copy is gone and another double-click comes. The running copy
// lives on, keeps the user's work and opens the next file once the message is closed.
#include "journey.h"

#include "shell/later_copy.h"
#include "shell/single_instance.h"
#include "state/program_state.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

using namespace vantrel;
using namespace vantrel::journey;
using vantrel::test::waitUntil;
using vantrel::test::Work;

namespace {

// A message box as the window system shows it: modal, with an event loop of its own that
// runs until the user closes it. `whileUp` is what happens meanwhile, `closedWhen` when the
// user closes it.
class ModalMessageBox : public ScriptedPrompter {
 public:
  std::function<void()> whileUp;
  std::function<bool()> closedWhen;
  std::function<void()> atClose;
  int depth = 0;
  int deepest = 0;

  MsgAnswer message(const QString& text, const QString& title, MsgButtons buttons, MsgIcon icon) override {
    deepest = std::max(deepest, ++depth);
    if (auto act = std::exchange(whileUp, {})) {
      act();
      if (!waitUntil(std::exchange(closedWhen, {}), Work::Window)) ADD_FAILURE() << "the message's wait never ended";
      if (auto close = std::exchange(atClose, {})) close();
    }
    const MsgAnswer a = ScriptedPrompter::message(text, title, buttons, icon);
    --depth;
    return a;
  }
};

class SecondCopyJourney : public Journey {
 protected:
  ModalMessageBox box;
  std::unique_ptr<SingleInstance> running;

  ~SecondCopyJourney() override {
    running.reset();
    main.reset();
    setPrompter(&home.prompter);
  }
  // The program started as main() starts it: the folder claimed, requests answered by the
  // main window.
  void startRunningCopy() {
    writeLines(program("Language.set"), {"English"});
    startProgram();
    setPrompter(&box);
    running = std::make_unique<SingleInstance>(home.path());
    ASSERT_TRUE(running->claim([this](const LaterCopyRequest& r) {
      if (main) answerLaterCopy(*main, r);
    }));
  }
  // A second copy that asks to open `file` and stays until told to go.
  int connectAndAsk(const QString& file) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray path = running->socketPath();
    std::memcpy(a.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      return -1;
    }
    const QByteArray line = requestLine(QFile::encodeName(file));
    if (::send(fd, line.constData(), static_cast<size_t>(line.size()), MSG_NOSIGNAL) != line.size()) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
};

const QString kReadableLine = QStringLiteral("30.5\t45\tL\t#001 1 2026/01/01 10:00:00 a\t{Circle\t12\t-1\t4\t0\t-1\tRGB[255,0,0]\tRGB[0,0,255]}");
const QString kUnreadableLine = QStringLiteral("N3x\t45\tL\tbad\t{Circle\t12\t-1\t4\t0\t-1\tRGB[255,0,0]\tRGB[0,0,255]}");

TEST_F(SecondCopyJourney, AMessageForOneDoubleClickOutlivesItsCopyAndTheNextFileOpensAfter) {
  const QString survey = data("survey");
  QDir().mkpath(survey + "/chisou_men");
  struct Case {
    const char* what;
    QString file;
    QStringList lines;
    bool deletedBeforeTheRequestIsRead;
    QString message;
  };
  const Case cases[] = {
      {"neither a point file nor a plot file", data("notes.txt"), {"a field note"}, false, "This file cannot be opened."},
      {"deleted between the double-click and the request", data("gone.txt"), {"x"}, true, "The file was not found"},
      {"a plot file with an unreadable line", data("planes.txt"), {kReadableLine, kUnreadableLine}, false,
       "Lines that cannot be read were skipped"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A point file of its own for each case: the one the last case opened is in the settings.
    const QString pointFile = survey + QString("/chisou_men/p%1.csv").arg(++n);
    writeLines(pointFile, {"0,1,1, 10 ,Md,,N10E,20E,x,,,,,,,,,,,0,"});
    startRunningCopy();
    if (HasFatalFailure()) return;
    writeLines(c.file, c.lines);
    const int asking = connectAndAsk(c.file);
    ASSERT_GE(asking, 0);
    if (c.deletedBeforeTheRequestIsRead) {
      ASSERT_TRUE(QFile::remove(c.file));
    }

    QString pointFileAtClose;
    box.whileUp = [&] {
      // The copy that asked ends, and the user double-clicks a point file.
      ::close(asking);
      SingleInstance later(home.path());
      EXPECT_TRUE(later.askFirstToFront(QFile::encodeName(pointFile)));
    };
    box.closedWhen = [&] { return running->connections() == 0 && running->waiting() == 1; };
    box.atClose = [&] { pointFileAtClose = programState().point_file_path; };

    ASSERT_TRUE(waitUntil([&] { return programState().point_file_path == pointFile; }, Work::Window))
        << "the point file of the second double-click never opened";
    const QStringList told = box.messages();
    ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
    EXPECT_TRUE(told[0].startsWith(c.message)) << told[0].toStdString();
    EXPECT_NE(pointFileAtClose, pointFile) << "the next request was answered inside the message";
    EXPECT_EQ(box.deepest, 1);
    EXPECT_TRUE(main->isVisible()) << "the running copy's window is gone";

    // The running copy still answers.
    SingleInstance again(home.path());
    EXPECT_TRUE(again.askFirstToFront(QFile::encodeName(data("notes.txt"))));
    EXPECT_TRUE(waitUntil([&] { return box.messages().size() == 2; }, Work::Window));

    running.reset();
    box = ModalMessageBox();
    resetProgramState();
  }
}

}  // namespace
