// Dialogs of the real Qt prompter asked from the windows that stay on top (the clinometer
// window, the export window) and from the main window while the sheet chooser is shown:
// each opens with the window that asked as its parent and above every window kept on top,
// also when it follows another dialog (no window is active then until the window manager
// gives the focus back).
#include "core/textfile.h"
#include "devices/record_table.h"
#include "devices/tiltrak_read2.h"
#include "pda/chikeizu_sel.h"
#include "platform/prompter.h"
#include "clinometer_fixture.h"
#include "shell_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace vantrel;

namespace {

// Answers each dialog the real prompter opens and notes how it was placed.
class DialogWatcher {
 public:
  struct Seen {
    QString kind;
    QPointer<QWidget> owner;  // the window it belongs to
    bool onTop = false;
  };
  explicit DialogWatcher(QString saveAs) : saveAs_(std::move(saveAs)) {
    setPrompter(&real_);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(5);
  }
  ~DialogWatcher() { setPrompter(nullptr); }
  std::vector<Seen> seen;

 private:
  void poll() {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible()) return;
    Seen s;
    s.kind = QString::fromLatin1(d->metaObject()->className());
    s.owner = d->parentWidget() ? d->parentWidget()->window() : nullptr;
    s.onTop = d->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    seen.push_back(s);
    if (auto* f = qobject_cast<QFileDialog*>(d)) f->selectFile(saveAs_);
    d->accept();
    QApplication::setActiveWindow(nullptr);
  }
  QtPrompter real_;
  QTimer timer_;
  QString saveAs_;
};

class DialogStacking : public test::ShellTest {};

TEST_F(DialogStacking, DialogsOfTheClinometerWindowOpenAboveIt) {
  const QString maps = makeMapFolder("maps", {"points.csv"});
  frm_main& m = startWithSheet533946(maps);
  Tiltrak_Read2* w = test::clinometerWithTwoRecordsChosen(m);
  ASSERT_NE(w, nullptr);
  w->activateWindow();
  QApplication::setActiveWindow(w);

  // The question, the spreadsheet's Save As, then the count.
  const QString csv = file("sheet.csv");
  DialogWatcher watch(csv);
  QTest::mouseClick(w->Command9, Qt::LeftButton);
  ASSERT_EQ(watch.seen.size(), 3u);
  EXPECT_EQ(watch.seen[1].kind, "QFileDialog");
  for (const auto& s : watch.seen) {
    SCOPED_TRACE(s.kind.toStdString());
    EXPECT_EQ(s.owner, w);
    EXPECT_TRUE(s.onTop);
  }
  EXPECT_TRUE(fileExists(csv));
  w->close();
}

TEST_F(DialogStacking, TheExportWindowsMessageOpensAboveIt) {
  const QString maps = makeMapFolder("maps", {"points.csv"});
  frm_main& m = startWithSheet533946(maps);
  m.menu_PDAkiridasi_Click();
  auto* sel = qobject_cast<chikeizu_sel*>(m.windows().window("chikeizu_sel", false));
  ASSERT_NE(sel, nullptr);
  ASSERT_TRUE(sel->isVisible());
  sel->Label6->clear();
  // The user's click on the window makes it the active one.
  sel->activateWindow();
  QApplication::setActiveWindow(sel);
  {
    DialogWatcher watch{QString()};
    QTest::mouseClick(sel->Command2[0], Qt::LeftButton);
    ASSERT_FALSE(watch.seen.empty());
    EXPECT_EQ(watch.seen[0].owner, sel);
  }
  sel->close();
}

// The export window stays above the main window, where the region is picked, and only above
// it: the windows opened after it (the CD import, the image split) and their dialogs are not
// kept beneath it.
TEST_F(DialogStacking, TheExportWindowStaysAboveTheMapOnly) {
  const QString maps = makeMapFolder("maps", {"points.csv"});
  frm_main& m = startWithSheet533946(maps);
  m.show();
  m.menu_PDAkiridasi_Click();
  auto* sel = qobject_cast<chikeizu_sel*>(m.windows().window("chikeizu_sel", false));
  ASSERT_NE(sel, nullptr);
  ASSERT_TRUE(sel->isVisible());
  EXPECT_FALSE(sel->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << "not above every window";
  EXPECT_EQ(sel->windowType(), Qt::Tool) << "kept above the window it belongs to";
  EXPECT_EQ(sel->parentWidget(), &m) << "a window of the main window's own";
  ASSERT_TRUE(sel->windowHandle());
  EXPECT_EQ(sel->windowHandle()->transientParent(), m.windowHandle());
  for (const char* later : {"Map_make", "frm_gazou_bunkatu"}) {
    SCOPED_TRACE(later);
    QWidget* w = m.windows().show(later);
    ASSERT_NE(w, nullptr);
    w->activateWindow();
    QApplication::setActiveWindow(w);
    DialogWatcher watch{QString()};
    prompter().message(QStringLiteral("?"));
    ASSERT_FALSE(watch.seen.empty());
    EXPECT_EQ(watch.seen[0].owner, w);
    EXPECT_FALSE(watch.seen[0].onTop) << "no dialog is kept above every window for the export window";
    w->close();
  }
  sel->close();
}

TEST_F(DialogStacking, AMessageOfTheMainWindowStaysAboveTheSheetChooser) {
  frm_main& m = start();
  m.show();
  m.Command39_Click();
  QWidget* chooser = m.windows().window("frm_chikeizu_sentaku", false);
  ASSERT_NE(chooser, nullptr);
  ASSERT_TRUE(chooser->isVisible());
  ASSERT_TRUE(chooser->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  m.activateWindow();
  QApplication::setActiveWindow(&m);
  DialogWatcher watch{QString()};
  m.Form_Activate();  // no basic settings yet: the main window asks for them
  ASSERT_FALSE(watch.seen.empty());
  EXPECT_EQ(watch.seen[0].owner, &m);
  EXPECT_TRUE(watch.seen[0].onTop) << "not beneath the chooser";
}

}  // namespace
