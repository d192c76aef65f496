#include "shell/single_instance.h"
#include "support/test_env.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <random>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::waitUntil;
using vantrel::test::Work;

namespace {

// An environment variable set (or, with a null value, unset) for the life of the object.
class EnvVar {
 public:
  EnvVar(const char* name, const QByteArray& value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }
  ~EnvVar() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* name_;
  QByteArray old_;
  bool had_;
};

// A temporary folder of the test's own as the temporary folder, and no session runtime
// folder: where the socket goes is the test's alone, never another run's on this machine.
class PrivatePlaces {
 public:
  PrivatePlaces() : tmp_(QDir::tempPath() + "/si-XXXXXX"), tmpdir_("TMPDIR", tmp_.path().toLocal8Bit()),
                    runtime_("XDG_RUNTIME_DIR", QByteArray()) {}
  QByteArray tmp() const { return QFile::encodeName(tmp_.path()); }
  // Our own folder there, as the running copy makes it.
  QByteArray ownFolder() const { return tmp() + "/vantrel-" + QByteArray::number(::geteuid()); }

 private:
  QTemporaryDir tmp_;
  EnvVar tmpdir_;
  EnvVar runtime_;
};

mode_t modeOf(const QByteArray& path) {
  struct stat st {};
  return ::lstat(path.constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

// Sends `bytes` to the socket as another program of the user might, and closes.
bool sendRaw(const QByteArray& socket, const QByteArray& bytes) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, socket.constData(), static_cast<size_t>(socket.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool sent = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
              ::send(fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) == bytes.size();
  ::close(fd);
  return sent;
}

// A running copy that records what it was asked.
struct Recorder {
  std::vector<LaterCopyRequest> answered;
  SingleInstance::Answer answer() {
    return [this](const LaterCopyRequest& r) { answered.push_back(r); };
  }
  bool waitFor(std::size_t n) {
    return waitUntil([&] { return answered.size() >= n; }, Work::Window);
  }
};

QByteArray bytes(const QString& path) { return QFile::encodeName(path); }

// A second copy on the same program folder is refused and brings the first to the front;
// a copy on another folder runs; once the first ends, a new copy runs.
TEST(SingleInstance, OneCopyPerProgramFolder) {
  PrivatePlaces places;
  test::TempHome home;
  const QString folder = home.file("");
  Recorder first;
  auto running = std::make_unique<SingleInstance>(folder);
  ASSERT_TRUE(running->claim(first.answer()));

  SingleInstance second(folder);
  EXPECT_FALSE(second.claim({})) << "the folder is taken";
  EXPECT_TRUE(second.askFirstToFront());
  ASSERT_TRUE(first.waitFor(1)) << "the running copy was asked to the front";
  EXPECT_EQ(first.answered[0].kind, LaterCopyRequest::Front);

  // A file double-clicked while the program runs opens in the running copy.
  const QString file = home.file(QString::fromUtf8("調査/chisou_men/地点 1.csv"));
  test::writeFileBytes(file, "0,1\r\n");
  EXPECT_TRUE(second.askFirstToFront(bytes(file)));
  ASSERT_TRUE(first.waitFor(2));
  EXPECT_EQ(first.answered[1].kind, LaterCopyRequest::Open);
  EXPECT_EQ(first.answered[1].file, bytes(file));

  test::TempHome elsewhere;
  SingleInstance other(elsewhere.file(""));
  EXPECT_TRUE(other.claim({})) << "another program folder is another program";

  running.reset();
  SingleInstance later(folder);
  EXPECT_TRUE(later.claim({})) << "the lock goes with the copy that held it";
}

// The folder however it is spelt (a trailing slash, "." and ".." steps, a link to it) is one
// program folder: a later copy reaches the running one.
TEST(SingleInstance, OneFolderHoweverItIsSpelt) {
  PrivatePlaces places;
  test::TempHome home;
  const QString folder = home.file("a/b");
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(QDir().mkpath(home.file("a/c")));
  ASSERT_TRUE(QFile::link(folder, home.file("link")));
  Recorder first;
  SingleInstance running(folder);
  ASSERT_TRUE(running.claim(first.answer()));
  const QString spellings[] = {home.file("a/b/"), home.file("a/./b"), home.file("a/c/../b"), home.file("link")};
  for (const QString& spelt : spellings) {
    SCOPED_TRACE(spelt.toStdString());
    EXPECT_EQ(instanceServerName(spelt), instanceServerName(folder));
    SingleInstance later(spelt);
    EXPECT_FALSE(later.claim({})) << "the folder is taken";
    const std::size_t before = first.answered.size();
    EXPECT_TRUE(later.askFirstToFront());
    EXPECT_TRUE(first.waitFor(before + 1)) << "the running copy was asked to the front";
  }
  EXPECT_NE(instanceServerName(home.file("a/c")), instanceServerName(folder));
}

// A lock name held by what the user can neither lock nor replace, in a folder the user may
// write, stops the start with a message naming the folder; one the user can replace is replaced.
TEST(SingleInstance, ALockThatCannotBeTakenStopsTheStart) {
  PrivatePlaces places;
  test::TempHome home;
  const struct {
    const char* what;
    mode_t folderMode;
    std::function<void(const QByteArray&)> make;  // what holds the name Vantrel.lock
    bool starts;
  } cases[] = {
      {"a folder", 0700, [](const QByteArray& lock) { ::mkdir(lock.constData(), 0700); ::mkdir((lock + "/in").constData(), 0700); }, false},
      {"a folder, in a shared folder", 01777,
       [](const QByteArray& lock) { ::mkdir(lock.constData(), 0755); ::mkdir((lock + "/in").constData(), 0700); }, false},
      {"a FIFO", 01777, [](const QByteArray& lock) { ::mkfifo(lock.constData(), 0600); }, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString folder = home.file(QString("program%1").arg(n++));
    ASSERT_EQ(::mkdir(bytes(folder).constData(), 0700), 0);
    ::chmod(bytes(folder).constData(), c.folderMode);
    c.make(bytes(folder + "/Vantrel.lock"));
    SingleInstance copy(folder);
    EXPECT_EQ(copy.claim({}), c.starts);
    EXPECT_EQ(copy.blocked().isEmpty(), c.starts);
    if (!c.starts) {
      EXPECT_TRUE(copy.blocked().contains(folder)) << copy.blocked().toStdString();
      EXPECT_TRUE(SingleInstance::blockedMessage(folder, false).contains(folder));
      EXPECT_NE(SingleInstance::blockedMessage(folder, false), SingleInstance::blockedMessage(folder, true));
    }
  }
}

TEST(SingleInstance, TheMessageSaysWhatHappensInBothLanguages) {
  EXPECT_TRUE(SingleInstance::runningMessage(false).contains(QString::fromUtf8("既に起動しています")));
  EXPECT_TRUE(SingleInstance::runningMessage(true).contains("already running"));
}

// What a copy that was killed leaves (its lock file, its socket bound to nobody) keeps no
// later copy from running or from being reached; what the copy makes is the user's alone.
TEST(SingleInstance, WhatAKilledCopyLeftStandsNotInTheWay) {
  PrivatePlaces places;
  test::TempHome home;
  const QString folder = home.file("program");
  const QByteArray socketPath = places.ownFolder() + "/" + instanceServerName(folder).toLatin1();
  {
    // The killed copy: its folders, a lock file of an earlier version (0644) and its socket,
    // bound and never taken away.
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
    ASSERT_EQ(::mkdir(places.ownFolder().constData(), 0700), 0);
    test::writeFileBytes(folder + "/Vantrel.lock", "999999\nvantrel\nelsewhere\n");
    ::chmod(QFile::encodeName(folder + "/Vantrel.lock").constData(), 0644);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, socketPath.constData(), static_cast<size_t>(socketPath.size()));
    const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(dead, 1), 0);
    ::close(dead);
  }

  Recorder first;
  auto running = std::make_unique<SingleInstance>(folder);
  ASSERT_TRUE(running->claim(first.answer()));
  EXPECT_EQ(running->socketPath(), socketPath);
  EXPECT_EQ(modeOf(socketPath) & 077, 0u) << "the socket is for the user alone";
  EXPECT_EQ(modeOf(places.ownFolder()), 0700u);
  EXPECT_EQ(modeOf(bytes(folder + "/Vantrel.lock")), 0600u) << "the lock file is closed to others";
  SingleInstance second(folder);
  EXPECT_FALSE(second.claim({}));
  EXPECT_TRUE(second.askFirstToFront());
  EXPECT_TRUE(first.waitFor(1)) << "the killed copy's socket was replaced by a live one";
  running.reset();
  EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(socketPath))) << "a copy that ends takes its socket's name away";
  EXPECT_FALSE(second.askFirstToFront()) << "nobody to reach";

