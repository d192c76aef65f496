// The sheet registration window driven as a user would: folders, an image chosen with the
// mouse, corners typed, Execution pressed; every answer goes through the scripted prompter.
#include "core/textfile.h"
#include "maps/frm_gazou_get.h"
#include "state/program_state.h"
#include "support/test_env.h"
#include "state/user_folder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace vantrel;
using vantrel::test::fileBytes;

namespace {

const char* const kCorners[4][4] = {
    {"E", "139", "45", "00"}, {"N", "35", "40", "00"}, {"E", "139", "52", "30"}, {"N", "35", "35", "00"}};
const QByteArray kLine = "E,139,45,00,N,35,40,00,E,139,52,30,N,35,35,00\r\n";

struct Registration {
  test::TempHome home;
  QString src, dst;
  std::unique_ptr<frmGazouGet> w;

  Registration() {
    src = home.file(QStringLiteral("scans"));
    dst = home.file(QStringLiteral("maps"));
    QDir().mkpath(src);
    QDir().mkpath(dst);
  }
  void image(const QString& folder, const QString& name, QColor c = Qt::red) {
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(c);
    ASSERT_TRUE(img.save(folder + QLatin1Char('/') + name, "BMP"));
  }
  frmGazouGet& open() {
    w = std::make_unique<frmGazouGet>();
    w->show();
    return *w;
  }
  // The folders as the user picks them in the lists.
  void folders(const QString& from, const QString& to) {
    ASSERT_TRUE(w->Dir1->setPath(from));
    ASSERT_TRUE(w->Dir2->setPath(to));
  }
  void click(QListWidget* list, const QString& text) {
    const auto items = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << text.toStdString();
    const QRect r = list->visualItemRect(items[0]);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
  }
  void type(QLineEdit* box, const QString& text) {
    box->clear();
    QTest::keyClicks(box, text);
  }
  void corners(const char* const rows[4][4]) {
    for (size_t i = 0; i < 4; ++i) {
      w->KIGO[i]->setEditText(QString::fromLatin1(rows[i][0]));
      type(w->DO_IN[i], QString::fromLatin1(rows[i][1]));
      type(w->FUN_IN[i], QString::fromLatin1(rows[i][2]));
      type(w->BYO_IN[i], QString::fromLatin1(rows[i][3]));
    }
  }
  void execute() { QTest::mouseClick(w->Command2, Qt::LeftButton); }
  QStringList messages() const { return home.prompter.messages(); }
};

}  // namespace

TEST(FrmGazouGet, RegistersTheImageUnderItsNameAndSuffix) {
  Registration r;
  r.image(r.src, "tokyo.bay.bmp");
  frmGazouGet& w = r.open();
  r.folders(r.src, r.dst);
  r.click(w.File1, "tokyo.bay.bmp");
  r.corners(kCorners);
  r.type(w.Text1, "  _v2 ");
  r.execute();
  EXPECT_EQ(r.messages(), QStringList{"It completed it."});
  EXPECT_EQ(fileBytes(r.dst + "/tokyo_v2.set"), kLine) << "part before the first dot, suffix without blanks";
  EXPECT_EQ(fileBytes(r.dst + "/tokyo_v2.BMP"), fileBytes(r.src + "/tokyo.bay.bmp"));
  EXPECT_EQ(test::fileBytes(r.home.file("dset2.tmp")),
            ("\r\n" + r.src + "\r\n\r\n" + r.dst + "\r\n").toUtf8());

  // Again with other corners and another image of the same name: both files are replaced,
  // also an image whose extension is spelled in lower case.
  QFile::rename(r.dst + "/tokyo_v2.BMP", r.dst + "/tokyo_v2.bmp");
  r.image(r.src, "tokyo.bay.bmp", Qt::blue);
  w.BYO_IN[3]->setText("30");
  r.execute();
  EXPECT_EQ(fileBytes(r.dst + "/tokyo_v2.set"), "E,139,45,00,N,35,40,00,E,139,52,30,N,35,35,30\r\n");
  EXPECT_EQ(fileBytes(r.dst + "/tokyo_v2.bmp"), fileBytes(r.src + "/tokyo.bay.bmp"));
  EXPECT_EQ(QDir(r.dst).entryList(QDir::Files), (QStringList{"tokyo_v2.bmp", "tokyo_v2.set"}));
}

