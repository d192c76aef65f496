#include "core/program_folder.h"

#include "core/paths.h"

#include <QCoreApplication>

namespace vantrel {

QString programFolder() {
  const QString home = qEnvironmentVariable("VANTREL_HOME");
  if (!home.isEmpty()) return home;
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QStringLiteral(".");
}

QString programFile(const QString& name) { return joinPath(programFolder(), name); }

}  // namespace vantrel
