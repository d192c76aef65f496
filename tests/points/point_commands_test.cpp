/*
 * These tests drive a PointCommands built over a PointPanel, a PointTable, the map mouse state and
 * FakeHost, and check the point file in a temporary data folder byte for byte. Each test writes
 * and reads the file with givePoints and places a right click with rightClickAt. It then calls
 * mnu_sinki_Click to start a new point or mnu_henkou_Click to load the nearest one, or
 * mnu_del_Click or Command40_Click, and finally savePoint. FakeHost's Gamen_out rereads the saved
 * file into the same table, standing in for the main window's redraw, so counts after a save show
 * what the file holds. Messages go to home's prompter, whose queued answers settle each question.
 */
#include "core/basic_number.h"
#include "core/cp932.h"
#include "platform/twips.h"
#include "core/paths.h"
#include "points/point_commands.h"
#include "points/point_files.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace vantrel;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

// Every expected line goes through the same CP932 conversion the point file is compared in, so
// file bytes and expectations match exactly.
QByteArray cp(const QString& s) { return toCp932(s); }

// FakeHost records what the commands ask of the main window instead of drawing. Each field holds
// the last request, or a fixed answer the commands read.
struct FakeHost : PointHost {
  PointTable* table = nullptr;
  int gamenCalls = 0;
  QString gamenPath;
  bool shape2Visible = false;
  double shape2Left = 0, shape2Top = 0;
  bool shape8Hidden = false;
  int redrawMode = -1;
  QStringList list1{"533946.bmp", "533947.bmp"};
  QString list1Text = "533946.bmp";
  NumberingScheme scheme = NumberingScheme::ByDate;
  QString chosen = "pts.csv";

  // A fixed scale, x / 10 and y / 20, so the marker's expected place can be worked out in the
  // tests.
  void henkan_px(double x, double y, float& px, float& py) override {
    px = static_cast<float>(x / 10);
    py = static_cast<float>(y / 20);
  }
  void showShape2(double l, double t) override {
    shape2Visible = true;
    shape2Left = l;
    shape2Top = t;
  }
  void hideShape2() override { shape2Visible = false; }
  // Half of this width, 75, is what centres the marker on the point.
  double shape2Width() const override { return 150; }
  void hideShape8() override { shape8Hidden = true; }
  // The saved path is read back into the table the commands share, as a redraw would. host.table
  // is set in SetUp, before any save can call this.
  void Gamen_out(const QString& path) override {
    ++gamenCalls;
    gamenPath = path;
    chisoumen_read(*table, 1, {path});
  }
  void setRedrawMode(int m) override { redrawMode = m; }
  // Combo2[0] is filled from these two items, and the current item is the one Command40 refuses as
  // a copy target.
  QStringList List1Items() const override { return list1; }
  QString List1Text() const override { return list1Text; }
  NumberingScheme numberingScheme() const override { return scheme; }
  QString chosenPointFile() const override { return chosen; }
  // The panel opens relative to this corner: beside a click at 3000, 4500 it lands at 3000 + 300 +
  // 200 across and 4500 + 600 - 500 down, in twips.
  QPointF picture1TopLeft() const override { return {300, 600}; }
  // A point is found only when strictly nearer than 50. ChangeLoadsTheNearestPoint checks this
  // with a point exactly 50 away.
  double pickRadius() const override { return 50; }
};

// A minimal entry: boundary 1, a red mark, the circle symbol and f19 "0", with every other field
// left empty, so tests set only what they check.
PointRecord record(double x, double y, const QString& number) {
  PointRecord r;
  r.boundary = 1;
  r.x = x;
  r.y = y;
  r.number = number;
  r.symbol = QString::fromUtf8("○");
  r.mark = {255, 0, 0};
  r.f19 = "0";
  return r;
}

class PointCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The save takes the language of the program folder, as the main window left it.
    writeFileBytes(home.file("Language.set"), "Japanese\r\n");
    programState().language_mode = "Japanese";
    // The point file is data/chisou_men/pts.csv, whose folder is made below. A save needs
    // current_sheet and point_file non-empty.
    programState().data_folder = home.file("data");
    programState().point_file = "pts.csv";
    programState().current_sheet = QString::fromUtf8("柏原");
    QDir().mkpath(folder());
    host.table = &table;
    // The panel is a child of a 1200 x 900 window, whose rectangle bounds where it may open.
    window = std::make_unique<QWidget>();
    window->resize(1200, 900);
    panel = new PointPanel(window.get());
    // The commands work on the fixture's own panel, table, mouse state and host, so tests read the
    // state they change directly.
    cmds = std::make_unique<PointCommands>(*panel, table, mouse, host);
    window->show();
  }
  QString folder() const { return home.file("data/chisou_men"); }
  QString pointFile() const { return folder() + "/pts.csv"; }
  // Writes the point file from records and reads it into the table.
  void givePoints(const std::vector<PointRecord>& recs, const QByteArray& extra = {}) {
    QByteArray bytes;
    // Each record becomes one CP932 line with a CRLF end. extra is appended as given, for lines
    // formatPointLine cannot make.
    for (const PointRecord& r : recs) bytes += cp(formatPointLine(r)) + "\r\n";
    writeFileBytes(pointFile(), bytes + extra);
    chisoumen_read(table, 1, {pointFile()});
  }
  // The typed-in coordinates use the mask "#####0.#0", so 14012345.5 shows as 14012345.50 and 100
  // as 100.00. The mouse defaults to 3000, 4500.
  void rightClickAt(double mapX, double mapY, float mouseX = 3000, float mouseY = 4500) {
    mouse.ClickMapX = mapX;
    mouse.ClickMapY = mapY;
    mouse.ClickMouseX = mouseX;
    mouse.ClickMouseY = mouseY;
    mouse.NewPointXText = formatMask(mapX, "#####0.#0");
    mouse.NewPointYText = formatMask(mapY, "#####0.#0");
  }

  TempHome home;
  PointTable table;
  MapMouseState mouse;
  FakeHost host;
  std::unique_ptr<QWidget> window;
  PointPanel* panel = nullptr;
  std::unique_ptr<PointCommands> cmds;
};

}  // namespace

