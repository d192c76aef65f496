// The stratum settings window driven as a user would: clicks on lists and buttons, typing,
// dragging in the registered list; the stratum files are checked after each step.
#include "strata/frm_SouzyoSet.h"

#include "core/cp932.h"
#include "platform/file_lists.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

using namespace vantrel;
using test::fileBytes;

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }

// A souzyo.dat or .par line of a plain surface.
QString plainLine(const QString& name, int k, const char* kind = "堆積") {
  // Placeholders fill in order: arg(k) takes %1, the field after the leading 1, and arg(name,
  // kind) takes %2 and %3, fields 2 and 6. Fields 3–5 are the colour 10,20,30 and fields 15 and 17
  // hold " 0 ". For example, plainLine("A", 2) begins "1,2,A,10,20,30,堆積, 0 ,".
  return QStringLiteral("1,%1,%2,10,20,30,%3, 0 , 1 , 1 ,1.5,1.5, 0 , 0 ,, 0 ,, 0 ,, 0 ,, 0 ,, 0 ,, 0 ,,,,,,,,, 0 ,")
      .arg(k)
      .arg(name, u(kind));
}

// Each test gets its own temporary home whose data folder the program state points at. The window
// under test is held in a QPointer, so TearDown's delete is a no-op when the window has already
// deleted itself on closing.
class SouzyoSet : public ::testing::Test {
 protected:
  // Its prompter records every message shown and hands out queued answers (messageAnswers,
  // colorAnswers). The tests read and clear what it recorded through messages() and asked.
  test::TempHome home;
  QString data;
  QPointer<frm_SouzyoSet> w;

  void SetUp() override {
    // Every surface file lives under chisou_men, so the folder must exist before the window opens.
    data = home.file(QStringLiteral("data"));
    QDir().mkpath(data + "/chisou_men");
    programState().data_folder = data;
    // Japanese is set here because most tests compare Japanese captions and question texts; tests
    // that expect English set it themselves.
    programState().language_mode = QStringLiteral("Japanese");
  }
  void TearDown() override { delete w.data(); }

  QString path(const QString& name) const { return data + "/chisou_men/" + name; }
  // Files are written and read as code page 932, so the tests see the same bytes and texts the
  // window reads and writes.
  void write(const QString& name, const QString& text) const { test::writeFileBytes(path(name), toCp932(text)); }
  QString read(const QString& name) const { return fromCp932(fileBytes(path(name))); }
  // souzyo.dat registering `topFirst` (the first name on top), each with its .par.
  void registerFiles(const QStringList& topFirst) const {
    // Walks topFirst from its last name back to its first, so the bottom surface gets order 1.
    // With {"A","B"}, B is written first with 1 and A second with 2. Each souzyo.dat line ends in
    // an extra comma.
    QString s;
    for (qsizetype k = topFirst.size() - 1, pos = 1; k >= 0; --k, ++pos) {
      s += plainLine(topFirst[k], int(pos)) + ",\r\n";
      // Every .par starts with order 1 whatever its position; the first test shows Save rewriting
      // it to the row's order.
      write(topFirst[k] + ".par", plainLine(topFirst[k], 1) + "\r\n");
    }
    write("souzyo.dat", s);
  }
  // The names of souzyo.dat, line by line, and their field 2.
  QStringList souzyoNames() const {
    QStringList out;
    // SkipEmptyParts drops the empty piece after the final CRLF. Each entry reads as "name:order",
    // e.g. "B:1" for the bottom line.
    for (const QString& l : read("souzyo.dat").split("\r\n", Qt::SkipEmptyParts))
      out << l.section(',', 2, 2) + ":" + l.section(',', 1, 1);
    return out;
  }
  frm_SouzyoSet& open() {
    // Stored in w, so TearDown deletes it and the layout test can watch it vanish on closing.
    w = new frm_SouzyoSet;
    w->show();
    return *w;
  }
  static QStringList items(QListWidget* l) {
    QStringList out;
    for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
    return out;
  }
  static void pick(QListWidget* l, const QString& text) {
    const auto found = l->findItems(text, Qt::MatchExactly);
    // A failing ASSERT in a void helper returns only from the helper, so the calling test
    // continues and its later expectations report too.
    ASSERT_FALSE(found.isEmpty()) << text.toStdString();
    // Scrolling first keeps the item's rect inside the viewport, so the click at its centre lands
    // on the item as a user's click would.
    l->scrollToItem(found.first());
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(found.first()).center());
  }
  static void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
  // Key presses carrying each character as text (QTest's key clicks take ASCII only).
  static void keys(QWidget* target, const QString& text) {
    // Key code 0 with the character as text lets any Unicode character reach the widget, including
    // Japanese ones. A release follows each press.
    for (QChar ch : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(target, &press);
      QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(target, &release);
    }
  }
  static void type(QLineEdit* e, const QString& text) {
    // Select-all plus Delete empties the field first, so the typed text replaces what was there
    // instead of adding to it.
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    keys(e, text);
  }
  static void typeCombo(QComboBox* c, const QString& text) {
    // The combo box must be editable, since its lineEdit() is used directly.
    c->lineEdit()->selectAll();
    QTest::keyClick(c->lineEdit(), Qt::Key_Delete);
    keys(c->lineEdit(), text);
  }
  // This holds only what was recorded since the fixture began or since the last
  // home.prompter.asked.clear().
  QStringList messages() const { return home.prompter.messages(); }
};
}  // namespace

