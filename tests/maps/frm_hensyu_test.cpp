// The sheet corner editing window on the sheet chosen in the main window's list.
#include "maps/frm_hensyu.h"
#include "sheet_windows_host.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace vantrel;
using vantrel::test::fileBytes;
using vantrel::test::writeFileBytes;

namespace {

struct Editing {
  test::TempHome home;
  test::FakeSheetWindowHost host;
  std::unique_ptr<frm_hensyu> w;

  Editing() {
    host.folder = home.file("maps");
    QDir().mkpath(host.folder);
    programState().language_mode = "English";
  }
  QString at(const QString& name) const { return host.folder + "/" + name; }
  frm_hensyu& open(const QString& chosen) {
    host.chosen = chosen;
    w = std::make_unique<frm_hensyu>(&host);
    w->show();
    return *w;
  }
  void set() { QTest::mouseClick(w->Command2, Qt::LeftButton); }
  void name(const QString& text) {
    w->Text1->clear();
    bool ascii = true;
    for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
      QTest::keyClicks(w->Text1, text);
      return;
    }
    // keyClicks takes ASCII only: other text comes as the text of one key event.
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(w->Text1, &typed);
  }
  QStringList files() const { return QDir(host.folder).entryList(QDir::Files); }
  QStringList messages() const { return home.prompter.messages(); }
};

}  // namespace

TEST(FrmHensyu, OpensWithTheSheetsCornersAndSetWritesTheCurrentForm) {
  Editing e;
  writeFileBytes(e.at("bay.bmp"), "BM image");
  writeFileBytes(e.at("bay.set"), "139,45,0,35,40,0,139,52,30,35,35,0\r\n");
  frm_hensyu& w = e.open("bay");
  EXPECT_EQ(w.Text1->text(), "bay");
  EXPECT_EQ(w.KIGO[0]->currentText(), "E");
  EXPECT_EQ(w.KIGO[3]->currentText(), "N");
  EXPECT_EQ(w.DO_IN[2]->text(), "139");
  EXPECT_EQ(w.BYO_IN[2]->text(), "30");
  EXPECT_EQ(w.windowTitle(), "Topographical map latitude longitude change");

  // A name typed with blanks around it is the same name: only the file is rewritten.
  e.name("  bay ");
  w.FUN_IN[3]->setText("34");
  e.set();
  EXPECT_TRUE(e.messages().isEmpty());
  EXPECT_EQ(fileBytes(e.at("bay.set")), "E,139,45,0,N,35,40,0,E,139,52,30,N,35,34,0\r\n");
  EXPECT_EQ(e.files(), (QStringList{"bay.bmp", "bay.set"}));

  // Choosing another sheet in the main window does not change the one Set works on.
  e.host.chosen = "other";
  e.set();
  EXPECT_EQ(e.files(), (QStringList{"bay.bmp", "bay.set"}));
}

TEST(FrmHensyu, RenameMovesImageAndFileTogether) {
  Editing e;
  writeFileBytes(e.at("bay.BMP"), "BM image");
  writeFileBytes(e.at("bay.set"), "E,139,45,0,N,35,40,0,E,139,52,30,N,35,35,0\r\n");
  frm_hensyu& w = e.open("bay");
  e.name("tokyo_bay");
  e.set();
  EXPECT_EQ(e.messages(), QStringList{"The map sheet bay was renamed to tokyo_bay."});
  EXPECT_EQ(e.host.renamed, QStringList{"bay>tokyo_bay"}) << "the main window's list follows";
  EXPECT_EQ(e.files(), (QStringList{"tokyo_bay.BMP", "tokyo_bay.set"}));
  EXPECT_EQ(fileBytes(e.at("tokyo_bay.BMP")), "BM image");
  EXPECT_EQ(fileBytes(e.at("tokyo_bay.set")), "E,139,45,0,N,35,40,0,E,139,52,30,N,35,35,0\r\n");
  // Set again: the sheet is now the new one, whose file is rewritten.
  w.BYO_IN[0]->setText("5");
  e.set();
  EXPECT_EQ(e.messages().size(), 1);
  EXPECT_EQ(e.host.renamed.size(), 1);
  EXPECT_EQ(w.sheetName(), "tokyo_bay");
  EXPECT_EQ(fileBytes(e.at("tokyo_bay.set")), "E,139,45,5,N,35,40,0,E,139,52,30,N,35,35,0\r\n");
  EXPECT_EQ(e.files(), (QStringList{"tokyo_bay.BMP", "tokyo_bay.set"}));
}