// a.csv and b.csv are never read into the table, yet the serial after b.csv's 012 is the one
// given, so date numbering looks at every file in the folder. The spin's 42 comes from the table's
// x*41 and y*7 only.
TEST_F(PointCommandsTest, NewPointByDateTakesTheNextSerialOverEveryFile) {
  writeFileBytes(folder() + "/a.csv", cp(formatPointLine(record(1, 1, "261211-007"))) + "\r\n");
  writeFileBytes(folder() + "/b.csv", cp(formatPointLine(record(1, 1, "261211-012*3"))) + "\r\n");
  givePoints({record(1, 1, "x*41"), record(2, 2, "y*7")});
  panel->Text14[5]->setText("N10E");
  panel->Check9->setChecked(true);
  panel->Text14[2]->setText("250");
  rightClickAt(14012345.5, 3512345.25);
  cmds->mnu_sinki_Click(QDate(2026, 12, 11));

  ASSERT_EQ(table.count(), 3);
  EXPECT_EQ(panel->SelectedPoint, 3);
  EXPECT_EQ(table.at(3).number, "261211-013");
  EXPECT_EQ(panel->Text14[7]->text(), "261211-013");
  EXPECT_EQ(panel->Text14[5]->text(), "") << "the date scheme empties the attitude";
  EXPECT_FALSE(panel->Check9->isChecked());
  EXPECT_EQ(panel->Text14[2]->text(), "") << "a new point takes no height from the panel";
  EXPECT_EQ(panel->Text13->text(), "") << "the spin moved without writing Text13";
  EXPECT_EQ(panel->VScroll2->value(), 42) << "m + 1 with m = 41";
  EXPECT_EQ(panel->SpinSkipOnce, 0);
  EXPECT_EQ(panel->Label3->path(), "");
  EXPECT_EQ(panel->title(), QString::fromUtf8("地点登録ファイル<pts.csv>"));
  EXPECT_EQ(panel->Text14[0]->text(), "14012345.50");
  EXPECT_EQ(panel->Text14[1]->text(), "3512345.25");
  EXPECT_EQ(panel->Combo2[0]->count(), 2);
  EXPECT_EQ(panel->Combo2[0]->currentText(), "");
  EXPECT_EQ(panel->Combo1->itemText(0), QString::fromUtf8("○"));
  EXPECT_EQ(panel->Combo1->count(), 13);
  EXPECT_EQ(panel->Combo3->itemText(9), "10");
  EXPECT_FALSE(panel->Command7->isEnabled());
  EXPECT_EQ(mouse.MoveMode, -1);
  EXPECT_EQ(panel->PointSaved, 0);
  EXPECT_EQ(host.redrawMode, 0);
  EXPECT_EQ(programState().activate_skip_once, 1);
  // The marker is centred on the point: 7.5 x pixel - 75.
  EXPECT_TRUE(host.shape2Visible);
  // x 14012345.5 / 10 gives 1401234.55 pixels. The left edge is 7.5 times that, less half the
  // fake's 150 width.
  EXPECT_FLOAT_EQ(host.shape2Left, 7.5f * static_cast<float>(14012345.5 / 10) - 75);
  EXPECT_FLOAT_EQ(host.shape2Top, 7.5f * static_cast<float>(3512345.25 / 20) - 75);
  // The panel opens beside the click and on its position page.
  EXPECT_TRUE(panel->isVisible());
  // 3000 + 300 + 200 = 3500 twips across and 4500 + 600 - 500 = 4600 twips down, each turned into
  // pixels.
  EXPECT_EQ(panel->pos(), QPoint(twipsToPx(3000 + 300 + 200), twipsToPx(4500 + 600 - 500)));
  EXPECT_TRUE(panel->Frame6->isVisible());
  EXPECT_FALSE(panel->Frame4->isVisible());
  EXPECT_FALSE(panel->Frame5->isVisible());
  EXPECT_EQ(panel->TabStrip1->currentIndex(), 0);
  EXPECT_TRUE(panel->Command9->isVisible());
}

// A new point after another was opened starts from the defaults in every numbering; the
// last point's height stays only while "same elevation" (Check1) is ticked.
TEST_F(PointCommandsTest, NewPointStartsFromTheDefaultsUnlessTheSameHeightIsAsked) {
  // The last point carries a value in every field the panel shows, and a memo file under txt named
  // after its registration number a, so anything carried over to a new point would show.
  PointRecord last = record(100, 100, "a*1");
  last.z = "250";
  last.stratum = "SAND";
  last.target = "Fault";
  last.strike = "N10E";
  last.dip = "20E";
  last.size = 4;
  last.line = {0, 0, 255};
  last.f19 = "1";
  last.f22 = "30";
  last.link = "memo.txt";
  givePoints({last});
  writeFileBytes(folder() + "/txt/a.txt", "memo\r\n");
  struct Case {
    NumberingScheme scheme;
    bool sameHeight;
    const char* height;
  } cases[] = {{NumberingScheme::ByDate, false, ""},       {NumberingScheme::ByDate, true, "250"},
               {NumberingScheme::BySheetCode, false, ""},  {NumberingScheme::BySheetCode, true, "250"},
               {NumberingScheme::Manual, false, ""},       {NumberingScheme::Manual, true, "250"}};
  // Each round first opens that point, unticks Check7, and confirms that the height and memo
  // button loaded, so the new point's blanks come from mnu_sinki_Click itself. The new entry is
  // removed at the end, so every round starts from the same one-point table.
  for (const Case& c : cases) {
    rightClickAt(100, 100);
    cmds->mnu_henkou_Click();
    ASSERT_EQ(panel->SelectedPoint, 1);
    panel->Check7->setChecked(false);
    ASSERT_EQ(panel->Text14[2]->text(), "250");
    ASSERT_FALSE(panel->Command23->isHidden()) << "the point's memo button";
    panel->Check1->setChecked(c.sameHeight);
    host.scheme = c.scheme;
    rightClickAt(13970000, 3572000);
    cmds->mnu_sinki_Click(QDate(2026, 12, 11));
    const int scheme = static_cast<int>(c.scheme);
    EXPECT_EQ(panel->Text14[2]->text(), c.height) << scheme << c.sameHeight;
    for (int k : {3, 4, 5, 6}) EXPECT_EQ(panel->Text14[static_cast<size_t>(k)]->text(), "") << scheme << " " << k;
    const QStringList texts = {panel->Combo6->currentText(), panel->Combo7->currentText(), panel->Combo1->currentText(),
                               panel->Combo3->currentText(), panel->Label3->path(), panel->Text13->text()};
    // QStringList(6) is six empty strings: both stratum boxes, the symbol, the size, the link and
    // the measurement number are blank.
    EXPECT_EQ(texts, QStringList(6)) << scheme;
    EXPECT_EQ(panel->PanelMarkColour, (std::array<double, 3>{0, 0, 0})) << scheme;
    EXPECT_EQ(panel->PanelLineColour, (std::array<double, 3>{0, 0, 0})) << scheme;
    EXPECT_TRUE(panel->Check7->isChecked()) << scheme;
    EXPECT_FALSE(panel->Check9->isChecked()) << scheme;
    EXPECT_TRUE(panel->Command23->isHidden()) << scheme << ": no memo of the point before";
    table.removeAt(table.count());
  }
}

// The panel opens beside the click but wholly inside the window, wherever the click was.
TEST_F(PointCommandsTest, ThePanelOpensWhollyInsideTheWindow) {
  // At 1024 x 768, a click near the right or bottom edge, or at negative twips, would put the
  // panel past an edge if it were placed plainly beside the click.
  givePoints({record(100, 100, "a*1")});
  window->resize(1024, 768);
  const QRect inside = window->rect();
  struct Case {
    float mouseX, mouseY;
  } cases[] = {{3000, 4500}, {14000, 4500}, {3000, 10500}, {14500, 10000}, {-2000, -9000}};
  for (const Case& c : cases) {
    panel->hide();
    rightClickAt(100, 100, c.mouseX, c.mouseY);
    cmds->mnu_sinki_Click(QDate(2026, 12, 11));
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(inside.contains(panel->geometry())) << c.mouseX << " " << c.mouseY << ": panel at "
                                                    << panel->geometry().x() << ", " << panel->geometry().y();
    // The unsaved entry of each round is removed, so the table stays at one point.
    table.removeAt(table.count());
  }
  // Where it fits, it stays beside the click.
  panel->hide();
  rightClickAt(100, 100, 3000, 4500);
  cmds->mnu_henkou_Click();
  EXPECT_EQ(panel->pos(), QPoint(twipsToPx(3000 + 300 + 200), twipsToPx(4500 + 600 - 500)));
}

