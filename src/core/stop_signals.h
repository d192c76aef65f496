#pragma once
// Work that a stop (SIGINT, SIGTERM, SIGHUP) must undo before the program ends: a half-moved
// set of files, a working folder. While a hook lives, such a signal first runs every living
// hook's undo, the inner of nested hooks first, each at most once; then the signal goes on as it would
// have: to the handler that was there before (with its siginfo), or the default end. A
// signal the program ignores (started under nohup) stays ignored and undoes nothing.
#include <csignal>

namespace vantrel {

class StopSignalHook {
 public:
  // `undo` runs in the signal handler: plain system calls and sig_atomic_t flags only.
  explicit StopSignalHook(void (*undo)());
  ~StopSignalHook();
  StopSignalHook(const StopSignalHook&) = delete;
  StopSignalHook& operator=(const StopSignalHook&) = delete;

  // False when no slot was free (more hooks at once than the program ever needs).
  bool isValid() const { return slot_ >= 0; }

 private:
  int slot_ = -1;
};

// The stop signals wait on this thread while alive, so a handler sees a step done or not done.
class StopSignalsWait {
 public:
  StopSignalsWait();
  ~StopSignalsWait();
  StopSignalsWait(const StopSignalsWait&) = delete;
  StopSignalsWait& operator=(const StopSignalsWait&) = delete;

 private:
  sigset_t old_;
};

}  // namespace vantrel
