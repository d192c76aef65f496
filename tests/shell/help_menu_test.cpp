// Our own Help menu, chosen with the mouse on the main window: the user's manual (in the
// program's language, rendered with its pictures) and the About box with the package's version and the
// licence, captioned in both languages; Qt's own dialog texts follow the language.
#include "shell_fixture.h"

#include "shell/help_windows.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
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
  // The manual's page in one language as the source tree holds it.
  static QString manualSource(bool english) {
    QFile f(QStringLiteral(VANTREL_SOURCE_DIR "/docs/manual/") + (english ? "en.md" : "ja.md"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // Its section headings, without the "#"s.
  static QStringList headings(const QString& markdown) {
    QStringList out;
    for (const QString& line : markdown.split(QLatin1Char('\n'))) {
      static const QRegularExpression heading(QStringLiteral("^#{1,4} (.+)$"));
      if (const auto m = heading.match(line); m.hasMatch()) out << m.captured(1).trimmed();
    }
    return out;
  }
  // The targets of its links, "[text](target)", pictures' too.
  static QStringList linkTargets(const QString& markdown) {
    QStringList out;
    static const QRegularExpression link(QStringLiteral("\\]\\(([^)\\s]+)\\)"));
    for (auto it = link.globalMatch(markdown); it.hasNext();) out << it.next().captured(1);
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

// Help > Manual shows the user's manual in the program's language, rendered, with its
// pictures; the other language's page is a link away.
TEST_F(HelpMenu, TheManualIsShownInTheProgramsLanguageWithItsPictures) {
  struct Case {
    const char* language;
    bool english;
    QString title;
  };
  const Case cases[] = {{"English", true, QStringLiteral("Vantrel manual")},
                        {"Japanese", false, QString::fromUtf8("Vantrel マニュアル")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    const QStringList expected = headings(manualSource(c.english));
    ASSERT_GE(expected.size(), 8);
    frm_main& m = startIn(c.language);
    choose(m, m.menu_manual);
    auto* manual = m.findChild<ManualWindow*>();
    ASSERT_NE(manual, nullptr);
    EXPECT_TRUE(manual->isVisible());
    EXPECT_EQ(manual->windowTitle(), c.title);
    const QString shown = manual->Text1->toPlainText();
    for (const QString& h : expected) EXPECT_TRUE(shown.contains(h)) << h.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("## "))) << "the Markdown is rendered, not shown as it is written";
    EXPECT_FALSE(headings(manualSource(!c.english)).contains(expected.first())) << "the other language's page";
    // Every picture of the page is found and read, as the window draws it.
    int pictures = 0;
    QTextDocument* doc = manual->Text1->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        if (!f.isImageFormat()) continue;
        ++pictures;
        const QString name = f.toImageFormat().name();
        const QVariant image = doc->resource(QTextDocument::ImageResource, QUrl(name));
        const QImage loaded = image.value<QImage>().isNull() ? QImage::fromData(image.toByteArray()) : image.value<QImage>();
        EXPECT_FALSE(loaded.isNull()) << "a broken picture: " << name.toStdString();
        EXPECT_GT(loaded.width(), 300) << name.toStdString();
      }
    EXPECT_GE(pictures, 2);
    // Chosen again: the same window, not a second one.
    choose(m, m.menu_manual);
    EXPECT_EQ(m.findChildren<ManualWindow*>().size(), 1);
  }
}

// Each link of the manual leads somewhere: a heading of the same page, the other language's
// page, a picture that is there, or a web address; clicked, a heading link scrolls to it.
TEST_F(HelpMenu, EveryLinkOfTheManualLeadsSomewhere) {
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "en.md" : "ja.md");
    const QString source = manualSource(english);
    QStringList anchors;
    for (const QString& h : headings(source)) anchors << headingAnchor(h);
    const QStringList targets = linkTargets(source);
    ASSERT_GE(targets.size(), 10);
    for (const QString& t : targets) {
      SCOPED_TRACE(t.toStdString());
      if (t.startsWith(QLatin1String("https://")) || t.startsWith(QLatin1String("http://"))) continue;
      if (t.startsWith(QLatin1Char('#'))) {
        EXPECT_TRUE(anchors.contains(t.mid(1))) << "no heading has this anchor";
        continue;
      }
      EXPECT_TRUE(QFileInfo::exists(QStringLiteral(VANTREL_SOURCE_DIR "/docs/manual/") + t.section(QLatin1Char('#'), 0, 0)))
          << "the file is not there";
    }
  }
  // The window follows a heading link of its page, and the link to the other language.
  frm_main& m = startIn("English");
  choose(m, m.menu_manual);
  auto* manual = m.findChild<ManualWindow*>();
  ASSERT_NE(manual, nullptr);
  const QStringList anchors = [] {
    QStringList out;
    for (const QString& h : headings(manualSource(true))) out << headingAnchor(h);
    return out;
  }();
  ASSERT_TRUE(anchors.contains(QStringLiteral("where-files-go")));
  manual->Text1->verticalScrollBar()->setValue(0);
  emit manual->Text1->anchorClicked(QUrl(QStringLiteral("#where-files-go")));
  EXPECT_GT(manual->Text1->verticalScrollBar()->value(), 0) << "the heading link did not scroll";
  emit manual->Text1->anchorClicked(QUrl(QStringLiteral("ja.md")));
  EXPECT_TRUE(manual->Text1->toPlainText().contains(headings(manualSource(false)).first()));
}

