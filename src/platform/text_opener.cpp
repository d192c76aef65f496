#include "platform/text_opener.h"

#include "platform/opener.h"
#include "platform/text_note_window.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace vantrel {
namespace {

// The desktop has a program for this kind of file: xdg-mime names its launcher. Without
// one, xdg-open would start, find nothing and end unseen.
bool desktopOpens(const QString& path) {
  const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (xdgOpen.isEmpty() || xdgMime.isEmpty()) return false;
  const QString kind = QMimeDatabase().mimeTypeForFile(path).name();
  QProcess q;
  q.setProgram(xdgMime);
  q.setArguments({QStringLiteral("query"), QStringLiteral("default"), kind});
  q.setStandardInputFile(QProcess::nullDevice());
  q.start();
  if (!q.waitForFinished(5000)) {
    q.kill();
    q.waitForFinished(1000);
    return false;
  }
  if (q.exitStatus() != QProcess::NormalExit || q.exitCode() != 0) return false;
  if (QString::fromLocal8Bit(q.readAllStandardOutput()).trimmed().isEmpty()) return false;
  return launchProgram(xdgOpen, {path}, QFileInfo(path).absolutePath());
}

// $VISUAL, else $EDITOR, as a program and its arguments; empty when neither names a
// program found on the PATH.
QStringList userEditor() {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    QStringList words = QProcess::splitCommand(qEnvironmentVariable(name));
    if (words.isEmpty()) continue;
    const QString program = QStandardPaths::findExecutable(words.first());
    if (program.isEmpty()) continue;
    words.first() = program;
    return words;
  }
  return {};
}

// The editor in the desktop's terminal: a program started from the menu has none of its own.
bool startUserEditor(const QString& path) {
  const QStringList editor = userEditor();
  if (editor.isEmpty()) return false;
  const QString terminal = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
  if (terminal.isEmpty()) return false;
  return launchProgram(terminal, QStringList{QStringLiteral("-e")} + editor + QStringList{path},
                       QFileInfo(path).absolutePath());
}

}  // namespace

bool isTextDocument(const QString& path) {
  const QFileInfo fi(path);
  return fi.isFile() && fi.suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0 && !isProgramFile(path);
}

TextOpenedBy openTextFile(const QString& path, bool english) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  if (documentOpenHooked() ? openWithHook(QUrl::fromLocalFile(absolute)) : desktopOpens(absolute))
    return TextOpenedBy::Desktop;
  if (startUserEditor(absolute)) return TextOpenedBy::Editor;
  showTextNoteWindow(absolute, english);
  return TextOpenedBy::OwnWindow;
}

}  // namespace vantrel
