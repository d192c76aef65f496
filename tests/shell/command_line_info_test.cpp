// `vantrel --version` and `vantrel --help` on the real executable: printed on the terminal,
// with no display and no message box, in the program folder's language; `--help` names every
// option the commands take.
#include "core/textfile.h"
#include "shell/program_info.h"
#include "support/test_env.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include "headless_run.h"

namespace vantrel {
namespace {

using Finished = test::HeadlessRun;

// The executable with no display at all: a window or message box would abort it.
Finished runProgram(const QString& home, const QStringList& args) { return test::runHeadless(home, args); }

// Every option a usage text names: "--word" and "-o".
QSet<QString> optionsIn(const QString& text) {
  QSet<QString> out;
  static const QRegularExpression option(QStringLiteral("(?<![\\w-])(--[a-z][a-z-]*|-o)\\b"));
  for (auto it = option.globalMatch(text); it.hasNext();) out.insert(it.next().captured(1));
  return out;
}

TEST(CommandLineInfo, VersionAndHelpNeedNoDisplay) {
  struct Case {
    const char* language;  // Language.set ("" for none: English)
    QStringList args;
    QString expectedStart;
  };
  const std::vector<Case> cases = {
      {"", {"--version"}, "vantrel " VANTREL_PROJECT_VERSION "\n"},
      {"Japanese", {"--version"}, "vantrel " VANTREL_PROJECT_VERSION "\n"},
      {"", {"--help"}, "Usage: vantrel [FILE]\n"},
      {"English", {"-h"}, "Usage: vantrel [FILE]\n"},
      {"Japanese", {"--help"}, QStringLiteral("使い方: vantrel [ファイル]\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString() + " " + c.language);
    test::TempHome home;
    if (*c.language) {
      ASSERT_TRUE(writeLines(home.file("Language.set"), {QString::fromLatin1(c.language)}));
    }
    const Finished r = runProgram(home.path(), c.args);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(c.expectedStart)) << r.out.toStdString();
    EXPECT_EQ(r.err, QString());
  }
}

// The commands' own usage lines are the truth; the program's help names each of their options.
TEST(CommandLineInfo, HelpNamesEveryOptionOfEveryCommand) {
  test::TempHome home;
  for (const bool english : {true, false}) {
    ASSERT_TRUE(writeLines(home.file("Language.set"), {english ? QStringLiteral("English") : QStringLiteral("Japanese")}));
    const QString help = runProgram(home.path(), {"--help"}).out;
    for (const QString command : {"export-gis", "export-sheets", "stereonet", "import-gis"}) {
      SCOPED_TRACE(command.toStdString() + (english ? " English" : " Japanese"));
      EXPECT_TRUE(help.contains("vantrel " + command));
      const Finished usage = runProgram(home.path(), {command, "--help"});
      ASSERT_EQ(usage.status, 0) << usage.err.toStdString();
      const QSet<QString> options = optionsIn(usage.out);
      EXPECT_GE(options.size(), 4) << usage.out.toStdString();
      for (const QString& o : options) EXPECT_TRUE(help.contains("  " + o + " ")) << o.toStdString() << " is not described";
    }
    for (const char* own : {"--help", "--version"}) EXPECT_TRUE(help.contains(QLatin1String(own)));
  }
}

// An option the program does not know is said on the terminal; it is never taken for a file.
TEST(CommandLineInfo, AnUnknownOptionIsRefusedOnTheTerminal) {
  test::TempHome home;
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VANTREL_HOME"), home.path());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(VANTREL_EXE), {QStringLiteral("--verison")});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 2);
  EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("unknown option: --verison")));
  EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
}

}  // namespace
}  // namespace vantrel
