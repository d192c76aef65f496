// The long-run driver: steps on ticks, the bar after each, the window's state while it runs,
// and everything put back however the run stops.
#include "pda/run_driver.h"

#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vantrel::pda;

namespace {

// Counts its steps: with steps 3, step() returns true at done 1 and 2 and false at done 3, and
// after cancel() it returns false without counting.
struct CountedRun {
  int steps = 3, done = 0;
  bool cancelled = false;
  bool step() {
    if (cancelled) return false;
    return ++done < steps;
  }
  void cancel() { cancelled = true; }
};

// Everything the driver is attached to. With barOnlyWhileRunning the bar starts hidden, so start
// has to show it and stop has to hide it again. The first lambda records each on/off report in
// states, and the second gives the bar value as done * 100 / steps, e.g. 1 * 100 / 3 = 33 after
// the first tick.
struct Window {
  QWidget w;
  QTimer timer;
  QProgressBar* bar = new QProgressBar(&w);
  QList<bool> states;
  RunDriver<CountedRun> driver;
  explicit Window(bool barOnlyWhileRunning) {
    bar->setVisible(!barOnlyWhileRunning);
    driver.attach({&w, &timer, bar, barOnlyWhileRunning, [this](bool on) { states << on; },
                   [](const CountedRun& r) { return r.done * 100 / r.steps; }});
  }
};

TEST(RunDriver, StepsToTheEndAndPutsTheWindowBack) {
  for (const bool barOnlyWhileRunning : {true, false}) {
    SCOPED_TRACE(barOnlyWhileRunning);
    Window win(barOnlyWhileRunning);
    win.w.show();
    win.driver.start(std::make_unique<CountedRun>());
    EXPECT_TRUE(win.timer.isActive());
    EXPECT_TRUE(win.bar->isVisible());
    EXPECT_EQ(win.w.cursor().shape(), Qt::BusyCursor);
    EXPECT_EQ(win.states, QList<bool>{true});
    EXPECT_EQ(win.driver.tick(), RunTick::More);
    EXPECT_EQ(win.bar->value(), 33);
    EXPECT_EQ(win.driver.tick(), RunTick::More);
    // The third step returns false at done 3, so the tick reports Done and the bar shows 3 * 100 /
    // 3 = 100.
    EXPECT_EQ(win.driver.tick(), RunTick::Done);
    EXPECT_EQ(win.bar->value(), 100);
    // stop returns the run, so its count can still be read once the driver reports that nothing is
    // running.
    std::unique_ptr<CountedRun> run = win.driver.stop();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->done, 3);
    EXPECT_FALSE(win.driver.running());
    EXPECT_FALSE(win.timer.isActive());
    EXPECT_EQ(win.bar->isVisible(), !barOnlyWhileRunning);
    EXPECT_EQ(win.w.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(win.states, (QList<bool>{true, false}));
    // A tick left in the queue after the stop does nothing and stops the timer.
    win.timer.start();
    EXPECT_EQ(win.driver.tick(), RunTick::NoRun);
    EXPECT_FALSE(win.timer.isActive());
  }
}

TEST(RunDriver, CancelEndsTheRunAtItsNextStep) {
  Window win(true);
  win.driver.start(std::make_unique<CountedRun>());
  EXPECT_EQ(win.driver.tick(), RunTick::More);
  win.driver.cancel();
  // The cancelled run returns false before counting, so done stays at 1 from the first tick.
  EXPECT_EQ(win.driver.tick(), RunTick::Done);
  const std::unique_ptr<CountedRun> run = win.driver.stop();
  EXPECT_TRUE(run->cancelled);
  EXPECT_EQ(run->done, 1);
  win.driver.cancel();  // nothing running: nothing to ask
  EXPECT_EQ(win.driver.stop(), nullptr);
}

}  // namespace
