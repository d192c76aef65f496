#include "shell_fixture.h"

#include "core/tky2jgd.h"
#include "platform/twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <functional>

using namespace vantrel;
using vantrel::test::crlfLines;
using vantrel::test::fileBytes;

namespace {
class StartUp : public test::ShellTest {};
}  // namespace

TEST(FrmMain, OpensAndClosesCleanly) {
  test::TempHome home;
  auto* w = new frm_main;
  w->show();
  QApplication::processEvents();
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->close());
  delete w;
}

TEST_F(StartUp, FirstStartInAnEmptyProgramFolder) {
  frm_main& m = start();
  for (const char* sub : {"map", "map50000", "mps", "data", "pda_chizu", "dummy"})
    EXPECT_TRUE(QFileInfo(file(QLatin1String(sub))).isDir()) << sub;
  EXPECT_EQ(fileBytes(file("dempath.dat")), home.path().toLocal8Bit() + "\r\n");
  EXPECT_EQ(fileBytes(file("Language.set")), QByteArray("English\r\n"));
  EXPECT_EQ(programState().language_mode, QString("English"));
  EXPECT_EQ(m.Label4->text(), QString("MAP Select"));
  EXPECT_EQ(m.area_mark_name, QString("Area"));
  EXPECT_EQ(m.map_view.display_factor, 0.5);
  EXPECT_EQ(programState().data_folder, home.path()) << "the program folder, never the working folder";
  const QString productTitle = m.windowTitle();
  EXPECT_TRUE(productTitle.startsWith("Vantrel")) << productTitle.toStdString();

  m.Form_Activate();
  EXPECT_EQ(messages(), QStringList{"Please Do [BasicSetting]"});
  EXPECT_FALSE(m.Frame2->isHidden());
  EXPECT_EQ(m.Frame2->pos(), QPoint(twipsToPx(240), twipsToPx(240)));
  EXPECT_EQ(m.windowTitle(), productTitle) << "the title waits for the settings";
  EXPECT_EQ(m.Combo8->count(), 10);
  EXPECT_EQ(m.Combo8->currentText(), QString("1.0"));
  ASSERT_EQ(m.Combo4->count(), 10);
  EXPECT_EQ(m.Combo4->itemText(0), QString("01"));
  EXPECT_EQ(m.Combo4->itemText(9), QString("10"));

  // While the panel is shown every activation stops after the stratum lists.
  m.Form_Activate();
  EXPECT_EQ(messages().size(), 1);
}

TEST_F(StartUp, FirstStartInJapaneseAsksInJapanese) {
  writeText("Language.set", "Japanese\r\n");
  frm_main& m = start();
  m.Form_Activate();
  EXPECT_EQ(messages(), QStringList{QString::fromUtf8("基本設定を行なって下さい")});
}

TEST_F(StartUp, SecondStartKeepsFoldersAndRewritesDempath) {
  start();
  writeText("map/keep.bmp", "x");
  writeText("dempath.dat", "/somewhere/else\r\nmore\r\n");
  start();
  EXPECT_EQ(fileBytes(file("map/keep.bmp")), QByteArray("x"));
  EXPECT_EQ(crlfLines(file("dempath.dat")), QStringList{home.path()});
}

// A start whose program folder already holds the right dempath.dat and Language.set leaves
// them as they are (a save would wait for the disk at every start); a wrong one is rewritten.
TEST_F(StartUp, StartRewritesOnlyTheFilesThatChange) {
  start();
  const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
  for (const char* name : {"dempath.dat", "Language.set"}) {
    QFile f(file(QLatin1String(name)));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
  }
  start();
  EXPECT_EQ(QFileInfo(file("dempath.dat")).lastModified().toUTC(), old);
  EXPECT_EQ(QFileInfo(file("Language.set")).lastModified().toUTC(), old);

  writeText("Language.set", "English \r\n");  // read as English, but not as written
  start();
  EXPECT_EQ(fileBytes(file("Language.set")), QByteArray("English\r\n"));
}

