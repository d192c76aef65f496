/*
 * Drives the chikeizu_sel window through its stored settings, its folder choosers, the cut-out run
 * and the point transfer. Each test builds a WindowFixture with a temporary home for the program
 * files, a card folder, a tile folder and a Pick that plays the main window's side of the range
 * pick. Tests step the cut-out themselves: tick calls Timer1_Timer until running() is false.
 * home.prompter collects every message shown and hands out queued answers. pickRegion sets the
 * four corners and pyramidFor writes the tiles those corners need, so pickRegion has to come
 * first.
 */
#include "core/cp932.h"
#include "core/program_folder.h"
#include "pda/chikeizu_sel.h"
#include "pda/limited_writer.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

// The main window's side of the range pick.
class Pick : public RangePickControl {
 public:
  // restarts counts calls to restartRangePick. result is what rangePick hands the window, and it
  // stays default-constructed here.
  int restarts = 0;
  RangePickResult result;
  void restartRangePick() override { ++restarts; }
  const RangePickResult& rangePick() const override { return result; }
};

struct WindowFixture {
  TempHome home;
  QTemporaryDir root;
  // The constructor creates both folders under root. A test may point tiles elsewhere before
  // making the window, as the long-folder test does.
  QString card = root.filePath(QStringLiteral("card"));
  QString tiles = root.filePath(QStringLiteral("pda_chizu"));
  Pick pick;
  WindowFixture() {
    QDir().mkpath(card);
    QDir().mkpath(tiles);
  }
  // A pyramid holding every tile of a small region, and the window showing the region.
  void pyramidFor(chikeizu_sel& w) {
    // The region comes from the window's current corners. The plan is dereferenced without a
    // check, so the region must have a plan at each level from 0 to 3. Each tile's bytes are just
    // its code, which is enough for the file to exist.
    const pda::RegionTexts r = w.regionTexts();
    for (int level = 0; level < 4; ++level) {
      const pda::CardTilePlan p = *pda::planCardTiles(level, r);
      for (const QString& code : p.codes)
        writeFileBytes(QDir(pda::pyramidSheetFolder(tiles, level, code)).filePath(code + ".bmp"), code.toLatin1());
    }
  }
  QStringList messages() const { return home.prompter.messages(); }
};

// The corners of a region a few tiles wide in sheet 533946, as the map's pick writes them.
void pickRegion(chikeizu_sel& w) {
  w.setRangeCorner(0, {"139", "45", "30"});
  w.setRangeCorner(1, {"35", "42", "20"});
  w.setRangeCorner(2, {"139", "46", "10"});
  w.setRangeCorner(3, {"35", "41", "40"});
}

int tick(chikeizu_sel& w) {
  int n = 0;
  // The 10000 cap ends the loop if a run never stops. The return value counts the steps, and one
  // test requires at least 2.
  while (w.running() && n < 10000) {
    w.Timer1_Timer();
    ++n;
  }
  return n;
}

}  // namespace

