#pragma once
// The clinometer window opened from the main window, with two records of the record table
// read and chosen, as a user gets them before plotting or saving them.
#include "core/textfile.h"
#include "devices/record_table.h"
#include "devices/tiltrak_read2.h"
#include "shell/frm_main.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vantrel::test {

// Null (with the failure said) when the window or its two records are not there.
inline Tiltrak_Read2* clinometerWithTwoRecordsChosen(frm_main& m) {
  m.menu_dc_read_Click();
  auto* w = m.findChild<Tiltrak_Read2*>();
  if (!w) {
    ADD_FAILURE() << "the clinometer window did not open";
    return nullptr;
  }
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  writeLines(tiltrak::tablePath(), {tiltrak::headerJapanese(),
                                    "1,P,N30E,45E,3,0,,2008/02/28 10:15:30,1,0,0,N23E,45E,3,,,-7,3539.1,N,13945.6,E,-7",
                                    "2,P,N31E,46E,3,0,,2008/02/28 10:16:30,1,0,0,N24E,46E,3,,,-7,3539.2,N,13945.7,E,-7"});
  QTest::mouseClick(w->TabStrip1, Qt::LeftButton, {}, w->TabStrip1->tabRect(1).center());
  QTest::mouseClick(w->Command13, Qt::LeftButton);
  if (w->List1->count() != 2) {
    ADD_FAILURE() << "the clinometer window lists " << w->List1->count() << " records, not 2";
    return nullptr;
  }
  QTest::mouseClick(w->Command19, Qt::LeftButton);
  return w;
}

}  // namespace vantrel::test