TEST_F(SouzyoSet, OpeningLoadsRowsTopFirstAndSaveWritesTheSameFiles) {
  // Registering A over B while C.par is only on disk checks the split: List2 shows the registered
  // surfaces top first, and List1 shows the unregistered .par files.
  registerFiles({"A", "B"});
  write("C.par", plainLine("C", 1) + "\r\n");
  const QByteArray before = fileBytes(path("souzyo.dat"));
  frm_SouzyoSet& s = open();
  EXPECT_EQ(items(s.List2), (QStringList{"A", "B"}));
  EXPECT_EQ(items(s.List1), QStringList{"C"});
  EXPECT_EQ(s.Label2[0]->text(), "A");
  // The row order numbers come from field 1 of souzyo.dat: A on top carries 2, B carries 1.
  EXPECT_EQ(s.Text1[0]->text(), "2");
  EXPECT_EQ(s.Text1[1]->text(), "1");
  EXPECT_EQ(s.Shape1[1]->fillColor(), QColor(10, 20, 30));
  EXPECT_EQ(s.suii_sw[0]->checkState(), Qt::Checked);
  EXPECT_EQ(s.Combo1[0]->currentText(), u("堆積"));
  // Row 5 lies beyond the two registered surfaces, so its kind box stays blank.
  EXPECT_EQ(s.Combo1[5]->currentText(), QString());

  // Command29 saves. Unchanged rows must give souzyo.dat back byte for byte, while each .par
  // receives its row's order (A 2, B 1) in place of the 1 that registerFiles wrote.
  click(s.Command29);
  EXPECT_EQ(fileBytes(path("souzyo.dat")), before);
  EXPECT_EQ(read("A.par"), plainLine("A", 2) + "\r\n");
  EXPECT_EQ(read("B.par"), plainLine("B", 1) + "\r\n");

  // A registered surface without a .par gets the default line, read back white and greyed.
  QFile::remove(path("B.par"));
  // With B.par removed and B's row label emptied, Save must rebuild B from List2's entry. The
  // first line of souzyo.dat is the bottom surface B with order 1, carrying the default values
  // that the row then shows again.
  s.Label2[1]->clear();  // as if the row were gone; the entry of List2 stays
  click(s.Command29);
  EXPECT_EQ(read("souzyo.dat").split("\r\n")[0], u("1,1,B,255,255,255,堆積,0,0,1.5,,"));
  EXPECT_EQ(s.Shape1[1]->fillColor(), QColor(Qt::white));
  EXPECT_EQ(s.suii_sw[1]->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(s.Text17[1]->text(), "1.5");
  EXPECT_EQ(s.Heitanritsu2[1]->currentText(), "1.5");
  // A registered surface lacking its .par raises no message.
  EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
}

// A souzyo.dat that cannot be written is told once, by name; the old file and the rows stay.
TEST_F(SouzyoSet, AFailedSaveOfSouzyoDatIsToldOnceAndKeepsTheRows) {
  // RefusedSaves makes writing souzyo.dat fail while it is in scope and counts the attempts. The
  // single message and the single refusal show that Save stops at the first failed write.
  registerFiles({"A", "B"});
  const QByteArray before = fileBytes(path("souzyo.dat"));
  frm_SouzyoSet& s = open();
  const test::RefusedSaves refused(path("souzyo.dat"));
  click(s.Command29);
  ASSERT_EQ(messages().size(), 1) << messages().join('|').toStdString();
  EXPECT_TRUE(messages()[0].contains("souzyo.dat")) << messages()[0].toStdString();
  EXPECT_EQ(refused.refusals(), 1);
  EXPECT_EQ(fileBytes(path("souzyo.dat")), before);
  EXPECT_EQ(s.Label2[0]->text(), "A") << "the rows are kept for another try";
  // menu_w saves and then closes. Here its save fails again, so a second message appears and the
  // window stays open.
  s.menu_w->trigger();
  EXPECT_TRUE(s.isVisible()) << "the window stays open while its rows are not saved";
  EXPECT_EQ(messages().size(), 2);
}

TEST_F(SouzyoSet, RegisterAboveBelowAndUnregister) {
  // Command1 inserts the List1 pick above the List2 pick once the question is answered (no queued
  // answer, so it goes ahead). The orders are then renumbered from the bottom: C 1, B 2, D 3, A 4.
  registerFiles({"A", "B", "C"});
  write("D.par", plainLine("D", 1) + "\r\n");
  write("E.par", plainLine("E", 1) + "\r\n");
  frm_SouzyoSet& s = open();

  pick(s.List2, "B");
  pick(s.List1, "D");
  click(s.Command1);
  EXPECT_EQ(messages(), QStringList{u("[B]の上に[D]を追加します。よろしいですか。")});
  EXPECT_EQ(items(s.List2), (QStringList{"A", "D", "B", "C"}));
  EXPECT_EQ(s.List2->currentItem()->text(), "D");
  EXPECT_EQ(souzyoNames(), (QStringList{"C:1", "B:2", "D:3", "A:4"}));
  // A surface that is registered leaves List1, so only E remains there.
  EXPECT_EQ(items(s.List1), QStringList{"E"});

  pick(s.List1, "E");
  // Command17 puts the pick at the bottom as order 1 and shifts every other order up by one.
  click(s.Command17);
  EXPECT_EQ(messages().last(), u("最下層に[E]を追加します。よろしいですか。"));
  EXPECT_EQ(souzyoNames(), (QStringList{"E:1", "C:2", "B:3", "D:4", "A:5"}));
  EXPECT_EQ(s.List2->currentItem()->text(), "A");

  // Unregistering B keeps the kind typed into its row in B.par.
  typeCombo(s.Combo1[2], u("断層"));
  // After the two insertions the rows top first are A, D, B, C, E, so Combo1[2], typed just above,
  // is B's row.
  pick(s.List2, "B");
  const auto asked = messages().size();
  // Command28 unregisters without asking. It first saves B's row into B.par, keeping the typed
  // kind, then renumbers the rest and returns B to List1.
  click(s.Command28);
  EXPECT_EQ(messages().size(), asked) << "no question";
  EXPECT_EQ(souzyoNames(), (QStringList{"E:1", "C:2", "D:3", "A:4"}));
  EXPECT_EQ(read("B.par").section(',', 6, 6), u("断層"));
  EXPECT_EQ(items(s.List1), QStringList{"B"});

  // Cancel on a question leaves lists and files.
  const QByteArray before = fileBytes(path("souzyo.dat"));
  // A Cancel answer to the bottom-add question must leave both souzyo.dat and the four rows
  // untouched.
  pick(s.List1, "B");
  home.prompter.messageAnswers = {MsgAnswer::Cancel};
  click(s.Command17);
  EXPECT_EQ(fileBytes(path("souzyo.dat")), before);
  EXPECT_EQ(items(s.List2).size(), 4);

  // An already registered surface is refused.
  s.List1->addItem("A");
  pick(s.List1, "A");
  click(s.Command1);
  EXPECT_EQ(messages().last(), u("選択した地層面ファイルは既に登録されています。"));
  EXPECT_EQ(fileBytes(path("souzyo.dat")), before);
}

TEST_F(SouzyoSet, FirstRegistrationAndUnregisterAllAsksEvenWithASelection) {
  write("A.par", plainLine("A", 1) + "\r\n");
  write("B.par", plainLine("B", 1) + "\r\n");
  frm_SouzyoSet& s = open();
  // With no pick in List1, Command17 stays silent, while Command1 below asks for a pick.
  click(s.Command17);  // nothing registered: nothing happens
  EXPECT_TRUE(messages().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(path("souzyo.dat")));
  click(s.Command1);
  EXPECT_EQ(messages(), QStringList{u("追加登録する地層面ファイルを選択して下さい。")});

  pick(s.List1, "A");
  // With nothing registered there is no row to insert above, and the first surface goes in without
  // a question.
  click(s.Command1);
  EXPECT_EQ(messages().size(), 1) << "the first surface is registered without a question";
  EXPECT_EQ(souzyoNames(), QStringList{"A:1"});

  pick(s.List2, "A");
  home.prompter.messageAnswers = {MsgAnswer::Cancel};
  // Command15 asks even though a row is selected. On Cancel it keeps the registration; on the
  // next, unanswered, click it empties souzyo.dat and sends every surface back to List1.
  click(s.Command15);
  EXPECT_EQ(messages().last(), u("登録をすべて削除します。実行してよろしいですか。"));
  EXPECT_EQ(souzyoNames(), QStringList{"A:1"});
  click(s.Command15);
  EXPECT_TRUE(QFileInfo::exists(path("souzyo.dat")));
  // The file is kept as an empty file, not removed.
  EXPECT_EQ(fileBytes(path("souzyo.dat")), QByteArray());
  EXPECT_EQ(items(s.List1), (QStringList{"A", "B"}));
  EXPECT_EQ(s.List2->count(), 0);
}

TEST_F(SouzyoSet, ARegistrationBeyondTheRowsIsRefused) {
  QStringList names;
  // Filling every row makes the next registration overflow the window's capacity. That holds for
  // both the above-insert button and the bottom-add button.
  for (int i = 1; i <= kSurfaceRows; ++i) names << QStringLiteral("S%1").arg(i);
  registerFiles(names);
  write("X.par", plainLine("X", 1) + "\r\n");
  const QByteArray before = fileBytes(path("souzyo.dat"));
  frm_SouzyoSet& s = open();
  ASSERT_EQ(s.List2->count(), kSurfaceRows);
  for (QAbstractButton* b : {static_cast<QAbstractButton*>(s.Command1), static_cast<QAbstractButton*>(s.Command17)}) {
    pick(s.List1, "X");
    click(b);
    // The refusal names the row capacity, 37, which is the last row's label in the layout test.
    EXPECT_TRUE(messages().last().contains("37")) << messages().last().toStdString();
    EXPECT_EQ(fileBytes(path("souzyo.dat")), before);
    EXPECT_EQ(items(s.List1), QStringList{"X"});
  }
}

TEST_F(SouzyoSet, MoreThanTheRowsAndNamesThatCannotBeFilesAreToldOnLoad) {
  QString s38;
  // There are 38 valid lines plus one whose name holds a slash. The slashed name is refused, and
  // only the top 37 of the rest are kept, S38 down to S2. They are renumbered, so S38 shows 37
  // rather than 38.
  for (int i = 1; i <= 38; ++i) s38 += plainLine(QStringLiteral("S%1").arg(i), i) + ",\r\n";
  s38 += plainLine("a/b", 39) + ",\r\n";
  write("souzyo.dat", s38);
  frm_SouzyoSet& s = open();
  EXPECT_EQ(s.List2->count(), kSurfaceRows);
  EXPECT_EQ(s.Label2[0]->text(), "S38");
  EXPECT_EQ(s.Text1[0]->text(), "37");
  EXPECT_EQ(s.Label2[36]->text(), "S2");
  ASSERT_EQ(messages().size(), 2);
  EXPECT_TRUE(messages()[0].contains("38"));
  // The dropped name is named to the user, and the slash is not followed to create a folder or
  // file named a.
  EXPECT_TRUE(messages()[1].contains("a/b"));
  EXPECT_FALSE(QFileInfo::exists(path("a")));
}

TEST_F(SouzyoSet, DraggingSavesOnceOnTheDrop) {
  registerFiles({"A", "B", "C"});
  frm_SouzyoSet& s = open();
  const QByteArray before = fileBytes(path("souzyo.dat"));
  QWidget* vp = s.List2->viewport();
  // Item centres are taken before the press because the rows move only on the drop.
  const QPoint a = s.List2->visualItemRect(s.List2->item(0)).center();
  const QPoint b = s.List2->visualItemRect(s.List2->item(1)).center();
  const QPoint c = s.List2->visualItemRect(s.List2->item(2)).center();
  QTest::mousePress(vp, Qt::LeftButton, {}, a);
  // Moving back and forth over B and C must not save each time the pointer crosses a row.
  for (const QPoint& p : {b, c, b, c}) {
    QMouseEvent move(QEvent::MouseMove, p, vp->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    EXPECT_EQ(fileBytes(path("souzyo.dat")), before) << "nothing saved while moving";
  }
  // Dropping A onto C puts A at the bottom. souzyo.dat is rewritten once with A 1, C 2, B 3, and A
  // stays the current item.
  QTest::mouseRelease(vp, Qt::LeftButton, {}, c);
  EXPECT_EQ(items(s.List2), (QStringList{"B", "C", "A"}));
  EXPECT_EQ(souzyoNames(), (QStringList{"A:1", "C:2", "B:3"}));
  EXPECT_EQ(s.Label2[0]->text(), "B");
  EXPECT_EQ(s.List2->currentItem()->text(), "A");
}

TEST_F(SouzyoSet, AttributePanelWritesShortLinesAndRefusesBadNames) {
  // X.par starts with order 3, kind 断層, a longer field list and a second line, so the edit below
  // shows what a panel save drops.
  write("X.par", u("1,3,X,10,20,30,断層,1,1,1,2.0,3,\r\nsecond line\r\n"));
  frm_SouzyoSet& s = open();
  click(s.Command27);
  EXPECT_TRUE(s.Frame3->isVisible());
  type(s.Text15, u("砂層"));
  typeCombo(s.Combo2, u("堆積"));
  // Command12 writes a new surface as one short line of eleven fields with empty colour fields,
  // then closes the panel and lists the name in List1.
  click(s.Command12);
  EXPECT_EQ(fileBytes(path(u("砂層.par"))), toCp932(u("1,1,砂層,,,,堆積,0,0,1,1.5\r\n")));
  EXPECT_FALSE(s.Frame3->isVisible());
  EXPECT_EQ(items(s.List1), (QStringList{"X", u("砂層")}));

  pick(s.List1, "X");
  // Command14 edits the picked surface and locks its name. Saving then keeps X's colour, sets
  // order 1 and the kind still in Combo2, resets fields 7–10 to 0,0,1,1.5, and drops the rest and
  // the second line.
  click(s.Command14);
  EXPECT_FALSE(s.Text15->isEnabled());
  click(s.Command12);
  EXPECT_EQ(read("X.par"), u("1,1,X,10,20,30,堆積,0,0,1,1.5\r\n"));

  struct Bad {
    const char* name;
    const char* kind;
  };
  // The four cases are a comma in the name, a path part, a dot, and a comma in the kind. Each is
  // refused with one message and the panel stays open, so nothing is written.
  for (const Bad& b : {Bad{"a,b", "堆積"}, Bad{"../up", "堆積"}, Bad{"a.b", "堆積"}, Bad{"ok", "堆,積"}}) {
    const auto before = messages().size();
    click(s.Command27);
    type(s.Text15, u(b.name));
    typeCombo(s.Combo2, u(b.kind));
    click(s.Command12);
    EXPECT_EQ(messages().size(), before + 1) << b.name;
    EXPECT_TRUE(s.Frame3->isVisible()) << b.name;
  }
  // Exactly the two earlier files exist, which proves none of the refused names reached the disc,
  // not even above the folder.
  EXPECT_EQ(QDir(data + "/chisou_men").entryList({"*.par"}, QDir::Files), (QStringList{"X.par", u("砂層.par")}));
  EXPECT_FALSE(QFileInfo::exists(data + "/up.par"));
  // A blank name does nothing.
  type(s.Text15, "   ");
  // A name of spaces only counts as blank after trimming, so Command12 neither writes nor asks.
  const auto count = messages().size();
  click(s.Command12);
  EXPECT_EQ(messages().size(), count);
}

TEST_F(SouzyoSet, CommasInRowTextsAreRefusedBeforeAnythingIsWritten) {
  registerFiles({"A", "B"});
  frm_SouzyoSet& s = open();
  const QByteArray souzyo = fileBytes(path("souzyo.dat"));
  const QByteArray par = fileBytes(path("A.par"));
  // Text17[1] belongs to B, the second row. Save checks every row before writing anything, so
  // neither file changes and the message names [B].
  type(s.Text17[1], "1,2");
  click(s.Command29);
  ASSERT_EQ(messages().size(), 1);
  EXPECT_TRUE(messages()[0].contains("[B]"));
  EXPECT_EQ(fileBytes(path("souzyo.dat")), souzyo);
  EXPECT_EQ(fileBytes(path("A.par")), par);
  EXPECT_EQ(s.Text17[1]->text(), "1,2") << "the row keeps what was typed";
}

TEST_F(SouzyoSet, FaultAndDeformationPanelsFillTheDisplacementFields) {
  registerFiles({"A", "B", "C"});
  frm_SouzyoSet& s = open();
  // Row 0 (A) becomes 断層, row 1 (B) 変形, and row 2 (C) stays 堆積; each kind opens a different panel
  // from Command11.
  typeCombo(s.Combo1[0], u("断層"));
  typeCombo(s.Combo1[1], u("変形"));
  click(s.Command11[2]);  // a sediment row opens nothing
  EXPECT_FALSE(s.Frame2->isVisible());
  EXPECT_FALSE(s.Frame6->isVisible());

  click(s.Command11[0]);
  ASSERT_TRUE(s.Frame2->isVisible());
  const char* cells[] = {"1", "2", "3", "-4", "5.5", "6"};
  // Cell c lands in column c + 1 of the row's displacement_table, so Text6[3] = "-4" becomes
  // displacement_table[0][4].
  for (int c = 0; c < 6; ++c) type(s.Text6[size_t(c)], cells[c]);
  type(s.Text9, "up.txt");
  type(s.Text18, "down.txt");
  // While Frame2 is open, another row's button does not retarget it, so OK still writes row 0 and
  // row 2 stays empty.
  click(s.Command11[2]);  // another row's button while the panel is open
  click(s.Command9);
  EXPECT_FALSE(s.Frame2->isVisible());
  EXPECT_EQ(s.displacement_table[0][4], "-4");
  EXPECT_EQ(s.displacement_table[2][1], QString()) << "the open panel's row keeps its values";

  click(s.Command11[1]);
  ASSERT_TRUE(s.Frame6->isVisible());
  // For B's row the panel offers a single entry, C.
  ASSERT_EQ(s.Combo3->count(), 1);
  EXPECT_EQ(s.Combo3->itemText(0), "C");
  type(s.Text6[6], "7");
  type(s.Text6[7], "8");
  type(s.Text6[8], "9");
  typeCombo(s.Combo3, "C");
  type(s.Text6[8], "9,9");
  // The comma in Text6[8] refuses the whole panel, so none of the three typed values reaches
  // displacement_table[1].
  click(s.Command23);
  EXPECT_TRUE(s.Frame6->isVisible()) << "a comma is refused";
  EXPECT_EQ(s.displacement_table[1][3], QString());
  type(s.Text6[8], "9");
  click(s.Command23);
  EXPECT_FALSE(s.Frame6->isVisible());

  click(s.Command29);
  // Fields 26–33 of a .par hold the six cells and then the two file names. B's last field, 33,
  // holds the surface chosen in Combo3, C.
  EXPECT_EQ(read("A.par").section(',', 26, 33), u("1,2,3,-4,5.5,6,up.txt,down.txt"));
  EXPECT_EQ(read("B.par").section(',', 26, 33), u("7,8,9,,,,,C"));
  EXPECT_EQ(read("souzyo.dat").split("\r\n")[2].section(',', 26, 33), u("1,2,3,-4,5.5,6,up.txt,down.txt"));

  // Cancel hides and keeps nothing.
  click(s.Command11[0]);
  // Command10 discards what was typed, so the table keeps the 1 entered earlier.
  type(s.Text6[0], "100");
  click(s.Command10);
  EXPECT_EQ(s.displacement_table[0][1], "1");
}

TEST_F(SouzyoSet, ActiveFaultPanelReadsAndWritesTheDacFile) {
  registerFiles({"A", "B", "C"});
  QDir().mkpath(path("grid"));
  // Both .gxy and .GXY files in grid are offered at opening, and b.c.gxy is listed as b.
  for (const char* g : {"g1.gxy", "G2.GXY", ".x.gxy", "b.c.gxy"}) write(QStringLiteral("grid/") + g, "1");
  // A.dac holds one line per surface named in field 0. Two lines name B, and Z names no registered
  // surface.
  write("A.dac", "B,1,1,1,,1,1,1,\r\nZ,9,9,9,,9,9,9,\r\nB,1,2,3,g1,4,5,6,G2\r\n");
  frm_SouzyoSet& s = open();
  EXPECT_EQ(s.Combo4[0]->count(), 4);
  EXPECT_EQ(s.Combo4[0]->itemText(1), "b");
  EXPECT_EQ(s.Combo5[3]->itemText(3), "G2");

  typeCombo(s.Combo1[0], u("活断層"));
  click(s.Command11[0]);
  ASSERT_TRUE(s.Frame7->isVisible());
  EXPECT_EQ(s.Label23[1]->text(), "B");
  EXPECT_EQ(s.Label23[3]->text(), QString());
  // When a surface has several lines, the later B line overrides the earlier one.
  EXPECT_EQ(s.Text12[1]->text(), "3") << "the last line of a surface wins";
  EXPECT_EQ(s.Combo5[1]->currentText(), "G2");
  type(s.Text10[2], "0.5");
  // Command25 rewrites A.dac with one line per registered surface, bottom first (C, B, A). The Z
  // line is dropped, B keeps only its later line, and Text10[2] supplies C's 0.5.
  click(s.Command25);
  EXPECT_FALSE(s.Frame7->isVisible());
  EXPECT_EQ(read("A.dac"), "C,0.5,,,,,,,\r\nB,1,2,3,g1,4,5,6,G2\r\nA,,,,,,,,\r\n");

  click(s.Command11[0]);
  // A comma in any panel field refuses the save: the panel stays open and A.dac is unchanged.
  type(s.Text16[0], "1,5");
  click(s.Command25);
  EXPECT_TRUE(s.Frame7->isVisible());
  EXPECT_EQ(read("A.dac"), "C,0.5,,,,,,,\r\nB,1,2,3,g1,4,5,6,G2\r\nA,,,,,,,,\r\n");
}

TEST_F(SouzyoSet, ColourDialogCancelChangesNothing) {
  registerFiles({"A", "B"});
  frm_SouzyoSet& s = open();
  // The answers are taken in turn by the three colour clicks: orange for row 1, then cancel
  // (nullopt), then black, both for row 0.
  home.prompter.colorAnswers = {QColor(255, 128, 0), std::nullopt, QColor(0, 0, 0)};
  click(s.Command8[1]);
  EXPECT_EQ(s.Text2[1]->text(), "255");
  EXPECT_EQ(s.Text3[1]->text(), "128");
  EXPECT_EQ(s.Text4[1]->text(), "0");
  EXPECT_EQ(s.Shape1[1]->fillColor(), QColor(255, 128, 0));
  EXPECT_EQ(s.Text2[0]->text(), "10") << "only the pressed row";
  click(s.Command8[0]);  // cancelled
  EXPECT_EQ(s.Text2[0]->text(), "10");
  EXPECT_EQ(s.Shape1[0]->fillColor(), QColor(10, 20, 30));
  click(s.Command8[0]);  // black confirmed
  EXPECT_EQ(s.Text2[0]->text(), "0");
  click(s.Command29);
  // Text2–Text4 hold red, green and blue, which Save writes to fields 3–5 of the row's .par.
  EXPECT_EQ(read("B.par").section(',', 3, 5), "255,128,0");
}

TEST_F(SouzyoSet, CopyFromAnotherModelAsksAndKeepsABackup) {
  registerFiles({"A"});
  write("chisou_no.Dat", "old numbers\r\n");
  const QByteArray oldSouzyo = fileBytes(path("souzyo.dat"));
  const QString other = home.file("other");
  // The other model registers P with order 1 and Q with order 2, so Q will show on top after the
  // copy.
  test::writeFileBytes(other + "/chisou_men/souzyo.dat", toCp932(plainLine("P", 1) + ",\r\n" + plainLine("Q", 2) + ",\r\n"));
  test::writeFileBytes(other + "/chisou_men/chisou_no.Dat", "new numbers\r\n");
  const QString empty = home.file("empty");
  QDir().mkpath(empty);

  frm_SouzyoSet& s = open();
  s.menu_copy->trigger();
  ASSERT_TRUE(s.Frame5->isVisible());
  // The folder chooser opens at the current data folder, cleaned of trailing separators.
  EXPECT_EQ(s.Dir1->path(), QDir::cleanPath(data));

  // The current model itself, and a folder without settings: told, nothing copied.
  click(s.Command21);
  // The current model and then an empty folder are refused with one message each, before any
  // question is asked.
  s.Dir1->setPath(empty);
  click(s.Command21);
  EXPECT_EQ(messages().size(), 2);
  EXPECT_EQ(fileBytes(path("souzyo.dat")), oldSouzyo);

  s.Dir1->setPath(other);
  home.prompter.messageAnswers = {MsgAnswer::Cancel};
  // Cancel on the copy question leaves files and rows unchanged and adds only the question itself
  // as a message.
  click(s.Command21);
  EXPECT_EQ(messages().size(), 3);
  EXPECT_EQ(fileBytes(path("souzyo.dat")), oldSouzyo);
  EXPECT_EQ(items(s.List2), QStringList{"A"});

  click(s.Command21);
  // Accepting copies souzyo.dat and chisou_no.Dat, keeps the replaced files as .bak, and reloads
  // the rows. A is no longer registered, so its .par puts it in List1.
  EXPECT_EQ(fileBytes(path("souzyo.dat")), fileBytes(other + "/chisou_men/souzyo.dat"));
  EXPECT_EQ(fileBytes(path("chisou_no.Dat")), QByteArray("new numbers\r\n"));
  EXPECT_EQ(fileBytes(path("souzyo.dat.bak")), oldSouzyo);
  EXPECT_EQ(fileBytes(path("chisou_no.Dat.bak")), QByteArray("old numbers\r\n"));
  EXPECT_EQ(items(s.List2), (QStringList{"Q", "P"}));
  EXPECT_EQ(items(s.List1), QStringList{"A"});
  EXPECT_FALSE(s.Frame5->isVisible());
}

TEST_F(SouzyoSet, DeleteRemovesTheSurfaceFilesInAnyCase) {
  programState().language_mode = QStringLiteral("English");
  write("N.par", plainLine("N", 1) + "\r\n");
  write("N.csv", "points\r\n");
  write("grid/N.GXY", "grid\r\n");
  write("M.par", plainLine("M", 1) + "\r\n");
  frm_SouzyoSet& s = open();
  // Index 0 of Combo4 holds an entry besides the grid names, so count drops to 1 once N's grid
  // file is gone.
  EXPECT_EQ(s.Combo4[0]->itemText(1), "N");
  pick(s.List1, "N");
  home.prompter.messageAnswers = {MsgAnswer::Cancel};
  // Command3 asks first. Cancel keeps every file, and the pick must be made again before the next
  // try.
  click(s.Command3);
  EXPECT_EQ(messages(), QStringList{"Delete it really?"});
  EXPECT_TRUE(QFileInfo::exists(path("grid/N.GXY")));
  pick(s.List1, "N");
  click(s.Command3);
  // Deletion removes the .par, the .csv and the grid file, whose extension is in upper case here.
  for (const char* f : {"N.par", "N.csv", "grid/N.GXY"}) EXPECT_FALSE(QFileInfo::exists(path(f))) << f;
  EXPECT_EQ(items(s.List1), QStringList{"M"});
  EXPECT_EQ(s.Combo4[0]->count(), 1);
}

TEST_F(SouzyoSet, CaptionsFollowTheProgramLanguageWhichOpeningLeavesAlone) {
  // Language.set says Japanese while the program state says English, so captions in English show
  // the window reads only the program state.
  test::writeFileBytes(home.file("Language.set"), "Japanese\r\n");
  programState().language_mode = QStringLiteral("English");
  frm_SouzyoSet& s = open();
  EXPECT_EQ(programState().language_mode, "English");
  EXPECT_EQ(s.windowTitle(), "Stratum Setting");
  // English hides Command14, and every kind list holds fifteen entries, one of which keeps its
  // Japanese text.
  EXPECT_TRUE(s.Command14->isHidden());
  EXPECT_EQ(s.Command11[5]->text(), "Trans");
  // The caption is pinned exactly as the window spells it.
  EXPECT_EQ(s.Command13->text(), "Cansel");
  EXPECT_EQ(s.Combo1[0]->currentText(), "Sediment");
  EXPECT_EQ(s.Combo2->count(), 15);
  EXPECT_EQ(s.Combo2->itemText(13), u("法面"));
  delete w.data();

  programState().language_mode = QStringLiteral("Japanese");
  frm_SouzyoSet& j = open();
  EXPECT_EQ(j.Label3[1]->text(), u("登録面"));
  // Japanese mode keeps some captions such as NO in Latin letters.
  EXPECT_EQ(j.Label4->text(), "NO");
  EXPECT_EQ(j.Command11[0]->text(), u("変位設定"));
  EXPECT_FALSE(j.Command14->isHidden());
  delete w.data();

  // Any other word is English, in whatever letter case.
  programState().language_mode = QStringLiteral("english");
  frm_SouzyoSet& d = open();
  EXPECT_EQ(d.Command11[0]->text(), "Trans");
  EXPECT_EQ(d.Combo1[0]->currentText(), "Sediment");
  EXPECT_EQ(programState().language_mode, "english");
}

TEST_F(SouzyoSet, LayoutScrollingWidthsAndClosing) {
  registerFiles({"A"});
  frm_SouzyoSet& s = open();
  // The row positions, the checked state of rows 20 and 21, and the scroll offset are pinned as
  // exact pixel and state values.
  EXPECT_EQ(s.Label2[0]->y(), 20);
  EXPECT_EQ(s.Label2[36]->y(), 1340);
  EXPECT_EQ(s.Label1[36]->text(), "37");
  EXPECT_EQ(s.Command11[0]->x(), 325);
  EXPECT_EQ(s.suii_sw[20]->checkState(), Qt::Checked);
  EXPECT_EQ(s.suii_sw[21]->checkState(), Qt::Unchecked);
  s.VScroll1->setValue(32767);
  EXPECT_EQ(s.Picture2->y(), -1092);
  // The fault panel's corner follows the pointer while the left button is held.
  s.Frame2->show();
  // Only the first event, with the left button held, moves the panel by the pointer offset (10,
  // 5); the second, with no button, must leave it there.
  const QPoint start = s.Frame2->pos();
  for (Qt::MouseButtons held : {Qt::MouseButtons(Qt::LeftButton), Qt::MouseButtons(Qt::NoButton)}) {
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 5), s.Frame2->mapToGlobal(QPointF(10, 5)), Qt::NoButton, held,
                     Qt::NoModifier);
    QApplication::sendEvent(s.Frame2, &move);
  }
  EXPECT_EQ(s.Frame2->pos(), start + QPoint(10, 5));
  click(s.Command10);
  EXPECT_FALSE(s.Frame2->isVisible());
  // Command16 narrows the window and Command2 restores the full width.
  click(s.Command16);
  EXPECT_EQ(s.width(), 318);
  click(s.Command2);
  EXPECT_EQ(s.width(), 1046);

  // No data folder: Save writes nothing and the menu's Save leaves the window open.
  programState().data_folder.clear();
  // With no data folder, Save writes nothing, so no souzyo.dat reappears, and menu_w does not
  // close the window.
  QFile::remove(path("souzyo.dat"));
  click(s.Command29);
  s.menu_w->trigger();
  EXPECT_TRUE(s.isVisible());
  EXPECT_FALSE(QFileInfo::exists(path("souzyo.dat")));
  programState().data_folder = data;
  s.menu_w->trigger();
  // Closing schedules the deletion, so the posted events are flushed before checking that the
  // QPointer has gone null.
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull()) << "closing deletes the window; the next opening starts afresh";
  // The closing save wrote souzyo.dat again with A alone at order 1.
  EXPECT_EQ(souzyoNames(), QStringList{"A:1"});
}

