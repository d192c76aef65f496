// Journey 5: the settings changed while the program runs. After a first survey folder, the
// basic settings are opened again from the File menu, another data folder and a new point
// file are chosen and saved; without a restart, the import window, the clinometer, the 3D
// panel and the export window all work on the new folder and file, and the old folder is
// left as it was.
#include "day.h"

#include "core/textfile.h"
#include "pda/chikeizu_sel.h"
#include "pda/pda_import_window.h"

using namespace vantrel;
using namespace vantrel::journey;

namespace {

class SettingsChangeJourney : public Day {
 protected:
  void SetUp() override { writeLines(program("make3D.set"), {MAKE3D_STAND_IN}); }
};

const std::array<Corner, 4> kCorners{{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"},
                                      {"N", "35", "39", "20"}}};

TEST_F(SettingsChangeJourney, EveryWindowTakesTheNewFolderAndFile) {
  const QString first = data("first"), second = data("second");
  QDir().mkpath(first);
  QDir().mkpath(second);
  frm_main& m = firstStart(japaneseWords());
  basicSettings(japaneseWords(), first, "old");
  registerSheet(japaneseWords(), "coast", kCorners, second);
  newMessages();

  // The settings again from the menu: the second folder, a new point file, saved.
  chooseMenu({m.menu_file}, m.menu_settei);
  if (!m.Frame2->isVisible()) stepFailed("the settings panel did not open");
  basicSettings(japaneseWords(), second, "fresh");
  const QString fresh = second + "/chisou_men/fresh.csv";
  const Tree firstFolder = treeOf(first);
  m.Picture1->window()->resize(1200, 900);
  openSheet("coast");
  // The point panel saves into the new file.
  newPoint(canvasPixel(13975200, 3566500), m.mnu_sinki,
           {"80", QString::fromUtf8("砂岩"), QString::fromUtf8("地層面"), "N10E", "20E", "5"});
  ASSERT_EQ(cp932Lines(fresh).size(), 1);

  // The import window shows the new point file.
  chooseMenu({m.menu_tool}, m.menu_PDA);
  PDA_DATA* imp = nullptr;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<PDA_DATA*>(t); p && p->isVisible()) imp = p;
  ASSERT_NE(imp, nullptr);
  EXPECT_EQ(imp->Text1->text(), "fresh");
  closeByTitleBar(imp);

  // The clinometer registers into the new file.
  Tiltrak_Read2* w = download({"1,P,N30E,45E,3,0,,2008/02/28 10:15:30,1,0,0,A,3539.7000,N,13945.3000,E"});
  registerRecords(w);
  closeByTitleBar(w);
  EXPECT_EQ(cp932Lines(fresh).size(), 2);

  // The 3D panel records its model in the new file.
  const QString models = data("models");
  QDir().mkpath(models);
  // The range east of where the 3D panel opens over the map.
  makeModel(canvasPixel(13976300, 3566550), canvasPixel(13976600, 3565700), models, "M1");
  const QStringList lines = cp932Lines(fresh);
  ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[2].contains(",M1,")) << lines[2].toStdString();

  // The export window transfers the new file's points to a card.
  const QString card = data("card");
  QDir().mkpath(card);
  chooseMenu({m.menu_tool}, m.menu_PDAkiridasi);
  auto* e = taskWindow<chikeizu_sel>("chikeizu_sel");
  ASSERT_TRUE(e && e->isVisible());
  answerFolder(card);
  click(e->Drive1);
  newMessages();
  click(e->Command10);
  const QStringList said = newMessages();
  EXPECT_EQ(said.size(), 1);
  // Points numbered by date go to the card: the panel's point (the clinometer's record has no
  // number, the model's is its name).
  const QStringList onCard = QDir(card + "/chisou").entryList(QDir::Files);
  ASSERT_EQ(onCard.size(), 1) << said.join('|').toStdString();
  EXPECT_TRUE(onCard[0].endsWith("_001.csv")) << onCard[0].toStdString();
  closeByTitleBar(e);

  EXPECT_EQ(changes(firstFolder, treeOf(first)), QStringList{}) << "the old data folder is left alone";
}

}  // namespace
