#pragma once
// The clinometer window's download against the simulator, ticked by the test until the
// window's scan and download timers have stopped.
#include "devices/tiltrak_read2.h"
#include "tiltrak_simulator.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vantrel::test {

inline void runClinometerDownload(Tiltrak_Read2* w, tiltrak_sim::Simulator& sim) {
  QTest::mouseClick(w->Command49, Qt::LeftButton);
  EXPECT_TRUE(sim.awaitCommand(2000));
  for (int i = 0; i < 200 && (w->Timer1->isActive() || w->Timer3->isActive()); ++i) {
    sim.awaitCommand(0);
    if (sim.pump() > 0) sim.awaitDelivered(2000);
    if (w->Timer1->isActive()) w->Timer1_Timer();
    else w->Timer3_Timer();
    if (w->Timer3->isActive() && sim.commands().size() == 2) sim.awaitCommand(2000);
  }
}

}  // namespace vantrel::test