  // A program folder the program makes itself is the user's alone.
  const QString fresh = home.file("made/by/the/program");
  SingleInstance made(fresh);
  ASSERT_TRUE(made.claim({}));
  for (const QString& level : {home.file("made"), fresh}) EXPECT_EQ(modeOf(bytes(level)), 0700u) << level.toStdString();
  EXPECT_EQ(modeOf(bytes(fresh + "/Vantrel.lock")), 0600u);
}

// The socket's place: the session's runtime folder when it is the user's alone, else our
// own folder in the temporary folder, else the program folder.
TEST(SingleInstance, TheSocketLiesWhereOnlyTheUserMayPutAName) {
  PrivatePlaces places;
  test::TempHome home;
  const QString folder = home.file("");
  const QByteArray name = "/" + instanceServerName(folder).toLatin1();
  QTemporaryDir runtime;
  const QByteArray run = bytes(runtime.path());
  struct Case {
    const char* what;
    mode_t runtimeMode;
    bool setRuntime;
    QByteArray expected;
  };
  const Case cases[] = {
      {"the session's runtime folder", 0700, true, run + name},
      {"a runtime folder others may enter is passed over", 0755, true, places.ownFolder() + name},
      {"no runtime folder", 0700, false, places.ownFolder() + name},
  };
  for (const Case& c : cases) {
    ::chmod(run.constData(), c.runtimeMode);
    EnvVar env("XDG_RUNTIME_DIR", c.setRuntime ? run : QByteArray());
    Recorder first;
    SingleInstance running(folder);
    ASSERT_TRUE(running.claim(first.answer())) << c.what;
    EXPECT_EQ(running.socketPath(), c.expected) << c.what;
    SingleInstance second(folder);
    EXPECT_TRUE(second.askFirstToFront()) << c.what << ": the later copy finds it there";
    EXPECT_TRUE(first.waitFor(1)) << c.what;
  }
}

