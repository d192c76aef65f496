#include "shell/frm_main.h"
#include "support/test_env.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace vantrel;

TEST(FrmMain, OpensAndClosesCleanly) {
  test::TempHome home;
  auto* w = new frm_main;
  w->show();
  QApplication::processEvents();
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->close());
  delete w;
}