TEST_F(StartUp, EnclosureLinesAndDatumTables) {
  frm_main& m = start();
  for (int i = 0; i < 150; ++i)
    EXPECT_EQ(m.kakomi[static_cast<size_t>(i)].borderColor, i < 60 ? QColor(255, 0, 0) : QColor(0, 0, 255)) << i;
  EXPECT_EQ(modTky2jgd::ellipsoid_table[1].a, 6377397.155);
  EXPECT_EQ(modTky2jgd::ellipsoid_table[2].F, 298.257222101);
  EXPECT_TRUE(modTky2jgd::tky2jgd_par_path.startsWith(home.path()));
}

TEST_F(StartUp, ActivationEventRunsTheActivation) {
  frm_main& m = start();
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&m, &activate);
  EXPECT_EQ(messages(), QStringList{"Please Do [BasicSetting]"});
  EXPECT_FALSE(m.Frame2->isHidden());
}

TEST_F(StartUp, StratumListsFromSouzyo) {
  const QString data = makeMapFolder("maps");
  writeText("maps/chisou_men/souzyo.dat", "1,x,A,\r\n2,x,Base,\r\n3,x,B,\r\nshort\r\n");
  frm_main& m = start();
  programState().data_folder = data;
  m.fillStratumLists();
  QStringList strata;
  for (int i = 0; i < m.Combo6->count(); ++i) strata << m.Combo6->itemText(i);
  EXPECT_EQ(strata, (QStringList{"", "B", "A"})) << "last line first, Base left out, a short line gives an empty entry";
  EXPECT_EQ(m.souzyo_lines[2], QString("2,x,Base,"));
  ASSERT_EQ(m.Combo7->count(), 6);
  EXPECT_EQ(m.Combo7->itemText(0), QString("Boundary"));
  EXPECT_EQ(m.Combo7->itemText(5), QString("etc"));

  programState().language_mode = "japanese";
  m.fillStratumLists();
  ASSERT_EQ(m.Combo7->count(), 6);
  EXPECT_EQ(m.Combo7->itemText(0), QString::fromUtf8("地層境界面"));
}

TEST_F(StartUp, SouzyoBeyondFortyLinesAndBadBytes) {
  const QString data = makeMapFolder("maps");
  QByteArray many;
  for (int i = 1; i <= 45; ++i) many += "1,x,S" + QByteArray::number(i) + ",\r\n";
  writeText("maps/chisou_men/souzyo.dat", many);
  frm_main& m = start();
  programState().data_folder = data;
  m.fillStratumLists();
  EXPECT_EQ(m.Combo6->count(), 40);
  EXPECT_EQ(m.Combo6->itemText(0), QString("S40"));

  writeText("maps/chisou_men/souzyo.dat", QByteArray("1,x,\x82\xa0\x81,\r\n\xff\xfe,,,\r\n", 17));
  m.fillStratumLists();
  EXPECT_EQ(m.Combo6->count(), 2);
}

TEST_F(StartUp, SkipOnceIsConsumedByOneActivation) {
  frm_main& m = start();
  programState().activate_skip_once = 1;
  m.Form_Activate();
  EXPECT_EQ(programState().activate_skip_once, 0);
  EXPECT_TRUE(messages().isEmpty()) << "stopped at the skip";
  EXPECT_EQ(m.Combo8->count(), 0) << "stopped before the choice lists";
  m.Form_Activate();
  EXPECT_EQ(messages(), QStringList{"Please Do [BasicSetting]"});
}

TEST_F(StartUp, SectionLineRestoredFromDanmen) {
  frm_main& m = start();
  writeText("danmen.dat", "A-A',2\r\n 12.5 , 7 \r\n-3 , 4.25 \r\n");
  EXPECT_TRUE(m.readSectionLine(file("danmen.dat")));
  EXPECT_EQ(m.SectionStartX, 12.5);
  EXPECT_EQ(m.SectionEndX, 7);
  EXPECT_EQ(m.SectionStartY, -3);
  EXPECT_EQ(m.SectionEndY, 4.25);
  for (const QByteArray& bad : {QByteArray("A-A',2\r\n1,2\r\n"), QByteArray("A-A',2\r\n1\r\n2\r\n"), QByteArray("\xff\xff")}) {
    writeText("danmen.dat", bad);
    EXPECT_FALSE(m.readSectionLine(file("danmen.dat")));
    EXPECT_EQ(m.SectionStartX, 12.5) << "a file of another form leaves the ends as they were";
  }
}