// Every name a file system can hold travels as one line and comes back as the same bytes.
TEST(SingleInstance, RequestLinesCarryAnyNameAsOneLine) {
  const QByteArray names[] = {
      "/home/u/chisou_men/p.csv",
      "/home/u/x\nopen\t/other/chisou_men/p.csv",  // a name that would be a second request
      "/d/tab\there/cr\rlf\n",
      "/d/100%/%41 blank",
      QByteArray("/d/\x82\xa0\x83\x41.txt"),     // code page 932 bytes, invalid UTF-8
      QString::fromUtf8("/d/調査/地点 1.csv").toUtf8(),
      QByteArray("/d/\x01\x7f\xff"),
  };
  for (const QByteArray& name : names) {
    const QByteArray line = requestLine(name);
    EXPECT_EQ(line.count('\n'), 1) << line.constData();
    EXPECT_TRUE(line.endsWith('\n'));
    const QByteArray body = line.chopped(1);
    for (const char ch : body.mid(5))
      EXPECT_TRUE(static_cast<unsigned char>(ch) > 0x20 && static_cast<unsigned char>(ch) < 0x7f) << body.constData();
    LaterCopyRequest r;
    ASSERT_TRUE(parseRequestLine(body, &r)) << body.constData();
    EXPECT_EQ(r.kind, LaterCopyRequest::Open);
    EXPECT_EQ(r.file, name);
  }
  LaterCopyRequest front;
  ASSERT_TRUE(parseRequestLine(requestLine(QByteArray()).chopped(1), &front));
  EXPECT_EQ(front.kind, LaterCopyRequest::Front);
}

