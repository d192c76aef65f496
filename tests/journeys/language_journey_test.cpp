// Journey 6 (second half; the first is journey 1 in English): the language switched while the
// program runs. Every caption the user can see then reads as after a fresh start in that
// language, and the day goes on in it: the popup, the point panel and the messages.
#include "day.h"

#include "core/cp932.h"
#include "core/textfile.h"
#include "devices/tiltrak_read2.h"
#include "maps/frm_gazou_get.h"
#include "strata/frm_SouzyoSet.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>

using namespace vantrel;
using namespace vantrel::journey;

namespace {

// The captions of a window and everything in it: labels, buttons, frames, menus and their
// items, tool tips and the window title, by object path.
std::map<QString, QString> captionsOf(QWidget* top) {
  std::map<QString, QString> out;
  auto pathOf = [top](QObject* o) {
    QStringList parts;
    for (QObject* p = o; p && p != top; p = p->parent()) parts.prepend(p->objectName());
    return parts.join('/');
  };
  out["title"] = top->windowTitle();
  for (QWidget* w : top->findChildren<QWidget*>()) {
    const QString at = pathOf(w);
    if (auto* l = qobject_cast<QLabel*>(w)) out[at + ":text"] = l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) out[at + ":text"] = b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) out[at + ":title"] = g->title();
    if (auto* m = qobject_cast<QMenu*>(w)) {
      out[at + ":title"] = m->title();
      for (QAction* a : m->actions()) {
        if (a->isSeparator()) continue;
        const QString name = !a->objectName().isEmpty() ? a->objectName() : a->menu() ? a->menu()->objectName() : QString();
        out[at + "/" + name + ":action"] = a->text();
      }
    }
    if (!w->toolTip().isEmpty()) out[at + ":tip"] = w->toolTip();
  }
  return out;
}

QStringList differences(const std::map<QString, QString>& got, const std::map<QString, QString>& want) {
  QStringList out;
  for (const auto& [k, v] : want) {
    const auto g = got.find(k);
    if (g == got.end()) out << k + " missing";
    else if (g->second != v) out << k + ": \"" + g->second + "\" for \"" + v + "\"";
  }
  return out;
}

class LanguageJourney : public Day {};

TEST_F(LanguageJourney, SwitchBothWaysWhileRunning) {
  // A first start in English with the settings saved, then a fresh start in each language
  // gives the captions to compare with.
  firstStart(englishWords());
  basicSettings(englishWords(), data(), "points");
  endProgram();
  std::map<QString, std::map<QString, QString>> fresh;
  for (const char* language : {"Japanese", "English"}) {
    writeLines(program("Language.set"), {language});
    startProgram();
    fresh[language] = captionsOf(main.get());
    endProgram();
  }
  newMessages();
  // The comparisons below mean something only when the two fresh starts differ in their captions.
  const auto captionsDiffer = differences(fresh["English"], fresh["Japanese"]);
  ASSERT_GT(captionsDiffer.size(), 50) << captionsDiffer.join('\n').toStdString();

  frm_main& m = startProgram();
  EXPECT_EQ(newMessages(), QStringList{});
  chooseMenu({m.menu_file, m.menu_Language}, m.menu_Japanese);
  EXPECT_EQ(test::fileBytes(program("Language.set")), "Japanese\r\n");
  EXPECT_EQ(differences(captionsOf(main.get()), fresh["Japanese"]), QStringList{});
  EXPECT_TRUE(m.menu_Japanese->isChecked());
  EXPECT_FALSE(m.menu_English->isChecked());

  chooseMenu({m.menu_file, m.menu_Language}, m.menu_English);
  EXPECT_EQ(test::fileBytes(program("Language.set")), "English\r\n");
  EXPECT_EQ(differences(captionsOf(main.get()), fresh["English"]), QStringList{});
  EXPECT_TRUE(m.menu_English->isChecked());

  // Back in Japanese, the day goes on in it: a new point file is told about in Japanese.
  chooseMenu({m.menu_file, m.menu_Language}, m.menu_Japanese);
  chooseMenu({m.menu_file}, m.menu_settei);
  typeInto(m.Text4, "second");
  click(m.Command44);
  EXPECT_EQ(newMessages(), QStringList{japaneseWords().pointFileWhere});
}

