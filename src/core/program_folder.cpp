#include "core/program_folder.h"

#include "core/folders.h"
#include "core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>

namespace vantrel {
namespace {
QString installedShare() {
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vantrel"));
}
}  // namespace

bool isInstalled() {
  if (!QCoreApplication::instance()) return false;
  // Asked on every look-up of a settings file: the answer is kept for the executable's folder.
  static QString askedFor;
  static bool installed = false;
  const QString dir = QCoreApplication::applicationDirPath();
  if (dir != askedFor) {
    askedFor = dir;
    installed = QFileInfo(installedShare()).isDir();
  }
  return installed;
}

namespace {
// Made once per run (and again should the folder change), for the user alone: a command run
// before the window was ever opened finds it as the window does. Asked from any thread.
void madeOnce(const QString& folder) {
  static std::mutex one;
  static QString made;
  const std::lock_guard<std::mutex> lock(one);
  if (made != folder && makeFolders(folder)) made = folder;
}
}  // namespace

QString programFolder() {
  const QString home = qEnvironmentVariable("VANTREL_HOME");
  if (!home.isEmpty()) {
    madeOnce(home);
    return home;
  }
  if (!QCoreApplication::instance()) return QStringLiteral(".");
  if (!isInstalled()) return QCoreApplication::applicationDirPath();
  // The user's data folder; QStandardPaths reads XDG_DATA_HOME (default ~/.local/share).
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const QString folder = joinPath(data.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : data,
                                  QStringLiteral("vantrel"));
  madeOnce(folder);
  return folder;
}

QString programFile(const QString& name) { return joinPath(programFolder(), name); }

QString shippedFolder() {
  if (!QCoreApplication::instance()) return QStringLiteral(".");
  return isInstalled() ? installedShare() : QCoreApplication::applicationDirPath();
}

QString shippedFile(const QString& name) {
  const QString own = programFile(name);
  if (QFileInfo(own).size() > 0 || !QCoreApplication::instance()) return own;
  return joinPath(shippedFolder(), name);
}

}  // namespace vantrel