TEST(FrmGazouGet, TheSameFolderUnderTwoSpellingsIsNotCopiedOntoItself) {
  Registration r;
  r.image(r.src, "bay.bmp");
  const QByteArray original = fileBytes(r.src + "/bay.bmp");
  const QString link = r.home.file("scans_link");
  ASSERT_TRUE(QFile::link(r.src, link));
  frmGazouGet& w = r.open();
  r.folders(r.src, link);
  r.click(w.File1, "bay.bmp");
  r.corners(kCorners);
  r.execute();
  EXPECT_EQ(r.messages(), QStringList{"It completed it."});
  EXPECT_EQ(fileBytes(r.src + "/bay.bmp"), original);
  EXPECT_EQ(QDir(r.src).entryList(QDir::Files), (QStringList{"bay.bmp", "bay.set"}));

  // With a suffix the sheet gets its own image beside the source, so it can be listed.
  r.type(w.Text1, "_b");
  r.execute();
  EXPECT_EQ(fileBytes(r.src + "/bay_b.BMP"), original);
  EXPECT_EQ(fileBytes(r.src + "/bay_b.set"), kLine);
}

TEST(FrmGazouGet, BadCornersGiveAMessageAndWriteNothing) {
  struct Case {
    int row, part;  // part 0 letter, 1 degrees, 2 minutes, 3 seconds
    const char* text;
    const char* said;  // a piece of the English message
    const char* seconds = nullptr;  // when given, the row's seconds too
  } cases[] = {
      {0, 0, "X", "E or W"},         {1, 0, "E", "N or S"},        {0, 0, "", "E or W"},
      {0, 1, "abc", "degrees"},      {1, 1, "91", "from 0 to 90"}, {2, 1, "181", "from 0 to 180"},
      {1, 2, "60", "minutes"},       {3, 3, "-1", "seconds"},      {3, 3, "", "seconds"},
      {0, 1, "180", "beyond 180"} /* with its 45 minutes */,   {0, 2, "53", "north-west"},
      {1, 1, "30", "north-west"},
      {2, 2, "45", "no width", "00"} /* both longitudes 139 45 00 */, {3, 2, "40", "no width"} /* both latitudes 35 40 00 */,
  };
  for (const Case& c : cases) {
    Registration r;
    programState().language_mode = "English";
    r.image(r.src, "bay.bmp");
    test::writeFileBytes(r.dst + "/bay.set", "old\r\n");
    frmGazouGet& w = r.open();
    r.folders(r.src, r.dst);
    r.click(w.File1, "bay.bmp");
    r.corners(kCorners);
    const QString text = QString::fromLatin1(c.text);
    if (c.part == 0) w.KIGO[static_cast<size_t>(c.row)]->setEditText(text);
    if (c.part == 1) r.type(w.DO_IN[static_cast<size_t>(c.row)], text);
    if (c.part == 2) r.type(w.FUN_IN[static_cast<size_t>(c.row)], text);
    if (c.part == 3) r.type(w.BYO_IN[static_cast<size_t>(c.row)], text);
    if (c.seconds) r.type(w.BYO_IN[static_cast<size_t>(c.row)], QString::fromLatin1(c.seconds));
    r.execute();
    ASSERT_EQ(r.messages().size(), 1) << c.text;
    EXPECT_TRUE(r.messages()[0].contains(QString::fromLatin1(c.said))) << r.messages()[0].toStdString();
    EXPECT_TRUE(r.messages()[0].contains("Nothing was written"));
    EXPECT_EQ(fileBytes(r.dst + "/bay.set"), "old\r\n");
    EXPECT_FALSE(QFile::exists(r.dst + "/bay.BMP"));
  }
}

TEST(FrmGazouGet, LowerCaseLettersAndTheSouthWestAreAccepted) {
  Registration r;
  r.image(r.src, "south.bmp");
  frmGazouGet& w = r.open();
  r.folders(r.src, r.dst);
  r.click(w.File1, "south.bmp");
  const char* const rows[4][4] = {{"w", "70", "10", "0"}, {"s", "33", "20", "0"}, {"W", "70", "0", "0"}, {"S", "33", "25", "12.5"}};
  r.corners(rows);
  r.execute();
  EXPECT_EQ(r.messages(), QStringList{"It completed it."});
  EXPECT_EQ(fileBytes(r.dst + "/south.set"), "w,70,10,0,s,33,20,0,W,70,0,0,S,33,25,12.5\r\n");
}