TEST_F(StartUp, LayoutFollowsTheWindowSize) {
  frm_main& m = start();
  m.layoutForSize(20000, 12000);
  EXPECT_EQ(m.List1->height(), twipsToPx(4600));
  EXPECT_EQ(m.Picture1->height(), twipsToPx(9700));
  EXPECT_EQ(m.Picture1->width(), twipsToPx(16800));
  EXPECT_EQ(m.HScroll1->y(), twipsToPx(840 + 9700));
  EXPECT_EQ(m.VScroll1->x(), twipsToPx(2760 + 16800));
  EXPECT_EQ(m.VScroll1->height(), m.Picture1->height());
  EXPECT_EQ(m.HScroll1->width(), m.Picture1->width());
  EXPECT_EQ(m.List2->height(), twipsToPx(12000 - 1200 - 1200));
  // A minimised window: no negative size is applied; restoring fits everything again.
  m.layoutForSize(1500, 900);
  EXPECT_EQ(m.Picture1->width(), twipsToPx(16800));
  EXPECT_EQ(m.Picture1->height(), twipsToPx(9700));
  m.layoutForSize(15000, 11000);
  EXPECT_EQ(m.Picture1->width(), twipsToPx(11800));
  // The real window applies the same rules through its resize handler.
  m.resize(1000, 800);
  EXPECT_EQ(m.Picture1->width(), twipsToPx(pxToTwips(m.frameGeometry().width()) - 3200));
}

