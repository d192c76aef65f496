/*
 * Keeps up to eight undo callbacks in lock-free atomic slots. While any hook lives, SIGINT,
 * SIGTERM and SIGHUP go to one handler that empties the slots from the highest index down, then
 * passes the signal to the action saved before or ends the process by the default action. Hooks
 * share the saved actions and a count of living hooks under a mutex: the first hook installs the
 * handler and the last one puts the saved actions back. Every such change runs with the stop
 * signals blocked on the calling thread.
 */
#include "core/stop_signals.h"

#include <atomic>
#include <iterator>
#include <mutex>

#include <pthread.h>

namespace vantrel {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSlots = 8;

using Undo = void (*)();
std::atomic<Undo> g_undo[kSlots] = {};
static_assert(std::atomic<Undo>::is_always_lock_free, "read in a signal handler");
struct sigaction g_previous[std::size(kSignals)] = {};
bool g_installed[std::size(kSignals)] = {};
int g_living = 0;    // hooks alive; the handlers are ours while it is above 0
std::mutex g_mutex;  // guards the above but g_undo

void onStop(int sig, siginfo_t* info, void* context) {
  for (int i = kSlots - 1; i >= 0; --i)
    if (const Undo undo = g_undo[i].exchange(nullptr)) undo();
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (kSignals[i] != sig) continue;
    const struct sigaction& prev = g_previous[i];
    if (prev.sa_flags & SA_SIGINFO) {
      if (prev.sa_sigaction) {
        prev.sa_sigaction(sig, info, context);
        return;
      }
    } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
      prev.sa_handler(sig);
      return;
    }
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

sigset_t stopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

StopSignalHook::StopSignalHook(void (*undo)()) {
  const std::lock_guard lock(g_mutex);
  const StopSignalsWait wait;
  for (int i = 0; i < kSlots; ++i) {
    Undo none = nullptr;
    if (g_undo[i].compare_exchange_strong(none, undo)) {
      slot_ = i;
      break;
    }
  }
  if (slot_ < 0) return;
  if (g_living++ > 0) return;
  struct sigaction sa {};
  sa.sa_sigaction = onStop;
  sa.sa_flags = SA_SIGINFO;
  sigfillset(&sa.sa_mask);
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction prev {};
    sigaction(kSignals[i], nullptr, &prev);
    // A signal found ignored is left as it is and never reaches onStop, so a program started under
    // nohup goes on ignoring it.
    g_installed[i] = (prev.sa_flags & SA_SIGINFO) || prev.sa_handler != SIG_IGN;
    if (g_installed[i]) sigaction(kSignals[i], &sa, &g_previous[i]);
  }
}

StopSignalHook::~StopSignalHook() {
  if (slot_ < 0) return;
  const std::lock_guard lock(g_mutex);
  const StopSignalsWait wait;
  g_undo[slot_].store(nullptr);
  if (--g_living > 0) return;
  for (size_t i = 0; i < std::size(kSignals); ++i)
    if (g_installed[i]) sigaction(kSignals[i], &g_previous[i], nullptr);
}

StopSignalsWait::StopSignalsWait() {
  const sigset_t set = stopSet();
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

StopSignalsWait::~StopSignalsWait() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace vantrel