TEST_F(PointCommandsTest, NewPointBySheetCodeStartsEmptyAndManualLeavesTheNumberEmpty) {
  // a.csv already holds serial 99 under the sheet code this click yields, so the next serial needs
  // three digits.
  writeFileBytes(folder() + "/a.csv", cp(formatPointLine(record(1, 1, "53394555-99*2"))) + "\r\n");
  givePoints({});
  host.scheme = NumberingScheme::BySheetCode;
  panel->Text14[5]->setText("N10E");
  panel->Label3->setPath("old link");
  // 139.70 E, 35.72 N lies in the north-east quarter of sheet 533945.
  rightClickAt(13970000, 3572000);
  cmds->mnu_sinki_Click(QDate(2026, 12, 11));
  ASSERT_EQ(table.count(), 1);
  EXPECT_EQ(table.at(1).number, "53394555-100") << "the serial gains a digit after 99";
  EXPECT_EQ(panel->Text14[7]->text(), "53394555-100");
  EXPECT_EQ(panel->Text14[5]->text(), "") << "nothing of the panel before is taken over";
  EXPECT_EQ(panel->Label3->path(), "") << "no link, not the point file's name";
  // With an empty table there is no measurement number, so the spin shows 0 + 1.
  EXPECT_EQ(panel->VScroll2->value(), 1) << "no point in the table: m = 0";

  host.scheme = NumberingScheme::Manual;
  // The first new point was never saved, yet stays as entry 1 while the second becomes entry 2.
  // Manual numbering leaves the number empty.
  cmds->mnu_sinki_Click(QDate(2026, 12, 11));
  ASSERT_EQ(table.count(), 2);
  EXPECT_EQ(table.at(2).number, "");
  EXPECT_EQ(panel->Text14[7]->text(), "");
  EXPECT_EQ(panel->SelectedPoint, 2);
}

TEST_F(PointCommandsTest, NewPointIsRefusedWhenTheTableIsFull) {
  // Blank entries fill the table to capacity. The refused click adds none, asks once with a
  // message naming 15000, and leaves the panel hidden.
  for (int i = 0; i < kPointCapacity; ++i) table.append();
  rightClickAt(1, 1);
  cmds->mnu_sinki_Click(QDate(2026, 12, 11));
  EXPECT_EQ(table.count(), kPointCapacity);
  ASSERT_EQ(home.prompter.asked.size(), 1u);
  EXPECT_TRUE(home.prompter.asked[0].text.contains("15000"));
  EXPECT_FALSE(panel->isVisible());
}

TEST_F(PointCommandsTest, SaveWritesExactlyTheExpectedLineAndCopiesTheSavedFile) {
  givePoints({record(14000000, 3500000, "261211-001*1")});
  const QByteArray before = fileBytes(pointFile());
  rightClickAt(14012345.5, 3512345.25);
  cmds->mnu_sinki_Click(QDate(2026, 12, 11));
  // These entries fill the columns of the expected line. The strike loses its surrounding spaces.
  // Text13's 12 follows the '*' of 261211-002, the serial after the file's 001.
  panel->Text14[2]->setText("120");
  panel->Combo6->setEditText(QString::fromUtf8("砂岩"));
  panel->Combo7->setEditText(QString::fromUtf8("地層面"));
  panel->Text14[5]->setText(" N15W ");
  panel->Text14[6]->setText("30E");
  panel->Text13->setText("12");
  panel->Combo1->setEditText(QString::fromUtf8("○"));
  panel->Combo3->setEditText("2");
  panel->setMarkColour(255, 0, 0);
  panel->setLineColour(0, 0, 255);
  cmds->savePoint();

  EXPECT_TRUE(home.prompter.asked.empty()) << home.prompter.messages().join('|').toStdString();
  EXPECT_EQ(fileBytes(pointFile()),
            before + cp(QString::fromUtf8(" 1 ,14012345.50,3512345.25,120,砂岩,地層面,N15W,30E,261211-002*12,,○, 2 , "
                                          "255 , 0 , 0 , 0 , 0 , 255 ,0,,,,, 0 ,\r\n")));
  EXPECT_EQ(fileBytes(folder() + "/csv/pts.csv"), fileBytes(pointFile())) << "the copy is the file after the save";
  EXPECT_EQ(host.gamenCalls, 1);
  EXPECT_EQ(host.gamenPath, pointFile());
  // Entry 2 comes from FakeHost's reread of the saved file, and its label is the measurement
  // number 12.
  EXPECT_EQ(table.count(), 2) << "the redraw read the file again";
  EXPECT_EQ(table.at(2).label, "12");
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(host.shape2Visible);
  EXPECT_TRUE(host.shape8Hidden);
  EXPECT_EQ(panel->PointSaved, 1);
  EXPECT_EQ(host.redrawMode, 1);
}

TEST_F(PointCommandsTest, AnAbandonedNewPointNeverReachesTheFile) {
  givePoints({record(100, 100, "a*1")});
  rightClickAt(500, 500);
  cmds->mnu_sinki_Click(QDate(2026, 12, 11));
  ASSERT_EQ(table.count(), 2);
  // The first unsaved entry stays in the table, making 3, yet its number is given again. After the
  // save, the reread finds only the second point, at x 700, its number ending in '*' because
  // Text13 was empty.
  rightClickAt(700, 700);  // again, without saving the first one
  cmds->mnu_sinki_Click(QDate(2026, 12, 11));
  ASSERT_EQ(table.count(), 3);
  EXPECT_EQ(panel->Text14[7]->text(), "261211-001") << "the unsaved number is free again";
  cmds->savePoint();
  ASSERT_EQ(table.count(), 2) << "the file holds the saved point only";
  EXPECT_EQ(table.at(2).x, 700);
  EXPECT_EQ(table.at(2).number, "261211-001*");
}

// The number of a new point not saved yet is held for every process of the data folder: a
// record in chisou_men/.held_numbers naming it, locked while the panel holds it (an import run in
// a terminal reads it there), gone once the point is saved or left for another.
TEST_F(PointCommandsTest, ANewPointsNumberIsHeldForOtherProcessesUntilSaved) {
  givePoints({record(100, 100, "a*1")});
  const QDir records(folder() + "/.held_numbers");
  // A record counts as held only when a shared, non-blocking flock on a fresh descriptor fails,
  // which means an exclusive lock is held on it. flock locks belong to the open file description,
  // so this process sees the panel's lock as well.
  auto held = [&] {
    QStringList out;
    for (const QString& name : records.entryList(QDir::Files)) {
      const int fd = ::open(QFile::encodeName(records.filePath(name)).constData(), O_RDONLY | O_CLOEXEC);
      EXPECT_GE(fd, 0) << name.toStdString();
      const bool locked = fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0;
      if (fd >= 0) ::close(fd);
      if (locked) out << QString::fromUtf8(fileBytes(records.filePath(name)));
    }
    return out;
  };
  rightClickAt(500, 500);
  cmds->mnu_sinki_Click(QDate(2026, 12, 11));
  EXPECT_EQ(held(), QStringList{"261211-001"});
  // The same number is held again, by one record only: the first hold was let go, which made 001
  // free.
  rightClickAt(700, 700);  // another new point instead: the first number is free again
  cmds->mnu_sinki_Click(QDate(2026, 12, 11));
  EXPECT_EQ(held(), QStringList{"261211-001"});
  cmds->savePoint();
  // The save lets go of the lock and removes the record file.
  EXPECT_TRUE(held().isEmpty());
  EXPECT_TRUE(records.entryList(QDir::Files).isEmpty()) << "no record is left behind";
  EXPECT_TRUE(home.prompter.asked.empty()) << home.prompter.messages().join('|').toStdString();
}

