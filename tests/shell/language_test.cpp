/*
 * Tests that the main window's captions, visibility and enabled states follow the language in
 * Language.set, both at start and when the language menu switches it. Each test may write
 * Language.set, then starts frm_main through the ShellTest fixture. It checks widget texts, which
 * controls are hidden or enabled, programState().language_mode, and the file as rewritten after
 * reading. The switching tests call menu_Japanese_Click, menu_English_Click and Language_set. They
 * check that texts the program wrote since are kept, that registered language hooks receive the
 * new language, and that a set is made again only when it would change something. The last test
 * runs the real QtPrompter, with a timer that reads and presses the message-box buttons.
 */
#include "platform/prompter.h"
#include "shell_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using namespace vantrel;
using vantrel::test::fileBytes;

namespace {

// Adds nothing to ShellTest; it only gives these tests their own suite name.
class Language : public test::ShellTest {};

// Builds the Japanese expectations explicitly from UTF-8 bytes, so they compare equal to the
// captions the window sets.
const QString J(const char* s) { return QString::fromUtf8(s); }

}  // namespace

// No Language.set is written, so the start is English. The Japanese-only controls Command38,
// Command39 and Check4 stay hidden and Command24 stays disabled.
TEST_F(Language, EnglishStart) {
  frm_main& m = start();
  EXPECT_EQ(m.Label1[0]->text(), QString("Map"));
  EXPECT_EQ(m.Label4->text(), QString("MAP Select"));
  EXPECT_EQ(m.Check2->text(), QString("PointNoDisp"));
  EXPECT_EQ(m.Check8->text(), QString("RootShow"));
  EXPECT_EQ(m.Frame2->title(), QString("Basic Setting"));
  EXPECT_EQ(m.Command10->text(), QString("Save"));
  EXPECT_EQ(m.Command38->text(), QString("PDA Area Cutting"));
  EXPECT_EQ(m.Main_act[0]->toolTip(), QString("Preserve the range of the display. "));
  EXPECT_TRUE(m.Command38->isHidden());
  EXPECT_TRUE(m.Command39->isHidden());
  EXPECT_TRUE(m.Check4->isHidden());
  EXPECT_FALSE(m.Command24->isEnabled());
  // menu_keiro is a submenu, so its visibility is read through its menuAction; menu_PDA is checked
  // as an action directly.
  EXPECT_FALSE(m.menu_keiro->menuAction()->isVisible());
  EXPECT_FALSE(m.menu_PDA->isVisible());
  EXPECT_TRUE(m.menu_dc_read->isVisible());
  EXPECT_EQ(m.mnu_sinki->text(), QString("NewPosition"));
  EXPECT_EQ(m.mnu_henkou->text(), QString("Change"));
  EXPECT_EQ(m.mnu_del->text(), QString("Delete"));
  EXPECT_EQ(m.Label12[0]->text(), QString("Latitude"));
  EXPECT_EQ(m.Label12[3]->text(), QString("Longitude"));
  EXPECT_TRUE(m.menu_English->isChecked());
  EXPECT_FALSE(m.menu_Japanese->isChecked());
}

TEST_F(Language, JapaneseStart) {
  // Written with CRLF, the same line end the program writes back (see EnglishToJapanese).
  writeText("Language.set", "Japanese\r\n");
  frm_main& m = start();
  EXPECT_EQ(m.Label4->text(), J("地形図選択"));
  EXPECT_EQ(m.Check2->text(), J("地点番号を表示"));
  EXPECT_EQ(m.Check8->text(), J("経路表示"));
  EXPECT_EQ(m.Frame2->title(), J("基本設定"));
  EXPECT_EQ(m.Check11->text(), J("地形を標高点で作成する。"));
  EXPECT_EQ(m.Label12[0]->text(), J("緯度"));
  EXPECT_EQ(m.Label12[2]->text(), J("経度"));
  // area_mark_name is plain data rather than a widget, yet it also follows the language.
  EXPECT_EQ(m.area_mark_name, J("範囲"));
  EXPECT_FALSE(m.Command38->isHidden());
  EXPECT_FALSE(m.Check4->isHidden());
  EXPECT_TRUE(m.Command24->isEnabled());
  EXPECT_TRUE(m.menu_keiro->menuAction()->isVisible());
  EXPECT_TRUE(m.menu_web_henkann->isVisible());
  EXPECT_FALSE(m.menu_web_henkann->isEnabled()) << "the web map item stays greyed";
  EXPECT_EQ(m.mnu_sinki->text(), J("観測点新規登録"));
}