TEST_F(SouzyoSet, NamesThatDifferOnlyInCaseAreRefusedAndShareNoFile) {
  // Sand is registered while SAND.par, kind 火山, is only on disk, so the two names differ only in
  // letter case.
  registerFiles({"Sand"});
  write("SAND.par", plainLine("SAND", 1, "火山") + "\r\n");
  const QByteArray souzyo = fileBytes(path("souzyo.dat"));
  const QByteArray sand = fileBytes(path("Sand.par"));
  frm_SouzyoSet& s = open();
  ASSERT_EQ(items(s.List1), QStringList{"SAND"});
  for (QAbstractButton* b : {static_cast<QAbstractButton*>(s.Command1), static_cast<QAbstractButton*>(s.Command17)}) {
    pick(s.List1, "SAND");
    // Clearing the record before each click lets exactly one refusal be counted per button, naming
    // both spellings.
    home.prompter.asked.clear();
    click(b);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains("[SAND]") && messages()[0].contains("[Sand]")) << messages()[0].toStdString();
    EXPECT_EQ(items(s.List2), QStringList{"Sand"});
    EXPECT_EQ(fileBytes(path("souzyo.dat")), souzyo);
  }
  // A new name in the attribute panel may not take over Sand.par either.
  click(s.Command27);
  // A new name in any case mix of a registered one is refused too, keeping Sand.par and making no
  // sAnD.par.
  type(s.Text15, "sAnD");
  home.prompter.asked.clear();
  click(s.Command12);
  ASSERT_EQ(messages().size(), 1);
  EXPECT_TRUE(messages()[0].contains("[sAnD]"));
  EXPECT_TRUE(s.Frame3->isVisible());
  EXPECT_EQ(fileBytes(path("Sand.par")), sand);
  EXPECT_FALSE(QFileInfo::exists(path("sAnD.par")));

  // An unchanged save keeps each surface's attributes in its own file.
  home.prompter.asked.clear();
  // Saving writes Sand's row only to Sand.par, so SAND.par keeps its own kind.
  click(s.Command29);
  EXPECT_EQ(fileBytes(path("souzyo.dat")), souzyo);
  EXPECT_EQ(read("SAND.par").section(',', 6, 6), u("火山"));
  EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
}

