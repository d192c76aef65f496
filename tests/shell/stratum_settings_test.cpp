// The main window's stratum lists follow what the stratum settings window saves.
#include "shell_fixture.h"

#include "core/cp932.h"
#include "strata/frm_SouzyoSet.h"

#include <QApplication>

using namespace vantrel;

namespace {
class StratumSettings : public test::ShellTest {};
}  // namespace

TEST_F(StratumSettings, MenuOpensTheWindowAndASaveShowsInThePointPanelLists) {
  frm_main& m = start();
  const QString data = makeMapFolder("maps");
  programState().data_folder = data;
  for (const char* n : {"Upper", "Lower"})
    test::writeFileBytes(data + "/chisou_men/" + n + ".par", QByteArray("1,1,") + n + ",1,2,3,x,0,0,1,1.5\r\n");
  m.menu_souzyo_Click();
  auto* s = qobject_cast<frm_SouzyoSet*>(m.windows().window("frm_SouzyoSet", false));
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->isVisible());
  EXPECT_TRUE(s->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(programState().language_mode, QString("English")) << "opening keeps the program's language";

  // Each name is picked by exact text in List1 and saved with Command1_Click, Lower first and
  // Upper second, so the expected order depends on what the window saves and not on the files'
  // order.
  for (const char* n : {"Lower", "Upper"}) {
    s->List1->setCurrentItem(s->List1->findItems(n, Qt::MatchExactly).first());
    s->Command1_Click();
  }
  // Rebuilds Combo6 and souzyo_lines from what the stratum window saved.
  m.fillStratumLists();
  ASSERT_EQ(m.Combo6->count(), 2);
  EXPECT_EQ(m.Combo6->itemText(0), QString("Upper"));
  EXPECT_EQ(m.Combo6->itemText(1), QString("Lower"));
  EXPECT_EQ(m.souzyo_lines[1].section(',', 0, 2), QString("1,1,Lower"));

  // Closing and opening again rebuilds the window from the files.
  s->close();
  // Runs pending deferred deletions now, so a window removed on close is gone before the menu
  // opens it again.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  m.menu_souzyo_Click();
  auto* again = qobject_cast<frm_SouzyoSet*>(m.windows().window("frm_SouzyoSet", false));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->List2->count(), 2);
}