// Any name the file system can hold, random bytes of every value: one line of printable
// ASCII that reads back as the same bytes. Random lines never give a path that is not
// absolute or holds a NUL.
TEST(SingleInstance, RequestLinesHoldRandomNames) {
  std::mt19937 random(61);
  std::uniform_int_distribution<int> byte(0, 255), length(0, 400);
  for (int i = 0; i < 2000; ++i) {
    QByteArray name("/");
    for (int n = length(random); n > 0; --n) {
      const char b = static_cast<char>(byte(random));
      if (b != '\0') name += b;
    }
    const QByteArray line = requestLine(name);
    ASSERT_EQ(line.indexOf('\n'), line.size() - 1);
    const QByteArray body = line.chopped(1);
    ASSERT_TRUE(std::all_of(body.begin() + 5, body.end(),
                            [](char c) { return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7f; }));
    LaterCopyRequest r;
    ASSERT_TRUE(parseRequestLine(body, &r));
    ASSERT_EQ(r.file, name);

    // A random line, as another program might send.
    QByteArray noise = (i % 2) ? QByteArray("open\t") : QByteArray();
    for (int n = length(random) / 8; n > 0; --n) noise += static_cast<char>(i % 3 ? byte(random) % 96 + 32 : byte(random));
    LaterCopyRequest any;
    if (parseRequestLine(noise, &any) && any.kind == LaterCopyRequest::Open) {
      ASSERT_TRUE(any.file.startsWith('/')) << noise.toHex().constData();
      ASSERT_FALSE(any.file.contains('\0')) << noise.toHex().constData();
    }
  }
}

TEST(SingleInstance, MalformedRequestLinesAreRefused) {
  const QByteArray lines[] = {
      "open\tchisou_men/p.csv",         // relative
      "open\t",                         // no path
      "open\t/d/a b.csv",               // a raw blank: never sent so
      "open\t/d/a\tb.csv",              // a raw TAB
      QByteArray("open\t/d/\x82\xa0"),  // raw high bytes
      "open\t/d/%G1",                   // no hex digits
      "open\t/d/%4",                    // cut short
      "open\t/d/a%00b",                 // a NUL inside
      "open /d/p.csv",                  // no TAB
      "OPEN\t/d/p.csv",
      "front ",
      "run\t/bin/sh",
      "open\t/" + QByteArray(PATH_MAX, 'a'),  // longer than any path
  };
  for (const QByteArray& line : lines) {
    LaterCopyRequest r;
    EXPECT_FALSE(parseRequestLine(line, &r)) << line.left(60).constData();
  }
}