TEST_F(StartUp, PanelsDragWithTheLeftButtonOnly) {
  frm_main& m = start();
  m.menu_settei_Click();
  const QPoint start = m.Frame2->pos();
  m.Frame2_MouseMove(2, 0, 105, 105);
  m.Frame2_MouseMove(3, 0, 105, 105);
  EXPECT_EQ(m.Frame2->pos(), start) << "right button or both buttons do not move it";
  m.Frame2_MouseMove(1, 0, 105, 105);
  EXPECT_EQ(m.Frame2->pos(), start + QPoint(7, 7)) << "the corner jumps to the pointer";
  m.Command24_Click();
  EXPECT_FALSE(m.kihon_waku->isHidden());
  EXPECT_EQ(pxToTwips(m.kihon_waku->x()), pxToTwips(m.Frame2->x()) + 45) << "50 twips rounded to whole pixels";
  EXPECT_EQ(m.kihon_waku->pos(), m.Frame2->pos() + QPoint(3, 3));
  m.Command20_Click();
  EXPECT_TRUE(m.kihon_waku->isHidden());

  // The real mouse moves reach the same handler through the panel's events.
  QMouseEvent move(QEvent::MouseMove, QPointF(10, 5), QPointF(10, 5), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  const QPoint before = m.Solidum3D->pos();
  QApplication::sendEvent(m.Solidum3D, &move);
  EXPECT_EQ(m.Solidum3D->pos(), before + QPoint(10, 5));
}

TEST_F(StartUp, FullActivationCallsTheMapSeamsInOrder) {
  const QString maps = makeMapFolder("maps", {"a.csv"});
  writeText("maps/chisou_men/souzyo.dat", "1,x,Sand,\r\n");
  QStringList lines = {"", "", maps, "04", "9600", "True", "False", "False", "True", "False", "sheet1", "", "", "", "",
                       "False", "True", "a.csv", "1000", "1000", "500", "100", "6000", "6000", maps, "True", "False"};
  writeText("settei.ini", (lines.join("\r\n") + "\r\n").toLocal8Bit());
  writeText("ZozuvoRur.set", "/opt/viewer\r\nignored\r\n");
  frm_main& m = start();
  QStringList calls;
  m.mapHooks.label_size_from_scale = [&] { calls << "label_size"; };
  m.mapHooks.zumei_read = [&] { calls << "zumei_read"; };
  m.mapHooks.fill_sheet_lists = [&] {
    calls << "fill";
    m.List2->clear();
    m.List2->addItems({"Other", "Sheet X"});
  };
  m.mapHooks.capture_initial_scale = [&] { calls << "initial_scale"; };
  m.mapHooks.List2_Click = [&] { calls << "open " + m.List2Text(); };
  m.mapHooks.redraw_light = [&] { calls << "redraw"; };
  programState().current_sheet = "Sheet X";
  m.Form_Activate();
  EXPECT_EQ(calls, (QStringList{"label_size", "zumei_read", "fill", "initial_scale", "open Sheet X", "redraw"}));
  EXPECT_EQ(m.boring_viewer_folder, QString("/opt/viewer"));
  EXPECT_EQ(programState().data_folder, maps);
  EXPECT_EQ(m.Combo6->count(), 1) << "the strata of the data folder the settings name";
  EXPECT_EQ(m.Combo6->itemText(0), QString("Sand"));
  EXPECT_EQ(m.map_view.frame.grid_nx, 100);
  EXPECT_EQ(m.vscroll_armed, 1);

  // With a sheet open the next activation only refreshes the stratum lists.
  calls.clear();
  m.Form_Activate();
  EXPECT_TRUE(calls.isEmpty());

  // Save re-opens the open sheet after rebuilding the lists.
  m.menu_settei_Click();
  m.File11->selectName("a.csv");
  m.Command10_Click();
  EXPECT_EQ(calls, (QStringList{"zumei_read", "fill", "initial_scale", "open Sheet X"}));
}

// Returning to the main window from another application (a document opened from a point,
// say) is no activation of the program; returning from one of its own windows is.
TEST_F(StartUp, ActivationRunsOnReturnFromOwnWindowsOnly) {
  const QString data = makeMapFolder("maps");
  writeText("maps/chisou_men/souzyo.dat", "1,x,A,\r\n");
  frm_main& m = start();
  programState().data_folder = data;
  QWidget other;  // another window of the program
  auto activate = [&](QWidget* w) {
    QEvent e(QEvent::WindowActivate);
    QApplication::sendEvent(w, &e);
  };
  auto deactivateMain = [&] {
    QEvent e(QEvent::WindowDeactivate);
    QApplication::sendEvent(&m, &e);
  };
  activate(&m);
  ASSERT_EQ(m.Combo6->count(), 1);
  ASSERT_EQ(QApplication::activeWindow(), nullptr) << "no window of the program is active here";

  // Away to another application and back: the lists are not refilled.
  writeText("maps/chisou_men/souzyo.dat", "1,x,A,\r\n1,x,B,\r\n");
  deactivateMain();
  activate(&m);
  EXPECT_EQ(m.Combo6->count(), 1) << "returning from another application activated the main window";

  // Away to another application, then to one of the program's windows, then back.
  deactivateMain();
  activate(&other);
  activate(&m);
  EXPECT_EQ(m.Combo6->count(), 2) << "returning from the program's own window is an activation";
}

// The activation refills the point panel's stratum and kind lists but keeps what the panel
// shows, so that the panel's Save writes what the user chose.
TEST_F(StartUp, ActivationKeepsThePointPanelsChoice) {
  const QString data = makeMapFolder("maps");
  writeText("maps/chisou_men/souzyo.dat", "1,x,SurfA,\r\n2,x,SurfB,\r\n");
  frm_main& m = start();
  programState().data_folder = data;
  m.Form_Activate();
  m.Combo6->setCurrentIndex(m.Combo6->findText("SurfA"));
  m.Combo7->setCurrentIndex(m.Combo7->findText("Fault"));
  ASSERT_EQ(m.Combo6->currentText(), QString("SurfA"));
  ASSERT_EQ(m.Combo7->currentText(), QString("Fault"));
  m.Form_Activate();
  EXPECT_EQ(m.Combo6->currentText(), QString("SurfA"));
  EXPECT_EQ(m.Combo7->currentText(), QString("Fault"));
  EXPECT_EQ(m.Combo6->count(), 2);
}

// Any change of List2's selected row opens its sheet: a click, the arrow keys, or code
// (which also re-opens the open sheet); emptying the list opens nothing.
TEST_F(StartUp, List2OpensTheSheetOfEveryNewRow) {
  frm_main& m = start();
  m.show();
  QStringList opened;
  m.mapHooks.List2_Click = [&] { opened << m.List2Text(); };
  m.List2->addItems({"North", "South", "West"});
  const QPointF at = m.List2->visualItemRect(m.List2->item(0)).center();
  for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(t, at, m.List2->viewport()->mapToGlobal(at), Qt::LeftButton,
                  t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(m.List2->viewport(), &e);
  }
  EXPECT_EQ(opened, QStringList{"North"});
  auto key = [&](int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier), release(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(m.List2, &press);
    QApplication::sendEvent(m.List2, &release);
  };
  key(Qt::Key_Down);
  EXPECT_EQ(opened, (QStringList{"North", "South"}));
  key(Qt::Key_End);
  EXPECT_EQ(opened, (QStringList{"North", "South", "West"}));
  opened.clear();
  m.setList2Text("West");
  EXPECT_EQ(opened, QStringList{"West"}) << "code re-opens the open sheet once";
  m.setList2Text("North");
  EXPECT_EQ(opened, (QStringList{"West", "North"}));
  opened.clear();
  m.List2->clear();
  EXPECT_TRUE(opened.isEmpty());
}

// At 1024 x 768 no caption lies over another control, and the declination caption fits.
TEST_F(StartUp, NoCaptionCoversAControlAt1024x768) {
  frm_main& m = start();
  m.resize(1024, 768);
  m.show();
  for (const char* language : {"Japanese", "English"}) {
    programState().language_mode = language;
    m.Language_set();
    m.Label15->setText(QString(language) == "Japanese" ? QString::fromUtf8("偏角 -10.5°")
                                                       : QStringLiteral("declination -10.5 Deg"));
    m.Label11->setPath("/media/card/survey");
    const QList<QWidget*> controls = m.central->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* label : controls) {
      auto* l = qobject_cast<QLabel*>(label);
      if (!l || l->isHidden() || l->text().isEmpty()) continue;
      for (QWidget* other : controls) {
        if (other == label || other->isHidden()) continue;
        EXPECT_FALSE(label->geometry().intersects(other->geometry()))
            << language << ": " << l->objectName().toStdString() << " \"" << l->text().toStdString() << "\" covers "
            << other->objectName().toStdString() << " " << other->metaObject()->className();
      }
    }
    EXPECT_GE(m.Label15->width(), m.Label15->sizeHint().width()) << language << ": the caption is cut";
    EXPECT_LE(m.Label15->geometry().right(), m.central->width()) << language;
  }
}

