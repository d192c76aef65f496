// `man vantrel`, as the build makes it, in both languages: rendered by man, it names every
// command and every option that `vantrel --help` of the real executable prints in that
// language, and its synopsis lines are the help's.
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

QString run(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Every command the help's synopsis names ("vantrel export-gis ...") and every option.
QSet<QString> commandsIn(const QString& text) {
  QSet<QString> out;
  static const QRegularExpression command(QStringLiteral("(?m)^\\s*(?:\\S+: )?vantrel ([a-z][a-z-]+)\\b"));
  for (auto it = command.globalMatch(text); it.hasNext();) out.insert(it.next().captured(1));
  return out;
}
QSet<QString> optionsIn(const QString& text) {
  QSet<QString> out;
  static const QRegularExpression option(QStringLiteral("(?<![\\w-])(--[a-z][a-z-]*|-o|-h)\\b"));
  for (auto it = option.globalMatch(text); it.hasNext();) out.insert(it.next().captured(1));
  return out;
}

TEST(ManPage, NamesEveryCommandAndOptionOfTheHelpInItsLanguage) {
  if (QStandardPaths::findExecutable(QStringLiteral("man")).isEmpty()) GTEST_SKIP() << "man (man-db) is not installed";
  struct Case {
    const char* language;
    QString page;
  };
  const Case cases[] = {{"English", QStringLiteral(VANTREL_MAN_PAGES "/vantrel.1.gz")},
                        {"Japanese", QStringLiteral(VANTREL_MAN_PAGES "/ja/vantrel.1.gz")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    test::TempHome home;
    {
      QFile f(home.file(QStringLiteral("Language.set")));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(c.language) + "\r\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(v));
    env.insert(QStringLiteral("VANTREL_HOME"), home.path());
    const QString help = run(QStringLiteral(VANTREL_EXE), {QStringLiteral("--help")}, env);
    ASSERT_FALSE(help.isEmpty());

    ASSERT_TRUE(QFile::exists(c.page)) << c.page.toStdString();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("200"));
    QString page = run(QStringLiteral("man"), {QStringLiteral("-E"), QStringLiteral("UTF-8"), QStringLiteral("-l"), c.page}, env);
    ASSERT_FALSE(page.isEmpty());
    // man may set hyphens as U+2010 or U+2212.
    page.replace(QChar(0x2010), QLatin1Char('-')).replace(QChar(0x2212), QLatin1Char('-'));

    const QSet<QString> commands = commandsIn(help);
    EXPECT_EQ(commands, QSet<QString>({"export-gis", "import-gis", "export-sheets", "stereonet"}));
    for (const QString& command : commands)
      EXPECT_TRUE(page.contains(QStringLiteral("vantrel ") + command)) << "the page lacks the command " << command.toStdString();
    const QSet<QString> options = optionsIn(help);
    EXPECT_GE(options.size(), 30);
    for (const QString& option : options) EXPECT_TRUE(optionsIn(page).contains(option)) << "the page lacks " << option.toStdString();
    // The help's first paragraph says in the page what it says on the terminal.
    const QString firstWords = help.section(QStringLiteral("\n\n"), 1, 1).simplified().left(20);
    EXPECT_TRUE(page.simplified().contains(firstWords)) << firstWords.toStdString();
  }
}

}  // namespace
}  // namespace vantrel
