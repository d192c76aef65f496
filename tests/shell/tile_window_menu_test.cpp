/*
 * Checks that the PDA tile menu item makes its window only once: a second trigger after closing
 * returns the same window object and shows it again.
 */
#include "pda/frm_chikeizu_bunkatu.h"
#include "shell_fixture.h"

#include <QAction>

using namespace vantrel;

using TileWindowMenu = test::ShellTest;

TEST_F(TileWindowMenu, MenuItemOpensTheTileWindowOnceAndShowsItAgain) {
  frm_main& w = start();
  w.menu_PDAbunkatu->trigger();
  auto* tiles = qobject_cast<frm_chikeizu_bunkatu*>(w.windows().window(QStringLiteral("frm_chikeizu_bunkatu"), false));
  ASSERT_NE(tiles, nullptr);
  EXPECT_TRUE(w.windows().isShown(QStringLiteral("frm_chikeizu_bunkatu")));
  EXPECT_EQ(tiles->windowTitle(), QStringLiteral("PDA用分割地形図作成"));
  tiles->close();
  w.menu_PDAbunkatu->trigger();
  // The same pointer shows that closing hid the window rather than deleting it.
  EXPECT_EQ(w.windows().window(QStringLiteral("frm_chikeizu_bunkatu"), false), tiles);
  EXPECT_TRUE(tiles->isVisible());
}
