#pragma once
// The one driver of a window's long run (tiles, sheets, a card cut-out): one step of the run
// on each tick of the window's timer, the progress bar after each step, the busy cursor and
// the window's controls set for the run while it goes, and all of it put back when the run
// stops, however it stops. The run decides what a step is and how far it has come.

#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

namespace vantrel::pda {

// What one tick did. Done: the run has no more steps, and the window ends it and says how
// it went. NoRun: a tick left over after a stop.
enum class RunTick { NoRun, More, Done };

template <typename Run>
class RunDriver {
 public:
  struct Controls {
    QWidget* window = nullptr;      // shows the busy cursor while the run goes
    QTimer* timer = nullptr;        // the window's own timer; a step per tick
    QProgressBar* bar = nullptr;    // set from `percent` after each step
    bool barOnlyWhileRunning = true;  // hidden again when the run stops
    std::function<void(bool running)> setRunning;  // the window's buttons and boxes
    std::function<int(const Run&)> percent;        // the bar's value after a step
    Qt::CursorShape cursor = Qt::BusyCursor;
  };

  // The window's controls, given once they are made.
  void attach(Controls c) { c_ = std::move(c); }

  // Takes the run and starts the ticks: the bar at 0, the controls set, the busy cursor.
  void start(std::unique_ptr<Run> run) {
    run_ = std::move(run);
    c_.bar->setValue(0);
    if (c_.barOnlyWhileRunning) c_.bar->setVisible(true);
    c_.setRunning(true);
    c_.window->setCursor(c_.cursor);
    c_.timer->start();
  }

  // One step of the run and the bar after it.
  RunTick tick() {
    if (!run_) {
      c_.timer->stop();
      return RunTick::NoRun;
    }
    const bool more = run_->step();
    c_.bar->setValue(c_.percent(*run_));
    return more ? RunTick::More : RunTick::Done;
  }

  // Stops the ticks and puts the window back; the run, for its outcome (null when none ran).
  std::unique_ptr<Run> stop() {
    c_.timer->stop();
    std::unique_ptr<Run> run = std::move(run_);
    if (c_.barOnlyWhileRunning) c_.bar->setVisible(false);
    c_.setRunning(false);
    c_.window->unsetCursor();
    return run;
  }

  // Asks the run to stop at its next safe place (between two whole files).
  void cancel() {
    if (run_) run_->cancel();
  }

  bool running() const { return run_ != nullptr; }
  Run* run() const { return run_.get(); }

 private:
  Controls c_;
  std::unique_ptr<Run> run_;
};

}  // namespace vantrel::pda
