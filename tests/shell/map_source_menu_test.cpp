/*
 * Triggers each of two main-window menu actions and checks that it opens a window of the expected
 * class under its registered name, shown and carrying its Japanese title. Closing that window and
 * triggering again must show the same instance.
 */
#include "pda/frm_gazou_bunkatu.h"
#include "pda/map_make.h"
#include "shell_fixture.h"

#include <QAction>

using namespace vantrel;

using MapSourceMenu = test::ShellTest;

TEST_F(MapSourceMenu, MenuItemsOpenTheCdImportAndTheImageDataSetWindows) {
  frm_main& w = start();
  struct Case {
    QAction* item;
    QString name;
    QString title;
  };
  const std::vector<Case> cases = {
      {w.menu_chikeizu_tuika, "Map_make", QStringLiteral("地形図正規化及び登録システム")},
      {w.menu_bunkatu, "frm_gazou_bunkatu", QStringLiteral("PDA用地形図作成（画像分割）")},
  };
  for (const Case& c : cases) {
    c.item->trigger();
    QWidget* opened = w.windows().window(c.name, false);
    ASSERT_NE(opened, nullptr) << c.name.toStdString();
    EXPECT_TRUE(w.windows().isShown(c.name));
    EXPECT_EQ(opened->windowTitle(), c.title);
    opened->close();
    // The closed window stays registered, so this second trigger must show that same object again
    // rather than build another.
    c.item->trigger();
    EXPECT_EQ(w.windows().window(c.name, false), opened);
    EXPECT_TRUE(opened->isVisible());
  }
  EXPECT_NE(qobject_cast<Map_make*>(w.windows().window("Map_make", false)), nullptr);
  EXPECT_NE(qobject_cast<frm_gazou_bunkatu*>(w.windows().window("frm_gazou_bunkatu", false)), nullptr);
  EXPECT_TRUE(messages().isEmpty());
}
