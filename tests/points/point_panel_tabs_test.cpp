// The point panel's tab strip, the spin pair of the measurement number, and the elevation
// field while the target type is a boundary.
#include "platform/twips.h"
#include "points/point_panel.h"
#include "points/point_panel_fields.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {
bool shown(QWidget* w) { return !w->isHidden(); }
// Typing, one key press a character (any script).
void typeKeys(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
  }
}
}  // namespace

TEST(PointPanelTabs, PagesByTabAndLanguage) {
  struct Case {
    const char* language;
    int tab;
    int page;  // 0 Position, 1 File, 2 View, -1 none
  };
  const Case cases[] = {{"Japanese", 0, 0}, {"Japanese", 1, 1}, {"Japanese", 2, 2},
                        {"English", 0, 0},  {"English", 1, -1}, {"English", 2, 2}};
  for (const Case& c : cases) {
    programState().language_mode = c.language;
    PointPanel panel;
    panel.TabStrip1->setCurrentIndex(c.tab == 0 ? 2 : 0);  // a change either way
    panel.TabStrip1->setCurrentIndex(c.tab);
    QFrame* pages[] = {panel.Frame6, panel.Frame4, panel.Frame5};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shown(pages[i]), i == c.page) << c.language << " tab " << c.tab;
    const double l = pxToTwips(panel.TabStrip1->x()), t = pxToTwips(panel.TabStrip1->y());
    if (c.page >= 0) {
      EXPECT_EQ(pages[c.page]->x(), twipsToPx(l + 50));
      EXPECT_EQ(pages[c.page]->y(), twipsToPx(t + 400));
    }
    EXPECT_EQ(panel.Command9->pos(), QPoint(twipsToPx(l + 150), twipsToPx(t + 4700)));
    EXPECT_EQ(panel.Command22->pos(), QPoint(twipsToPx(l + 2200), twipsToPx(t + 4700)));
  }
}

// A switch of the captions while the panel is open keeps the page of the current tab alone
// on show: the Japanese File page comes with its own tab only.
TEST(PointPanelTabs, ASwitchOfCaptionsShowsTheCurrentTabsPageAlone) {
  const struct {
    int tab;
    int page;  // the page shown after the switch to Japanese: 0 Position, 1 File, 2 View
  } cases[] = {{0, 0}, {1, 1}, {2, 2}};
  for (const auto& c : cases) {
    programState().language_mode = "English";
    PointPanel panel;
    panel.applyEnglishSet();
    panel.show();
    panel.TabStrip1->setCurrentIndex(c.tab == 0 ? 2 : 0);
    panel.TabStrip1->setCurrentIndex(c.tab);
    programState().language_mode = "Japanese";
    panel.applyJapaneseSet();
    QFrame* pages[] = {panel.Frame6, panel.Frame4, panel.Frame5};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shown(pages[i]), i == c.page) << "tab " << c.tab << ", page " << i;
  }
}

TEST(PointPanelTabs, SpinPairOfTheMeasurementNumber) {
  PointPanel panel;
  EXPECT_EQ(panel.VScroll2->minimum(), 1);
  EXPECT_EQ(panel.VScroll2->maximum(), 999);
  panel.Text13->setText("5");
  EXPECT_EQ(panel.VScroll2->value(), 6);
  panel.VScroll2->setValue(panel.VScroll2->value() + panel.VScroll2->singleStep());
  EXPECT_EQ(panel.Text13->text(), "6");
  panel.VScroll2->setValue(panel.VScroll2->value() - 2 * panel.VScroll2->singleStep());
  EXPECT_EQ(panel.Text13->text(), "4");
  panel.Text13->clear();
  EXPECT_EQ(panel.VScroll2->value(), 5);
  panel.Text13->setText("12abc");
  EXPECT_EQ(panel.VScroll2->value(), 13);
  EXPECT_EQ(panel.Text13->text(), "12");
  panel.Text13->setText("abc");
  EXPECT_EQ(panel.VScroll2->value(), 1);

  // Typing 0, 0, 7 one after the other ends with 7.
  panel.Text13->clear();
  for (const char* typed : {"0", "00", "007"}) panel.Text13->setText(typed);
  EXPECT_EQ(panel.Text13->text(), "7");
  EXPECT_EQ(panel.VScroll2->value(), 8);

  // The skip flag lets one change of the bar leave the text alone.
  panel.Text13->clear();
  panel.SpinSkipOnce = 1;
  panel.VScroll2->setValue(999);
  EXPECT_EQ(panel.Text13->text(), "");
  EXPECT_EQ(panel.SpinSkipOnce, 0);
  panel.VScroll2->setValue(998);
  EXPECT_EQ(panel.Text13->text(), "997");
}

// Choosing "Boundary" blanks and locks the height; entering a field, or the program setting
// the target (a point opened, the lists refilled), never blanks what was typed.
TEST(PointPanelTabs, OnlyTheUsersChoiceOfBoundaryBlanksTheHeight) {
  QWidget top;
  auto* panel = new PointPanel(&top);
  panel->Combo7->addItems({"Fault", "Boundary", "地層境界面"});
  panel->show();
  top.show();
  panel->Text14[2]->setText("123.4");

  panel->Combo7->setEditText("Boundary");  // set by the program
  QTest::mouseClick(panel->Text14[2], Qt::LeftButton);
  QTest::keyClick(panel->Text14[2], Qt::Key_End);
  EXPECT_EQ(panel->Text14[2]->text(), "123.4");
  EXPECT_TRUE(panel->Text14[2]->isEnabled());

  struct Case {
    const char* typed;
    const char* height;
    bool enabled;
  } cases[] = {{"Boundary", "", false}, {"Fault", "88", true}, {"地層境界面", "88", true}};
  for (const Case& c : cases) {
    panel->Text14[2]->setEnabled(true);
    panel->Text14[2]->setText("88");
    panel->Combo7->lineEdit()->selectAll();
    typeKeys(panel->Combo7->lineEdit(), QString::fromUtf8(c.typed));
    EXPECT_EQ(panel->Text14[2]->text(), c.height) << c.typed;
    EXPECT_EQ(panel->Text14[2]->isEnabled(), c.enabled) << c.typed;
  }
  // Entering X (m) unlocks it; entering it again keeps what is typed there.
  Text14_GotFocus(*panel, 0);
  EXPECT_TRUE(panel->Text14[2]->isEnabled());
  panel->Text14[2]->setText("5");
  Text14_KeyDown(*panel, 2, 0x41, 0);
  EXPECT_EQ(panel->Text14[2]->text(), "5");
}
