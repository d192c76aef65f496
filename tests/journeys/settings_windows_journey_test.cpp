// Journey: the basic settings as the task windows read them. Settings changed while a task
// window is open, and a settei.ini brought from the other system (code page 932, CR LF, a
// Japanese folder name): every window works in the same data folder as the main window.
#include "day.h"

#include "borings/boring_window.h"
#include "core/textfile.h"
#include "devices/route_choice.h"
#include "devices/tiltrak_read2.h"
#include "pda/frm_chikeizu_bunkatu.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>

using namespace vantrel;
using namespace vantrel::journey;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// The captions of a panel the user can see that hold Japanese characters, each with where
// it is, and whether it is cut off (its text wider than the control).
QStringList japaneseOrCutIn(QWidget* panel) {
  QStringList out;
  for (QWidget* w : panel->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(panel) || !w->isEnabled()) continue;
    QString t;
    int need = 0;
    if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap()) t = l->text(), need = l->sizeHint().width();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) t = b->text(), need = b->sizeHint().width();
    if (auto* g = qobject_cast<QGroupBox*>(w)) t = g->title();
    for (QChar c : t)
      if (c.unicode() >= 0x3000) {
        out << w->objectName() + ": " + t;
        break;
      }
    if (need > w->width() + 2) out << w->objectName() + " cut off: " + t;
  }
  return out;
}

class SettingsWindowsJourney : public Day {
 protected:
  // The 27 lines of settei.ini with the data and map folders and the point file given.
  static QStringList settei(const QString& dataFolder, const QString& mapFolder, const QString& pointFile) {
    return {dataFolder, "", dataFolder, "04", "9600", "True", "False", "False", "True", "False",
            "sheet1", "", "", "", "", "False", "True", pointFile, "1000", "1000", "500", "100",
            "6000", "6000", mapFolder, "True", "False"};
  }
};

TEST_F(SettingsWindowsJourney, AnOpenBoringWindowTakesTheNewDataFolder) {
  const QString first = data("first"), second = data("second");
  QDir().mkpath(first);
  QDir().mkpath(second);
  frm_main& m = firstStart(japaneseWords());
  basicSettings(japaneseWords(), first, "old");
  BoringR* w = openBorings();
  EXPECT_TRUE(w->File2->names().contains("old.csv"));

  // The settings changed in the main window while the boring window stays open.
  chooseMenu({m.menu_file}, m.menu_settei);
  basicSettings(japaneseWords(), second, "fresh");
  const Tree firstFolder = treeOf(first);

  // Back in the boring window: a new point file goes to the new data folder.
  click(w->Label9);
  EXPECT_TRUE(w->File2->names().contains("fresh.csv")) << w->File2->names().join(' ').toStdString();
  typeInto(w->Text1, "borings");
  click(w->Command1);
  newMessages();
  EXPECT_TRUE(QFileInfo::exists(second + "/chisou_men/borings.csv"));
  EXPECT_EQ(changes(firstFolder, treeOf(first)), QStringList{}) << "the old data folder is left alone";
}

TEST_F(SettingsWindowsJourney, AReopenedTileWindowTakesTheNewMapFolder) {
  const QString first = data("first"), second = data("second");
  QDir().mkpath(first);
  QDir().mkpath(second);
  frm_main& m = firstStart(japaneseWords());
  basicSettings(japaneseWords(), first, "old");
  chooseMenu({m.menu_tool}, m.menu_PDAbunkatu);
  auto* t = taskWindow<frm_chikeizu_bunkatu>("frm_chikeizu_bunkatu");
  ASSERT_TRUE(t && t->isVisible());
  EXPECT_EQ(t->Dir2->path(), QDir::cleanPath(first));
  closeByTitleBar(t);

  chooseMenu({m.menu_file}, m.menu_settei);
  basicSettings(japaneseWords(), second, "fresh");
  // Opened again: the sheets it cuts are those of the map folder now chosen.
  chooseMenu({m.menu_tool}, m.menu_PDAbunkatu);
  t = taskWindow<frm_chikeizu_bunkatu>("frm_chikeizu_bunkatu");
  ASSERT_TRUE(t && t->isVisible());
  EXPECT_EQ(t->Dir2->path(), QDir::cleanPath(second));
  closeByTitleBar(t);
}

TEST_F(SettingsWindowsJourney, TheSettingsPanelReadsInEnglish) {
  // Started in English, and switched there from Japanese while the program runs.
  frm_main& m = firstStart(englishWords());
  EXPECT_EQ(japaneseOrCutIn(m.Frame2), QStringList{});
  basicSettings(englishWords(), data(), "points");
  chooseMenu({m.menu_file, m.menu_Language}, m.menu_Japanese);
  chooseMenu({m.menu_file, m.menu_Language}, m.menu_English);
  chooseMenu({m.menu_file}, m.menu_settei);
  ASSERT_TRUE(m.Frame2->isVisible());
  EXPECT_EQ(japaneseOrCutIn(m.Frame2), QStringList{});
  click(m.Command11);
}