TEST_F(Language, EnglishToJapaneseShowsTheWholeJapaneseSet) {
  frm_main& m = start();
  m.menu_Japanese_Click();
  // The switch rewrites Language.set as exactly the chosen word followed by CRLF.
  EXPECT_EQ(fileBytes(file("Language.set")), QByteArray("Japanese\r\n"));
  EXPECT_TRUE(m.menu_Japanese->isChecked());
  EXPECT_FALSE(m.menu_English->isChecked());
  EXPECT_EQ(programState().language_mode, QString("Japanese"));
  // Captions the Japanese set does not write are back as built.
  EXPECT_EQ(m.Label4->text(), J("地形図選択"));
  EXPECT_EQ(m.Check8->text(), J("経路表示"));
  EXPECT_EQ(m.Frame2->title(), J("基本設定"));
  EXPECT_EQ(m.Command10->text(), J("保存"));
  EXPECT_EQ(m.menu_3D->title(), J("３D設定"));
  EXPECT_EQ(m.menu_keiro->title(), J("経路表示選択設定"));
  EXPECT_EQ(m.mnu_sinki->text(), J("観測点新規登録"));
  EXPECT_FALSE(m.Check4->isHidden());
  // Written by the Japanese set:
  EXPECT_EQ(m.Check2->text(), J("地点番号を表示"));
  EXPECT_EQ(m.menu_file->title(), J("ファイル"));
  EXPECT_EQ(m.menu_dc_read->text(), J("デジタルクリノメータデータ読み込み"));
  EXPECT_FALSE(m.Command38->isHidden());
  EXPECT_FALSE(m.Command39->isHidden());
  EXPECT_TRUE(m.Command24->isEnabled());
  EXPECT_TRUE(m.menu_keiro->menuAction()->isVisible());
  // Streams each action's objectName, so a failure names the action that is still hidden.
  for (QAction* a : {m.menu_chikeizu_tuika, m.menu_PDAbunkatu, m.menu_PDAkiridasi, m.menu_bunkatu, m.menu_PDA})
    EXPECT_TRUE(a->isVisible()) << a->objectName().toStdString();
}

// The Japanese switch leaves Label35 as the program last wrote it. Switching back to English
// writes the English caption over whatever the label holds.
TEST_F(Language, ASwitchKeepsTextsTheProgramWroteSince) {
  frm_main& m = start();
  // The 3D panel's hint is an English-set caption; a text written in its place later stays.
  m.Label35->setText(QString("2 corners picked"));
  m.menu_Japanese_Click();
  EXPECT_EQ(m.Label35->text(), QString("2 corners picked"));
  m.Label35->setText(QString("English set text"));
  m.menu_English_Click();
  EXPECT_EQ(m.Label35->text(), QString("Please Area Select on mouse"));
}

// A switch from Japanese to English gives the same state as an English start. Switching to
// Japanese again shows the Japanese-only controls once more.
TEST_F(Language, JapaneseToEnglishEqualsAnEnglishStart) {
  writeText("Language.set", "Japanese\r\n");
  frm_main& m = start();
  m.menu_English_Click();
  EXPECT_EQ(fileBytes(file("Language.set")), QByteArray("English\r\n"));
  EXPECT_TRUE(m.menu_English->isChecked());
  EXPECT_FALSE(m.menu_Japanese->isChecked());
  EXPECT_EQ(m.Label4->text(), QString("MAP Select"));
  EXPECT_TRUE(m.Check4->isHidden());
  EXPECT_TRUE(m.Command38->isHidden());
  EXPECT_FALSE(m.menu_keiro->menuAction()->isVisible());
  EXPECT_EQ(m.area_mark_name, QString("Area"));
  m.menu_Japanese_Click();
  EXPECT_FALSE(m.Command38->isHidden());
  EXPECT_TRUE(m.Command24->isEnabled());
  EXPECT_TRUE(m.menu_keiro->menuAction()->isVisible());
}

// Each row gives the bytes written to Language.set before a start, the mode read from them, the
// bytes the start writes back, and the Check2 caption that results.
TEST_F(Language, FileContents) {
  struct Case {
    QByteArray file;
    QString mode;
    QByteArray written;
    QString check2;
  };
  // Only the first field counts ("Japanese,more text"), quotes are stripped, and case is ignored
  // ("japanese"). An empty file, an unknown word, or two bytes that form no word all fall back to
  // English, and the file is rewritten in its normal form.
  for (const Case& c : {Case{"Japanese,more text\r\n", "Japanese", "Japanese\r\n", J("地点番号を表示")},
                        Case{"\"English\"\r\n", "English", "English\r\n", "PointNoDisp"},
                        Case{"japanese\r\n", "Japanese", "Japanese\r\n", J("地点番号を表示")},
                        Case{"", "English", "English\r\n", "PointNoDisp"},
                        Case{"Deutsch\r\n", "English", "English\r\n", "PointNoDisp"},
                        Case{QByteArray("\xff\xfe", 2), "English", "English\r\n", "PointNoDisp"}}) {
    writeText("Language.set", c.file);
    // A new start follows each file written, so every row is read exactly as a fresh start would
    // read it.
    frm_main& m = start();
    EXPECT_EQ(programState().language_mode, c.mode) << c.file.toStdString();
    EXPECT_EQ(fileBytes(file("Language.set")), c.written);
    EXPECT_EQ(m.Check2->text(), c.check2);
    EXPECT_EQ(m.area_mark_name, c.mode == "Japanese" ? J("範囲") : QString("Area"));
  }
  // Another word is English: the English request for the missing settings.
  writeText("Language.set", "Deutsch\r\n");
  frm_main& m = start();
  // With an unknown word the request for the missing basic settings comes in English, and Frame2
  // (titled "Basic Setting" in English) is shown.
  m.Form_Activate();
  EXPECT_EQ(messages(), QStringList{"Please Do [BasicSetting]"});
  EXPECT_FALSE(m.Frame2->isHidden());
}