TEST_F(SouzyoSet, NamesOutsideTheCodePageAreRefusedAndNothingIsWritten) {
  registerFiles({"A"});
  // Each name holds one character code page 932 cannot hold, which the message must quote: a
  // simplified Chinese character, a character outside the BMP, and an accented Latin letter.
  const QStringList names = {u("该层"), u("𠮷田層"), u("Café")};
  const QStringList unfit = {u("该"), u("𠮷"), u("é")};
  // Surface files made by another program, named in UTF-8.
  for (const QString& n : names) test::writeFileBytes(path(n + ".par"), "1,1,x,,,,,0,0,1,1.5\r\n");
  // Three UTF-8-named files plus A.par make the four .par files counted at the end.
  const QByteArray souzyo = fileBytes(path("souzyo.dat"));
  frm_SouzyoSet& s = open();
  for (int i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i].toStdString());
    pick(s.List1, names[i]);
    home.prompter.asked.clear();
    // The bottom-add button refuses each of these names before asking, and nothing is registered.
    click(s.Command17);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains(unfit[i]));
    EXPECT_EQ(fileBytes(path("souzyo.dat")), souzyo);
    EXPECT_EQ(items(s.List2), QStringList{"A"});

    click(s.Command27);
    // One key event with the whole name: a character outside the BMP is two UTF-16 units.
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, names[i] + "2");
    QApplication::sendEvent(s.Text15, &typed);
    ASSERT_EQ(s.Text15->text(), names[i] + "2");
    home.prompter.asked.clear();
    click(s.Command12);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains(unfit[i]));
    EXPECT_FALSE(QFileInfo::exists(path(names[i] + "2.par")));
  }
  // Neither refusal may leave a file whose name has the unfit characters replaced by question
  // marks.
  EXPECT_FALSE(QFileInfo::exists(path("??.par")));
  EXPECT_EQ(QDir(data + "/chisou_men").entryList({"*.par"}, QDir::Files).size(), 4);
}