TEST(ChikeizuSel, OpensWithTheStoredFoldersAndTheCardsOwnTileFolder) {
  WindowFixture fx;
  // PDA_chizu.tmp holds the last card folder and pdasettei.ini the tile folder, one CR LF line
  // each. hosei.dat in a tile folder gives the two corrections shown in Text3 and Text4, here one
  // per line.
  writeFileBytes(programFile("PDA_chizu.tmp"), fx.card.toUtf8() + "\r\n");
  writeFileBytes(programFile("pdasettei.ini"), fx.tiles.toUtf8() + "\r\n");
  writeFileBytes(fx.tiles + "/hosei.dat", "0.5\r\n-1\r\n");
  // The card was filled from another pyramid of this computer: its choice is kept.
  const QString other = fx.root.filePath("other");
  writeFileBytes(other + "/hosei.dat", "9\r\n8\r\n");
  writeFileBytes(fx.card + "/pdasettei.ini", other.toUtf8() + "\r\n");

  // The card's own pdasettei.ini names an existing folder, so it wins over the program's. Label6
  // shows that folder, and its hosei.dat values 9 and 8 replace 0.5 and -1.
  chikeizu_sel w(&fx.pick);
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("1/25000地形図の選択"));
  // Above the main window it belongs to (a tool window), not above every window.
  EXPECT_EQ(w.windowType(), Qt::Tool);
  EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(w.Dir1->path(), fx.card);
  EXPECT_EQ(w.Label6->path(), other);
  EXPECT_EQ(w.Text3->text(), "9");
  EXPECT_EQ(w.Text4->text(), "8");
  EXPECT_TRUE(w.Frame1->isHidden());
  EXPECT_TRUE(w.Frame2->isHidden());
  for (QLabel* l : {w.Do[0], w.Fun[1], w.Byo[3]}) EXPECT_TRUE(l->text().isEmpty());

  // Cards whose note names no folder here keep the program folder's setting.
  const struct {
    const char* what;
    QByteArray note;
  } cases[] = {
      {"a folder that is not there", fx.root.filePath("gone").toUtf8()},
      {"a relative name", "other"},
      {"an empty note", ""},
  };
  // Each case gets its own folder, card-0 to card-2, numbered from the array index. Moving Dir1
  // there falls back to the program's folder and 0.5. Moving back reads the first card's note
  // again.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString card2 = fx.root.filePath(QString("card-") + QString::number(&c - cases));
    writeFileBytes(card2 + "/pdasettei.ini", c.note + "\r\n");
    w.Dir1->setPath(card2);
    EXPECT_EQ(w.Label6->path(), fx.tiles);
    EXPECT_EQ(w.Text3->text(), "0.5");
    w.Dir1->setPath(fx.card);  // back on the first card: its own folder again
    EXPECT_EQ(w.Label6->path(), other);
  }
}

TEST(ChikeizuSel, OpeningReadsTheSettingsWrittenSinceTheWindowWasMade) {
  WindowFixture fx;
  chikeizu_sel w(&fx.pick);  // made hidden, as the main window's activation does
  EXPECT_TRUE(w.Label6->path().isEmpty());
  writeFileBytes(programFile("pdasettei.ini"), fx.tiles.toUtf8() + "\r\n");
  writeFileBytes(programFile("PDA_chizu.tmp"), fx.card.toUtf8() + "\r\n");
  // Both files were written after the window was made. The checks below show that showing the
  // window reads them again.
  w.show();
  EXPECT_EQ(w.Label6->path(), fx.tiles);
  EXPECT_EQ(w.Dir1->path(), fx.card);
}

TEST(ChikeizuSel, WithoutSettingsTheCutOutAsksForTheTileFolderFirst) {
  WindowFixture fx;
  chikeizu_sel w(&fx.pick);
  w.show();
  EXPECT_TRUE(w.Label6->path().isEmpty());
  EXPECT_EQ(w.Text3->text(), "0");
  EXPECT_EQ(w.Text4->text(), "0");
  // With no tile folder known, starting the cut-out shows one message and opens the chooser
  // instead of running.
  click(w.Command2[0]);
  EXPECT_EQ(fx.messages(), QStringList{QString::fromUtf8("分割地形図の読み込み先を設定して下さい。")});
  EXPECT_FALSE(w.Frame1->isHidden()) << "the chooser opens";

  // The chooser keeps the folder in both settings files and reloads the corrections.
  writeFileBytes(fx.tiles + "/hosei.dat", "1.25,2\r\n");
  // Command7 accepts Dir2's folder and stores it for the program and for the card now in Dir1. It
  // then reads hosei.dat, which here is one comma-separated line.
  ASSERT_TRUE(w.Dir2->setPath(fx.tiles));
  w.Dir1->setPath(fx.card);
  click(w.Command7);
  EXPECT_TRUE(w.Frame1->isHidden());
  EXPECT_EQ(w.Label6->path(), fx.tiles);
  EXPECT_EQ(fileBytes(programFile("pdasettei.ini")), fx.tiles.toUtf8() + "\r\n");
  EXPECT_EQ(fileBytes(fx.card + "/pdasettei.ini"), fx.tiles.toUtf8() + "\r\n");
  EXPECT_EQ(w.Text3->text(), "1.25");
  EXPECT_EQ(w.Text4->text(), "2");

  // "閉じる" in the chooser changes nothing.
  click(w.Command9);
  // Command9 reopens the chooser and Command8 closes it. The move of Dir2 to the root is not kept.
  ASSERT_TRUE(w.Dir2->setPath(fx.root.path()));
  click(w.Command8);
  EXPECT_TRUE(w.Frame1->isHidden());
  EXPECT_EQ(w.Label6->path(), fx.tiles);
}

