#pragma once
// Helpers every test area uses: a temporary program folder per test and a scripted prompter.
#include "platform/prompter.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace vantrel::test {

// Points VANTREL_HOME at a fresh temporary folder for the lifetime of the object and
// installs a scripted prompter.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  QString path() const { return dir_.path(); }
  QString file(const QString& name) const;
  ScriptedPrompter prompter;

 private:
  QTemporaryDir dir_;
  QByteArray oldHome_;
};

// Raw bytes of a file ("" when missing).
QByteArray fileBytes(const QString& path);
// Writes raw bytes, creating folders on the way.
void writeFileBytes(const QString& path, const QByteArray& bytes);

}  // namespace vantrel::test