TEST_F(SouzyoSet, ASurfaceFileNamedInShiftJisBytesIsNamedOnOpening) {
  registerFiles({"A"});
  // 砂層.par as a Windows disc leaves it: the name in code page 932 bytes.
  const QByteArray raw = QFile::encodeName(data) + "/chisou_men/\x8d\xbb\x91\x77.par";
  struct Gone {
    QByteArray path;
    // The destructor removes the raw-named file when the test ends, even after a failed assertion.
    ~Gone() { std::remove(path.constData()); }
  } gone{raw};
  FILE* f = std::fopen(raw.constData(), "wb");
  ASSERT_TRUE(f);
  std::fputs("1,1,x,1,2,3,k,0,0,1,1.5\r\n", f);
  std::fclose(f);
  open();
  // Opening names the file once in a message, and the registration stays A alone.
  ASSERT_EQ(messages().size(), 1) << messages().join('|').toStdString();
  EXPECT_TRUE(messages()[0].contains(u("砂層.par"))) << messages()[0].toStdString();
  EXPECT_EQ(items(w->List2), QStringList{"A"});
}

// Surfaces whose names differ only in case, both with files on disk (copied from another
// machine): each is a surface of its own, named to the user once; deleting one removes only
// its own files.
TEST_F(SouzyoSet, TwinsOnDiskAreNamedOnceAndADeleteTakesOnlyTheChosenOne) {
  // Both spellings get a .par, a .csv and a grid file; only the grid files' extensions differ in
  // case.
  programState().language_mode = QStringLiteral("English");
  for (const char* n : {"Sand", "SAND"}) {
    write(QString(n) + ".par", plainLine(n, 1) + "\r\n");
    write(QString(n) + ".csv", QString(n) + "\r\n");
  }
  write("grid/Sand.GXY", "grid\r\n");
  write("grid/SAND.gxy", "GRID\r\n");
  frm_SouzyoSet& s = open();
  ASSERT_EQ(messages().size(), 1) << messages().join('|').toStdString();
  EXPECT_TRUE(messages()[0].contains("differ only in the letter case")) << messages()[0].toStdString();
  // The twins may be named in either order, so both are accepted.
  EXPECT_TRUE(messages()[0].contains("Sand / SAND") || messages()[0].contains("SAND / Sand"));
  auto listed = items(s.List1);
  listed.sort();
  EXPECT_EQ(listed, (QStringList{"SAND", "Sand"}));

  home.prompter.asked.clear();
  pick(s.List1, "Sand");
  click(s.Command3);
  // The twin message is not shown again on delete, and matching is case exact: every SAND file
  // stays byte for byte.
  EXPECT_EQ(messages(), QStringList{"Delete it really?"}) << "the twins are not named again";
  for (const char* f : {"Sand.par", "Sand.csv", "grid/Sand.GXY"}) EXPECT_FALSE(QFileInfo::exists(path(f))) << f;
  EXPECT_EQ(read("SAND.par"), plainLine("SAND", 1) + "\r\n");
  EXPECT_EQ(read("SAND.csv"), "SAND\r\n");
  EXPECT_EQ(read("grid/SAND.gxy"), "GRID\r\n");
  EXPECT_EQ(items(s.List1), QStringList{"SAND"});
}