// Another window writes the point file while a point is open in the panel (a boring log
// registered into it, a model's record, clinometer records), and the main window may have
// read the table again since: Save keeps every line written and puts the point's own line
// where it now stands, or at the end when it is gone and the user agrees to add it again,
// never over another point.
TEST_F(PointCommandsTest, SaveKeepsWhatAnotherWindowWroteMeanwhile) {
  const PointRecord a = record(100, 100, "a*1"), b = record(200, 200, "b*2"), log = record(900, 900, "log*7");
  auto line = [](const PointRecord& r) { return formatPointLine(r); };
  struct Case {
    const char* what;
    bool newPoint;                 // else point b is changed
    QStringList writtenMeanwhile;  // the other window's file (appended when `append`)
    bool append;
    bool redrawn;                  // the main window read the table again after it
    QStringList numbersAfter;      // of the saved file, in order
    bool asksToAddAgain = false;   // the point's line was taken out meanwhile
  };
  // Each case says whether a new point or b is edited and which lines another window writes,
  // appended or as the whole file. It also says whether the table is read again, and which numbers
  // the saved file holds in order. In the fifth case b's line is gone at the save, so the queued
  // Yes answers the question and b goes to the end.
  const Case cases[] = {
      {"a new point, a line appended", true, {line(log)}, true, false, {"a*1", "b*2", "log*7", "261211-001*"}},
      {"the same, then a redraw", true, {line(log)}, true, true, {"a*1", "b*2", "log*7", "261211-001*"}},
      {"a changed point, a line put before it", false, {line(log), line(a), line(b)}, false, false,
       {"log*7", "a*1", "b*2"}},
      {"the same, then a redraw", false, {line(log), line(a), line(b)}, false, true, {"log*7", "a*1", "b*2"}},
      {"a changed point whose line was taken out", false, {line(a), line(log)}, false, false,
       {"a*1", "log*7", "b*2"}, true},
      {"a changed point, nothing written", false, {}, true, false, {"a*1", "b*2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // givePoints rewrites the file with a and b in each round, so no case sees another's writes.
    givePoints({a, b});
    if (c.newPoint) {
      rightClickAt(500, 500);
      cmds->mnu_sinki_Click(QDate(2026, 12, 11));
    } else {
      rightClickAt(200, 200);
      cmds->mnu_henkou_Click();
      ASSERT_EQ(panel->SelectedPoint, 2);
    }
    panel->Text14[5]->setText("N20E");
    panel->Text14[6]->setText("35W");
    if (!c.writtenMeanwhile.isEmpty()) {
      ASSERT_TRUE(writePointLines(pointFile(), c.writtenMeanwhile, c.append));
    }
    // The expected order is the same with and without this reread, even though the reread changes
    // b's place in the table.
    if (c.redrawn) chisoumen_read(table, 1, {pointFile()});
    home.prompter.messageAnswers = {MsgAnswer::Yes};
    cmds->savePoint();
    if (c.asksToAddAgain) {
      ASSERT_EQ(home.prompter.asked.size(), 1u);
      EXPECT_EQ(home.prompter.asked[0].buttons, MsgButtons::YesNo);
      EXPECT_TRUE(home.prompter.asked[0].text.contains(QString::fromUtf8("追加し直しますか"))) << home.prompter.asked[0].text.toStdString();
    } else {
      EXPECT_TRUE(home.prompter.asked.empty()) << home.prompter.messages().join('|').toStdString();
    }
    home.prompter.messageAnswers.clear();
    PointTable saved;
    chisoumen_read(saved, 1, {pointFile()});
    QStringList numbers;
    for (int k = 1; k <= saved.count(); ++k) numbers << saved.at(k).number;
    EXPECT_EQ(numbers, c.numbersAfter) << fileBytes(pointFile()).toStdString();
    // at() counts from 1, so the place in numbersAfter gains one.
    const PointEntry& edited = saved.at(static_cast<int>(c.numbersAfter.indexOf(c.newPoint ? "261211-001*" : "b*2")) + 1);
    EXPECT_EQ(edited.strike, "N20E");
    EXPECT_EQ(edited.dip, "35W");
    // record() leaves the strike empty, so only the edited entry may carry one.
    for (int k = 1; k <= saved.count(); ++k)
      EXPECT_EQ(saved.at(k).strike, &saved.at(k) == &edited ? "N20E" : "") << "only the point in the panel changed";
    home.prompter.asked.clear();
  }
}

TEST_F(PointCommandsTest, SaveRefusesWhatWouldLoseOrShiftData) {
  givePoints({record(100, 100, "a*1")});
  const QByteArray before = fileBytes(pointFile());
  struct Case {
    const char* name;
    std::function<void()> arrange;
    QString expectedMessage;
  } cases[] = {
      {"no sheet", [] { programState().current_sheet.clear(); }, QString::fromUtf8("面を選択して下さい。")},
      {"comma in the strike", [this] { panel->Text14[5]->setText("N15W,30E"); },
       QString::fromUtf8("[走向]にカンマ(,)や改行は使えません。")},
      {"line break in Z", [this] { panel->Text14[2]->setText("12\n5"); },
       QString::fromUtf8("[Z(m)]にカンマ(,)や改行は使えません。")},
      {"comma in the measurement number", [this] { panel->Text13->setText("1,2"); },
       QString::fromUtf8("[走向傾斜計測番号]にカンマ(,)や改行は使えません。")},
      {"no point chosen", [this] { panel->SelectedPoint = 0; },
       QString::fromUtf8("保存する観測点が選ばれていません。地図を右クリックして観測点を選んで下さい。")},
      {"no point file", [] { programState().point_file.clear(); },
       QString::fromUtf8("地点登録ファイルが選択されていません。基本設定で選択して下さい。")},
      {"a point file name with a folder", [] { programState().point_file = "../x.csv"; },
       QString::fromUtf8("地点登録ファイル名[../x.csv]は使えません。")},
  };
  // Each round loads point 1, breaks one thing and expects exactly that message, with the file
  // unchanged and no redraw. The end of the round puts back a sheet, the file name and empty boxes
  // for the next case.
  for (const Case& c : cases) {
    rightClickAt(100, 100);
    cmds->mnu_henkou_Click();
    ASSERT_EQ(panel->SelectedPoint, 1) << c.name;
    home.prompter.asked.clear();
    c.arrange();
    cmds->savePoint();
    EXPECT_EQ(home.prompter.messages(), QStringList{c.expectedMessage}) << c.name;
    EXPECT_EQ(fileBytes(pointFile()), before) << c.name;
    EXPECT_EQ(host.gamenCalls, 0) << c.name;
    // Any non-empty sheet name serves; the first case cleared the one SetUp gave.
    programState().current_sheet = "s";
    programState().point_file = "pts.csv";
    panel->Text14[5]->clear();
    panel->Text14[2]->clear();
    panel->Text13->clear();
  }
}

TEST_F(PointCommandsTest, SaveRefusesCharactersThePointFileCannotHold) {
  givePoints({record(100, 100, "a*1")});
  const QByteArray before = fileBytes(pointFile());
  const struct {
    const char* name;
    QLineEdit* box;
    const char* text;
    const char* unfit;
  } cases[] = {
      {"strike", panel->Text14[5], "N该E", "该"},
      {"registration number", panel->Text14[7], "𠮷-001", "𠮷"},
      {"memo", panel->Text14[4], "Café", "é"},
  };
  // The characters are ones CP932 lacks, typed into the strike, registration number and memo
  // boxes. Each refusal names the character and writes nothing, and the box gets its text back
  // before the next case.
  for (const auto& c : cases) {
    rightClickAt(100, 100);
    cmds->mnu_henkou_Click();
    ASSERT_EQ(panel->SelectedPoint, 1) << c.name;
    home.prompter.asked.clear();
    const QString kept = c.box->text();
    c.box->setText(QString::fromUtf8(c.text));
    cmds->savePoint();
    ASSERT_EQ(home.prompter.messages().size(), 1) << c.name;
    EXPECT_TRUE(home.prompter.messages()[0].contains(QString::fromUtf8(c.unfit))) << c.name;
    EXPECT_EQ(fileBytes(pointFile()), before) << c.name;
    EXPECT_EQ(host.gamenCalls, 0) << c.name;
    c.box->setText(kept);
  }
}

TEST_F(PointCommandsTest, SaveRefusesMoreVerticesThanALineCanHold) {
  PointRecord line = record(100, 100, "a*1");
  line.symbol = QString::fromUtf8("線");
  for (int k = 0; k < kVerticesPerLine; ++k) {
    line.vx.push_back(100 + k);
    line.vy.push_back(100);
  }
  givePoints({line});
  ASSERT_EQ(table.at(1).vertexCount(), kVerticesPerLine) << "137 vertices survive a reread";
  rightClickAt(100, 100);
  cmds->mnu_henkou_Click();
  // One vertex past kVerticesPerLine is added to the table entry after the panel opened, since no
  // reread keeps it. The refusal names both the limit and this point's count.
  table.at(1).vx.push_back(300);  // one more, as a line input could give
  table.at(1).vy.push_back(300);
  const QByteArray before = fileBytes(pointFile());
  cmds->savePoint();
  EXPECT_EQ(home.prompter.messages(),
            QStringList{QString::fromUtf8("線・範囲の頂点は137点まで保存できます(この点は138点)。")});
  EXPECT_EQ(fileBytes(pointFile()), before);
  table.at(1).vx.pop_back();
  table.at(1).vy.pop_back();
  // At the limit the save goes through, and the line is written as formatted rather than kept raw.
  cmds->savePoint();
  ASSERT_EQ(table.count(), 1);
  EXPECT_EQ(table.at(1).vertexCount(), kVerticesPerLine);
  EXPECT_FALSE(table.at(1).keepRaw);
}

TEST_F(PointCommandsTest, MeasurementNumbersAbove998KeepTheSpinInItsRange) {
  // A measurement number of 1500 would give 1501, past the spin's top of 999, so the spin stops
  // there.
  givePoints({record(1, 1, "a*1500")});
  rightClickAt(5, 5);
  cmds->mnu_sinki_Click(QDate(2026, 12, 11));
  EXPECT_EQ(panel->VScroll2->value(), 999);
  EXPECT_EQ(table.count(), 2);
}

TEST_F(PointCommandsTest, AMissWhileThePanelIsOpenNeverSavesIntoEntryZero) {
  givePoints({record(100, 100, "a*1"), record(5000, 5000, "b*2")});
  const QByteArray before = fileBytes(pointFile());
  rightClickAt(100, 100);
  cmds->mnu_henkou_Click();
  ASSERT_EQ(panel->SelectedPoint, 1);
  panel->Text14[5]->setText("N20E");
  // Nothing lies within 50 of 90000, 90000, so the selection drops to 0 and the marker hides, yet
  // the boxes keep the edit. The save then refuses with one message instead of writing entry 0.
  rightClickAt(90000, 90000);  // nothing there
  cmds->mnu_henkou_Click();
  EXPECT_EQ(panel->SelectedPoint, 0);
  EXPECT_FALSE(host.shape2Visible);
  EXPECT_EQ(panel->Text14[5]->text(), "N20E") << "the panel is left as it was";
  cmds->savePoint();
  EXPECT_EQ(fileBytes(pointFile()), before);
  EXPECT_EQ(home.prompter.asked.size(), 1u);
  EXPECT_EQ(panel->PointSaved, 0) << "Close still asks about the unsaved panel";
}

TEST_F(PointCommandsTest, SaveWithRemovedXAndEmptyMeasurementNumber) {
  givePoints({record(100, 100, "a*1"), record(200, 200, "b*2")});
  rightClickAt(200, 200);
  cmds->mnu_henkou_Click();
  ASSERT_EQ(panel->SelectedPoint, 2);
  // An empty measurement number leaves the saved number ending in '*'.
  panel->Text13->clear();
  cmds->savePoint();
  ASSERT_EQ(table.count(), 2);
  EXPECT_EQ(table.at(2).number, "b*") << "the number ends with '*'";
  rightClickAt(100, 100);
  cmds->mnu_henkou_Click();
  // -9999 in X is the skip mark. Saving it takes a's line out, so the reread finds only b.
  panel->Text14[0]->setText("-9999");
  cmds->savePoint();
  ASSERT_EQ(table.count(), 1) << "X -9999 takes the point out";
  EXPECT_EQ(table.at(1).number, "b*");
}

TEST_F(PointCommandsTest, SaveOfAPartlyReadLineAsksFirst) {
  // The twelfth column holds "big" where the size belongs, so the line is kept raw. The save asks
  // first: Cancel leaves the bytes, and Ok rewrites the line with two-decimal coordinates and size
  // 2.
  const QByteArray odd = cp(QStringLiteral(" 1 ,100,100,,,,,,a*1,,x,big, 0 , 0 , 0 , 0 , 0 , 0 ,0,,,,, 0 ,"));
  givePoints({}, odd + "\r\n");
  ASSERT_TRUE(table.at(1).keepRaw);
  rightClickAt(100, 100);
  cmds->mnu_henkou_Click();
  home.prompter.messageAnswers = {MsgAnswer::Cancel};
  cmds->savePoint();
  EXPECT_EQ(fileBytes(pointFile()), odd + "\r\n");
  home.prompter.messageAnswers = {MsgAnswer::Ok};
  cmds->savePoint();
  EXPECT_EQ(fileBytes(pointFile()),
            cp(QStringLiteral(" 1 ,100.00,100.00,,,,,,a*1,,x, 2 , 0 , 0 , 0 , 0 , 0 , 0 ,0,,,,, 0 ,\r\n")));
}

TEST_F(PointCommandsTest, SaveThatCannotWriteKeepsTheFileAndSaysSo) {
  givePoints({record(100, 100, "a*1")});
  rightClickAt(5, 5);
  cmds->mnu_sinki_Click(QDate(2026, 12, 11));
  // A folder under the point file's name makes the write fail. The message says so, and the panel
  // stays unsaved and open.
  programState().point_file = "blocked.csv";
  QDir().mkpath(folder() + "/blocked.csv");  // a folder where the file should be
  cmds->savePoint();
  ASSERT_EQ(home.prompter.asked.size(), 1u);
  EXPECT_TRUE(home.prompter.asked[0].text.contains(QString::fromUtf8("保存できませんでした")));
  EXPECT_EQ(panel->PointSaved, 0);
  EXPECT_TRUE(panel->isVisible()) << "the panel stays open for another try";
  EXPECT_EQ(host.gamenCalls, 0);
}

TEST_F(PointCommandsTest, ChangeLoadsTheNearestPointIntoThePanel) {
  // Beyond the usual fields, a's f22 and f23 go to Text14[3] and Text14[4], and f19 "1" ticks
  // Check9.
  PointRecord a = record(100, 100, "261211-004*7");
  a.z = "35";
  a.stratum = QString::fromUtf8("泥岩");
  a.target = QString::fromUtf8("断層");
  a.strike = "N30E";
  a.dip = "45W";
  a.link = "doc.pdf";
  a.size = 5;
  a.mark = {10, 20, 30};
  a.line = {40, 50, 60};
  a.f19 = "1";
  a.f22 = "N10E";
  a.f23 = "20";
  a.boundary = 0;
  PointRecord b = record(100, 100, "261211-005");  // same place, later index
  b.f19 = "";
  // 140, 130 is 40 and 30 from 100, 100, so exactly 50 away, the pick radius.
  PointRecord c = record(140, 130, "261211-006");  // exactly 50 away
  givePoints({a, b, c});
  writeFileBytes(folder() + "/txt/261211-004.txt", "memo\r\n");
  // Text13 shows 3 before the change; a's "*7" replaces it with 7 and the spin shows 8. The
  // registration number 261211-004 names the memo under txt, so the memo button shows.
  panel->Text13->setText("3");
  mouse.LineInputOn = 1;
  // At 101, 100 both a and b are 1 away.
  rightClickAt(101, 100);
  cmds->mnu_henkou_Click();

  ASSERT_EQ(panel->SelectedPoint, 1) << "the lower index wins a tie";
  EXPECT_FALSE(panel->Check7->isChecked());
  EXPECT_EQ(panel->Text14[0]->text(), "100.00");
  EXPECT_EQ(panel->Text14[2]->text(), "35");
  EXPECT_EQ(panel->Combo6->currentText(), QString::fromUtf8("泥岩"));
  EXPECT_EQ(panel->Combo7->currentText(), QString::fromUtf8("断層"));
  EXPECT_EQ(panel->Text14[5]->text(), "N30E");
  EXPECT_EQ(panel->Text14[6]->text(), "45W");
  EXPECT_EQ(panel->Text14[7]->text(), "261211-004");
  EXPECT_EQ(panel->Text13->text(), "7");
  EXPECT_EQ(panel->VScroll2->value(), 8);
  EXPECT_EQ(panel->Text14[3]->text(), "N10E");
  EXPECT_EQ(panel->Text14[4]->text(), "20");
  EXPECT_TRUE(panel->Check9->isChecked());
  EXPECT_EQ(panel->Label3->path(), "doc.pdf");
  EXPECT_EQ(panel->Combo3->currentText(), "5");
  EXPECT_EQ(panel->PanelMarkColour, (std::array<double, 3>{10, 20, 30}));
  EXPECT_EQ(panel->Shape4->fillColor(), QColor(40, 50, 60));
  EXPECT_EQ(panel->memo->text(), "261211-004");
  EXPECT_FALSE(panel->Command23->isHidden()) << "the memo button is shown";
  EXPECT_FALSE(panel->memo->isHidden());
  EXPECT_TRUE(panel->Command7->isEnabled());
  EXPECT_EQ(mouse.MoveMode, 1);
  EXPECT_EQ(mouse.LineInputOn, 0);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(host.shape2Visible);

  // The same point saved unchanged keeps its boundary flag 0.
  cmds->savePoint();
  EXPECT_EQ(table.at(1).boundary, 0);
  EXPECT_EQ(table.at(1).number, "261211-004*7");

  // Without "*" the measurement number stays what the panel showed.
  rightClickAt(100.5, 100);
  // a is moved in the table only, not the file, leaving b nearest. b has no '*', so Text13 keeps
  // 7, and its f19 "" leaves Check9 off.
  table.at(1).x = 9999;
  cmds->mnu_henkou_Click();
  ASSERT_EQ(panel->SelectedPoint, 2);
  EXPECT_EQ(panel->Text14[7]->text(), "261211-005");
  EXPECT_EQ(panel->Text13->text(), "7");
  EXPECT_FALSE(panel->Check9->isChecked());

  // A point exactly 50 away is not found.
  rightClickAt(100, 100);
  // With a and b moved away, only c remains, at exactly 50.
  table.at(2).x = 9999;
  cmds->mnu_henkou_Click();
  EXPECT_EQ(panel->SelectedPoint, 0);
}

// A link to a folder deep in the disk is shown cut to the panel's width, and a point saved
// again keeps the whole link, byte for byte.
TEST_F(PointCommandsTest, ALongLinkIsShownCutAndSavedWhole) {
  const QString linked = test::makeLongFolder(home.file("docs"));
  PointRecord a = record(100, 100, "261211-004*7");
  a.link = linked;
  givePoints({a});
  const QByteArray before = fileBytes(pointFile());
  ASSERT_TRUE(before.contains(cp(linked)));
  rightClickAt(100, 100);
  cmds->mnu_henkou_Click();
  ASSERT_EQ(panel->SelectedPoint, 1);

  EXPECT_EQ(panel->Label3->path(), linked);
  EXPECT_EQ(panel->Label3->toolTip(), linked);
  // The shown text differs from the path but fits the label's width. path() and the tooltip keep
  // the link whole, and the label lies inside the panel.
  EXPECT_NE(panel->Label3->text(), linked);
  EXPECT_LE(panel->Label3->fontMetrics().horizontalAdvance(panel->Label3->text()),
            panel->Label3->contentsRect().width());
  const QRect onPanel(panel->Label3->mapTo(panel, QPoint(0, 0)), panel->Label3->size());
  EXPECT_TRUE(panel->rect().contains(onPanel));

  // Saving unchanged writes back the same bytes, long link included.
  cmds->savePoint();
  EXPECT_TRUE(home.prompter.asked.empty()) << home.prompter.messages().join('|').toStdString();
  EXPECT_EQ(fileBytes(pointFile()), before);
  EXPECT_EQ(table.at(1).link, linked);
}

TEST_F(PointCommandsTest, DeleteRemovesTheChosenPointAmongSkippedLines) {
  // These lines carry the skip mark in X: the table leaves them out, and the delete keeps them,
  // removing only b's own line.
  const QByteArray skipped = "1,-9999,\r\n";
  QByteArray bytes = skipped;
  for (const PointRecord& r : {record(100, 100, "a*1"), record(300, 300, "b*"), record(500, 500, "c*3")})
    bytes += cp(formatPointLine(r)) + "\r\n" + skipped;
  writeFileBytes(pointFile(), bytes);
  chisoumen_read(table, 1, {pointFile()});
  ASSERT_EQ(table.count(), 3);

  // 310, 300 is 10 from b.
  rightClickAt(310, 300);
  home.prompter.messageAnswers = {MsgAnswer::Cancel};
  cmds->mnu_del_Click();
  EXPECT_EQ(home.prompter.messages(), QStringList{QString::fromUtf8("[b]を削除してよろしいですか。")})
      << "a number ending in '*' is named by its registration number";
  EXPECT_EQ(fileBytes(pointFile()), bytes);
  EXPECT_EQ(panel->SelectedPoint, 0);

  home.prompter.asked.clear();
  programState().language_mode = "English";
  // The Cancel was used up; with no answer queued this time, the delete goes through.
  cmds->mnu_del_Click();
  EXPECT_EQ(home.prompter.messages(), QStringList{"May I delete the specified point?[b]"});
  // b's line goes while the skipped lines on both sides stay, so two of them now stand together.
  QByteArray expected = skipped + cp(formatPointLine(record(100, 100, "a*1"))) + "\r\n" + skipped + skipped +
                        cp(formatPointLine(record(500, 500, "c*3"))) + "\r\n" + skipped;
  EXPECT_EQ(fileBytes(pointFile()), expected);
  EXPECT_EQ(fileBytes(folder() + "/csv/pts.csv"), expected) << "the copy holds the file after the delete";
  ASSERT_EQ(table.count(), 2);
  EXPECT_EQ(table.at(2).number, "c*3");
  EXPECT_EQ(panel->SelectedPoint, 0);
  EXPECT_FALSE(host.shape2Visible);
  EXPECT_EQ(host.gamenCalls, 1);

  // The language word in any letter case is the same language.
  home.prompter.asked.clear();
  programState().language_mode = "japanese";
  home.prompter.messageAnswers = {MsgAnswer::Ok};
  rightClickAt(500, 500);
  cmds->mnu_del_Click();
  // c*3 is named by its measurement number 3, unlike b* above.
  EXPECT_EQ(home.prompter.messages(), QStringList{QString::fromUtf8("[3]を削除してよろしいですか。")});
  EXPECT_EQ(table.count(), 1);

  home.prompter.asked.clear();
  // Nothing lies within 50 of 9000, 9000.
  rightClickAt(9000, 9000);
  cmds->mnu_del_Click();
  EXPECT_EQ(home.prompter.messages(), QStringList{QString::fromUtf8("削除する点が特定できません。")});
}

// An entry read from a further (reference) file is shown but never part of the point file:
// after the user confirmed, Delete says it cannot delete it there, as Save does.
TEST_F(PointCommandsTest, DeleteOfAReferenceEntrySaysSo) {
  const QByteArray own = cp(formatPointLine(record(100, 100, "a*1"))) + "\r\n";
  const QByteArray other = cp(formatPointLine(record(500, 500, "r*1"))) + "\r\n";
  writeFileBytes(pointFile(), own);
  writeFileBytes(folder() + "/ref.csv", other);
  // With two files read, the entries of ref.csv have source 1. The table is read again in each
  // round, since a delete may change it.
  chisoumen_read(table, 2, {pointFile(), folder() + "/ref.csv"});
  ASSERT_EQ(table.count(), 2);
  ASSERT_EQ(table.at(2).source, 1);
  for (const char* language : {"Japanese", "English"}) {
    programState().language_mode = language;
    home.prompter.asked.clear();
    home.prompter.messageAnswers = {MsgAnswer::Ok};
    rightClickAt(500, 500);
    chisoumen_read(table, 2, {pointFile(), folder() + "/ref.csv"});
    cmds->mnu_del_Click();
    const QStringList said = home.prompter.messages();
    // Two messages come: the confirmation, answered Ok, then the refusal in the round's language.
    // Neither file changes.
    ASSERT_EQ(said.size(), 2) << language;
    EXPECT_EQ(said[1], QString::fromUtf8(language == QString("Japanese")
                                            ? "この観測点は他のファイルの点なので、ここでは削除できません。"
                                            : "This point belongs to another file and cannot be deleted here."));
    EXPECT_EQ(fileBytes(pointFile()), own) << language;
    EXPECT_EQ(fileBytes(folder() + "/ref.csv"), other) << language;
  }
}

TEST_F(PointCommandsTest, CopyToAnotherSurfaceAppendsTheShortRecord) {
  givePoints({record(100, 100, "a*1")});
  rightClickAt(100, 100);
  cmds->mnu_henkou_Click();
  // X is typed with a leading space, which the copy keeps.
  panel->Text14[0]->setText(" 100.5");
  panel->Text14[2]->setText("12");
  panel->Combo6->setEditText(QString::fromUtf8("砂岩"));
  struct Case {
    QString target;
    QString message;
  } refusals[] = {
      {"533946.bmp", QString::fromUtf8("他の地層名を選択して下さい。")},
      {"", QString::fromUtf8("地層名を選択して下さい。")},
      {"../up", QString::fromUtf8("[../up]はファイル名に使えません。")},
  };
  // The refusals are the current List1Text, an empty name and a name with a folder part. The check
  // below shows that none of them made a csv.
  for (const Case& c : refusals) {
    home.prompter.asked.clear();
    panel->Combo2[0]->setEditText(c.target);
    cmds->Command40_Click();
    EXPECT_EQ(home.prompter.messages(), QStringList{c.message});
  }
  EXPECT_EQ(QDir(folder()).entryList({"*.csv"}, QDir::Files), QStringList{"pts.csv"});

  home.prompter.asked.clear();
  panel->Combo2[0]->setEditText("other");
  cmds->Command40_Click();
  EXPECT_EQ(home.prompter.messages(), QStringList{QString::fromUtf8("other面に書き込みました。")});
  // The short record is 1, X exactly as typed, Y as the panel showed it, Z, the stratum, three
  // empty columns and the registration number a without its "*1".
  EXPECT_EQ(fileBytes(folder() + "/other.csv"), cp(QString::fromUtf8("1, 100.5,100.00,12,砂岩,,,,a\r\n")));
}

TEST(PointPanel, SpinPairAndPagesAndCaptions) {
  TempHome home;
  programState().language_mode = "Japanese";
  QWidget w;
  auto* p = new PointPanel(&w);
  w.show();
  p->show();
  // The spin starts at 999 and follows Text13 as number + 1. Only the text's leading digits are
  // read, so 12abc gives 13 and abc gives 0 + 1. An empty text leaves the spin where it was.
  EXPECT_EQ(p->VScroll2->value(), 999);
  p->Text13->setText("5");
  EXPECT_EQ(p->VScroll2->value(), 6);
  // Moving the spin writes value - 1 into Text13.
  p->VScroll2->setValue(7);
  EXPECT_EQ(p->Text13->text(), "6");
  p->Text13->clear();
  EXPECT_EQ(p->VScroll2->value(), 7) << "emptying the text leaves the spin";
  p->Text13->setText("12abc");
  EXPECT_EQ(p->VScroll2->value(), 13);
  p->Text13->setText("abc");
  EXPECT_EQ(p->VScroll2->value(), 1);
  // SpinSkipOnce lets one spin change pass without writing Text13, and that change sets it back to
  // 0.
  p->SpinSkipOnce = 1;
  p->Text13->setText("");
  p->VScroll2->setValue(50);
  EXPECT_EQ(p->Text13->text(), "");
  EXPECT_EQ(p->SpinSkipOnce, 0);
  p->VScroll2->setValue(51);
  EXPECT_EQ(p->Text13->text(), "50");

  // Tab 2 shows Frame5 and tab 1 shows Frame4, which takes Frame6's place.
  p->TabStrip1->setCurrentIndex(2);
  EXPECT_TRUE(p->Frame5->isVisible());
  EXPECT_FALSE(p->Frame6->isVisible());
  p->TabStrip1->setCurrentIndex(1);
  EXPECT_TRUE(p->Frame4->isVisible());
  EXPECT_EQ(p->Frame4->geometry(), p->Frame6->geometry());
  // With the English set, tab 1 no longer shows Frame4, and Command7 is hidden.
  programState().language_mode = "English";
  p->applyEnglishSet();
  p->TabStrip1->setCurrentIndex(0);
  p->TabStrip1->setCurrentIndex(1);
  EXPECT_FALSE(p->Frame4->isVisible()) << "no File page in English";
  EXPECT_EQ(p->Command9->text(), "Save");
  EXPECT_EQ(p->Label19[2]->text(), "H(m)");
  EXPECT_EQ(p->Label19[5]->text(), "Plange");
  EXPECT_EQ(p->Check9->text(), "True North Data");
  EXPECT_FALSE(p->Command7->isVisibleTo(p));
  // The Japanese set rewrites its own captions, while Label19[2] and Check9 keep the English text.
  p->applyJapaneseSet();
  EXPECT_EQ(p->Command9->text(), QString::fromUtf8("保存"));
  EXPECT_EQ(p->Label19[6]->text(), QString::fromUtf8("走向"));
  EXPECT_EQ(p->Label19[2]->text(), "H(m)") << "the Japanese set does not write Z back";
  EXPECT_EQ(p->Check9->text(), "True North Data");
  p->setFileCaption("a.csv", "English");
  EXPECT_EQ(p->title(), "PointRegistrationFile<a.csv>");
}

namespace {

// A new point's number taken meanwhile (another copy of the program, another window) is
// not given twice: the Save takes the next free one and says so.
TEST_F(PointCommandsTest, ANewPointsNumberTakenMeanwhileIsNotGivenTwice) {
  givePoints({record(100, 100, "261211-001*1")});
  rightClickAt(500, 500);
  cmds->mnu_sinki_Click(QDate(2026, 12, 11));
  ASSERT_EQ(panel->Text14[7]->text(), "261211-002");
  // Another file takes 261211-002 after the panel gave it, so the save moves on to 003 and says
  // which number it used.
  ASSERT_TRUE(writePointLines(folder() + "/other.csv", {formatPointLine(record(900, 900, "261211-002*4"))}, false));
  cmds->savePoint();
  EXPECT_EQ(home.prompter.messages(),
            QStringList{QString::fromUtf8("登録番号[261211-002]は既に使われていたため、[261211-003]で保存しました。")});
  ASSERT_EQ(table.count(), 2);
  EXPECT_EQ(table.at(2).number, "261211-003*");
}

// The panel never gives a number a point already has: past the serial's last digits (999 a
// day, 99 a quarter sheet) it gains a digit, and the Save writes it whole.
TEST_F(PointCommandsTest, ThePanelsSerialGainsADigitWhereItsDigitsRunOut) {
  // 999 goes to 1000, a serial already at four digits just counts on, and the sheet serial 99 goes
  // to 100.
  const struct {
    NumberingScheme scheme;
    const char* last;
    const char* next;
  } cases[] = {
      {NumberingScheme::ByDate, "261211-999*1", "261211-1000"},
      {NumberingScheme::ByDate, "261211-1041*1", "261211-1042"},
      {NumberingScheme::BySheetCode, "53394555-99*1", "53394555-100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last);
    givePoints({record(100, 100, "261211-001*1"), record(100, 100, QString::fromLatin1(c.last))});
    host.scheme = c.scheme;
    rightClickAt(13970000, 3572000);
    cmds->mnu_sinki_Click(QDate(2026, 12, 11));
    EXPECT_EQ(panel->Text14[7]->text(), QString::fromLatin1(c.next));
    cmds->savePoint();
    // The longer serial is written whole, followed by '*' since Text13 is empty.
    EXPECT_TRUE(fileBytes(pointFile()).contains(QByteArray(",") + c.next + "*,")) << fileBytes(pointFile()).toStdString();
  }
}

// A Save with "-9999" in a field other than X is refused with the field named; nothing is
// written.
TEST_F(PointCommandsTest, SaveRefusesTheSkipMarkOutsideX) {
  givePoints({record(100, 100, "a*1")});
  const QByteArray before = fileBytes(pointFile());
  struct Case {
    int box;  // Text14 index, or -1 for the measurement number
    const char* text;
    const char* field;
  } cases[] = {{2, "-9999", "Z(m)"}, {5, "N-9999E", nullptr}, {1, "-99995", "Y(m)"}, {7, "A-9999", nullptr}};
  for (const Case& c : cases) {
    rightClickAt(100, 100);
    cmds->mnu_henkou_Click();
    home.prompter.asked.clear();
    (c.box < 0 ? panel->Text13 : panel->Text14[static_cast<size_t>(c.box)])->setText(c.text);
    cmds->savePoint();
    ASSERT_EQ(home.prompter.asked.size(), 1u) << c.text;
    if (c.field) {
      EXPECT_TRUE(home.prompter.asked[0].text.startsWith(QString("[%1]").arg(c.field)))
          << home.prompter.asked[0].text.toStdString();
    }
    EXPECT_EQ(fileBytes(pointFile()), before) << c.text;
    EXPECT_EQ(panel->PointSaved, 0);
  }
}

}  // namespace

namespace {

// The point in the panel changed by another window meanwhile: the Save asks, in the
// current language, and writes the point once whatever the answer.
TEST_F(PointCommandsTest, SaveOfAPointChangedElsewhereAsksAndWritesItOnce) {
  const PointRecord a = record(100, 100, "a*1"), b = record(200, 200, "b*2");
  // bElsewhere is b with another strike and dip, written in b's place after the panel opened b.
  PointRecord bElsewhere = b;
  bElsewhere.strike = "N7E";
  bElsewhere.dip = "23E";
  struct Case {
    const char* language;
    MsgAnswer answer;
    const char* question;    // the start of the question
    const char* strikeAfter;  // of b in the file
    bool panelOpen;
    const char *strikeSays, *dipSays;  // in the question
  } cases[] = {
      {"Japanese", MsgAnswer::Cancel, "[b]は、このパネルで開いた後に他のウィンドウかプログラムで変更されています。", "N7E", true,
       "走向: 他での変更「N7E」、パネル「N20E」", "傾斜: 他での変更「23E」"},
      {"English", MsgAnswer::No, "[b] was changed by another window or program after this panel opened it.", "N7E", false,
       "strike: other \"N7E\", panel \"N20E\"", "dip: other \"23E\""},
      {"English", MsgAnswer::Yes, "[b] was changed by another window or program after this panel opened it.", "N20E", false,
       "strike: other \"N7E\", panel \"N20E\"", "dip: other \"23E\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    programState().language_mode = c.language;
    // Language.set is rewritten with the case's language, since the save takes its language from
    // the program folder.
    writeFileBytes(home.file("Language.set"), QByteArray(c.language) + "\r\n");
    givePoints({a, b});
    rightClickAt(200, 200);
    cmds->mnu_henkou_Click();
    panel->Text14[5]->setText("N20E");
    ASSERT_TRUE(writePointLines(pointFile(), {formatPointLine(a), formatPointLine(bElsewhere)}, false));
    home.prompter.asked.clear();
    home.prompter.messageAnswers = {c.answer};
    // Cancel keeps the other window's N7E and the open panel. No keeps N7E and closes the panel.
    // Yes writes the panel's N20E. Every answer leaves a single line for b and a csv copy equal to
    // the file.
    cmds->savePoint();
    ASSERT_EQ(home.prompter.asked.size(), 1u);
    EXPECT_EQ(home.prompter.asked[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_TRUE(home.prompter.asked[0].text.startsWith(QString::fromUtf8(c.question)))
        << home.prompter.asked[0].text.toStdString();
    // Each item changed elsewhere, with its value there and the panel's.
    for (const char* field : {c.strikeSays, c.dipSays})
      EXPECT_TRUE(home.prompter.asked[0].text.contains(QString::fromUtf8(field))) << home.prompter.asked[0].text.toStdString();
    PointTable saved;
    chisoumen_read(saved, 1, {pointFile()});
    ASSERT_EQ(saved.count(), 2) << "never a second line";
    EXPECT_EQ(saved.at(1).number, "a*1");
    EXPECT_EQ(saved.at(2).number, "b*2");
    EXPECT_EQ(saved.at(2).strike, c.strikeAfter);
    EXPECT_EQ(panel->isVisible(), c.panelOpen);
    EXPECT_EQ(fileBytes(folder() + "/csv/pts.csv"), fileBytes(pointFile())) << "the copy follows every change";
    home.prompter.messageAnswers.clear();
  }
}

}  // namespace

// The symbol list of a new point speaks the program's language, whatever word holds it: it is
// never left empty.
TEST_F(PointCommandsTest, SymbolListIsNeverEmpty) {
  // Lower-case japanese counts as Japanese, and an empty or unknown word gives the English list.
  // Each list has 13 items, with the area at index 10. Combo1 is emptied first, so the list must
  // come from mnu_sinki_Click.
  const struct {
    const char* language;
    const char* first;
    const char* area;
  } cases[] = {{"Japanese", "○", "範囲"}, {"japanese", "○", "範囲"}, {"English", "circle", "Area"},
               {"english", "circle", "Area"}, {"", "circle", "Area"},    {"Deutsch", "circle", "Area"}};
  for (const auto& c : cases) {
    givePoints({record(1, 1, "x*1")});
    panel->Combo1->clear();
    programState().language_mode = QString::fromLatin1(c.language);
    rightClickAt(14012345.5, 3512345.25);
    cmds->mnu_sinki_Click(QDate(2026, 12, 11));
    ASSERT_EQ(panel->Combo1->count(), 13) << c.language;
    EXPECT_EQ(panel->Combo1->itemText(0), QString::fromUtf8(c.first)) << c.language;
    EXPECT_EQ(panel->Combo1->itemText(10), QString::fromUtf8(c.area)) << c.language;
  }
}