// Each hook added through addLanguageHook receives the language name on every switch, in the order
// of the switches.
TEST_F(Language, LaterPanelsAddTheirCaptions) {
  frm_main& m = start();
  QStringList seen;
  m.addLanguageHook([&](const QString& lang) { seen << lang; });
  m.menu_Japanese_Click();
  m.menu_English_Click();
  EXPECT_EQ(seen, (QStringList{"Japanese", "English"}));
}

// A caption set of the language in force is made again whenever it would change something:
// a caption the program wrote since, or a panel whose captions have not been set yet.
TEST_F(Language, ASetOfTheSameLanguageStillSetsWhatChangedSince) {
  struct Case {
    const char* language;
    const char* expected;
  };
  // The same sequence runs for each language: the expected text is that language's caption for
  // Check5.
  for (const Case& c : {Case{"English", "PointDisp"}, Case{"Japanese", "地点表示"}}) {
    SCOPED_TRACE(c.language);
    writeText("Language.set", QByteArray(c.language) + "\r\n");
    frm_main& m = start();
    // Simulates the program writing into Check5 after the caption set was made.
    m.Check5->setText(QStringLiteral("written since"));
    m.Language_set();
    EXPECT_EQ(m.Check5->text(), J(c.expected));
    QStringList seen;
    m.addLanguageHook([&](const QString& lang) { seen << lang; });
    // The hook added since counts as a panel whose captions are not yet set, so this set runs once
    // and passes it the language.
    m.Language_set();
    EXPECT_EQ(seen, QStringList{QString::fromLatin1(c.language)}) << "a panel added since gets its captions";
    // Nothing has changed since the last set, so the hook is not called a second time.
    m.Language_set();
    EXPECT_EQ(seen.size(), 1) << "a set that changes nothing is not made again";
    EXPECT_EQ(m.Check5->text(), J(c.expected));
  }
}

// The real message box names its buttons in the program's language, as the texts of the
// questions (はい/いいえ/キャンセル) do.
TEST_F(Language, MessageBoxButtonsSpeakTheProgramsLanguage) {
  struct Case {
    const char* language;
    QStringList buttons;
    QString listButton;  // the details button of a list too long for the screen, shown open
  } cases[] = {{"Japanese", {J("はい"), J("いいえ"), J("キャンセル")}, J("詳細を隠す")},
               {"English", {"Yes", "No", "Cancel"}, "Hide Details..."}};
  for (const Case& c : cases) {
    writeText("Language.set", QByteArray(c.language) + "\r\n");
    start();
    // The real prompter replaces the fixture's recording one for this case. It is put back before
    // the assertions, so a failed expectation does not leave it installed.
    QtPrompter real;
    setPrompter(&real);
    QStringList shown;
    QTimer answer;
    // Runs every 5 ms. It returns until a QMessageBox is the visible modal widget. It then records
    // the standard buttons in the order Yes, No, Cancel, Ok, followed by any ActionRole button
    // such as the details toggle, and presses one.
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      for (auto b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok})
        if (QAbstractButton* button = box->button(b)) shown << button->text();
      for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::ActionRole) shown << button->text();
      // The user presses the one named "No" in the program's language, else OK.
      QTest::mouseClick(box->button(box->button(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok), Qt::LeftButton);
    });
    answer.start(5);
    // The question has Yes, No and Cancel, so the timer presses No; that is the answer checked
    // below.
    const MsgAnswer a = prompter().message("?", QString(), MsgButtons::YesNoCancel, MsgIcon::Question);
    // A header line plus 300 rows, long enough for the message box to show its details button
    // open.
    QStringList lines{"Not registered:"};
    for (int i = 1; i <= 300; ++i) lines << QStringLiteral("row %1").arg(i);
    // This message has only OK, which the timer presses after recording it and the details button.
    prompter().message(lines.join('\n'));
    answer.stop();
    setPrompter(&home.prompter);
    // The expected list is the three question buttons, then OK and the details button from the
    // long message, all in the program's language.
    EXPECT_EQ(shown, c.buttons + QStringList({"OK", c.listButton})) << c.language;
    EXPECT_EQ(a, MsgAnswer::No) << c.language;
  }
}
