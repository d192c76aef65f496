// Files the user makes go to the survey's data folder, never to the folder the program was
// started from (which may be a source tree).
#include "shell_fixture.h"

#include "core/program_folder.h"
#include "maps/image_save_panel.h"
#include "platform/file_lists.h"

#include <QApplication>
#include <QFileInfo>
#include <QRadioButton>
#include <QTest>
#include <QWindow>

#include <algorithm>

using namespace vantrel;

namespace {

// The program started from a folder of its own, which nothing may write into or start in.
class UserFolders : public test::ShellTest {
 protected:
  QString work;
  QString before = QDir::currentPath();
  void SetUp() override {
    work = file("started_here");
    QDir().mkpath(work);
    QDir::setCurrent(work);
  }
  void TearDown() override { QDir::setCurrent(before); }

  // A left click in the middle of a control, sent to the window it is shown in.
  static void clickIn(QWidget* w) {
    QWidget* top = w->window();
    ASSERT_TRUE(top->windowHandle());
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, w->rect().center()));
  }
};

}  // namespace

TEST_F(UserFolders, ImageSaveWritesIntoTheDataFolder) {
  const QString maps = makeMapFolder(QStringLiteral("maps"), {QStringLiteral("points.csv")});
  frm_main& m = startWithSheet533946(maps);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
  openSheetOnCanvas(m, QStringLiteral("533946"));
  clickIn(m.Main_act[0]);
  ASSERT_TRUE(m.Frame10->isVisible());
  clickIn(m.imageSavePanel->Text16);
  for (char c : {'m', 'a', 'p', '1'}) QTest::keyClick(m.windowHandle(), c);
  clickIn(m.imageSavePanel->Command29);
  EXPECT_GT(QFileInfo(maps + QStringLiteral("/map1.bmp")).size(), 0) << messages().join('\n').toStdString();
  EXPECT_TRUE(QDir(work).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

  // The folder chosen last stays for the next save.
  const QString other = file("elsewhere");
  QDir().mkpath(other);
  ASSERT_TRUE(m.imageSavePanel->Dir2->setPath(other));
  clickIn(m.Main_act[0]);
  EXPECT_EQ(m.imageSavePanel->Dir2->path(), other);
}

// A name typed with an image extension is saved with one extension, the chosen format's.
TEST_F(UserFolders, ImageSaveNeverDoublesAnExtension) {
  const QString maps = makeMapFolder(QStringLiteral("maps"), {QStringLiteral("points.csv")});
  frm_main& m = startWithSheet533946(maps);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
  openSheetOnCanvas(m, QStringLiteral("533946"));
  const QString out = file(QStringLiteral("out"));
  QDir().mkpath(out);
  ImageSavePanel& save = *m.imageSavePanel;
  struct Case {
    const char* typed;
    QRadioButton* format;
    const char* saved;
  } cases[] = {{"a.png", save.Option3, "a.png"},   {"b.png", save.Option1, "b.bmp"},
               {"c.BMP", save.Option1, "c.bmp"},   {"d.jpeg", save.Option2, "d.jpg"},
               {"e.v2", save.Option3, "e.v2.png"}, {"f", save.Option2, "f.jpg"}};
  for (const Case& c : cases) {
    clickIn(m.Main_act[0]);
    ASSERT_TRUE(save.Dir2->setPath(out));
    clickIn(save.Text16);
    QTest::keyClick(m.windowHandle(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m.windowHandle(), Qt::Key_Delete);
    for (const char* t = c.typed; *t; ++t) QTest::keyClick(m.windowHandle(), *t);
    clickIn(c.format);
    clickIn(save.Command29);
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QString::fromLatin1(c.saved)}) << c.typed;
    for (const QString& f : QDir(out).entryList(QDir::Files)) QFile::remove(out + QLatin1Char('/') + f);
  }
}

// A BMP saved into the map folder would be listed as a map sheet: asked first.
TEST_F(UserFolders, ImageSaveAsksBeforeABmpGoesIntoTheMapFolder) {
  const QString maps = makeMapFolder(QStringLiteral("maps"), {QStringLiteral("points.csv")});
  frm_main& m = startWithSheet533946(maps);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
  openSheetOnCanvas(m, QStringLiteral("533946"));
  ImageSavePanel& save = *m.imageSavePanel;
  clickIn(m.Main_act[0]);
  ASSERT_EQ(QDir(save.Dir2->path()), QDir(maps)) << "the panel starts in the survey's folder";
  clickIn(save.Text16);
  for (char c : {'v', 'i', 'e', 'w'}) QTest::keyClick(m.windowHandle(), c);
  struct Case {
    QRadioButton* format;
    MsgAnswer answer;
    int asked;
    const char* file;
    bool written;
  } cases[] = {{save.Option1, MsgAnswer::No, 1, "view.bmp", false},
               {save.Option3, MsgAnswer::No, 0, "view.png", true},
               {save.Option1, MsgAnswer::Yes, 1, "view.bmp", true}};
  for (const Case& c : cases) {
    home.prompter.asked.clear();
    home.prompter.messageAnswers = {c.answer};
    if (!save.isVisible()) clickIn(m.Main_act[0]);
    clickIn(c.format);
    clickIn(save.Command29);
    const QStringList said = messages();
    const int questions = static_cast<int>(std::count_if(said.begin(), said.end(), [](const QString& t) {
      return t.contains(QString::fromUtf8("地形図の一覧に地図として並びます"));
    }));
    EXPECT_EQ(questions, c.asked) << c.file << ": " << said.join('|').toStdString();
    EXPECT_EQ(QFileInfo::exists(maps + "/" + c.file), c.written) << c.file;
    EXPECT_EQ(save.isVisible(), !c.written) << c.file;
  }
}

