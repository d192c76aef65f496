// A day ends with a sheet open; before the next start something the start needs has gone
// wrong: the settings file cannot be read or cannot be written, the sheet's image is gone,
// the data folder is gone (a card not plugged in). The start says what it could not apply
// and why, in the program's language, writes nothing over the settings and keeps the sheet
// remembered; once the fault is put right, the next start is the day as it was left.
#include "day.h"

#include <QDir>
#include <QFile>

using namespace vantrel;
using namespace vantrel::journey;

namespace {

const std::array<Corner, 4> kFaultSheetCorners{
    {{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"}, {"N", "35", "39", "20"}}};

enum class StartFault { SettingsUnreadable, SettingsUnwritable, SheetImageGone, DataFolderGone };

class StartFaultsJourney : public Day {};

TEST_F(StartFaultsJourney, AStartSaysWhatItCouldNotApplyAndForgetsNothing) {
  struct Case {
    const char* what;
    StartFault fault;
    bool english;
    QStringList said;        // what the one message of the start holds
    bool sheetOpens;         // the settings are applied and the sheet opens all the same
    QString saveRefusal;     // what Save in the basic settings says ("" when it is not tried)
  };
  const QString settei = QDir::toNativeSeparators(program("settei.ini"));
  const Case cases[] = {
      {"unreadable settings, English", StartFault::SettingsUnreadable, true,
       {"The basic settings could not be read, so they were not applied", settei, "Permission denied",
        "nothing is written over it"},
       false, "The basic settings are not saved, as their file cannot be read"},
      {"unreadable settings, Japanese", StartFault::SettingsUnreadable, false,
       {QString::fromUtf8("基本設定を読み込めないため、適用しませんでした"), settei, QString::fromUtf8("上書きしません")},
       false, QString::fromUtf8("基本設定のファイルを読めないため、保存しません")},
      {"unwritable settings, English", StartFault::SettingsUnwritable, true,
       {"The basic settings cannot be saved: " + settei + " (Permission denied)", "They are used as they are"}, true,
       "settei.ini could not be saved."},
      {"unwritable settings, Japanese", StartFault::SettingsUnwritable, false,
       {QString::fromUtf8("基本設定を保存できません: ") + settei + " (Permission denied)"}, true,
       QString::fromUtf8("settei.ini を保存できませんでした。")},
      {"the sheet's image gone, English", StartFault::SheetImageGone, true,
       {"The sheet \"coast\" that was open when Vantrel last ended cannot be opened", QDir::toNativeSeparators(data()),
        "stays remembered"},
       false, QString()},
      {"the sheet's image gone, Japanese", StartFault::SheetImageGone, false,
       {QString::fromUtf8("前回の終了時に開いていた地形図「coast」を開けません"), QDir::toNativeSeparators(data())}, false,
       QString()},
      {"the data folder gone, English", StartFault::DataFolderGone, true,
       {"The folder of the basic settings cannot be found", QDir::toNativeSeparators(data())}, false, QString()},
      {"the data folder gone, Japanese", StartFault::DataFolderGone, false,
       {QString::fromUtf8("基本設定のフォルダが見つかりません"), QDir::toNativeSeparators(data())}, false, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Words& words = c.english ? englishWords() : japaneseWords();
    firstStart(words);
    basicSettings(words, data(), "points");
    registerSheet(words, "coast", kFaultSheetCorners);
    openSheet("coast");
    endProgram();
    const QByteArray settings = test::fileBytes(program("settei.ini"));
    const QByteArray remembered = test::fileBytes(program("open_sheet.txt"));
    ASSERT_FALSE(settings.isEmpty());
    ASSERT_FALSE(remembered.isEmpty());

    {
      // The fault, for the start and everything the user does until the program ends.
      std::optional<test::RefusedReads> unreadable;
      std::optional<test::RefusedSaves> unwritable;
      const QString image = data("coast.BMP"), away = program("coast.BMP.away"), folderAway = data() + ".away";
      if (c.fault == StartFault::SettingsUnreadable) unreadable.emplace(program("settei.ini"));
      if (c.fault == StartFault::SettingsUnwritable) unwritable.emplace(program("settei.ini"));
      if (c.fault == StartFault::SheetImageGone) {
        ASSERT_TRUE(QFile::rename(image, away));
      }
      if (c.fault == StartFault::DataFolderGone) {
        ASSERT_TRUE(QDir().rename(data(), folderAway));
      }

      frm_main& m = startProgram();
      const QStringList told = newMessages();
      ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
      for (const QString& part : c.said) EXPECT_TRUE(told[0].contains(part)) << told[0].toStdString() << "\nlacks: " << part.toStdString();
      EXPECT_FALSE(told[0].contains(words.pleaseSetUp)) << "taken for a first start";
      EXPECT_FALSE(m.Frame2->isVisible()) << "the basic settings are offered as at a first start";
      EXPECT_EQ(programState().current_sheet, c.sheetOpens ? QStringLiteral("coast") : QString());

      if (!c.saveRefusal.isEmpty()) {
        // Save in the basic settings neither replaces the file nor fails without a word.
        chooseMenu({m.menu_file}, m.menu_settei);
        click(m.Command10);
        const QStringList saved = newMessages();
        ASSERT_EQ(saved.size(), 1) << saved.join(" | ").toStdString();
        EXPECT_TRUE(saved[0].contains(c.saveRefusal)) << saved[0].toStdString();
      }
      endProgram();
      EXPECT_EQ(test::fileBytes(program("settei.ini")), settings) << "the settings file was written over";
      EXPECT_EQ(test::fileBytes(program("open_sheet.txt")), remembered) << "the open sheet was forgotten";

      if (c.fault == StartFault::SheetImageGone) {
        ASSERT_TRUE(QFile::rename(away, image));
      }
      if (c.fault == StartFault::DataFolderGone) {
        ASSERT_TRUE(QDir().rename(folderAway, data()));
      }
    }

    // Put right, the next start is the day as it was left, and says nothing.
    startProgram();
    EXPECT_EQ(newMessages(), QStringList{});
    EXPECT_EQ(programState().current_sheet, QStringLiteral("coast")) << "the remembered sheet did not open again";
    endProgram();

    // The next case starts from nothing.
    QDir(data()).removeRecursively();
    QDir().mkpath(data());
    for (const char* f : {"settei.ini", "open_sheet.txt", "Language.set"}) QFile::remove(program(QString::fromLatin1(f)));
  }
}

}  // namespace
