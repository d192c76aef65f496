#pragma once
// A main window started in a private program folder, with helpers to read the files it writes.
#include "core/textfile.h"
#include "shell/frm_main.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace vantrel::test {

// The lines of a file written with CR LF ("" entries for empty lines); the final line end
// adds no entry.
inline QStringList crlfLines(const QString& path) {
  const QByteArray b = fileBytes(path);
  QStringList out = QString::fromLatin1(b).split(QStringLiteral("\r\n"));
  if (!out.isEmpty() && out.back().isEmpty()) out.removeLast();
  return out;
}

class ShellTest : public ::testing::Test {
 protected:
  TempHome home;
  std::unique_ptr<frm_main> w;

  // A start of the program: fresh program-wide state and a new main window.
  frm_main& start() {
    w.reset();
    resetProgramState();
    w = std::make_unique<frm_main>();
    return *w;
  }
  QString file(const QString& name) const { return home.file(name); }
  void writeText(const QString& name, const QByteArray& bytes) const { writeFileBytes(file(name), bytes); }
  // A map folder under the program folder with chisou_men holding the given point files.
  QString makeMapFolder(const QString& name, const QStringList& pointFiles = {}) const {
    const QString folder = file(name);
    QDir().mkpath(folder + QStringLiteral("/chisou_men"));
    for (const QString& f : pointFiles) writeFileBytes(folder + QStringLiteral("/chisou_men/") + f, QByteArray());
    return folder;
  }
  QStringList messages() const { return home.prompter.messages(); }
  // A line of ZUMEI.CSV: code, name, and the WGS-84 corners in fields 10, 11, 15 and 16.
  static QString catalogueRow(const QString& code, const QString& name, const QString& south, const QString& east,
                              const QString& north, const QString& west) {
    QStringList f(16);
    f[0] = code;
    f[1] = name;
    f[9] = south;
    f[10] = east;
    f[14] = north;
    f[15] = west;
    return f.join(QLatin1Char(','));
  }
  // ZUMEI.CSV holding sheet 533946 alone.
  void writeCatalogue533946(const QString& name = QStringLiteral("533946")) const {
    writeLines(file(QStringLiteral("ZUMEI.CSV")),
               {catalogueRow(QStringLiteral("533946"), name, QStringLiteral("354000.0"), QStringLiteral("1395230.0"),
                             QStringLiteral("354500.0"), QStringLiteral("1394500.0"))});
  }
};

}  // namespace vantrel::test
