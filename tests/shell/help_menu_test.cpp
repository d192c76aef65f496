// Our own Help menu, chosen with the mouse on the main window: the manual (the README
// shipped with the program, rendered) and the About box with the package's version and the
// licence, captioned in both languages; Qt's own dialog texts follow the language.
#include "shell_fixture.h"

#include "shell/help_windows.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QCoreApplication>

using namespace vantrel;

namespace {

class HelpMenu : public test::ShellTest {
 protected:
  frm_main& startIn(const char* language) {
    writeText("Language.set", QByteArray(language) + "\r\n");
    frm_main& m = start();
    m.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&m));
    return m;
  }
  // The menu bar's title, then the item, clicked where the user sees them.
  static void choose(frm_main& m, QAction* item) {
    QMenuBar* bar = m.menuBar();
    const QRect title = bar->actionGeometry(m.menu_help->menuAction());
    ASSERT_FALSE(title.isEmpty()) << "no Help menu in the menu bar";
    QTest::mouseClick(m.windowHandle(), Qt::LeftButton, Qt::NoModifier, bar->mapTo(&m, title.center()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m.menu_help));
    const QRect r = m.menu_help->actionGeometry(item);
    ASSERT_FALSE(r.isEmpty());
    QTest::mouseClick(m.menu_help->windowHandle(), Qt::LeftButton, Qt::NoModifier, r.center());
    QCoreApplication::processEvents();
  }
  static QStringList menuTexts(QMenu* menu) {
    QStringList out{menu->title()};
    for (QAction* a : menu->actions()) out << a->text();
    return out;
  }
  // The manual's section headings, from the README itself.
  static QStringList readmeHeadings() {
    QFile f(QStringLiteral(VANTREL_SOURCE_DIR "/README.md"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
      if (line.startsWith(QLatin1String("## "))) out << line.mid(3).trimmed();
    return out;
  }
};

TEST_F(HelpMenu, AboutGivesThePackageVersionAndLicence) {
  struct Case {
    const char* language;
    QStringList menu;
    QString title;
    QString licence;
  };
  const std::vector<Case> cases = {
      {"English", {"Help", "Manual", "About Vantrel"}, "About Vantrel", "Proprietary software"},
      {"Japanese",
       {QStringLiteral("ヘルプ"), QStringLiteral("マニュアル"), QStringLiteral("Vantrel について")},
       QStringLiteral("Vantrel について"),
       QStringLiteral("プロプライエタリ・ソフトウェア")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    frm_main& m = startIn(c.language);
    EXPECT_EQ(menuTexts(m.menu_help), c.menu);
    EXPECT_EQ(m.menuBar()->actions().last(), m.menu_help->menuAction()) << "Help is the last menu";
    home.prompter.asked.clear();
    choose(m, m.menu_about);
    ASSERT_EQ(home.prompter.asked.size(), 1u);
    const QString about = home.prompter.messages().first();
    EXPECT_TRUE(about.startsWith(QStringLiteral("Vantrel " VANTREL_PROJECT_VERSION "\n"))) << about.toStdString();
    EXPECT_TRUE(about.contains(c.licence)) << about.toStdString();
    EXPECT_TRUE(about.contains(QStringLiteral("All rights reserved")));
    EXPECT_EQ(home.prompter.asked.front().title, c.title);
  }
}

TEST_F(HelpMenu, TheManualIsTheReadmeRendered) {
  const QStringList headings = readmeHeadings();
  ASSERT_GE(headings.size(), 3);
  for (const char* language : {"English", "Japanese"}) {
    SCOPED_TRACE(language);
    frm_main& m = startIn(language);
    choose(m, m.menu_manual);
    auto* manual = m.findChild<ManualWindow*>();
    ASSERT_NE(manual, nullptr);
    EXPECT_TRUE(manual->isVisible());
    EXPECT_EQ(manual->windowTitle(), QString::fromUtf8(*language == 'E' ? "Vantrel manual" : "Vantrel マニュアル"));
    const QString shown = manual->Text1->toPlainText();
    for (const QString& h : headings) EXPECT_TRUE(shown.contains(h)) << h.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("## "))) << "the Markdown is rendered, not shown as it is written";
    // Chosen again: the same window, not a second one.
    choose(m, m.menu_manual);
    EXPECT_EQ(m.findChildren<ManualWindow*>().size(), 1);
  }
}

// The Yes/No of a message box as Qt draws it, in the language chosen in the menu.
TEST_F(HelpMenu, QtsOwnButtonsFollowTheLanguage) {
  const QString qm = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm");
  if (!QFile::exists(qm)) GTEST_SKIP() << "Qt's Japanese translation is not installed (" << qm.toStdString() << ")";
  const auto yesText = [] {
    QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No);
    return box.button(QDialogButtonBox::Yes)->text();
  };
  frm_main& m = startIn("Japanese");
  EXPECT_TRUE(yesText().contains(QStringLiteral("はい"))) << yesText().toStdString();
  m.menu_English_Click();
  EXPECT_EQ(yesText(), QStringLiteral("&Yes"));
  m.menu_Japanese_Click();
  EXPECT_TRUE(yesText().contains(QStringLiteral("はい"))) << yesText().toStdString();
  m.menu_English_Click();
}

}  // namespace