// A tile folder deep in the disk is shown cut to the window's width; the settings keep it
// whole and the cut-out reads its tiles from there.
TEST(ChikeizuSel, ALongTileFolderIsShownCutAndUsedWhole) {
  WindowFixture fx;
  // makeLongFolder gives a path too long for Label6 to show whole, as the checks below confirm.
  fx.tiles = test::makeLongFolder(fx.root.filePath("pyramids"));
  writeFileBytes(fx.tiles + "/hosei.dat", "1.5,-2\r\n");
  chikeizu_sel w(&fx.pick);
  w.show();
  w.Dir1->setPath(fx.card);
  click(w.Command9);
  ASSERT_TRUE(w.Dir2->setPath(fx.tiles));
  click(w.Command7);
  EXPECT_EQ(fx.messages(), QStringList());
  EXPECT_EQ(fileBytes(programFile("pdasettei.ini")), toCp932(fx.tiles) + "\r\n");
  EXPECT_EQ(fileBytes(fx.card + "/pdasettei.ini"), toCp932(fx.tiles) + "\r\n");
  EXPECT_EQ(w.Text3->text(), "1.5") << "the corrections come from the whole folder";

  // The whole path stays in path() and the tooltip. Only the shown text is cut to the label's
  // contents width, and the label stays inside the window.
  EXPECT_EQ(w.Label6->path(), fx.tiles);
  EXPECT_EQ(w.Label6->toolTip(), fx.tiles);
  EXPECT_NE(w.Label6->text(), fx.tiles);
  EXPECT_LE(w.Label6->fontMetrics().horizontalAdvance(w.Label6->text()), w.Label6->contentsRect().width());
  EXPECT_TRUE(w.rect().contains(w.Label6->geometry()));

  // The chooser opens again at the whole folder, and the cut-out takes its tiles from it.
  click(w.Command9);
  EXPECT_EQ(w.Dir2->path(), fx.tiles);
  click(w.Command8);
  pickRegion(w);
  fx.pyramidFor(w);
  // One Ok answers the overwrite question. The run then takes its tiles from the long folder and
  // writes bitmaps into the card's chizu folder.
  fx.home.prompter.messageAnswers = {MsgAnswer::Ok};
  click(w.Command2[0]);
  ASSERT_TRUE(w.running());
  tick(w);
  ASSERT_FALSE(fx.messages().isEmpty());
  EXPECT_TRUE(fx.messages().back().startsWith(QString::fromUtf8("地図の切り出しが終了しました。")))
      << fx.messages().back().toStdString();
  EXPECT_FALSE(QDir(fx.card + "/chizu").entryList({"*.bmp"}, QDir::Files).isEmpty());
}

TEST(ChikeizuSel, AreaFolderNameIsOnePathComponent) {
  WindowFixture fx;
  chikeizu_sel w(&fx.pick);
  w.show();
  w.Dir1->setPath(fx.card);
  // Command6 creates the folder named in Text2 under Dir1's path and moves Dir1 into it.
  QTest::keyClicks(w.Text2, "A1");
  click(w.Command6);
  EXPECT_TRUE(QFileInfo(fx.card + "/A1").isDir());
  EXPECT_EQ(w.Dir1->path(), fx.card + "/A1");
  EXPECT_TRUE(fx.messages().isEmpty());

  w.Text2->clear();
  // A name such as ../up is refused with one message. No folder is made beside the card, and Dir1
  // stays where it was.
  QTest::keyClicks(w.Text2, "../up");
  click(w.Command6);
  EXPECT_FALSE(QFileInfo::exists(fx.card + "/up"));
  EXPECT_EQ(w.Dir1->path(), fx.card + "/A1");
  ASSERT_EQ(fx.messages().size(), 1);
}