// The image cannot take its new name: the new georeference file goes again and the old pair
// stays as it was.
TEST(FrmHensyu, AFailedImageMoveLeavesTheOldPair) {
  Editing e;
  const QByteArray corners = "E,139,45,0,N,35,40,0,E,139,52,30,N,35,35,0\r\n";
  writeFileBytes(e.at("bay.BMP"), "BM image");
  writeFileBytes(e.at("bay.set"), corners);
  frm_hensyu& w = e.open("bay");
  e.name("tokyo_bay");
  w.BYO_IN[0]->setText("5");
  const test::RefusedSaves refused(e.at("tokyo_bay.BMP"));
  e.set();
  EXPECT_EQ(refused.refusals(), 1);
  ASSERT_EQ(e.messages().size(), 1);
  EXPECT_TRUE(e.messages()[0].contains("cannot be renamed")) << e.messages()[0].toStdString();
  EXPECT_TRUE(e.messages()[0].contains("Nothing was changed"));
  EXPECT_EQ(e.files(), (QStringList{"bay.BMP", "bay.set"}));
  EXPECT_EQ(fileBytes(e.at("bay.BMP")), "BM image");
  EXPECT_EQ(fileBytes(e.at("bay.set")), corners);
  EXPECT_EQ(w.sheetName(), "bay");
}

TEST(FrmHensyu, RenameNeverReplacesAnotherSheet) {
  for (const char* taken : {"harbour.bmp", "HARBOUR.BMP", "harbour.set"}) {
    Editing e;
    writeFileBytes(e.at("bay.bmp"), "bay image");
    writeFileBytes(e.at("bay.set"), "E,139,45,0,N,35,40,0,E,139,52,30,N,35,35,0\r\n");
    writeFileBytes(e.at(taken), "the other sheet");
    e.open("bay");
    e.name("harbour");
    e.set();
    ASSERT_EQ(e.messages().size(), 1) << taken;
    EXPECT_TRUE(e.messages()[0].contains("exists already")) << e.messages()[0].toStdString();
    EXPECT_TRUE(e.messages()[0].contains(taken));
    EXPECT_EQ(fileBytes(e.at(taken)), "the other sheet");
    EXPECT_EQ(fileBytes(e.at("bay.bmp")), "bay image");
    EXPECT_EQ(e.files().size(), 3);
  }
}

TEST(FrmHensyu, ACaseOnlyRenameKeepsTheImage) {
  Editing e;
  writeFileBytes(e.at("Bay.bmp"), "bay image");
  writeFileBytes(e.at("Bay.set"), "E,139,45,0,N,35,40,0,E,139,52,30,N,35,35,0\r\n");
  e.open("Bay");
  e.name("bay");
  e.set();
  EXPECT_EQ(e.messages(), QStringList{"The map sheet Bay was renamed to bay."});
  EXPECT_EQ(e.files(), (QStringList{"bay.bmp", "bay.set"}));
  EXPECT_EQ(fileBytes(e.at("bay.bmp")), "bay image");
}

TEST(FrmHensyu, SheetsWithoutImageOrFileAndCataloguedNames) {
  // A georeference file without an image: the old file goes, the new one is written.
  {
    Editing e;
    writeFileBytes(e.at("lost.set"), "E,139,45,0,N,35,40,0,E,139,52,30,N,35,35,0\r\n");
    e.open("lost");
    e.name("found");
    e.set();
    EXPECT_EQ(e.files(), QStringList{"found.set"});
  }
  // A sheet listed under its catalogue name opens with empty rows; Set writes its file.
  {
    Editing e;
    programState().language_mode = "Japanese";
    writeFileBytes(e.at("533946.bmp"), "BM");
    frm_hensyu& w = e.open("東京東北部");
    EXPECT_EQ(w.windowTitle(), "地形図緯度経度変更");
    EXPECT_EQ(w.Command2->text(), "登録実行");
    EXPECT_EQ(w.DO_IN[0]->text(), "");
    const char* rows[4][4] = {{"E", "139", "45", "0"}, {"N", "35", "45", "0"}, {"E", "139", "52", "30"}, {"N", "35", "40", "0"}};
    for (size_t i = 0; i < 4; ++i) {
      w.KIGO[i]->setEditText(rows[i][0]);
      w.DO_IN[i]->setText(rows[i][1]);
      w.FUN_IN[i]->setText(rows[i][2]);
      w.BYO_IN[i]->setText(rows[i][3]);
    }
    e.set();
    EXPECT_TRUE(e.messages().isEmpty());
    EXPECT_EQ(fileBytes(e.at("東京東北部.set")), "E,139,45,0,N,35,45,0,E,139,52,30,N,35,40,0\r\n");
  }
  // Renaming a catalogued sheet that has neither an image nor a georeference file of its
  // listed name: nothing of the sheet could move, so nothing is written and the user is told.
  {
    Editing e;
    programState().language_mode = "English";
    writeFileBytes(e.at("533946.bmp"), "BM");
    frm_hensyu& w = e.open("Tokyo NE");
    const char* rows[4][4] = {{"E", "139", "45", "0"}, {"N", "35", "45", "0"}, {"E", "139", "52", "30"}, {"N", "35", "40", "0"}};
    for (size_t i = 0; i < 4; ++i) {
      w.KIGO[i]->setEditText(rows[i][0]);
      w.DO_IN[i]->setText(rows[i][1]);
      w.FUN_IN[i]->setText(rows[i][2]);
      w.BYO_IN[i]->setText(rows[i][3]);
    }
    e.name("harbour");
    e.set();
    ASSERT_EQ(e.messages().size(), 1);
    EXPECT_TRUE(e.messages()[0].contains("cannot be renamed")) << e.messages()[0].toStdString();
    EXPECT_EQ(e.files(), QStringList{"533946.bmp"});
    EXPECT_EQ(w.sheetName(), "Tokyo NE");
  }
}

