#pragma once
// Work the start hands to a thread of its own (the datum grid's read)
// gives way to the window's thread: on a busy machine the user's first action then does not
// wait behind it for a processor. The thread still runs whenever the window's thread does
// not need the processor, and every wait for its result leaves the processor to it.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vantrel {

inline void giveWayToWindowThread() {
  // Linux gives each thread its own nice value; a failure leaves the thread as it was.
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
}

}  // namespace vantrel
