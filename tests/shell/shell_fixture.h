#pragma once
// A main window started in a private program folder, with helpers to read the files it writes.
#include "shell/frm_main.h"
#include "shell/state/program_state.h"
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
};

}  // namespace vantrel::test
