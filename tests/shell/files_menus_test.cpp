/*
 * Tests for the main window's point-file panel and its menus. The PointFiles fixture builds a map
 * folder, starts the window and points Dir10 at it. The tests then call the button handlers
 * (Command44 creates a file, Command45 deletes one) and check three things: the files on disk, the
 * File11 list and the questions recorded by the prompter. Answers for the prompter are queued in
 * home.prompter before a click. The Menus tests register window factories, feed SolidumPath.dat to
 * the 3D panel, and check the menu tree and the tool-button positions.
 */
#include "shell_fixture.h"

#include "core/program_folder.h"

#include <QFileInfo>
#include <QMenuBar>

using namespace vantrel;
using vantrel::test::fileBytes;

namespace {

class PointFiles : public test::ShellTest {
 protected:
  // Set by ready(); point files are made and looked for in its chisou_men subfolder.
  QString maps;
  // Clears the prompter's record last, so messages() in a test holds only what that test itself
  // caused.
  frm_main& ready(const QStringList& files = {}) {
    maps = makeMapFolder("maps", files);
    frm_main& m = start();
    m.Dir10->setPath(maps);
    home.prompter.asked.clear();
    return m;
  }
};

class Menus : public test::ShellTest {};

}  // namespace

// Only *.csv names are listed, whatever the case of the extension: "Y.CSV" is kept and "notes.txt"
// dropped. Dir4 follows each Dir10 change.
TEST_F(PointFiles, MapFolderDecidesTheList) {
  frm_main& m = ready({"x.csv", "Y.CSV", "notes.txt"});
  EXPECT_EQ(m.Dir4->path(), maps) << "the data folder follows the map folder";
  EXPECT_EQ(m.File11->names(), (QStringList{"x.csv", "Y.CSV"}));
  const QString bare = file("bare");
  QDir().mkpath(bare);
  m.Dir10->setPath(bare);
  EXPECT_TRUE(m.File11->names().isEmpty());
  // A map folder with no chisou_men lists nothing, and the list points at the program's dummy
  // folder instead.
  EXPECT_EQ(m.File11->path(), file("dummy")) << "no chisou_men: the list shows the empty dummy folder";
  const QString third = makeMapFolder("third", {"t.csv"});
  m.Dir10->setPath(third);
  EXPECT_EQ(m.File11->pattern(), QString("*.csv"));
  EXPECT_EQ(m.File11->names(), QStringList{"t.csv"});
}

TEST_F(PointFiles, DriveChoiceMovesBothFolderLists) {
  frm_main& m = ready();
  const QString other = makeMapFolder("other", {"o.csv"});
  // The queued file answer stands for the folder the user picks when Drive6 is clicked.
  home.prompter.fileAnswers.push_back(other);
  m.Drive6->click();
  EXPECT_EQ(m.Dir10->path(), other);
  EXPECT_EQ(m.Dir4->path(), other);
  EXPECT_EQ(m.File11->names(), QStringList{"o.csv"});
}

TEST_F(PointFiles, CreateAnEmptyPointFile) {
  frm_main& m = ready();
  // A name of blanks only creates nothing and asks nothing.
  m.Text4->setText("   ");
  m.Command44_Click();
  EXPECT_TRUE(messages().isEmpty());
  EXPECT_TRUE(QDir(maps + "/chisou_men").entryList(QDir::Files).isEmpty());

  // "a" gets ".csv" added and becomes an empty file. The list is refreshed but nothing is
  // selected.
  m.Text4->setText("a");
  m.Command44_Click();
  EXPECT_EQ(messages(), QStringList{"Position File make in [chisou_men] Folder"});
  EXPECT_TRUE(QFileInfo::exists(maps + "/chisou_men/a.csv"));
  EXPECT_EQ(QFileInfo(maps + "/chisou_men/a.csv").size(), 0);
  EXPECT_EQ(m.File11->names(), QStringList{"a.csv"});
  EXPECT_TRUE(m.File11->fileName().isEmpty()) << "listed, not selected";
}

