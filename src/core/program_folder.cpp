#include "core/program_folder.h"

#include "core/paths.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace vantrel {

QString programFolder() {
  const QString home = qEnvironmentVariable("VANTREL_HOME");
  if (!home.isEmpty()) return home;
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QStringLiteral(".");
}

QString programFile(const QString& name) { return joinPath(programFolder(), name); }

QString shippedFile(const QString& name) {
  const QString own = programFile(name);
  if (QFileInfo(own).size() > 0 || !QCoreApplication::instance()) return own;
  return joinPath(QCoreApplication::applicationDirPath(), name);
}

}  // namespace vantrel
