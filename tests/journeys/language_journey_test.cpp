// Journey 6 (second half; the first is journey 1 in English): the language switched while the
// program runs. Every caption the user can see then reads as after a fresh start in that
// language, and the day goes on in it: the popup, the point panel and the messages.
#include "day.h"

#include "core/textfile.h"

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

}  // namespace