TEST_F(PointFiles, CreatingANameThatExistsAsksFirst) {
  frm_main& m = ready();
  // The name typed below differs only in case, so "site" must find Site.csv.
  writeText("maps/chisou_men/Site.csv", "1,2,3,\r\n");
  m.Text4->setText("site");
  // The second question is about overwriting: No keeps the old bytes, and Yes below truncates the
  // file to zero.
  home.prompter.messageAnswers = {MsgAnswer::Ok, MsgAnswer::No};
  m.Command44_Click();
  ASSERT_EQ(messages().size(), 2);
  EXPECT_TRUE(messages()[1].contains("Site.csv exists already"));
  EXPECT_EQ(fileBytes(maps + "/chisou_men/Site.csv"), QByteArray("1,2,3,\r\n"));
  home.prompter.messageAnswers = {MsgAnswer::Ok, MsgAnswer::Yes};
  m.Command44_Click();
  EXPECT_EQ(QFileInfo(maps + "/chisou_men/Site.csv").size(), 0) << "replaced after the user agreed";
}

TEST_F(PointFiles, NamesAreOneFileOfChisouMen) {
  frm_main& m = ready();
  for (const char* bad : {"../escape", "a/b", "a\\b", "c:x", "tab\there"}) {
    // Cleared for each name, so exactly one refusal is expected per attempt and nothing reaches
    // the disk.
    home.prompter.asked.clear();
    m.Text4->setText(bad);
    m.Command44_Click();
    ASSERT_EQ(messages().size(), 1) << bad;
    EXPECT_TRUE(messages()[0].startsWith("This name cannot be used")) << bad << messages()[0].toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(maps + "/escape.csv"));
  EXPECT_TRUE(QDir(maps + "/chisou_men").entryList(QDir::Files).isEmpty());
}

TEST_F(PointFiles, DeleteAsksAndRemovesOnlyTheSelectedFile) {
  frm_main& m = ready({"a.csv", "b.csv"});
  m.File11->selectName("a.csv");
  // Cancel keeps the file. The second click runs with no answer queued and does delete it.
  home.prompter.messageAnswers = {MsgAnswer::Cancel};
  m.Command45_Click();
  EXPECT_EQ(messages(), QStringList{"If yuou delete file then you can not revival this file.  Do it?"});
  EXPECT_TRUE(QFileInfo::exists(maps + "/chisou_men/a.csv"));
  m.Command45_Click();
  EXPECT_FALSE(QFileInfo::exists(maps + "/chisou_men/a.csv"));
  EXPECT_TRUE(QFileInfo::exists(maps + "/chisou_men/b.csv"));
  EXPECT_EQ(m.File11->names(), QStringList{"b.csv"});
}

// Deleting the point file in use clears the current point file and says so; deleting
// another file leaves it alone.
TEST_F(PointFiles, DeletingThePointFileInUseClearsIt) {
  frm_main& m = ready({"a.csv", "b.csv"});
  ProgramState& st = programState();
  st.data_folder = maps;
  st.point_file = "A.CSV";
  st.point_file_path = maps + "/chisou_men/A.CSV";
  // A count of 1 together with point_file marks A.CSV as the point file in use.
  m.selected_point_file_count = 1;
  // First b.csv is deleted, which is not the file in use: only the question is asked and
  // point_file stays.
  m.File11->selectName("b.csv");
  m.Command45_Click();
  EXPECT_EQ(messages().size(), 1) << "only the question";
  EXPECT_EQ(st.point_file, QString("A.CSV"));
  for (const char* language : {"English", "Japanese"}) {
    home.prompter.asked.clear();
    st.language_mode = language;
    st.point_file = "A.CSV";
    st.point_file_path = maps + "/chisou_men/A.CSV";
    m.selected_point_file_count = 1;
    // Recreated and refreshed each pass, because the English pass deletes a.csv. The match with
    // "A.CSV" ignores case.
    writeText("maps/chisou_men/a.csv", "");
    m.File11->refresh();
    ASSERT_TRUE(m.File11->selectName("a.csv"));
    m.Command45_Click();
    EXPECT_FALSE(QFileInfo::exists(maps + "/chisou_men/a.csv"));
    ASSERT_EQ(messages().size(), 2) << language;
    EXPECT_TRUE(messages()[1].contains("a.csv")) << messages()[1].toStdString();
    EXPECT_TRUE(st.point_file.isEmpty()) << language;
    EXPECT_TRUE(st.point_file_path.isEmpty()) << language;
    EXPECT_EQ(m.selected_point_file_count, 0) << language;
  }
}

// With no settings saved, the settings menu shows the program folder and opens Frame2.
TEST_F(PointFiles, SettingsMenuWithoutSettingsPointsAtTheProgramFolder) {
  frm_main& m = start();
  m.menu_settei_Click();
  EXPECT_EQ(m.Dir4->path(), home.path());
  EXPECT_TRUE(m.File11->names().isEmpty());
  EXPECT_FALSE(m.Frame2->isHidden());
}