// A TKY2JGD.par that is present but cannot be taken is reported once, in the current
// language, when the start-up's read of it ends; a missing or good grid says nothing.
TEST_F(StartUp, ADatumGridThatCannotBeLoadedIsReportedOnce) {
  const QByteArray head = "JGD2000-TokyoDatum Ver.test\r\nMeshCode dB(sec) dL(sec)\r\n";
  struct Case {
    const char* language;
    QByteArray grid;  // empty: no file
    QString message;
    int nodes;
  };
  const Case cases[] = {
      {"English", "", "", 0},
      {"English", head + "53394611 10 -10\r\n", "", 1},
      {"English", head + "53394611 10 -10\r\n53394612 x -10\r\n",
       "The datum grid TKY2JGD.par could not be loaded: line 4 does not hold three numbers.\n"
       "Tokyo datum positions are converted by the three-parameter shift, which is less accurate.",
       0},
      {"Japanese", head + "53394611 10\r\n",
       QString::fromUtf8("測地系変換の格子ファイル TKY2JGD.par を読み込めませんでした: 3行目が3つの数値ではありません。\n"
                         "旧日本測地系からの変換は3パラメータ法で行います（精度が下がります）。"),
       0},
  };
  for (const Case& c : cases) {
    home.prompter.asked.clear();
    writeText("Language.set", QByteArray(c.language) + "\r\n");
    QFile::remove(file("TKY2JGD.par"));
    if (!c.grid.isEmpty()) writeText("TKY2JGD.par", c.grid);
    frm_main& m = start();
    QApplication::processEvents();  // the read posts its report when it ends
    m.reportDatumGrid();            // already reported (or nothing to say): no second message
    EXPECT_EQ(messages(), c.message.isEmpty() ? QStringList{} : QStringList{c.message}) << c.grid.toStdString();
    EXPECT_EQ(modTky2jgd::par_count, c.nodes) << c.grid.toStdString();
  }
  w.reset();
  modTky2jgd::clear_par_grid();
}