TEST_F(SettingsWindowsJourney, SettingsThatCannotBeWrittenChangeNothing) {
  const QString first = data("first"), second = data("second");
  QDir().mkpath(first);
  QDir().mkpath(second);
  frm_main& m = firstStart(englishWords());
  basicSettings(englishWords(), first, "old");
  BoringR* w = openBorings();
  // settei.ini cannot be replaced (a folder of that name stands where the file was).
  const QByteArray before = test::fileBytes(program("settei.ini"));
  ASSERT_TRUE(QFile::remove(program("settei.ini")));
  ASSERT_TRUE(QDir().mkpath(program("settei.ini/held")));
  chooseMenu({m.menu_file}, m.menu_settei);
  answerFolder(second);
  click(m.Drive6);
  typeInto(m.Text4, "other");
  click(m.Command44);
  chooseRow(m.File11, "other.csv");
  newMessages();
  click(m.Command10);
  const QStringList said = newMessages();
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said[0].startsWith("settei.ini could not be saved")) << said[0].toStdString();
  EXPECT_TRUE(m.Frame2->isVisible()) << "the panel stays open with the choice";
  EXPECT_EQ(QDir::cleanPath(programState().data_folder), QDir::cleanPath(first));
  // The file back, the boring window still works in the folder the file names.
  ASSERT_TRUE(QDir(program("settei.ini")).removeRecursively());
  ASSERT_TRUE(writeBytes(program("settei.ini"), before));
  click(w->Label9);
  EXPECT_EQ(QDir::cleanPath(w->Label3->path()), QDir::cleanPath(first + "/chisou_men"));
}

TEST_F(SettingsWindowsJourney, AnUnsavedPointAtTheEndAfterAnotherPointFileWasChosen) {
  frm_main& m = startOnSheet("coast", {{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"},
                                        {"N", "35", "39", "20"}}});
  newPoint(canvasPixel(13975200, 3566500), m.mnu_sinki,
           {"80", u("砂岩"), u("地層面"), "N10E", "20E", "5"});
  const QStringList points = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(points.size(), 1);
  // A second point file of the survey, with a point of its own.
  QStringList other = points;
  other[0].replace("N10E", "N50W");
  ASSERT_TRUE(writeLines(pointFile("fresh.csv"), other));
  QPointer<BoringR> w = openBorings();

  // A new point typed into the panel, not saved; then the other file chosen and saved.
  click(m.Picture1, Qt::RightButton, canvasPixel(13975500, 3566300));
  choosePopupItem(m.mnuPopup1, m.mnu_sinki);
  ASSERT_TRUE(m.Frame22->isVisible());
  typeInto(m.Frame22->Text14[5], "N70E");
  typeInto(m.Frame22->Text14[6], "60W");
  chooseMenu({m.menu_file}, m.menu_settei);
  chooseRow(m.File11, "fresh.csv");
  click(m.Command10);
  newMessages();

  // Ended with the boring window open: the point is offered and saved.
  answerMessage(MsgAnswer::Yes);
  endProgram();
  EXPECT_TRUE(w.isNull()) << "the boring window ends with the program";
  const QStringList oldFile = cp932Lines(pointFile("points.csv"));
  const QStringList newFile = cp932Lines(pointFile("fresh.csv"));
  EXPECT_TRUE(oldFile.join('\n').contains(",N10E,")) << oldFile.join('\n').toStdString();
  EXPECT_TRUE(newFile.join('\n').contains(",N50W,")) << "the chosen file keeps its point: " << newFile.join('\n').toStdString();
  EXPECT_TRUE((oldFile + newFile).join('\n').contains(",N70E,")) << "the panel's point is saved";
}