// The Contents list at the top of each page leads to every section of the page, in order.
TEST_F(HelpMenu, TheContentsListEverySection) {
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "en.md" : "ja.md");
    const QString source = manualSource(english);
    QStringList sections;
    for (const QString& line : source.split(QLatin1Char('\n')))
      if (line.startsWith(QLatin1String("## "))) sections << line.mid(3).trimmed();
    QStringList listed;
    static const QRegularExpression entry(QStringLiteral("^\\d+\\. \\[([^\\]]+)\\]\\(#([^)]+)\\)$"));
    for (const QString& line : source.split(QLatin1Char('\n'))) {
      const auto m = entry.match(line.trimmed());
      if (!m.hasMatch()) continue;
      listed << m.captured(1);
      EXPECT_EQ(m.captured(2), headingAnchor(m.captured(1))) << "the entry leads elsewhere: " << line.toStdString();
    }
    ASSERT_GE(sections.size(), 8);
    EXPECT_EQ(listed, sections);
  }
}

// Japanese is written without spaces between words: where ja.md wraps a sentence between two
// Japanese characters, the window shows the two lines as one, with nothing between them.
TEST_F(HelpMenu, WrappedJapaneseShowsNoSpaceAtTheWrap) {
  auto wide = [](QChar c) { return c.unicode() >= 0x3000 && c.unicode() <= 0xFFEF && !(c.unicode() >= 0xA000 && c.unicode() < 0xF900); };
  // The Japanese characters at the end of a line and at the start of the next.
  struct Wrap {
    QString before, after;
  };
  QList<Wrap> wraps;
  const QStringList lines = manualSource(false).split(QLatin1Char('\n'));
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
    const QString a = lines[i].trimmed(), b = lines[i + 1].trimmed();
    if (a.isEmpty() || b.isEmpty() || a.startsWith(QLatin1Char('#')) || !wide(a.back()) || !wide(b.front())) continue;
    qsizetype from = a.size();
    while (from > 0 && a.size() - from < 4 && wide(a.at(from - 1))) --from;
    qsizetype to = 0;
    while (to < b.size() && to < 4 && wide(b.at(to))) ++to;
    wraps.append({a.mid(from), b.left(to)});
  }
  ASSERT_GE(wraps.size(), 10) << "ja.md is no longer wrapped inside sentences";
  frm_main& m = startIn("Japanese");
  choose(m, m.menu_manual);
  auto* manual = m.findChild<ManualWindow*>();
  ASSERT_NE(manual, nullptr);
  const QString shown = manual->Text1->toPlainText();
  for (const Wrap& w : wraps) {
    EXPECT_TRUE(shown.contains(w.before + w.after)) << "shown apart: " << w.before.toStdString() << " / " << w.after.toStdString();
    EXPECT_FALSE(shown.contains(w.before + QLatin1Char(' ') + w.after)) << "a space at the wrap: " << w.before.toStdString();
  }
}

// The joining itself: only between two Japanese characters, never into a heading or a code
// block, and the spaces the text sets around Latin words and markup stay.
TEST(ManualText, WrappedJapaneseLinesAreJoinedWithoutASpace) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"BMP 形式で用意\nします。", "BMP 形式で用意します。"},
      {"1. 選び (例: ホームフォルダに\n   新しく作った `survey`)。", "1. 選び (例: ホームフォルダに新しく作った `survey`)。"},
      {"一つ目。\n二つ目\nの文。", "一つ目。二つ目の文。"},
      {"English text\nwraps here", "English text\nwraps here"},
      {"ページの\n**テキスト** も", "ページの\n**テキスト** も"},
      {"押します。\n\n次の段落", "押します。\n\n次の段落"},
      {"## 見出し\n本文", "## 見出し\n本文"},
      {"```\nコード\nコード\n```", "```\nコード\nコード\n```"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(joinWrappedJapanese(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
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