// The 3D panel's caption, too long for its box in English, is fitted by the time anyone can
// see it, and not before: an activation of a window not shown (a benchmark's) loads no
// smaller font for it; the panel shown on the shown window fits it before it is painted; an
// activation of the shown window fits it though the panel is still hidden.
TEST_F(StartUp, HiddenPanelCaptionFitsWhenItCanBeSeen) {
  writeText("Language.set", "English\r\n");
  struct Case {
    const char* what;
    bool windowShown;  // before the activation
  };
  const Case cases[] = {{"activated unseen, then the panel shown", false}, {"activated shown", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frm_main& m = start();
    QCheckBox* caption = m.Check11;
    ASSERT_GT(caption->fontMetrics().horizontalAdvance(caption->text()), caption->width()) << "too long unfitted";
    const double full = caption->font().pointSizeF();
    if (c.windowShown) m.show();
    m.Form_Activate();
    ASSERT_TRUE(m.Solidum3D->isHidden());
    if (!c.windowShown) {
      EXPECT_EQ(caption->font().pointSizeF(), full) << "nobody sees it yet";
      m.show();
      m.Solidum3D->show();
    }
    EXPECT_LT(caption->font().pointSizeF(), full);
    EXPECT_LE(caption->sizeHint().width(), caption->width());
    m.hide();
  }
}

// Work that waits for the first painting does not run while the window is built or before
// it is painted, runs once it has been, and work asked for later runs at once.
TEST_F(StartUp, WorkAfterTheFirstPaintingWaitsForIt) {
  frm_main& m = start();
  std::vector<int> ran;
  m.afterFirstPainting([&ran] { ran.push_back(1); });
  m.afterFirstPainting([&ran] { ran.push_back(2); });
  EXPECT_TRUE(ran.empty()) << "nothing runs before the window is shown";
  m.show();
  // An event loop that waits, as the program's does: the work runs when it would wait.
  QEventLoop loop;
  QTimer poll;
  QElapsedTimer t;
  t.start();
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (ran.size() >= 2 || t.elapsed() > 5000) loop.quit();
  });
  poll.start(20);
  loop.exec();
  EXPECT_EQ(ran, (std::vector<int>{1, 2})) << "in the order asked, after the first painting";
  m.afterFirstPainting([&ran] { ran.push_back(3); });
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3})) << "once painted, at once";
}

namespace {

// Turns the event loop as the program's does (waiting when there is nothing to do) until
// `done` holds or five seconds have passed.
void turnUntil(const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer poll;
  QElapsedTimer t;
  t.start();
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done() || t.elapsed() > 5000) loop.quit();
  });
  poll.start(20);
  loop.exec();
}

}  // namespace