TEST(FrmGazouGet, UnsafeNamesAndFailedWritesAreRefused) {
  Registration r;
  programState().language_mode = "English";
  r.image(r.src, "bay.bmp");
  frmGazouGet& w = r.open();
  r.folders(r.src, r.dst);
  r.click(w.File1, "bay.bmp");
  r.corners(kCorners);

  // A separator or ":" in the name would write into a subfolder or under a name another
  // system cannot hold: refused as the name it is, before any other check.
  for (const char* suffix : {"/sub", "\\sub", ":b", "/../../escape"}) {
    SCOPED_TRACE(suffix);
    r.home.prompter.asked.clear();
    r.type(w.Text1, suffix);
    r.execute();
    ASSERT_EQ(r.messages().size(), 1);
    EXPECT_EQ(r.messages()[0], QString("\"bay%1\" cannot be used as the name of a map sheet.").arg(suffix));
    EXPECT_EQ(QDir(r.dst).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList{});
    EXPECT_FALSE(QFile::exists(r.home.file("escape.set")));
  }

  // A sheet's name ends at its first ".": a suffix holding one would list the image under
  // another name than its georeference file's.
  r.home.prompter.asked.clear();
  r.type(w.Text1, ".v2");
  r.execute();
  ASSERT_EQ(r.messages().size(), 1);
  EXPECT_TRUE(r.messages()[0].contains("cannot hold \".\"")) << r.messages()[0].toStdString();
  EXPECT_EQ(QDir(r.dst).entryList(QDir::Files), QStringList{});
  r.home.prompter.asked.clear();

  // The georeference file cannot be written (a folder holds its name): no image is copied.
  r.home.prompter.asked.clear();
  w.Text1->clear();
  QDir().mkpath(r.dst + "/bay.set");
  r.execute();
  ASSERT_EQ(r.messages().size(), 1);
  EXPECT_TRUE(r.messages()[0].contains("bay.set cannot be written"));
  EXPECT_FALSE(QFile::exists(r.dst + "/bay.BMP"));
  QDir(r.dst + "/bay.set").removeRecursively();

  // The image cannot be copied: the old georeference file comes back whole.
  r.home.prompter.asked.clear();
  test::writeFileBytes(r.dst + "/bay.set", "E,1,2,3,N,4,5,6,E,7,8,9,N,1,2,3\r\n");
  QDir().mkpath(r.dst + "/bay.BMP");
  r.execute();
  ASSERT_EQ(r.messages().size(), 1);
  EXPECT_TRUE(r.messages()[0].contains("cannot be copied")) << r.messages()[0].toStdString();
  EXPECT_FALSE(r.messages().contains("It completed it."));
  EXPECT_EQ(fileBytes(r.dst + "/bay.set"), "E,1,2,3,N,4,5,6,E,7,8,9,N,1,2,3\r\n");

  // Without a chosen image nothing is written, and the user is told why.
  r.home.prompter.asked.clear();
  w.File1->clearSelection();
  w.File1->refresh();
  r.execute();
  EXPECT_EQ(r.messages(), QStringList{"Select the map image file to register."});
}

TEST(FrmGazouGet, ChoosingAnImageFillsTheRowsFromItsGeoreferenceFile) {
  Registration r;
  r.image(r.src, "a.bmp");
  r.image(r.src, "b.bmp");
  test::writeFileBytes(r.src + "/a.set", "e,139,45,0,n,35,40,0,E,139,52,30,N,35,35,0\r\nsecond line\r\n");
  frmGazouGet& w = r.open();
  r.folders(r.src, r.dst);
  r.click(w.File1, "a.bmp");
  EXPECT_EQ(w.KIGO[0]->currentText(), "E") << "field 1 upper-cased";
  EXPECT_EQ(w.KIGO[1]->currentText(), "n") << "field 5 as it stands";
  EXPECT_EQ(w.DO_IN[2]->text(), "139");
  EXPECT_EQ(w.BYO_IN[2]->text(), "30");
  // Another image without a file of its own keeps the rows.
  r.click(w.File1, "b.bmp");
  EXPECT_EQ(w.BYO_IN[2]->text(), "30");
  // The older form gets the letters E, N, E, N.
  test::writeFileBytes(r.src + "/b.set", "139,45,0,35,40,0,139,52,30,35,35,0\r\n");
  r.click(w.File1, "a.bmp");
  r.click(w.File1, "b.bmp");
  EXPECT_EQ(w.KIGO[1]->currentText(), "N");
  EXPECT_EQ(w.FUN_IN[3]->text(), "35");
}