// Task windows left open while the language is switched follow at once, as does the sheet
// list with the catalogue's names; the open sheet stays open.
TEST_F(LanguageJourney, OpenWindowsAndTheSheetListFollowASwitchAtOnce) {
  test::writeFileBytes(program("ZUMEI.CSV"),
                       toCp932(QString::fromUtf8("533946,東京東北部,,,,,,354000.0,1395230.0,354000.0,1395230.0,,"
                                                 "354500.0,1394500.0,354500.0,1394500.0\r\n")));
  QImage sheet(96, 80, QImage::Format_RGB32);
  sheet.fill(qRgb(230, 230, 230));
  ASSERT_TRUE(sheet.save(data("533946.bmp"), "BMP"));
  frm_main& m = firstStart(japaneseWords());
  basicSettings(japaneseWords(), data(), "points");
  openSheet(QString::fromUtf8("東京東北部"));

  chooseMenu({m.menu_3D}, m.menu_souzyo);
  auto* strata = taskWindow<frm_SouzyoSet>("frm_SouzyoSet");
  if (!strata || !strata->isVisible()) stepFailed("the stratum window did not open");
  chooseMenu({m.menu_tool}, m.menu_dc_read);
  auto* clino = m.findChild<Tiltrak_Read2*>();
  if (!clino || !clino->isVisible()) stepFailed("the clinometer window did not open");
  click(m.Main_act[7]);
  auto* maps = taskWindow<frmGazouGet>("frmGazouGet");
  if (!maps || !maps->isVisible()) stepFailed("the registration window did not open");
  EXPECT_EQ(strata->Command3->text(), QString::fromUtf8("面削除"));
  EXPECT_EQ(clino->Command17->text(), QString::fromUtf8("閉じる"));
  EXPECT_EQ(maps->Command2->text(), QString::fromUtf8("登録実行"));
  newMessages();

  chooseMenu({m.menu_file, m.menu_Language}, m.menu_English);
  EXPECT_EQ(strata->windowTitle(), "Stratum Setting");
  EXPECT_EQ(strata->Command3->text(), "Delete");
  EXPECT_FALSE(strata->Command14->isVisible()) << "the Japanese-only button goes with the language";
  EXPECT_EQ(clino->Command17->text(), "Close");
  EXPECT_EQ(clino->Command24->text(), "Register from Tiltrak Acquisition File. Register to ID Registered Point.");
  EXPECT_EQ(maps->windowTitle(), "MAP APPEND");
  EXPECT_EQ(maps->Command2->text(), "Execution");
  // The sheet list names the sheet as a start in English does, the sheet stays open.
  ASSERT_EQ(m.List2->count(), 1);
  EXPECT_EQ(m.List2->item(0)->text(), "533946");
  EXPECT_EQ(m.List2->currentRow(), 0);
  EXPECT_EQ(programState().current_sheet, "533946");
  EXPECT_EQ(m.data_path->text(), "533946");

  chooseMenu({m.menu_file, m.menu_Language}, m.menu_Japanese);
  EXPECT_EQ(strata->Command3->text(), QString::fromUtf8("面削除"));
  EXPECT_TRUE(strata->Command14->isVisible());
  EXPECT_EQ(clino->Command17->text(), QString::fromUtf8("閉じる"));
  EXPECT_EQ(maps->Command2->text(), QString::fromUtf8("登録実行"));
  EXPECT_EQ(m.List2->item(0)->text(), QString::fromUtf8("東京東北部"));
  EXPECT_EQ(programState().current_sheet, QString::fromUtf8("東京東北部"));
  EXPECT_EQ(newMessages(), QStringList{});
}

}  // namespace