// The running copy acts only on absolute paths of regular files that exist; anything else a
// program of the user sends is told apart (no file) or passed over (no request).
TEST(SingleInstance, OnlyExistingRegularFilesAreGivenToOpen) {
  PrivatePlaces places;
  test::TempHome home;
  const QString folder = home.file("");
  Recorder first;
  SingleInstance running(folder);
  ASSERT_TRUE(running.claim(first.answer()));
  const QByteArray socket = running.socketPath();

  const QByteArray file = bytes(home.file("a.txt"));
  test::writeFileBytes(home.file("a.txt"), "x");
  const QByteArray fifo = bytes(home.file("fifo"));
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  const QByteArray gone = bytes(home.file("deleted.csv"));
  const QByteArray dir = bytes(home.file(""));

  struct Case {
    QByteArray sent;
    std::optional<LaterCopyRequest::Kind> kind;  // nullopt: no request at all
    QByteArray file;
  };
  const Case cases[] = {
      {requestLine(file), LaterCopyRequest::Open, file},
      {requestLine(fifo), LaterCopyRequest::NotAFile, fifo},
      {requestLine(gone), LaterCopyRequest::NotAFile, gone},
      {requestLine(dir), LaterCopyRequest::NotAFile, dir},
      {"open\ta.txt\n", std::nullopt, {}},
      {"open\t" + file + "\x01\n", std::nullopt, {}},
      {"open\t" + file, std::nullopt, {}},  // no line end before the connection closed
      {"open\t" + file + "\r\n", std::nullopt, {}},
      {"hello\n", std::nullopt, {}},
      {"open\t/" + QByteArray(SingleInstance::kMaxLine, 'a') + "\n", std::nullopt, {}},
      {QByteArray(SingleInstance::kMaxLine + 10, 'a'), std::nullopt, {}},  // no line end at all
  };
  for (const Case& c : cases) {
    first.answered.clear();
    // Each case is followed by a request on a connection of its own: once that is answered,
    // the case was read.
    ASSERT_TRUE(sendRaw(socket, c.sent)) << c.sent.left(60).constData();
    ASSERT_TRUE(sendRaw(socket, "front\n"));
    ASSERT_TRUE(waitUntil([&] { return !first.answered.empty() && first.answered.back().kind == LaterCopyRequest::Front; }, Work::Window))
        << c.sent.left(60).constData();
    if (c.kind) {
      ASSERT_EQ(first.answered.size(), 2u) << c.sent.left(60).constData();
      EXPECT_EQ(first.answered[0].kind, *c.kind) << c.sent.left(60).constData();
      EXPECT_EQ(first.answered[0].file, c.file);
    } else {
      EXPECT_EQ(first.answered.size(), 1u) << "acted on " << c.sent.left(60).constData();
    }
  }

  // A file named so that its name holds a second request opens as itself, once.
  const QString tricky = home.file("x\nopen\t") + home.file("chisou_men/p.csv");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(tricky).absolutePath()));
  test::writeFileBytes(tricky, "x");
  test::writeFileBytes(home.file("chisou_men/p.csv"), "0,1\r\n");
  first.answered.clear();
  SingleInstance second(folder);
  ASSERT_TRUE(second.askFirstToFront(bytes(tricky)));
  ASSERT_TRUE(second.askFirstToFront());
  ASSERT_TRUE(first.waitFor(2));
  EXPECT_EQ(first.answered[0].kind, LaterCopyRequest::Open);
  EXPECT_EQ(first.answered[0].file, bytes(tricky));
  EXPECT_EQ(first.answered[1].kind, LaterCopyRequest::Front);
}

// A relative name given to a later copy goes as the absolute path from where it was started.
TEST(SingleInstance, ALaterCopySendsAbsolutePaths) {
  PrivatePlaces places;
  test::TempHome home;
  Recorder first;
  SingleInstance running(home.file(""));
  ASSERT_TRUE(running.claim(first.answer()));
  test::writeFileBytes(home.file("sub/p.txt"), "x");
  const QString was = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(home.file("sub")));
  SingleInstance second(home.file(""));
  const bool sent = second.askFirstToFront("p.txt");
  QDir::setCurrent(was);
  ASSERT_TRUE(sent);
  ASSERT_TRUE(first.waitFor(1));
  EXPECT_EQ(first.answered[0].kind, LaterCopyRequest::Open);
  EXPECT_EQ(QFileInfo(QFile::decodeName(first.answered[0].file)).canonicalFilePath(),
            QFileInfo(home.file("sub/p.txt")).canonicalFilePath());
  EXPECT_TRUE(first.answered[0].file.startsWith('/'));
}

// An answer that shows a modal message runs an event loop of its own; meanwhile the copy
// that asked goes away and another copy asks. The running copy carries on: the first
// answer is not entered again, the second request is answered after it.
TEST(SingleInstance, AModalAnswerOutlivesThePeerThatAsked) {
  PrivatePlaces places;
  test::TempHome home;
  const QString folder = home.file("");
  const QByteArray fileA = bytes(home.file("a.txt")), fileB = bytes(home.file("b.txt"));
  test::writeFileBytes(home.file("a.txt"), "a");
  test::writeFileBytes(home.file("b.txt"), "b");
  SingleInstance running(folder);

  int depth = 0, deepest = 0;
  std::vector<LaterCopyRequest> answered;
  int peer = -1;
  SingleInstance second(folder);
  ASSERT_TRUE(running.claim([&](const LaterCopyRequest& r) {
    deepest = std::max(deepest, ++depth);
    answered.push_back(r);
    if (answered.size() == 1) {
      // The modal message's loop: the asking copy ends, another copy asks.
      ::close(peer);
      peer = -1;
      EXPECT_TRUE(second.askFirstToFront(fileB));
      EXPECT_TRUE(waitUntil([&] { return running.connections() == 0 && running.waiting() == 1; }, Work::Window));
    }
    --depth;
  }));

  // The first copy asks and stays connected until the message shows.
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, running.socketPath().constData(), static_cast<size_t>(running.socketPath().size()));
  peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::connect(peer, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
  const QByteArray line = requestLine(fileA);
  ASSERT_EQ(::send(peer, line.constData(), static_cast<size_t>(line.size()), MSG_NOSIGNAL), line.size());
  ASSERT_TRUE(waitUntil([&] { return answered.size() == 2; }, Work::Window));
  EXPECT_EQ(deepest, 1) << "an answer was entered inside another";
  EXPECT_EQ(answered[0].file, fileA);
  EXPECT_EQ(answered[1].file, fileB);
  EXPECT_EQ(running.connections(), 0u);
  if (peer >= 0) ::close(peer);

  // And the running copy still answers.
  EXPECT_TRUE(second.askFirstToFront());
  EXPECT_TRUE(waitUntil([&] { return answered.size() == 3; }, Work::Window));
}

}  // namespace