TEST(FrmGazouGet, EnterMovesThroughTheNumberBoxes) {
  Registration r;
  frmGazouGet& w = r.open();
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  EXPECT_EQ(QApplication::focusWidget(), w.DO_IN[0]) << "the window opens in DO_IN(0)";
  std::vector<QWidget*> path;
  for (size_t i = 0; i < 4; ++i) path.insert(path.end(), {w.DO_IN[i], w.FUN_IN[i], w.BYO_IN[i]});
  for (size_t k = 0; k < path.size(); ++k) {
    QTest::keyClick(path[k], k % 2 ? Qt::Key_Enter : Qt::Key_Return, k % 3 ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_EQ(QApplication::focusWidget(), path[(k + 1) % path.size()]) << k;
  }
  // Other keys are the box's own.
  QTest::keyClicks(w.DO_IN[0], "12345");
  EXPECT_EQ(w.DO_IN[0]->text(), "1234") << "degrees hold at most 4 characters";
  EXPECT_EQ(QApplication::focusWidget(), w.DO_IN[0]);
  // The tab order: numbers, lists, buttons, then the letters.
  EXPECT_EQ(w.BYO_IN[3]->nextInFocusChain(), w.Drive1);
  EXPECT_EQ(w.Command7->nextInFocusChain(), w.KIGO[0]);
}

TEST(FrmGazouGet, FoldersComeBackFromDset2AndNewFoldersAreMade) {
  Registration r;
  test::writeFileBytes(r.home.file("dset2.tmp"),
                       ("c:\r\n" + r.src + "\r\nd:\r\n" + r.home.file("gone") + "\r\n").toUtf8());
  r.image(r.src, "x.bmp");
  frmGazouGet& w = r.open();
  EXPECT_EQ(w.Dir1->path(), r.src);
  EXPECT_EQ(w.File1->names(), QStringList{"x.bmp"});
  EXPECT_EQ(w.Dir2->path(), userFolder()) << "a folder that is gone leaves the list where it was";
  EXPECT_EQ(w.Drive1->drive(), "c:");

  programState().language_mode = "English";
  ASSERT_TRUE(w.Dir2->setPath(r.dst));
  r.type(w.Text2, "sheets");
  QTest::mouseClick(w.Command7, Qt::LeftButton);
  EXPECT_EQ(w.Dir2->path(), r.dst + "/sheets");
  // Making it again moves into the existing one; a path is refused.
  ASSERT_TRUE(w.Dir2->setPath(r.dst));
  QTest::mouseClick(w.Command7, Qt::LeftButton);
  EXPECT_EQ(w.Dir2->path(), r.dst + "/sheets");
  r.type(w.Text2, "../elsewhere");
  QTest::mouseClick(w.Command7, Qt::LeftButton);
  EXPECT_EQ(r.messages(), QStringList{"\"../elsewhere\" cannot be used as a folder name."});
  EXPECT_FALSE(QDir(r.dst + "/elsewhere").exists());
}

TEST(FrmGazouGet, CaptionsInBothLanguages) {
  struct Case {
    const char* language;
    const char* title;
    const char* heading;
    const char* execute;
    const char* label12;
  } cases[] = {{"Japanese", "任意地形図追加", "追加地形図座標設定", "登録実行", "地形図ファイル選択"},
               {"English", "MAP APPEND", "MAP SET", "Execution", "Select image file"}};
  for (const Case& c : cases) {
    Registration r;
    programState().language_mode = QString::fromUtf8(c.language);
    frmGazouGet& w = r.open();
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(w.Label1[0]->text(), QString::fromUtf8(c.heading));
    EXPECT_EQ(w.Command2->text(), QString::fromUtf8(c.execute));
    EXPECT_EQ(w.Label12->text(), QString::fromUtf8(c.label12));
    EXPECT_EQ(w.KIGO[1]->count(), 2);
    EXPECT_EQ(w.KIGO[1]->itemText(1), "S");
    EXPECT_EQ(w.KIGO[1]->currentText(), "") << "no item chosen at start";
  }
}