// Work the first view does not need waits past the first painting for the first moment the
// user leaves the program alone: every click, key, move or wheel before it puts it off again
// (other events do not); then it runs once, in the order asked, and work asked for later runs
// at once. The wait's own timer brings that moment when nothing puts it off.
TEST_F(StartUp, WorkTheFirstViewDoesNotNeedWaitsForAQuietMoment) {
  frm_main& m = start();
  std::vector<int> ran;
  m.whenFirstQuiet([&ran] { ran.push_back(1); });
  m.whenFirstQuiet([&ran] { ran.push_back(2); });
  QTimer& quiet = m.firstQuietTimer();
  EXPECT_EQ(quiet.interval(), frm_main::kFirstQuietMs);
  quiet.setInterval(60 * 60 * 1000);  // here the test says when the quiet moment comes
  bool painted = false;
  m.afterFirstPainting([&painted] { painted = true; });
  EXPECT_FALSE(quiet.isActive()) << "no waiting before the window is painted";
  m.show();
  turnUntil([&] { return painted; });
  ASSERT_TRUE(painted);
  EXPECT_TRUE(quiet.isActive()) << "waiting once the window is painted";
  EXPECT_TRUE(ran.empty());

  QWidget* list = m.List2->viewport();
  const QPoint at(5, 5);
  struct Input {
    const char* what;
    std::function<void()> send;
  };
  const Input inputs[] = {
      {"a click", [&] { QTest::mouseClick(list, Qt::LeftButton, {}, at); }},
      {"a key", [&] { QTest::keyClick(m.List2, Qt::Key_Down); }},
      {"a move",
       [&] {
         QMouseEvent move(QEvent::MouseMove, QPointF(at), list->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton, {});
         QApplication::sendEvent(list, &move);
       }},
      {"a wheel",
       [&] {
         QWheelEvent wheel(QPointF(at), list->mapToGlobal(QPointF(at)), {}, QPoint(0, -120), Qt::NoButton, {},
                           Qt::NoScrollPhase, false);
         QApplication::sendEvent(list, &wheel);
       }},
  };
  for (const Input& input : inputs) {
    quiet.stop();
    input.send();
    EXPECT_TRUE(quiet.isActive()) << input.what << " puts the work off";
    EXPECT_TRUE(ran.empty()) << input.what;
  }
  quiet.stop();
  m.update();
  QApplication::processEvents();
  EXPECT_FALSE(quiet.isActive()) << "a painting is no input";

  m.firstQuietCame();
  EXPECT_EQ(ran, (std::vector<int>{1, 2})) << "in the order asked, at the quiet moment";
  QTest::mouseClick(list, Qt::LeftButton, {}, at);
  EXPECT_FALSE(quiet.isActive()) << "nothing waits once it came";
  m.whenFirstQuiet([&ran] { ran.push_back(3); });
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3})) << "asked for later, at once";
  m.firstQuietCame();
  EXPECT_EQ(ran.size(), 3u) << "the work runs once";
  m.hide();

  // Nothing puts it off: the timer brings the moment.
  frm_main& again = start();
  std::vector<int> later;
  again.whenFirstQuiet([&later] { later.push_back(1); });
  again.firstQuietTimer().setInterval(50);
  again.show();
  turnUntil([&] { return !later.empty(); });
  EXPECT_EQ(later, std::vector<int>{1});
  again.hide();
}

// The datum grid's read is part of that work: a grid that cannot be taken is not reported
// (nor read) while the user works on the first view, and is reported once the quiet moment
// came and the read ended.
TEST_F(StartUp, TheDatumGridIsReadAtTheFirstQuietMoment) {
  writeText("Language.set", "English\r\n");
  writeText("TKY2JGD.par", "JGD2000-TokyoDatum Ver.test\r\nMeshCode dB(sec) dL(sec)\r\n53394611 x -10\r\n");
  frm_main& m = start();
  m.firstQuietTimer().setInterval(60 * 60 * 1000);
  bool painted = false;
  m.afterFirstPainting([&painted] { painted = true; });
  m.show();
  turnUntil([&] { return painted; });
  ASSERT_TRUE(painted);
  // The shown window's activation asks for the basic settings: only the grid's word counts.
  const auto aboutTheGrid = [this] {
    QStringList l;
    for (const QString& message : messages())
      if (message.contains(QStringLiteral("TKY2JGD.par"))) l << message;
    return l;
  };
  QElapsedTimer t;
  t.start();
  turnUntil([&] { return t.elapsed() > 300; });
  EXPECT_EQ(aboutTheGrid(), QStringList{}) << "not read before the quiet moment";
  m.firstQuietCame();
  turnUntil([&] { return !aboutTheGrid().isEmpty(); });
  EXPECT_EQ(aboutTheGrid(), QStringList{"The datum grid TKY2JGD.par could not be loaded: line 3 does not hold three numbers.\n"
                                    "Tokyo datum positions are converted by the three-parameter shift, which is less "
                                    "accurate."});
  m.hide();
  w.reset();
  modTky2jgd::clear_par_grid();
}