// ---- another user of the machine
namespace {

struct Stranger {
  uid_t uid;
  gid_t gid;
};

// The user the tests act as when they play another user of the machine: "nobody".
std::optional<Stranger> stranger() {
  if (::geteuid() != 0) return std::nullopt;
  const passwd* p = ::getpwnam("nobody");
  if (!p) return std::nullopt;
  return Stranger{p->pw_uid, p->pw_gid};
}

#define NEED_STRANGER(s)                                                                                     \
  const auto s = stranger();                                                                                 \
  if (!s)                                                                                                    \
  GTEST_SKIP() << "acting as a second user needs root (setuid to \"nobody\" in a forked child); "          \
                  "this run is not root or has no user nobody"

// Another user at work in a child process: `first` runs at once as that user, and its
// result is handed back by `started`; the child then waits until `finish` is called, runs
// `then` and ends with its result. Only system calls run in the child.
class StrangerAtWork {
 public:
  template <typename First, typename Then>
  StrangerAtWork(const Stranger& s, First first, Then then) {
    int up[2], down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(up[0]);
      ::close(down[1]);
      char result = 100;
      if (::setgroups(0, nullptr) == 0 && ::setgid(s.gid) == 0 && ::setuid(s.uid) == 0) result = static_cast<char>(first());
      if (::write(up[1], &result, 1) != 1) ::_exit(101);
      char go = 0;
      if (::read(down[0], &go, 1) != 1) ::_exit(102);
      ::_exit(result == 100 ? 100 : then());
    }
    ::close(up[1]);
    ::close(down[0]);
    up_ = up[0];
    down_ = down[1];
  }
  ~StrangerAtWork() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (up_ >= 0) ::close(up_);
    if (down_ >= 0) ::close(down_);
  }
  StrangerAtWork(const StrangerAtWork&) = delete;
  StrangerAtWork& operator=(const StrangerAtWork&) = delete;

  // What `first` gave (100: the child could not become the other user); the event loop
  // runs meanwhile, so a running copy of this process answers the child.
  int started() {
    if (started_ >= 0) return started_;
    char result = -1;
    const bool came = waitUntil([&] {
      pollfd p{up_, POLLIN, 0};
      return ::poll(&p, 1, 0) == 1;
    }, Work::Process);
    if (!came || ::read(up_, &result, 1) != 1) result = -1;
    started_ = result;
    return started_;
  }
  // What `then` gave.
  int finish() {
    started();
    const char go = 1;
    if (::write(down_, &go, 1) != 1) return -1;
    int status = -1;
    if (!waitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, Work::Process)) return -1;
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int up_ = -1, down_ = -1;
  int started_ = -1;
  bool reaped_ = false;
};

int nothing() { return 0; }

// Connects to `path`, sends `line` and reads until the other end closes. 0: could not
// connect; 1: connected, and the running copy closed the connection.
struct Asker {
  sockaddr_un a{};
  QByteArray line;
  Asker(const QByteArray& path, const QByteArray& l) : line(l) {
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.constData(), static_cast<size_t>(path.size()));
  }
  int operator()() const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return 0;
    ::send(fd, line.constData(), static_cast<size_t>(line.size()), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char buf[16];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
    ::close(fd);
    return 1;
  }
};