TEST_F(Menus, TaskWindowsComeFromTheRegistry) {
  frm_main& m = start();
  int made = 0;
  // The counter shows whether the factory is called again when the menu is clicked a second time.
  m.windows().add("chikeizu_sel", [&](QWidget*) {
    ++made;
    return new QWidget;
  });
  m.menu_PDAkiridasi_Click();
  m.menu_PDAkiridasi_Click();
  EXPECT_EQ(made, 1) << "the same window is shown again";
  EXPECT_EQ(programState().range_select_mode, 1);
  QWidget* sel = m.windows().window("chikeizu_sel", false);
  ASSERT_NE(sel, nullptr);
  EXPECT_FALSE(sel->isHidden());
  EXPECT_EQ(sel->parent(), &m);
  // While it is shown the activation stops after the stratum lists.
  m.Form_Activate();
  EXPECT_TRUE(messages().isEmpty());

  // A window that is not built yet is named to the user instead.
  m.windows().add("frm_SouzyoSet", WindowRegistry::Factory{});
  m.menu_souzyo_Click();
  ASSERT_EQ(messages().size(), 1);
  EXPECT_TRUE(messages()[0].contains("frm_SouzyoSet"));
}

TEST_F(Menus, ThreeDPanelTakesWhatSolidumPathHolds) {
  frm_main& m = start();
  const QString model = file("models");
  QDir().mkpath(model);
  m.Text15->setText("50");
  m.Check11->setChecked(true);
  // Three lines give the model folder and name. Text15 and Check11 keep their values, since no
  // further lines are given.
  writeText("SolidumPath.dat", ("c:\r\n" + model + "\r\nModelA\r\n").toLocal8Bit());
  m.menu_3D_make_Click();
  EXPECT_FALSE(m.Solidum3D->isHidden());
  EXPECT_EQ(m.Dir9->path(), model);
  EXPECT_EQ(m.Text11->text(), QString("ModelA"));
  EXPECT_EQ(m.Text15->text(), QString("50"));
  EXPECT_TRUE(m.Check11->isChecked());
  EXPECT_EQ(programState().range_select_mode, 1);
  m.Command48_Click();
  EXPECT_TRUE(m.Solidum3D->isHidden());

  // Extra lines "1", "0", "80" check Check4, uncheck Check11 and set Text15 to 80. Command5 reads
  // this file too.
  writeText("SolidumPath.dat", ("c:\r\n" + model + "\r\nModelB\r\n1\r\n0\r\n80\r\n").toLocal8Bit());
  programState().range_select_mode = 0;
  m.Command5_Click();
  EXPECT_TRUE(m.Check4->isChecked());
  EXPECT_FALSE(m.Check11->isChecked());
  EXPECT_EQ(m.Text15->text(), QString("80"));
  EXPECT_EQ(programState().range_select_mode, 1);

  // A bad first line and a folder that does not exist: Dir9 keeps the model folder and the panel
  // still opens.
  writeText("SolidumPath.dat", "\xff\r\n/no/such/folder\r\n\r\nx\r\n9\r\n");
  m.menu_3D_make_Click();
  EXPECT_EQ(m.Dir9->path(), model) << "a folder that does not exist is skipped";
  EXPECT_TRUE(m.Check4->isChecked());
  EXPECT_FALSE(m.Solidum3D->isHidden());
}

TEST_F(Menus, MenuTreeAndToolButtons) {
  frm_main& m = start();
  QStringList bar;
  for (QAction* a : m.menuBar()->actions())
    if (a->isVisible()) bar << a->text();
  // Only visible actions are compared, so hidden menus may exist in the bar.
  EXPECT_EQ(bar, (QStringList{"file", "tool", "3D Setting", "Help"}));
  QStringList tool;
  for (QAction* a : m.menu_tool->actions())
    if (a->isVisible()) tool << a->text();
  // The designed item, then our own stereonet window.
  EXPECT_EQ(tool, (QStringList{"TiltrakDataReading", "Stereonet"}));
  for (QAction* a : m.menuBar()->actions()) EXPECT_TRUE(a->shortcut().isEmpty());
  // Slot 1 of Main_act holds no button, while slot 7 sits at pixel (8,24).
  EXPECT_EQ(m.Main_act[1], nullptr);
  EXPECT_EQ(m.Main_act[7]->geometry().topLeft(), QPoint(8, 24));
  EXPECT_EQ(m.Command18->x(), 256);
}