TEST_F(SettingsWindowsJourney, AnOpenRouteWindowTakesTheNewDataFolder) {
  const QString first = data("first"), second = data("second");
  QDir().mkpath(first + "/chisou_men/gps");
  QDir().mkpath(second + "/chisou_men/gps");
  ASSERT_TRUE(writeLines(first + "/chisou_men/gps/PDA1_20080301.txt", {"x"}));
  ASSERT_TRUE(writeLines(second + "/chisou_men/gps/PDA1_20080302.txt", {"x"}));
  frm_main& m = firstStart(japaneseWords());
  basicSettings(japaneseWords(), first, "old");
  chooseMenu({m.menu_keiro}, m.mnu_Mobrix);
  auto* r = taskWindow<frm_keiro>("frm_keiro");
  ASSERT_TRUE(r && r->isVisible());
  EXPECT_EQ(r->File1->names(), QStringList{"PDA1_20080301.txt"});
  chooseMenu({m.menu_keiro}, m.GPS_MNEA);
  auto* n = taskWindow<frm_keiroNMEA>("frm_keiroNMEA");
  ASSERT_TRUE(n && n->isVisible());

  // The settings changed while the route window stays open over the map.
  chooseMenu({m.menu_file}, m.menu_settei);
  basicSettings(japaneseWords(), second, "fresh");
  const Tree firstFolder = treeOf(first);
  click(r->Label1);  // back to the route window
  chooseRow(r->File1, "PDA1_20080302.txt");
  click(r->Command1);
  EXPECT_EQ(cp932Lines(second + "/chisou_men/keiro_out.dat"), QStringList{"PDA1_20080302.txt"});
  // The NMEA window's choice (none) is kept in the new folder as well.
  click(n->Command3);
  click(n->Command1);
  EXPECT_TRUE(QFileInfo::exists(second + "/chisou_men/keiro_out2.dat"));
  EXPECT_EQ(changes(firstFolder, treeOf(first)), QStringList{}) << "the old data folder is left alone";
}

// A point file whose name holds a comma, made and chosen in the settings panel and saved:
// settei.ini names it as it is, and the next start takes it again.
TEST_F(SettingsWindowsJourney, APointFileNamedWithACommaIsTakenAgainAtTheNextStart) {
  firstStart(japaneseWords());
  basicSettings(japaneseWords(), data(), "2026,north");
  const auto lines = readLines(program("settei.ini"));
  ASSERT_TRUE(lines && lines->size() >= 18);
  EXPECT_EQ(lines->at(17), "2026,north.csv");
  endProgram();

  frm_main& m = startProgram();
  EXPECT_EQ(newMessages(), QStringList{});
  EXPECT_EQ(m.File11->selectedNames(), QStringList{"2026,north.csv"});
  EXPECT_EQ(m.selected_point_file_count, 1);
  EXPECT_EQ(programState().point_file, "2026,north.csv");
  EXPECT_TRUE(QFileInfo(programState().point_file_path).isFile()) << programState().point_file_path.toStdString();
}

TEST_F(SettingsWindowsJourney, SetteiFromTheOtherSystemGivesEveryWindowOneFolder) {
  // The survey folder as the other system keeps it: a Japanese name, its point file there.
  const QString survey = data(u("調査"));
  QDir().mkpath(survey + "/chisou_men");
  writeBytes(survey + "/chisou_men/" + u("地点.csv"), "0,1,2,3,,,,,,\r\n");
  writeLines(program("Language.set"), {"Japanese"});

  struct Case {
    const char* what;
    QStringList lines;
  };
  const QString other = data("other");
  QDir().mkpath(other + "/chisou_men");
  const std::vector<Case> cases{
      {"27 lines", settei(survey, survey, u("地点.csv"))},
      {"an older file of 18 lines", settei(survey, survey, u("地点.csv")).mid(0, 18)},
      // The map folder was chosen last: the data folder follows it, in every window.
      {"the map folder elsewhere", settei(other, survey, u("地点.csv"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(writeLines(program("settei.ini"), c.lines));
    ASSERT_TRUE(test::fileBytes(program("settei.ini")).contains("\r\n"));
    frm_main& m = startProgram();
    EXPECT_EQ(newMessages(), QStringList{});
    EXPECT_EQ(QDir::cleanPath(programState().data_folder), QDir::cleanPath(survey));
    EXPECT_EQ(m.File11->selectedNames(), QStringList{u("地点.csv")});
    BoringR* w = openBorings();
    EXPECT_EQ(QDir::cleanPath(w->Label3->path()), QDir::cleanPath(survey + "/chisou_men"));
    EXPECT_TRUE(w->File2->names().contains(u("地点.csv"))) << w->File2->names().join(' ').toStdString();
    EXPECT_EQ(QDir::cleanPath(programState().data_folder), QDir::cleanPath(survey))
        << "opening a task window leaves the program's data folder as it was";
    closeByTitleBar(w);
    chooseMenu({m.menu_tool}, m.menu_dc_read);
    auto* logger = m.findChild<Tiltrak_Read2*>();
    ASSERT_TRUE(logger && logger->isVisible()) << "the clinometer window did not open";
    EXPECT_EQ(QDir::cleanPath(programState().data_folder), QDir::cleanPath(survey))
        << "the clinometer window takes the data folder as the others do";
    closeByTitleBar(logger);
    endProgram();
  }
}

}  // namespace