// Another user can neither reach the running copy through the file system nor, where the
// user opened the folders to all, be heard by it: the copy checks who connects.
TEST(SingleInstanceOtherUser, CannotSendTheRunningCopyARequest) {
  NEED_STRANGER(s);
  PrivatePlaces places;
  test::TempHome home;
  // The places above the program folder and the temporary folder are open to all, as /tmp is.
  ::chmod(QFile::encodeName(home.path()).constData(), 0755);
  ::chmod(places.tmp().constData(), 01777);
  const QString folder = home.file("program");
  const QByteArray file = bytes(home.file("survey.csv"));
  test::writeFileBytes(home.file("survey.csv"), "0,1\r\n");
  Recorder first;
  SingleInstance running(folder);
  ASSERT_TRUE(running.claim(first.answer()));
  const QByteArray socket = running.socketPath();
  ASSERT_FALSE(socket.isEmpty());
  const Asker ask(socket, requestLine(file));

  {
    StrangerAtWork as(*s, ask, nothing);
    EXPECT_EQ(as.started(), 0) << "the other user reached the socket";
    EXPECT_EQ(as.finish(), 0);
  }
  // The user opened the socket's folder and the socket itself to everyone.
  ::chmod(places.ownFolder().constData(), 0777);
  ::chmod(socket.constData(), 0777);
  {
    StrangerAtWork as(*s, ask, nothing);
    EXPECT_EQ(as.started(), 1) << "the test meant the other user to connect";
    EXPECT_EQ(as.finish(), 0);
  }
  // The user's own request, after the other user's, is the only one answered.
  SingleInstance second(folder);
  EXPECT_TRUE(second.askFirstToFront());
  ASSERT_TRUE(waitUntil([&] { return !first.answered.empty() && first.answered.back().kind == LaterCopyRequest::Front; },
                        Work::Window));
  EXPECT_EQ(first.answered.size(), 1u) << "the other user's request was answered";
  ::chmod(places.ownFolder().constData(), 0700);
}

// Binds and listens on `path` as the other user; the `then` step tells whether a
// connection came (1) and how many bytes it brought (added as 2 when any).
struct Squatter {
  sockaddr_un a{};
  QByteArray folder;
  mutable int fd = -1;
  Squatter(const QByteArray& f, const QByteArray& path) : folder(f) {
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.constData(), static_cast<size_t>(path.size()));
  }
  int squat() const {
    ::mkdir(folder.constData(), 0777);
    ::chmod(folder.constData(), 0777);
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::umask(0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) return 1;
    return 0;
  }
  int heard() const {
    const int c = ::accept(fd, nullptr, nullptr);
    if (c < 0) return 0;
    ::fcntl(c, F_SETFL, 0);
    char buf[256];
    const ssize_t n = ::read(c, buf, sizeof buf);
    return n > 0 ? 3 : 1;
  }
};

// Another user who takes the socket's name first in the temporary folder gets nothing: the
// running copy listens elsewhere and a later copy finds it there.
TEST(SingleInstanceOtherUser, CannotTakeTheNameFirst) {
  NEED_STRANGER(s);
  PrivatePlaces places;
  test::TempHome home;
  ::chmod(places.tmp().constData(), 01777);
  const QString folder = home.file("");
  const QByteArray name = "/" + instanceServerName(folder).toLatin1();
  const Squatter squatter(places.ownFolder(), places.ownFolder() + name);
  StrangerAtWork as(*s, [&] { return squatter.squat(); }, [&] { return squatter.heard(); });
  ASSERT_EQ(as.started(), 0) << "the other user could not take the name";

  Recorder first;
  SingleInstance running(folder);
  ASSERT_TRUE(running.claim(first.answer()));
  EXPECT_EQ(running.socketPath(), bytes(QDir::cleanPath(folder)) + name) << "the name was taken: listen elsewhere";
  const QByteArray file = bytes(home.file("p.txt"));
  test::writeFileBytes(home.file("p.txt"), "x");
  SingleInstance second(folder);
  EXPECT_TRUE(second.askFirstToFront(file));
  ASSERT_TRUE(first.waitFor(1));
  EXPECT_EQ(first.answered[0].file, file);
  EXPECT_EQ(as.finish(), 0) << "the other user heard a request";
}

