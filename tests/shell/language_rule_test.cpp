// One rule for the program's language: whatever Language.set holds (or its absence), the main
// window, the sheet catalogue, the clinometer window and the commands all speak the same
// language.
#include "devices/tiltrak_read2.h"
#include "maps/sheet_catalogue.h"
#include "headless_run.h"
#include "shell_fixture.h"
#include "state/program_language.h"

#include "core/textfile.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <functional>
#include <optional>

#include <sys/stat.h>

namespace vantrel {
namespace {

class LanguageRule : public test::ShellTest {};

// Whether a text holds Japanese (kana or kanji).
bool speaksJapanese(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x3040 && c.unicode() <= 0x9fff) return true;
  return false;
}

// What a command of the real executable writes on the terminal, in the folder `home`.
QString commandSays(const QString& home, const QStringList& args) {
  const test::HeadlessRun r = test::runHeadless(home, args);
  return r.out + r.err;
}

TEST_F(LanguageRule, EveryReaderOfLanguageSetSpeaksTheSameLanguage) {
  struct Case {
    std::optional<QByteArray> file;  // none: no Language.set
    bool japanese;
  };
  const Case cases[] = {
      {std::nullopt, false},
      {QByteArray(), false},
      {QByteArray("Japanese\r\n"), true},
      {QByteArray("japanese\r\n"), true},
      {QByteArray(" JAPANESE ,more\r\n"), true},
      {QByteArray("\"Japanese\""), true},
      {QByteArray("English\r\n"), false},
      {QByteArray("english\r\n"), false},
      {QByteArray("Deutsch\r\n"), false},
      {QByteArray("\xff\xfe", 2), false},
  };
  for (const Case& c : cases) {
    const std::string name = c.file ? c.file->toStdString() : std::string("(no file)");
    auto putFile = [&] {
      QFile::remove(file(QStringLiteral("Language.set")));
      if (c.file) writeText(QStringLiteral("Language.set"), *c.file);
    };
    const QString word = c.japanese ? QStringLiteral("Japanese") : QStringLiteral("English");

    putFile();
    EXPECT_EQ(folderLanguage(), word) << name;

    // The commands read the folder before any window: each run finds the file as written.
    EXPECT_EQ(speaksJapanese(commandSays(home.path(), {"--help"})), c.japanese) << name << " help";
    EXPECT_EQ(speaksJapanese(commandSays(home.path(), {"stereonet", "--zzz"})), c.japanese) << name << " stereonet";
    EXPECT_EQ(speaksJapanese(commandSays(home.path(), {"export-gis", "--zzz"})), c.japanese) << name << " export-gis";
    EXPECT_EQ(speaksJapanese(commandSays(home.path(), {"import-gis", "--zzz"})), c.japanese) << name << " import-gis";

    putFile();
    programState().language_mode = QStringLiteral("other");
    readLanguageSetting();
    EXPECT_EQ(programState().language_mode, word) << name << " sheet catalogue";

    putFile();
    {
      programState().language_mode = QStringLiteral("other");
      Tiltrak_Read2 t;
      t.serialDeviceList = [] { return QStringList(); };
      t.show();
      EXPECT_EQ(programState().language_mode, word) << name << " clinometer";
      EXPECT_EQ(t.Command17->text(), c.japanese ? QString::fromUtf8("閉じる") : QStringLiteral("Close")) << name;
    }

    putFile();
    frm_main& m = start();
    const ProgramState& st = programState();
    EXPECT_EQ(st.language_mode, word) << name << " main window";
    EXPECT_EQ(st.japanese(), c.japanese) << name;
    EXPECT_NE(st.japanese(), st.english()) << name;
    EXPECT_EQ(m.Check2->text(), c.japanese ? QString::fromUtf8("地点番号を表示") : QStringLiteral("PointNoDisp")) << name;
    EXPECT_EQ(m.area_mark_name, c.japanese ? QString::fromUtf8("範囲") : QStringLiteral("Area")) << name;
    // The file is written back in the one spelling.
    EXPECT_EQ(test::fileBytes(file(QStringLiteral("Language.set"))), word.toLatin1() + "\r\n") << name;
  }
}

// A Language.set that is there but cannot be read (a folder, a FIFO, a file past the bound
// of a text file) names no language: the program speaks English, as without one.
TEST_F(LanguageRule, ALanguageSetThatCannotBeReadGivesEnglish) {
  const struct {
    const char* name;
    std::function<void(const QString&)> make;
  } cases[] = {
      {"a folder", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }},
      {"a FIFO", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
      {"past the bound",
       [](const QString& path) {
         QFile f(path);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write("Japanese\r\n");
         ASSERT_TRUE(f.resize(kTextFileLimit + 1));  // sparse: no disk taken
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = file(QStringLiteral("Language.set"));
    QDir(path).removeRecursively();
    QFile::remove(path);
    c.make(path);
    EXPECT_EQ(folderLanguage(), QStringLiteral("English"));
    EXPECT_FALSE(speaksJapanese(commandSays(home.path(), {"export-gis", "--zzz"})));
  }
  QDir(file(QStringLiteral("Language.set"))).removeRecursively();
  QFile::remove(file(QStringLiteral("Language.set")));
}

// The words the program's state may hold: japanese() and english() answer by the same rule
// and are complements.
TEST_F(LanguageRule, StateWordsAreReadByTheSameRule) {
  const struct {
    const char* word;
    bool japanese;
  } cases[] = {{"Japanese", true}, {"japanese", true}, {" JAPANESE", true}, {"English", false},
               {"english", false}, {"", false},        {"Nihongo", false}};
  for (const auto& c : cases) {
    programState().language_mode = QString::fromLatin1(c.word);
    EXPECT_EQ(programState().japanese(), c.japanese) << c.word;
    EXPECT_EQ(programState().english(), !c.japanese) << c.word;
    EXPECT_EQ(languageOfWord(QString::fromLatin1(c.word)), c.japanese ? "Japanese" : "English") << c.word;
  }
}

}  // namespace
}  // namespace vantrel