TEST(ChikeizuSel, CutOutRunsInStepsWithProgressAndEndsWithOneMessage) {
  WindowFixture fx;
  writeFileBytes(programFile("pdasettei.ini"), fx.tiles.toUtf8() + "\r\n");
  chikeizu_sel w(&fx.pick);
  w.show();
  w.Dir1->setPath(fx.card);
  pickRegion(w);
  fx.pyramidFor(w);

  // Cancel at the question: nothing is written.
  fx.home.prompter.messageAnswers = {MsgAnswer::Cancel};
  click(w.Command2[0]);
  EXPECT_FALSE(w.running());
  EXPECT_TRUE(QDir(fx.card).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
  ASSERT_EQ(fx.messages().size(), 1);
  EXPECT_TRUE(fx.messages()[0].endsWith(QString::fromUtf8("]の地形図は消去されます。実行してよろしいですか。")));

  // Clearing asked restarts the message list. With no queued answer, the second question lets the
  // run start.
  fx.home.prompter.asked.clear();
  click(w.Command2[0]);
  ASSERT_TRUE(w.running());
  EXPECT_FALSE(w.Frame2->isHidden());
  EXPECT_EQ(w.Label10->text(), QString::fromUtf8("地形図転送中しばらくお待ち下さい。"));
  EXPECT_FALSE(w.Command10->isEnabled()) << "nothing else starts meanwhile";
  EXPECT_FALSE(w.Command2[0]->isEnabled());
  // After the run, Frame2 hides again, Label10 goes back to its short text and Command2[0] is
  // enabled once more.
  EXPECT_GE(tick(w), 2) << "the work goes in more than one step";
  EXPECT_TRUE(w.Frame2->isHidden());
  EXPECT_EQ(w.Label10->text(), QString::fromUtf8("地形図転送中"));
  EXPECT_TRUE(w.Command2[0]->isEnabled());
  ASSERT_EQ(fx.messages().size(), 2);
  // No point file is set here: the field guide is empty, and the message says so.
  EXPECT_EQ(fx.messages()[1], QString::fromUtf8("地図の切り出しが終了しました。\n現地データ（写真・メモ）は写していません: "
                                                "地点ファイルがありません"));
  // A finished run leaves set.ini in each of the four level folders, the first tile, pdata.txt and
  // settei/Chiso.txt. It also stores the card folder in PDA_chizu.tmp.
  for (const char* f : {"chizu/set.ini", "chizu2/set.ini", "chizu3/set.ini", "CHIZU4/set.ini", "chizu/0000.bmp",
                        "files/pdata.txt", "settei/Chiso.txt"})
    EXPECT_TRUE(QFileInfo::exists(fx.card + "/" + f)) << f;
  EXPECT_EQ(fileBytes(programFile("PDA_chizu.tmp")), fx.card.toUtf8() + "\r\n");
}

TEST(ChikeizuSel, CancelButtonAndEscapeStopTheCutOut) {
  // The stop is tried once with the cancel button and once with Escape, each with a fresh fixture
  // and window.
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "中止");
    WindowFixture fx;
    writeFileBytes(programFile("pdasettei.ini"), fx.tiles.toUtf8() + "\r\n");
    chikeizu_sel w(&fx.pick);
    w.show();
    w.Dir1->setPath(fx.card);
    pickRegion(w);
    fx.pyramidFor(w);
    click(w.Command2[0]);
    ASSERT_TRUE(w.running());
    w.Timer1_Timer();  // the card's tree
    w.Timer1_Timer();  // the first level begins
    if (escape) QTest::keyClick(&w, Qt::Key_Escape);
    else click(w.CommandCancel);
    tick(w);
    EXPECT_FALSE(w.running());
    ASSERT_EQ(fx.messages().size(), 2);
    EXPECT_TRUE(fx.messages()[1].startsWith(QString::fromUtf8("地図の切り出しを中止しました。")));
    // Stopping during the first level leaves chizu with no files. pdata.txt is never written.
    EXPECT_TRUE(QDir(fx.card + "/chizu").entryList(QDir::Files).isEmpty()) << "no partial level";
    EXPECT_FALSE(QFileInfo::exists(fx.card + "/files/pdata.txt"));
  }
}