TEST(FrmHensyu, BadInputIsRefusedAndTheOldFileStaysWhole) {
  const QByteArray old = "E,139,45,0,N,35,40,0,E,139,52,30,N,35,35,0\r\n";
  struct Case {
    const char* chosen;
    const char* name;
    const char* degrees0;
    const char* said;
  } cases[] = {
      {"bay", "bay", "1x9", "degrees"},
      {"bay", "../bay", "139", "cannot be used"},
      {"bay", "   ", "139", "cannot be used"},
      {"bay", "bay该", "139", "cannot store: 该"},
      {"bay", "Café", "139", "cannot store: é"},
      {"", "bay", "139", "Choose a sheet"},
  };
  for (const Case& c : cases) {
    Editing e;
    writeFileBytes(e.at("bay.bmp"), "bay image");
    writeFileBytes(e.at("bay.set"), old);
    frm_hensyu& w = e.open(c.chosen);
    if (QString(c.chosen).isEmpty()) {
      const char* rows[4][4] = {{"E", "139", "45", "0"}, {"N", "35", "45", "0"}, {"E", "139", "52", "30"}, {"N", "35", "40", "0"}};
      for (size_t i = 0; i < 4; ++i) {
        w.KIGO[i]->setEditText(rows[i][0]);
        w.DO_IN[i]->setText(rows[i][1]);
        w.FUN_IN[i]->setText(rows[i][2]);
        w.BYO_IN[i]->setText(rows[i][3]);
      }
    }
    e.name(c.name);
    w.DO_IN[0]->setText(c.degrees0);
    e.set();
    ASSERT_EQ(e.messages().size(), 1) << c.name;
    EXPECT_TRUE(e.messages()[0].contains(c.said)) << e.messages()[0].toStdString();
    EXPECT_EQ(fileBytes(e.at("bay.set")), old);
    EXPECT_EQ(e.files(), (QStringList{"bay.bmp", "bay.set"}));
  }
  // The georeference file cannot be written: the message says so, nothing else changes.
  Editing e;
  writeFileBytes(e.at("bay.bmp"), "bay image");
  writeFileBytes(e.at("bay.set"), old);
  e.open("bay");
  e.host.folder = e.at("missing");  // the map folder went away meanwhile
  e.name("harbour");
  e.set();
  ASSERT_EQ(e.messages().size(), 1);
  EXPECT_TRUE(e.messages()[0].contains("cannot be written")) << e.messages()[0].toStdString();
  e.host.folder = e.home.file("maps");
  EXPECT_EQ(e.files(), (QStringList{"bay.bmp", "bay.set"}));
  EXPECT_EQ(fileBytes(e.at("bay.set")), old);
}

// The next control in the tab order, passing over a control's own parts (an editable
// combo box's line edit).
QWidget* nextControl(QWidget* w) {
  QWidget* n = w->nextInFocusChain();
  while (n && w->isAncestorOf(n)) n = n->nextInFocusChain();
  return n;
}

TEST(FrmHensyu, TabOrderAndFocus) {
  Editing e;
  frm_hensyu& w = e.open("bay");
  EXPECT_EQ(nextControl(w.BYO_IN[3]), w.Text1);
  EXPECT_EQ(nextControl(w.Command3), w.KIGO[3]);
  EXPECT_EQ(nextControl(w.KIGO[1]), w.KIGO[0]);
  EXPECT_EQ(w.focusWidget(), w.DO_IN[0]);
}
