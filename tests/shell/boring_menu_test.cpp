/*
 * Starts the main window and checks the menu_bor_touroku item in menu_tool. The item stays hidden
 * after either language switch. Triggering it opens one BoringR window parented to the main
 * window, and clicking it again reuses that window. Each Form_Activate copies the main window's
 * Option7 or Option6 choice into Label12.
 */
#include "borings/boring_window.h"
#include "shell_fixture.h"

#include <QMenu>

using namespace vantrel;

namespace {
class BoringMenu : public test::ShellTest {};
}  // namespace

TEST_F(BoringMenu, HiddenToolItemOpensOneBoringWindowThatReadsTheMainDatum) {
  frm_main& m = start();
  ASSERT_NE(m.menu_bor_touroku, nullptr);
  EXPECT_TRUE(m.menu_tool->actions().contains(m.menu_bor_touroku));
  EXPECT_EQ(m.menu_bor_touroku->text(), "ボーリング登録");
  for (const char* lang : {"Japanese", "English"}) {
    lang == QString("Japanese") ? m.menu_Japanese_Click() : m.menu_English_Click();
    EXPECT_FALSE(m.menu_bor_touroku->isVisible()) << lang << ": the design keeps the item hidden";
  }

  m.menu_bor_touroku->trigger();
  auto* b = qobject_cast<BoringR*>(m.windows().window("BoringR", false));
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->isHidden());
  EXPECT_EQ(b->parent(), &m);
  m.menu_bor_touroku_Click();
  EXPECT_EQ(m.windows().window("BoringR", false), b) << "the same window is shown again";
  EXPECT_TRUE(messages().isEmpty());

  // Form_Activate is called directly because the label is read from the option state at activation
  // time.
  m.Option7->setChecked(true);
  b->Form_Activate();
  EXPECT_EQ(b->Label12->text(), "地形図測地系＝世界測地系");
  m.Option6->setChecked(true);
  b->Form_Activate();
  EXPECT_EQ(b->Label12->text(), "地形図測地系＝旧測地系");
}
