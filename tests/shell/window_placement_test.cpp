// Windows open where the user sees them: the stereonet window opened from the clinometer
// window (which stays on top) comes above it; the manual opens over the main window and on
// its screen, wherever the main window stands; the memo editor opens wholly on the screen;
// the controls that need the pole density say so.
#include "core/textfile.h"
#include "devices/record_table.h"
#include "devices/tiltrak_read2.h"
#include "platform/text_note_window.h"
#include "shell/help_windows.h"
#include "clinometer_fixture.h"
#include "shell_fixture.h"
#include "stereonet/frm_stereonet.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstdlib>

using namespace vantrel;

namespace {

// Adds nothing to ShellTest; the tests rely on its helpers for map folders, text files and
// starting the main window.
class WindowPlacement : public test::ShellTest {};

TEST_F(WindowPlacement, PlotSelectedOnStereonetOpensAboveTheClinometerWindow) {
  const QString maps = makeMapFolder("maps", {"points.csv"});
  frm_main& m = startWithSheet533946(maps);
  // The fixture helper hands back the clinometer window with two records already chosen, so the
  // stereonet button has something to plot.
  Tiltrak_Read2* w = test::clinometerWithTwoRecordsChosen(m);
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w->CommandStereonet, Qt::LeftButton);
  auto* net = m.findChild<frm_Stereonet*>();
  ASSERT_NE(net, nullptr);
  EXPECT_TRUE(net->isVisible());
  // The stay-on-top flag is checked only while the clinometer window is still open.
  EXPECT_TRUE(net->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << "the stereonet window is kept beneath the clinometer window";
  EXPECT_TRUE(QTest::qWaitForWindowActive(net, 2000)) << "the stereonet window is not the active one";
  // With the clinometer window gone it is an ordinary window again, still open.
  w->close();
  // Processing events lets the close run through, and flushing deferred deletes carries out any
  // deleteLater it posted, so the flag checks below see the state after the clinometer window is
  // gone.
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(net->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(net->isVisible());
  net->close();
}

TEST_F(WindowPlacement, TheManualOpensOverTheMainWindowAndOnItsScreen) {
  writeText("Language.set", "English\r\n");
  frm_main& m = start();
  m.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
  const QRect available = m.screen()->availableGeometry();
  struct Case {
    const char* where;
    QPoint at;  // the main window's place
  };
  // The second place leaves most of a 600×400 main window below and to the right of the screen, so
  // a manual centred on it would spill over unless pulled back.
  const Case cases[] = {
      {"main window at the top left", available.topLeft()},
      {"main window low on the right", available.bottomRight() - QPoint(m.frameGeometry().width() / 3, 80)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // Resized on every pass so both cases start from the same frame size, whatever the previous
    // case left.
    m.resize(600, 400);
    m.move(c.at);
    QCoreApplication::processEvents();
    ManualWindow* manual = showManual(&m, true);
    ASSERT_NE(manual, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(manual));
    EXPECT_TRUE(available.contains(manual->frameGeometry()))
        << "the manual reaches off the screen: " << manual->frameGeometry().bottom() << " below " << available.bottom();
    // Over its main window as far as the screen allows.
    const QPoint centre = manual->frameGeometry().center();
    // The expected centre is the main window's centre clamped so the whole manual fits: on a
    // 1920-wide screen with an 800-wide manual, x must lie in 400..1519, so a main centre at 1800
    // gives 1519.
    const QPoint want(std::clamp(m.frameGeometry().center().x(), available.left() + manual->frameGeometry().width() / 2,
                                 available.right() - manual->frameGeometry().width() / 2),
                      std::clamp(m.frameGeometry().center().y(), available.top() + manual->frameGeometry().height() / 2,
                                 available.bottom() - manual->frameGeometry().height() / 2));
    // Within the frame the window system may add (guessed until a frame is measured).
    EXPECT_LE(std::abs(centre.x() - want.x()), 40) << "not over the main window";
    EXPECT_LE(std::abs(centre.y() - want.y()), 40) << "not over the main window";
    manual->close();
    // Any deletion posted by closing the manual is carried out before the next case opens another
    // one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(WindowPlacement, TheMemoEditorOpensWhollyOnTheScreenInItsMiddle) {
  const QString memo = file("memo.txt");
  writeText("memo.txt", "outcrop\r\n");
  TextNoteWindow* editor = showTextNoteWindow(memo, true);
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
  const QRect available = editor->screen()->availableGeometry();
  // The frame, not just the client area, must fit inside the available area, which leaves out task
  // bars.
  EXPECT_TRUE(available.contains(editor->frameGeometry()));
  EXPECT_LE(std::abs(editor->frameGeometry().center().x() - available.center().x()), 40)
      << "placed where a window manager may push its buttons over the edge";
  EXPECT_LE(std::abs(editor->frameGeometry().center().y() - available.center().y()), 40)
      << "placed where a window manager may push its buttons over the edge";
  editor->close();
}

TEST_F(WindowPlacement, TheControlsThatNeedThePoleDensitySaySo) {
  struct Case {
    const char* language;
    QString says;
  };
  // The English case matches text written in the code; the Japanese case checks that the
  // translated wording is used.
  const Case cases[] = {{"English", QStringLiteral("Pole density")}, {"Japanese", QString::fromUtf8("極の密度")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // Written before start() so the main window reads the language when it is built.
    writeText("Language.set", QByteArray(c.language) + "\r\n");
    frm_main& m = start();
    m.menu_stereonet_Click();
    auto* net = m.findChild<frm_Stereonet*>();
    ASSERT_NE(net, nullptr);
    // The click lands at x=8 on the mid-height line, which is where the box's indicator sits, and
    // unchecks Contours only if it starts checked.
    if (net->Contours->isChecked()) QTest::mouseClick(net->Contours, Qt::LeftButton, {}, QPoint(8, net->Contours->height() / 2));
    ASSERT_FALSE(net->Contours->isChecked());
    // These three controls depend on Contours, so each must be disabled and its tooltip must
    // explain why.
    for (QWidget* w : std::initializer_list<QWidget*>{net->ContourLines, net->Smooth, net->ContourLevels}) {
      SCOPED_TRACE(w->objectName().toStdString());
      EXPECT_FALSE(w->isEnabled());
      EXPECT_TRUE(w->toolTip().contains(c.says)) << w->toolTip().toStdString();
      // Comparing against the live caption makes the check hold in either language.
      EXPECT_TRUE(w->toolTip().contains(net->Contours->text())) << "the tooltip names the box as it is captioned";
    }
    net->close();
  }
}

}  // namespace