// Every task window with folder lists opens them in the survey's folders.
TEST_F(UserFolders, NoWindowStartsInTheWorkingFolder) {
  const QString maps = makeMapFolder(QStringLiteral("maps"), {QStringLiteral("points.csv")});
  frm_main& m = startWithSheet533946(maps);
  const char* const windows[] = {"Frame10",     "frmGazouGet",          "frm_gazou_bunkatu", "chikeizu_sel",
                                 "PDA_DATA",    "Tiltrak_Read2",        "frm_keiroNMEA",     "frm_keiro",
                                 "Map_make",    "frm_chikeizu_bunkatu", "frm_Shape"};
  for (const char* name : windows) {
    QWidget* w = QString::fromLatin1(name) == QLatin1String("Frame10") ? m.Frame10 : m.windows().show(name);
    if (w == m.Frame10) m.menu_gazou_save_Click();
    ASSERT_TRUE(w) << name;
    QStringList starts;
    for (FolderList* f : w->findChildren<FolderList*>()) starts << f->path();
    for (FileList* f : w->findChildren<FileList*>()) starts << f->path();
    for (DriveList* d : w->findChildren<DriveList*>()) starts << d->drive();
    EXPECT_FALSE(starts.isEmpty()) << name;
    for (const QString& s : starts)
      EXPECT_FALSE(!s.isEmpty() && QDir(s) == QDir(work)) << name << " starts a list in the working folder";
    w->close();
  }
}

// The image split's data set (some 200 MB of tiles) goes under the data folder unless a
// folder was used before.
TEST_F(UserFolders, ImageSplitStartsInTheDataFolder) {
  const QString maps = makeMapFolder(QStringLiteral("maps"), {QStringLiteral("points.csv")});
  frm_main& m = startWithSheet533946(maps);
  QWidget* w = m.windows().show(QStringLiteral("frm_gazou_bunkatu"));
  ASSERT_TRUE(w);
  QStringList folders;
  for (FolderList* f : w->findChildren<FolderList*>()) folders << f->path();
  EXPECT_EQ(folders, (QStringList{maps, maps}));
}

// A model made before any model folder was chosen goes under the data folder.
TEST_F(UserFolders, TheModelFolderListStartsInTheDataFolder) {
  const QString maps = makeMapFolder(QStringLiteral("maps"), {QStringLiteral("points.csv")});
  frm_main& m = startWithSheet533946(maps);
  m.menu_3D_make_Click();
  EXPECT_EQ(m.Dir9->path(), maps);
}

// The folder dialogs of the map registration and the CD import start where the user's files
// are, and the CD import never offers the program's own files as sheets to convert.
TEST_F(UserFolders, RegistrationAndCdImportStartInTheDataFolder) {
  const QString maps = makeMapFolder(QStringLiteral("maps"), {QStringLiteral("points.csv")});
  frm_main& m = startWithSheet533946(maps);
  for (const char* name : {"settei.ini", "TMP.TMP", "bmp.bmp"})
    if (!QFileInfo::exists(file(name))) test::writeFileBytes(file(name), "x");
  ASSERT_EQ(QDir(programFolder()), QDir(file("")));

  // "Choose a folder..." of the registration, before any folder was chosen there.
  auto* g = m.windows().show(QStringLiteral("frmGazouGet"));
  ASSERT_TRUE(g);
  for (const char* drive : {"Drive1", "Drive2"}) {
    home.prompter.asked.clear();
    clickIn(g->findChild<DriveList*>(drive));
    ASSERT_EQ(home.prompter.asked.size(), 1u) << drive;
    EXPECT_EQ(home.prompter.asked[0].kind, QStringLiteral("chooseFolder"));
    EXPECT_EQ(QDir(home.prompter.asked[0].folder), QDir(maps)) << drive;
  }
  g->close();

  // The CD import lists the data folder, and in the program folder no file at all.
  auto* cd = m.windows().show(QStringLiteral("Map_make"));
  ASSERT_TRUE(cd);
  auto* dir1 = cd->findChild<FolderList*>(QStringLiteral("Dir1"));
  auto* file1 = cd->findChild<FileList*>(QStringLiteral("File1"));
  ASSERT_TRUE(dir1 && file1);
  EXPECT_EQ(QDir(dir1->path()), QDir(maps));
  home.prompter.asked.clear();
  home.prompter.fileAnswers.push_back(programFolder());
  clickIn(cd->findChild<DriveList*>(QStringLiteral("Drive1")));
  ASSERT_EQ(home.prompter.asked.size(), 1u);
  EXPECT_EQ(QDir(home.prompter.asked[0].folder), QDir(maps)) << "the dialog starts at the list's folder";
  EXPECT_EQ(QDir(dir1->path()), QDir(programFolder()));
  EXPECT_EQ(file1->names(), QStringList()) << "the program's own files are no maps";
  cd->close();
}
