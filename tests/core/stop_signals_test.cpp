// A stop signal while work is half done: the undo of every living hook runs once, the inner
// first, and then the signal goes where it went before (the earlier handler with its
// siginfo, the default end), or stays ignored.
#include "core/stop_signals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantrel;

namespace {

// What ran, in order, written only from handlers: a letter each.
char g_stopRan[16];
volatile sig_atomic_t g_stopRanCount = 0;
volatile sig_atomic_t g_stopInfoSigno = 0;
void stopNote(char c) {
  const sig_atomic_t n = g_stopRanCount;
  if (n < static_cast<sig_atomic_t>(sizeof g_stopRan)) {
    g_stopRan[n] = c;
    g_stopRanCount = n + 1;
  }
}
void stopUndoInner() { stopNote('i'); }
void stopUndoOuter() { stopNote('o'); }
void stopEarlierPlain(int) { stopNote('p'); }
void stopEarlierInfo(int, siginfo_t* info, void*) {
  stopNote('s');
  g_stopInfoSigno = info ? info->si_signo : -1;
}

std::string stopRan() { return std::string(g_stopRan, static_cast<size_t>(g_stopRanCount)); }

struct StopCase {
  const char* what;
  int sig;
  enum Earlier { Plain, Info, Ignored } earlier;
  bool nested;
  const char* ran;  // what ran, in order, after the signal
};

TEST(StopSignals, TheUndoRunsOnceThenTheSignalGoesWhereItWent) {
  const StopCase cases[] = {
      {"an earlier plain handler", SIGTERM, StopCase::Plain, false, "ip"},
      {"an earlier handler that wants the siginfo", SIGINT, StopCase::Info, false, "is"},
      {"nested hooks: the inner first", SIGHUP, StopCase::Plain, true, "iop"},
      {"ignored, as under nohup", SIGHUP, StopCase::Ignored, false, ""},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    struct sigaction earlier {}, saved {};
    if (c.earlier == StopCase::Info) {
      earlier.sa_sigaction = stopEarlierInfo;
      earlier.sa_flags = SA_SIGINFO;
    } else {
      earlier.sa_handler = c.earlier == StopCase::Plain ? stopEarlierPlain : SIG_IGN;
    }
    ASSERT_EQ(sigaction(c.sig, &earlier, &saved), 0);
    g_stopRanCount = 0;
    g_stopInfoSigno = 0;
    {
      const StopSignalHook outer(c.nested ? stopUndoOuter : stopUndoInner);
      if (c.nested) {
        const StopSignalHook inner(stopUndoInner);
        raise(c.sig);
        EXPECT_EQ(stopRan(), c.ran);
        raise(c.sig);  // undone already: only the earlier handler
        EXPECT_EQ(stopRan(), std::string(c.ran) + "p");
      } else {
        raise(c.sig);
        EXPECT_EQ(stopRan(), c.ran);
      }
    }
    if (c.earlier == StopCase::Info) {
      EXPECT_EQ(g_stopInfoSigno, c.sig) << "the earlier handler got no siginfo";
    }
    // With the last hook gone, the earlier handler is the signal's again.
    struct sigaction now {};
    ASSERT_EQ(sigaction(c.sig, nullptr, &now), 0);
    if (c.earlier == StopCase::Info) {
      EXPECT_EQ(now.sa_sigaction, stopEarlierInfo);
    } else {
      EXPECT_EQ(now.sa_handler, earlier.sa_handler);
    }
    sigaction(c.sig, &saved, nullptr);
  }
}

// With no earlier handler the signal ends the program as it would have, after the undo.
TEST(StopSignals, WithoutAnEarlierHandlerTheSignalEndsTheProgramAfterTheUndo) {
  char marker[] = "/tmp/vantrel-stop-XXXXXX";
  const int fd = mkstemp(marker);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_EQ(unlink(marker), 0);
  static char s_marker[64];
  std::strncpy(s_marker, marker, sizeof s_marker - 1);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGTERM, SIG_DFL);
    const StopSignalHook hook([] {
      const int made = open(s_marker, O_CREAT | O_WRONLY | O_EXCL, 0600);
      if (made >= 0) close(made);
    });
    raise(SIGTERM);
    _exit(0);  // not reached when the signal ends the program
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  EXPECT_EQ(access(marker, F_OK), 0) << "the undo did not run";
  unlink(marker);
}

}  // namespace