TEST(ChikeizuSel, AFullCardEndsTheCutOutWithAWarningNotASuccess) {
  WindowFixture fx;
  writeFileBytes(programFile("pdasettei.ini"), fx.tiles.toUtf8() + "\r\n");
  chikeizu_sel w(&fx.pick);
  // Writes through this limited writer fail partway through the run. The end message then carries
  // the system's error text instead of the success text.
  test::LimitedWriter full(300);
  w.setCardWriter(&full);
  w.show();
  w.Dir1->setPath(fx.card);
  pickRegion(w);
  fx.pyramidFor(w);
  click(w.Command2[0]);
  tick(w);
  ASSERT_EQ(fx.messages().size(), 2);
  EXPECT_TRUE(fx.messages()[1].contains("No space left on device")) << fx.messages()[1].toStdString();
  EXPECT_FALSE(fx.messages()[1].contains(QString::fromUtf8("終了しました")));
  EXPECT_TRUE(w.Frame2->isHidden());
}

TEST(ChikeizuSel, RegionNotPickedGivesTheInstructionAndWritesNothing) {
  WindowFixture fx;
  writeFileBytes(programFile("pdasettei.ini"), fx.tiles.toUtf8() + "\r\n");
  chikeizu_sel w(&fx.pick);
  w.show();
  w.Dir1->setPath(fx.card);
  // No corners were set, so the click only asks for a region and writes nothing on the card.
  click(w.Command2[0]);
  EXPECT_FALSE(w.running());
  EXPECT_EQ(fx.messages(), QStringList{QString::fromUtf8("マウスで切り取り範囲を指定して下さい。")});
  EXPECT_TRUE(QDir(fx.card).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST(ChikeizuSel, PointTransferSaysWhatHappened) {
  WindowFixture fx;
  chikeizu_sel w(&fx.pick);
  w.show();
  w.Dir1->setPath(fx.card);
  const QString points = fx.root.filePath("p.csv");
  // The first click finds no point file and says so. After one record is written, the second click
  // copies it into the card's chisou folder.
  programState().point_file_path = points;
  click(w.Command10);
  writeFileBytes(points, "0,13974000,3571000,,,,N30E,40,806-01*2,,\r\n");
  click(w.Command10);
  EXPECT_EQ(fx.messages(),
            (QStringList{QString::fromUtf8("転送する地点データがありません（地点ファイルがないか空です）。"),
                         QString::fromUtf8("情報登録の地点データをＳＤカードに転送しました。")}));
  EXPECT_TRUE(QFileInfo::exists(fx.card + "/chisou/20806_01.csv"));
}

TEST(ChikeizuSel, RegionCancelRearmsThePickAndCloseUnloads) {
  WindowFixture fx;
  // The QPointer turns null once the window is deleted. Processing DeferredDelete below shows that
  // Command3 deletes it.
  QPointer<chikeizu_sel> w = new chikeizu_sel(&fx.pick);
  w->show();
  pickRegion(*w);
  // Command5 cancels the region. With a Pick, the window asks the main window to restart the pick,
  // and the corner labels keep their text.
  click(w->Command5);
  EXPECT_EQ(fx.pick.restarts, 1);
  EXPECT_EQ(w->Do[0]->text(), "139") << "the labels keep the old corners";

  // With no Pick, the window sets programState().range_select_mode to 1 itself.
  chikeizu_sel alone;  // without a main window the mode is set directly
  click(alone.Command5);
  EXPECT_EQ(programState().range_select_mode, 1);

  click(w->Command3);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull()) << "the next opening starts afresh";
}