// A later copy sends nothing to a listener that is not the user's, even under a socket
// that looks like the user's own.
TEST(SingleInstanceOtherUser, ALaterCopyTellsNothingToAnotherUsersListener) {
  NEED_STRANGER(s);
  PrivatePlaces places;
  test::TempHome home;
  ::chmod(places.tmp().constData(), 01777);
  QTemporaryDir runtime;
  const QByteArray run = bytes(runtime.path());
  EnvVar env("XDG_RUNTIME_DIR", run);
  const QString folder = home.file("");
  const QByteArray path = run + "/" + instanceServerName(folder).toLatin1();
  const QByteArray file = bytes(home.file("p.txt"));
  test::writeFileBytes(home.file("p.txt"), "x");
  for (const bool chowned : {false, true}) {
    ::unlink(path.constData());
    ::chmod(run.constData(), 0777);
    const Squatter squatter(run, path);
    StrangerAtWork as(*s, [&] { return squatter.squat(); }, [&] { return squatter.heard(); });
    ASSERT_EQ(as.started(), 0);
    ::chmod(run.constData(), 0700);
    if (chowned) {
      ASSERT_EQ(::lchown(path.constData(), ::geteuid(), ::getegid()), 0);
    }
    SingleInstance later(folder);
    EXPECT_FALSE(later.askFirstToFront(file)) << (chowned ? "socket made the user's own" : "another user's socket");
    // Under another user's socket the later copy does not even connect; under one made the
    // user's own it connects, learns who listens and sends nothing.
    const int heard = as.finish();
    if (chowned) {
      EXPECT_LT(heard, 3) << "the other user received a request";
    } else {
      EXPECT_EQ(heard, 0) << "the later copy connected to another user's socket";
    }
  }
}

// Another user cannot hold the lock, whether the program folder is as the program made it,
// opened to all by the user, or holds a lock file an earlier version left readable to all.
TEST(SingleInstanceOtherUser, CannotHoldTheLock) {
  NEED_STRANGER(s);
  PrivatePlaces places;
  test::TempHome home;
  ::chmod(places.tmp().constData(), 01777);
  ::chmod(QFile::encodeName(home.path()).constData(), 0755);
  struct Case {
    const char* what;
    mode_t folderMode;  // 0: as the program makes it
    bool oldLockFile;
  };
  const Case cases[] = {
      {"as made", 0, false},
      {"folder opened to all", 0755, false},
      {"an earlier version's lock file, open to all", 0755, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString folder = home.file(QString("program%1").arg(n++));
    const QByteArray lock = bytes(folder + "/Vantrel.lock");
    if (c.folderMode) {
      ASSERT_EQ(::mkdir(bytes(folder).constData(), c.folderMode), 0);
      ::chmod(bytes(folder).constData(), c.folderMode);
    }
    if (c.oldLockFile) {
      test::writeFileBytes(folder + "/Vantrel.lock", "");
      ::chmod(lock.constData(), 0644);
    }
    // The other user takes the lock first, where it can.
    const auto hold = [&lock] {
      const int fd = ::open(lock.constData(), O_RDONLY | O_CREAT, 0644);
      if (fd < 0) return 0;
      return ::flock(fd, LOCK_SH | LOCK_NB) == 0 ? 1 : 2;
    };
    StrangerAtWork as(*s, hold, nothing);
    EXPECT_EQ(as.started(), c.oldLockFile ? 1 : 0) << c.what;
    SingleInstance running(folder);
    EXPECT_TRUE(running.claim({})) << c.what << ": the other user kept the program from starting";
    EXPECT_EQ(modeOf(lock), 0600u) << c.what;
    if (!c.folderMode) {
      EXPECT_EQ(modeOf(bytes(folder)), 0700u) << c.what;
    }
    SingleInstance later(folder);
    EXPECT_FALSE(later.claim({})) << c.what << ": the lock still keeps a second copy out";
    StrangerAtWork after(*s, hold, nothing);
    EXPECT_EQ(after.started(), 0) << c.what << ": the other user opened the lock file";
    EXPECT_EQ(as.finish(), 0);
    EXPECT_EQ(after.finish(), 0);
  }
}

}  // namespace
