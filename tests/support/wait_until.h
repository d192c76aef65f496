#pragma once
// Waiting in tests for the event a step means, never for a fixed time.

#include <QElapsedTimer>
#include <QString>
#include <QTest>

namespace vantrel::test {

// One limit per kind of work, so like work gets like patience on a loaded machine.
enum class Work {
  Window,    // a window's own timer or event: a poll tick, a button enabled again
  Process,   // an outside program started by the test (modeller, viewer)
  LongRun,   // a long run of the program's own (a tile pyramid, a card export)
};

inline int limitMs(Work kind) {
  switch (kind) {
    case Work::Window: return 10000;
    case Work::Process: return 30000;
    case Work::LongRun: return 120000;
  }
  return 10000;
}

// Runs the event loop until `done()` holds; false when the limit of `kind` passed first.
template <typename Done>
bool waitUntil(Done done, Work kind) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limitMs(kind)) return done();
    QTest::qWait(10);
  }
  return true;
}

}  // namespace vantrel::test
