// A 3D model from the panel to the modeller's result, on the real main window: the range
// typed into the corner boxes, "3Dモデル作成" pressed, the model folder written, the
// stand-in modeller started and waited for with ticks called by the test.
#include "borings/boring_window.h"
#include "core/cp932.h"
#include "core/textfile.h"
#include "model3d/model_folder.h"
#include "shell_fixture.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include "support/wait_until.h"

using namespace vantrel;
using test::crlfLines;
using test::fileBytes;

namespace {

// Builds a map folder holding one point record, opens sheet 533946 on the canvas and fills the 3D
// model panel; w and home are members inherited from test::ShellTest.
class Model3dInWindow : public test::ShellTest {
 protected:
  QString maps;
  QString models;

  // The mode goes into the environment first so that the modeller started later by Command47
  // inherits it. The corners typed give an upper-left of 35°40'30" N, 139°45'0" E and a
  // lower-right of 35°40'0" N, 139°46'0" E: a range one minute wide and half a minute high.
  frm_main& ready(const char* mode = "normal") {
    qputenv("VANTREL_MAKE3D_MODE", mode);
    maps = makeMapFolder("maps", {"points.csv"});
    models = file("models");
    QDir().mkpath(models);
    // The point file starts with a single record, so one model record appended later makes it two
    // lines long, as the first test checks.
    writeLines(maps + "/chisou_men/points.csv",
               {QString::fromUtf8("1,13975500.00,3567000.00,120,砂岩,地層境界面,N30E,40E,001,,○, 2, 0, 0, 0, 0, 0, 0,1,,,,0,")});
    writeLines(file("make3D.set"), {MAKE3D_STAND_IN});
    frm_main& m = startWithSheet533946(maps, QString::fromUtf8("東京東北部"));
    openSheetOnCanvas(m, QString::fromUtf8("東京東北部"));
    m.menu_3D_make_Click();
    m.Dir9->setPath(models);
    // Indexes 0 and 1 hold the upper-left latitude and longitude, 2 and 3 the lower-right ones;
    // the later edits to G_do[1] and G_do[2] rely on this order.
    const char* deg[4] = {"35", "139", "35", "139"};
    const char* min[4] = {"40", "45", "40", "46"};
    const char* sec[4] = {"30", "0", "0", "0"};
    for (int i = 0; i < 4; ++i) {
      m.G_do[i]->setText(deg[i]);
      m.G_fun[i]->setText(min[i]);
      m.G_byo[i]->setText(sec[i]);
    }
    m.Text11->setText("M1");
    m.Check4->setChecked(true);
    return m;
  }
  void TearDown() override {
    // Modellers left running (a hanging stand-in never ends by itself) are stopped here.
    if (w)
      for (QProcess* p : w->model_wait.leftRunning()) {
        // Each left-over modeller is killed and then waited for, so that none outlives the test.
        p->kill();
        p->waitForFinished(5000);
      }
    // Unset so that a mode set by ready() or by a test does not stay in the process environment
    // afterwards.
    qunsetenv("VANTREL_MAKE3D_MODE");
  }
  // Blocks on the modeller process itself for up to 20 seconds. It does not tick Timer4, so the
  // end of the wait and its message come only from a following Timer4_Timer call.
  void finishModeller(frm_main& m) {
    ASSERT_TRUE(m.model_wait.process());
    ASSERT_TRUE(m.model_wait.process()->waitForFinished(20000));
  }
  // Lets the slow stand-in of `model` go on and waits for its result file.
  static bool releaseAndAwait(const QString& folder) {
    test::writeFileBytes(folder + "/make3d.go", "go");
    // Polls until the result file appears in the model folder; returns false if it never appears
    // within the time allowed for test::Work::Process.
    return test::waitUntil([&] { return fileExists(modelResultFile(folder)); }, test::Work::Process);
  }
  QStringList listed(FolderList* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
};

TEST_F(Model3dInWindow, ModelMadeWaitedForAndAnnounced) {
  frm_main& m = ready();
  // ready() leaves the range selection mode at 1; pressing the create button resets it to 0.
  EXPECT_EQ(programState().range_select_mode, 1);
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  EXPECT_EQ(programState().range_select_mode, 0);
  const QString folder = models + "/M1";
  // On failure the messages shown so far are printed, to tell why nothing started.
  ASSERT_TRUE(m.model_wait.running()) << messages().join("|").toStdString();
  EXPECT_TRUE(m.Frame11->isVisible());
  EXPECT_TRUE(fileExists(folder + "/chisou_men/zahyo.dat"));
  EXPECT_TRUE(fileExists(folder + "/chisou_men/Topography.csv"));
  EXPECT_TRUE(fileExists(folder + "/chisou_men/M1.bmp"));
  // After its first line, the path file lists the models folder, the model name and three more
  // fields, written exactly as they stand.
  EXPECT_EQ(crlfLines(file("SolidumPath.dat")).mid(1), QStringList({models, "M1", " 1 ", " 0 ", "30"}));
  // The model is recorded once in the point file.
  const QStringList pts = crlfLines(maps + "/chisou_men/points.csv");
  ASSERT_EQ(pts.size(), 2);
  // The record carries the range's upper-left corner in degrees times 100000: 139.75° becomes
  // 13975000.00 and 35.675° becomes 3567500.00.
  EXPECT_TRUE(pts[1].startsWith("1,13975000.00,3567500.00,0.00,0,0,,,M1," + folder + ","));

  // Inside the range's southern band clear of the point's marks (35°40'05" N, 139°45'55" E)
  // and outside the range on the same sheet.
  const QPoint inside = pixelOf(m, 13976528, 3566806), outside = pixelOf(m, 13978333, 3570000);
  const QImage before = m.Picture1->snapshot();
  // pixelOf takes the same units. 35°40'05" is 35.66806° and gives 3566806; 139°45'55" gives
  // 13976528. The outside point, at 35.7° N and 139.7833° E, lies north and east of the range.
  ASSERT_TRUE(before.rect().contains(inside) && before.rect().contains(outside));
  EXPECT_EQ(before.pixel(inside), qRgb(230, 230, 230)) << "no overlay while the modeller runs";

  finishModeller(m);
  // A single tick notices the finished process and ends the wait with the success message.
  m.Timer4_Timer();
  EXPECT_FALSE(m.model_wait.running());
  EXPECT_EQ(messages().last(), QString::fromUtf8("３Ｄモデルが作成されました。"));
  EXPECT_FALSE(m.Solidum3D->isVisible());
  EXPECT_TRUE(fileExists(folder + "/chisou_men/polygon/Polygon_top_max.dat"));
  // The redraw after the wait puts the model's geologic map over the sheet: the grey
  // seen through the stand-in's yellow, only inside the range.
  const QImage after = m.Picture1->snapshot();
  EXPECT_EQ(after.pixel(inside), qRgb(230, 230, 0));
  EXPECT_EQ(after.pixel(outside), qRgb(230, 230, 230));

  // Made again under the same name: asked first, the record is not added twice.
  m.menu_3D_make_Click();
  home.prompter.messageAnswers.push_back(MsgAnswer::Ok);  // same name again
  home.prompter.messageAnswers.push_back(MsgAnswer::Ok);  // overwrite the image
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  // M1 already exists, so the first question names the existing model.
  EXPECT_TRUE(messages().join("|").contains(QString::fromUtf8("同名のモデル[M1]")));
  // Still two lines: the record for M1 is not appended a second time.
  EXPECT_EQ(crlfLines(maps + "/chisou_men/points.csv").size(), 2);
  // One CRLF means the layer file for 砂岩 holds a single line after the remake, not one line per
  // run.
  EXPECT_EQ(fileBytes(folder + QString::fromUtf8("/chisou_men/砂岩.csv")).count("\r\n"), 1);
  finishModeller(m);
  m.Timer4_Timer();
  EXPECT_FALSE(m.model_wait.running());
}

TEST_F(Model3dInWindow, NothingStartsWithoutARangeOrAnElevationSetting) {
  frm_main& m = ready();
  m.G_do[2]->setText("36");  // the lower-right corner north of the upper-left
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  EXPECT_FALSE(m.model_wait.running());
  // Reversed corners leave no range, and the model folder is never created.
  EXPECT_TRUE(messages().last().contains(QString::fromUtf8("モデル作成範囲がありません")));
  EXPECT_FALSE(QDir(models + "/M1").exists());

  m.G_do[2]->setText("35");
  // With dempath.dat emptied, the create button refuses with the DEM folder message and still
  // makes no folder.
  writeText("dempath.dat", "");
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  EXPECT_FALSE(m.model_wait.running());
  EXPECT_EQ(messages().last(), QString::fromUtf8("[ファイル]-[DEM50フォルダの設定]で50mDEMのフォルダを指定して下さい。"));
  EXPECT_FALSE(QDir(models + "/M1").exists());

  // A name containing a parent-folder step is refused with a message about the model name.
  m.Text11->setText("../M1");
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  EXPECT_TRUE(messages().last().contains(QString::fromUtf8("モデル名")));
  EXPECT_FALSE(m.model_wait.running());

  // A name the model's files cannot hold is refused with its characters named.
  m.Text11->setText(QString::fromUtf8("𠮷田M"));
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  EXPECT_TRUE(messages().last().contains(QString::fromUtf8("𠮷"))) << messages().last().toStdString();
  EXPECT_FALSE(m.model_wait.running());
  EXPECT_FALSE(QDir(models + QString::fromUtf8("/𠮷田M")).exists());
}

TEST_F(Model3dInWindow, ARangeTypedWrongByADigitIsRefusedBeforeItsPictureIsMade) {
  frm_main& m = ready();
  // Each wrong degree widens the range by 10° or 100° of longitude, far beyond the 8000-pixel
  // limit stated in the message.
  for (const char* west : {"129", "39"}) {
    SCOPED_TRACE(west);
    m.G_do[1]->setText(west);  // typed for 139
    home.prompter.asked.clear();
    // Picture7 is emptied each round, so the null check below proves that the refused press made
    // no picture.
    m.Picture7 = QImage();
    QTest::mouseClick(m.Command2, Qt::LeftButton);
    // Exactly one message is shown: the size refusal comes without any confirmation question
    // before it.
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith(QString::fromUtf8("範囲の地図画像("))) << messages()[0].toStdString();
    EXPECT_TRUE(messages()[0].endsWith(
        QString::fromUtf8("が大きすぎます。幅・高さとも8000画素までになるよう、範囲の座標を確かめて下さい。")));
    EXPECT_TRUE(m.Picture7.isNull());
    home.prompter.asked.clear();
    // The create button is refused the same way, with one message and nothing started.
    QTest::mouseClick(m.Command47, Qt::LeftButton);
    EXPECT_EQ(messages().size(), 1);
    EXPECT_FALSE(m.model_wait.running());
    EXPECT_FALSE(QDir(models + "/M1").exists()) << "nothing of the model is touched";
  }
  // The range as meant still makes its picture.
  m.G_do[1]->setText("139");
  // With the range right again, the press fills Picture7 even though the model name is empty.
  m.Text11->setText("");
  home.prompter.asked.clear();
  QTest::mouseClick(m.Command2, Qt::LeftButton);
  EXPECT_FALSE(m.Picture7.isNull());
}

TEST_F(Model3dInWindow, FailingHangingAndCancelledModellersEndWithAMessage) {
  // In fail mode the modeller exits without writing its result file.
  frm_main& m = ready("fail");
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  ASSERT_TRUE(m.model_wait.running());
  finishModeller(m);
  // The tick reports that the run ended without a result, never that the model was made.
  m.Timer4_Timer();
  EXPECT_FALSE(m.model_wait.running());
  EXPECT_TRUE(messages().last().contains(QString::fromUtf8("結果を出さずに終了しました"))) << messages().last().toStdString();
  EXPECT_FALSE(messages().contains(QString::fromUtf8("３Ｄモデルが作成されました。")));

  // Set now, the hang mode is inherited by the modeller that the next press starts.
  qputenv("VANTREL_MAKE3D_MODE", "hang");
  // These two Ok answers go to the same-name and overwrite questions, since M1 was written by the
  // failed run.
  home.prompter.messageAnswers.push_back(MsgAnswer::Ok);
  home.prompter.messageAnswers.push_back(MsgAnswer::Ok);
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  ASSERT_TRUE(m.model_wait.running());
  // With tickLimit at 3, the third tick gives up the wait.
  m.model_wait.tickLimit = 3;
  const QString before = m.Label14->text();
  m.Timer4_Timer();
  EXPECT_NE(m.Label14->text(), before);  // the notice blinks
  m.Timer4_Timer();
  // Reaching the limit ends the wait; the message says the modeller itself was not stopped.
  m.Timer4_Timer();
  EXPECT_FALSE(m.model_wait.running());
  EXPECT_TRUE(messages().last().contains(QString::fromUtf8("待つのをやめました")));
  EXPECT_TRUE(messages().last().contains(QString::fromUtf8("止めていません")));
  ASSERT_EQ(m.model_wait.leftRunning().size(), 1) << "the time limit stops the wait, not the modeller";

  home.prompter.messageAnswers.push_back(MsgAnswer::Ok);
  home.prompter.messageAnswers.push_back(MsgAnswer::Ok);
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  ASSERT_TRUE(m.model_wait.running());
  // Command49 cancels the wait at once, without any tick.
  QTest::mouseClick(m.Command49, Qt::LeftButton);
  EXPECT_FALSE(m.model_wait.running());
  EXPECT_EQ(messages().last(), QString::fromUtf8("3Dモデル作成の待ちを中止しました。"));
}

TEST_F(Model3dInWindow, RecordIsAppendedToThePointFileAsItIsOnDisk) {
  frm_main& m = ready();
  const QString points = maps + "/chisou_men/points.csv";
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  ASSERT_TRUE(m.model_wait.running()) << messages().join("|").toStdString();
  finishModeller(m);

  // The boring window appends a borehole to the same point file; no redraw follows.
  const QString logs = file("logs");
  // The borehole log is CP932-encoded XML giving the borehole's name, elevation, depth and
  // position in degrees, minutes and seconds.
  test::writeFileBytes(logs + "/B-1.XML",
                       toCp932(QString::fromUtf8("<ボーリング名>B-1</ボーリング名><孔口標高>5</孔口標高><総掘進長>20</総掘進長>"
                                                 "<緯度_度>35</緯度_度><緯度_分>40</緯度_分><緯度_秒>10</緯度_秒>"
                                                 "<経度_度>139</経度_度><経度_分>45</経度_分><経度_秒>30</経度_秒>"
                                                 "<測地系>1</測地系>")));
  m.menu_bor_touroku_Click();
  auto* b = qobject_cast<BoringR*>(m.windows().window("BoringR", false));
  ASSERT_NE(b, nullptr);
  b->Form_Activate();
  b->Dir1->setPath(logs);
  QTest::mouseClick(b->Command6, Qt::LeftButton);
  ASSERT_EQ(b->List1->count(), 1);
  // A Ctrl-click on the first row selects the log for registration.
  QTest::mouseClick(b->List1->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    b->List1->visualItemRect(b->List1->item(0)).center());
  ASSERT_TRUE(b->File2->selectName("points.csv"));
  // Command5 registers the log, appending a third line for B-1 to the same point file.
  QTest::mouseClick(b->Command5, Qt::LeftButton);
  const QStringList beforeM2 = crlfLines(points);
  ASSERT_EQ(beforeM2.size(), 3) << messages().join("|").toStdString();
  EXPECT_TRUE(beforeM2[2].contains("B-1"));
  b->close();

  // Two more models, one after the other, with no redraw between.
  for (const char* name : {"M2", "M3"}) {
    m.Text11->setText(name);
    QTest::mouseClick(m.Command47, Qt::LeftButton);
    ASSERT_TRUE(m.model_wait.running()) << messages().join("|").toStdString();
    finishModeller(m);
  }
  const QStringList after = crlfLines(points);
  ASSERT_EQ(after.size(), 5) << after.join("\n").toStdString();
  // The first three lines are unchanged, so M2 and M3 are appended to the file as it is on disk,
  // with the B-1 line kept.
  EXPECT_EQ(after.mid(0, 3), beforeM2);
  EXPECT_TRUE(after[3].contains(",M2," + models + "/M2,"));
  EXPECT_TRUE(after[4].contains(",M3," + models + "/M3,"));

  // The same model again: its record is already on disk, none is added.
  home.prompter.messageAnswers = {MsgAnswer::Ok, MsgAnswer::Ok};
  // Both questions are answered Ok; the file stays as it was because a record for M3 is already
  // there.
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  finishModeller(m);
  EXPECT_EQ(crlfLines(points), after);
}

TEST_F(Model3dInWindow, EveryCheckComesBeforeAnyFileIsTouched) {
  frm_main& m = ready();
  const QString points = maps + "/chisou_men/points.csv";
  const QByteArray pointsBefore = fileBytes(points);
  // A range a tenth of a second wide: far less than a pixel on the map.
  m.G_do[3]->setText("139");
  m.G_fun[3]->setText("45");
  // The lower-right longitude becomes 139°45'0.1", only a tenth of a second east of the upper-left
  // one.
  m.G_byo[3]->setText("0.1");
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  EXPECT_TRUE(messages().last().contains(QString::fromUtf8("小さすぎます"))) << messages().join("|").toStdString();
  EXPECT_FALSE(m.model_wait.running());
  EXPECT_FALSE(QFileInfo::exists(models + "/M1"));
  // The point file's bytes are unchanged and no model folder exists: the size check runs before
  // any write.
  EXPECT_EQ(fileBytes(points), pointsBefore);
}

TEST_F(Model3dInWindow, TheFolderListShowsModelsMadeMeanwhile) {
  frm_main& m = ready();
  EXPECT_FALSE(listed(m.Dir9).contains("M1"));
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  ASSERT_TRUE(m.model_wait.running());
  // The list already shows M1 while its modeller runs, so the press both makes the folder and
  // refreshes the list.
  EXPECT_TRUE(listed(m.Dir9).contains("M1"));
  QDir().mkpath(models + "/made-outside");
  m.menu_3D_make_Click();
  // A folder made by other means appears once the panel is opened again.
  EXPECT_TRUE(listed(m.Dir9).contains("made-outside"));
  finishModeller(m);
}

TEST_F(Model3dInWindow, SecondModelLeavesTheFirstModellerToFinish) {
  // In slow mode the modeller goes on only after make3d.go is written into its folder, which is
  // what releaseAndAwait does.
  frm_main& m = ready("slow");
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  ASSERT_TRUE(m.model_wait.running());
  QProcess* first = m.model_wait.process();
  m.Text11->setText("M2");
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  ASSERT_TRUE(m.model_wait.running());
  // The second press starts a new process and moves the first one into leftRunning instead of
  // stopping it.
  EXPECT_NE(m.model_wait.process(), first);
  EXPECT_EQ(m.model_wait.leftRunning(), QList<QProcess*>{first});
  // Once released, the first modeller still completes and writes its polygon files.
  ASSERT_TRUE(releaseAndAwait(models + "/M1")) << "the first modeller ran to its end";
  EXPECT_TRUE(fileExists(models + "/M1/chisou_men/polygon/Polygon_top_col_b.dat"));

  // The wait is for the second model: announced when it ends.
  test::writeFileBytes(models + "/M2/make3d.go", "go");
  finishModeller(m);
  // The tick then reports the second model, which is the one the wait now follows.
  m.Timer4_Timer();
  EXPECT_EQ(messages().last(), QString::fromUtf8("３Ｄモデルが作成されました。"));
}

TEST_F(Model3dInWindow, EndingTheProgramStopsTheWaitNotTheModeller) {
  frm_main& m = ready("slow");
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  ASSERT_TRUE(m.model_wait.running());
  // A positive process id shows that the modeller really started before the window closes.
  const qint64 pid = m.model_wait.process()->processId();
  ASSERT_GT(pid, 0);
  home.prompter.asked.clear();
  m.close();
  // Closing shows one message, saying that the wait is abandoned and the modeller is not stopped.
  ASSERT_EQ(messages().size(), 1);
  EXPECT_TRUE(messages()[0].contains(QString::fromUtf8("待つのをやめて終了します"))) << messages()[0].toStdString();
  EXPECT_TRUE(messages()[0].contains(QString::fromUtf8("止めていません")));
  w.reset();
  // After the window is destroyed, the modeller can still be released and writes its result.
  EXPECT_TRUE(releaseAndAwait(models + "/M1")) << "the modeller outlived the window";
}

TEST_F(Model3dInWindow, RangeFrameButtonShowsTheRangeInRed) {
  frm_main& m = ready();
  home.prompter.asked.clear();
  QTest::mouseClick(m.Command21, Qt::LeftButton);  // "設定範囲表示"
  // Shape8 is the range frame drawn on the canvas.
  const CanvasShape& f = m.markers.Shape8;
  EXPECT_TRUE(f.visible);
  EXPECT_EQ(f.color, QColor(255, 0, 0));
  // The frame lies over the range typed: its corners at the corners' pixels.
  const QPoint ul = pixelOf(m, 13975000, 3567500), lr = pixelOf(m, 13976666.67, 3566666.67);
  // Shape coordinates are 15 times the canvas pixels, so dividing by 15 lets them be compared with
  // pixelOf to within one pixel.
  EXPECT_NEAR(f.left / 15, ul.x(), 1);
  EXPECT_NEAR(f.top / 15, ul.y(), 1);
  EXPECT_NEAR((f.left + f.width) / 15, lr.x(), 1);
  EXPECT_NEAR((f.top + f.height) / 15, lr.y(), 1);
  // kakudai takes the frame's left edge and width.
  EXPECT_TRUE(m.kakudai.visible);
  EXPECT_EQ(m.kakudai.width, f.width);
  EXPECT_EQ(m.kakudai.left, f.left);
  EXPECT_TRUE(messages().isEmpty());

  // With the existing-model chooser open the button does nothing.
  m.markers.Shape8.visible = false;
  m.kakudai.visible = false;
  // Command3 opens the existing-model chooser in Frame1.
  QTest::mouseClick(m.Command3, Qt::LeftButton);
  ASSERT_TRUE(m.Frame1->isVisible());
  QTest::mouseClick(m.Command21, Qt::LeftButton);
  EXPECT_FALSE(m.markers.Shape8.visible);
  EXPECT_FALSE(m.kakudai.visible);
}

TEST_F(Model3dInWindow, MapImageOnlyButtonSavesTheRangeAsABitmap) {
  frm_main& m = ready();
  home.prompter.asked.clear();
  QDir().mkpath(models + "/chisou_men");
  const QString bmp = models + "/chisou_men/M1.bmp";
  // Cancel at the confirmation: nothing is written.
  home.prompter.messageAnswers = {MsgAnswer::Cancel};
  QTest::mouseClick(m.Command2, Qt::LeftButton);  // "地図画像のみ登録"
  ASSERT_EQ(messages().size(), 1);
  EXPECT_EQ(messages()[0], bmp + QString::fromUtf8("を作成します。よろしいですか。"));
  EXPECT_FALSE(QFileInfo::exists(bmp));

  home.prompter.asked.clear();
  QTest::mouseClick(m.Command2, Qt::LeftButton);
  ASSERT_EQ(messages().size(), 2);
  EXPECT_EQ(messages()[1], bmp + QString::fromUtf8("を作成しました."));
  const QImage saved(bmp);
  ASSERT_FALSE(saved.isNull());
  const CanvasShape& f = m.markers.Shape8;
  // The bitmap is as large as the frame in pixels: the frame's width and height divided by 15 and
  // rounded.
  EXPECT_EQ(saved.size(), QSize(qRound(f.width / 15), qRound(f.height / 15)));
  // The saved picture is the map under the range: the sheet's grey in its south band.
  const QPoint inside = pixelOf(m, 13976528, 3566806) - QPoint(qRound(f.left / 15), qRound(f.top / 15));
  ASSERT_TRUE(saved.rect().contains(inside));
  EXPECT_EQ(saved.pixel(inside), qRgb(230, 230, 230));
  EXPECT_FALSE(QFileInfo::exists(models + "/M1")) << "no model is made";

  // Again: the overwrite question; Cancel leaves the file as it was.
  const QByteArray before = fileBytes(bmp);
  home.prompter.asked.clear();
  // Ok confirms the creation; Cancel then refuses the overwrite that follows.
  home.prompter.messageAnswers = {MsgAnswer::Ok, MsgAnswer::Cancel};
  QTest::mouseClick(m.Command2, Qt::LeftButton);
  ASSERT_EQ(messages().size(), 2);
  EXPECT_EQ(messages()[1], QString::fromUtf8("同名の地図画像ファイル[M1.bmp]があります。上書きしてよろしいですか？"));
  EXPECT_EQ(fileBytes(bmp), before);

  // An empty model name: the message, nothing saved.
  m.Text11->setText("  ");
  // A name made only of blanks counts as empty.
  home.prompter.asked.clear();
  QTest::mouseClick(m.Command2, Qt::LeftButton);
  // The name message is the only one shown; no confirmation comes before it.
  EXPECT_EQ(messages(), QStringList{QString::fromUtf8("登録するモデル名を入力して下さい。")});
}

TEST_F(Model3dInWindow, ChooserReadsAModelFolderBack) {
  frm_main& m = ready();
  QTest::mouseClick(m.Command47, Qt::LeftButton);
  finishModeller(m);
  m.Timer4_Timer();
  m.menu_3D_make_Click();
  // The seconds and the name are cleared, so the values checked below can only come from the model
  // folder.
  for (int i = 0; i < 4; ++i) m.G_byo[i]->clear();
  m.Text11->clear();
  m.Dir9->setPath(models + "/M1");
  QTest::mouseClick(m.Command3, Qt::LeftButton);
  EXPECT_TRUE(m.Frame1->isVisible());
  EXPECT_EQ(m.Text11->text(), "M1");
  // Seconds come back with three decimals: the 30 typed earlier reads back as 30.000.
  EXPECT_EQ(m.G_byo[0]->text(), "30.000");
  EXPECT_EQ(m.G_fun[3]->text(), "46");
  // Dir9 moves up from the model folder to the folder that holds it.
  EXPECT_EQ(m.Dir9->path(), models);
  // The range read back is drawn as the frame again.
  EXPECT_TRUE(m.markers.Shape8.visible);
  EXPECT_GT(m.markers.Shape8.width, 0);
  // Command52 closes the chooser.
  QTest::mouseClick(m.Command52, Qt::LeftButton);
  EXPECT_FALSE(m.Frame1->isVisible());
}

}  // namespace
