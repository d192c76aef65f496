/*
 * Gives the program's version, licence and help text, and answers the info options without any
 * window. runInfoOption prints the version or the help on standard output for status 0, and
 * refuseUnknownOption refuses an argument starting with '-' on standard error with status 2. Each
 * returns no value when the argument is not its own, so the caller goes on.
 */
#include "shell/program_info.h"

#include <cstdio>
#include <string_view>

#ifndef VANTREL_VERSION
#error "the build passes VANTREL_VERSION"
#endif

namespace vantrel {
namespace {

// Writes the text as UTF-8 bytes and flushes at once, so the output is out even if the program
// ends right after.
void print(FILE* to, const QString& text) {
  const QByteArray b = text.toUtf8();
  std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), to);
  std::fflush(to);
}

}  // namespace

QString programVersion() { return QStringLiteral(VANTREL_VERSION); }

QString programLicence(bool english) {
  return english ? QStringLiteral("Copyright © 2026 The Vantrel developers. All rights reserved.\n"
                                  "Proprietary software: use and copying as agreed with the developers.")
                 : QStringLiteral("Copyright © 2026 The Vantrel developers. All rights reserved.\n"
                                  "プロプライエタリ・ソフトウェアです。利用と複製は開発者との取り決めに従います。");
}

QString commandLineHelp(bool english) {
  // Made at build time from the text the manual page is made from (shell/help/).
  static const char kEnglish[] =
#include "help_en.inc"
      ;
  static const char kJapanese[] =
#include "help_ja.inc"
      ;
  return QString::fromUtf8(english ? kEnglish : kJapanese);
}

std::optional<int> runInfoOption(int argc, char** argv, bool english) {
  // Only argv[1] is looked at; with no argument there is nothing to answer.
  if (argc < 2) return std::nullopt;
  const std::string_view a = argv[1];
  if (a == "--version") {
    print(stdout, QStringLiteral("vantrel %1\n").arg(programVersion()));
    return 0;
  }
  if (a == "--help" || a == "-h") {
    print(stdout, commandLineHelp(english));
    return 0;
  }
  return std::nullopt;
}

std::optional<int> refuseUnknownOption(const QString& argument, bool english) {
  // A bare "-" also counts as an option and is refused.
  if (!argument.startsWith(QLatin1Char('-'))) return std::nullopt;
  print(stderr, english ? QStringLiteral("vantrel: unknown option: %1\nSee vantrel --help.\n").arg(argument)
                        : QStringLiteral("vantrel: 知らないオプションです: %1\nvantrel --help を見て下さい。\n").arg(argument));
  return 2;
}

}  // namespace vantrel