// souzyo.dat registering twins saved unchanged keeps both, each in its own .par.
TEST_F(SouzyoSet, RegisteredTwinsSavedUnchangedKeepBothSurfaces) {
  // SAND is the bottom surface (order 1, kind 火山) and Sand is the top (order 2).
  write("souzyo.dat", plainLine("SAND", 1, "火山") + ",\r\n" + plainLine("Sand", 2) + ",\r\n");
  frm_SouzyoSet& s = open();
  ASSERT_EQ(messages().size(), 1);
  EXPECT_TRUE(messages()[0].contains(u("大文字・小文字だけが異なります"))) << messages()[0].toStdString();
  EXPECT_EQ(items(s.List2), (QStringList{"Sand", "SAND"}));
  home.prompter.asked.clear();
  // An unchanged save raises no message and keeps both lines and orders. Each row's kind goes to
  // its own .par, and row 1, SAND, shows 火山.
  click(s.Command29);
  EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
  EXPECT_EQ(items(s.List2), (QStringList{"Sand", "SAND"}));
  EXPECT_EQ(souzyoNames(), (QStringList{"SAND:1", "Sand:2"}));
  EXPECT_EQ(read("Sand.par").section(',', 6, 6), u("堆積"));
  EXPECT_EQ(read("SAND.par").section(',', 6, 6), u("火山"));
  EXPECT_EQ(s.Combo1[1]->currentText(), u("火山"));
}

