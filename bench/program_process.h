#pragma once
// A benchmark program's process set up as the program's own: main() keeps freed memory
// (keepFreedMemory) before anything is built, and the main window warms the heap at its
// first idle moment, before the user can ask for anything. Timed without them, a read or a
// drawing pays fresh pages the user's program does not. VANTREL_BENCH_PLAIN_MALLOC=1 leaves
// the allocator's defaults, for a comparison.
#include "platform/process_memory.h"

#include <QtGlobal>

namespace vantrel::bench {

inline bool plainMalloc() { return !qEnvironmentVariableIsEmpty("VANTREL_BENCH_PLAIN_MALLOC"); }

// First thing in main(), as the program's main() does.
inline void startAsTheProgram() {
  if (!plainMalloc()) keepFreedMemory();
}

// Once the application object is made: the warming the main window starts at its first
// idle moment, done at once.
inline void warmAsAtFirstIdle() {
  if (!plainMalloc()) warmHeap();
}

}  // namespace vantrel::bench
