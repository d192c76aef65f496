#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantrel::test {

TempHome::TempHome() : oldHome_(qgetenv("VANTREL_HOME")) {
  qputenv("VANTREL_HOME", dir_.path().toLocal8Bit());
  setPrompter(&prompter);
}

TempHome::~TempHome() {
  setPrompter(nullptr);
  qputenv("VANTREL_HOME", oldHome_);
}

QString TempHome::file(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

void writeFileBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

}  // namespace vantrel::test