// A .par spelt otherwise than a registered name that has none of its own is that
// surface's file (written where case is ignored): no twin, no second file.
TEST_F(SouzyoSet, AParSpeltInAnotherCaseIsTheRegisteredSurfacesFile) {
  // Only SAND.par exists, with kind 火山, so the registered Sand must take it as its own file, and
  // List1 stays empty.
  write("souzyo.dat", plainLine("Sand", 1) + ",\r\n");
  write("SAND.par", plainLine("Sand", 1, "火山") + "\r\n");
  frm_SouzyoSet& s = open();
  EXPECT_TRUE(items(s.List1).isEmpty());
  // Saving writes Sand's row into SAND.par, replacing 火山 with the registered kind, and creates no
  // Sand.par.
  click(s.Command29);
  EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
  EXPECT_FALSE(QFileInfo::exists(path("Sand.par")));
  EXPECT_EQ(read("souzyo.dat"), plainLine("Sand", 1) + ",\r\n");
  EXPECT_EQ(read("SAND.par"), plainLine("Sand", 1) + "\r\n");
}

// A scale colour beyond the range of numbers is named when read, saved as 0 (never as a
// text the next read takes for another value), and not named again.
TEST_F(SouzyoSet, AValueBeyondTheRangeOfNumbersIsNamedWhenRead) {
  programState().language_mode = QStringLiteral("English");
  // Fields 15 and 17 get numbers too large for a double, 1e309 and -1E999.
  QStringList f = plainLine("Sand", 1).split(',');
  f[15] = "1e309";   // scale colour 1
  f[17] = "-1E999";  // scale colour 2
  write("souzyo.dat", f.join(',') + ",\r\n");
  write("Sand.par", f.join(',') + "\r\n");
  frm_SouzyoSet& s = open();
  ASSERT_EQ(messages().size(), 1);
  // Both values are named in one message, each as "[name] text".
  EXPECT_TRUE(messages()[0].startsWith("These values lie beyond the range of numbers")) << messages()[0].toStdString();
  EXPECT_TRUE(messages()[0].contains("[Sand] 1e309"));
  EXPECT_TRUE(messages()[0].contains("[Sand] -1E999"));
  home.prompter.asked.clear();
  // After the load has named them, saving raises no new message.
  click(s.Command29);
  EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
  for (const char* file : {"souzyo.dat", "Sand.par"}) {
    const QStringList saved = read(file).split(',');
    // The saved value is 0 padded with spaces, like the other number fields of plainLine.
    EXPECT_EQ(saved[15], " 0 ") << file;
    EXPECT_EQ(saved[17], " 0 ") << file;
  }
}
