#pragma once
// The real executable run with no display at all (a window or message box would abort it),
// in the program folder `home`.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vantrel::test {

struct HeadlessRun {
  int status = -1;  // -1: did not end by itself within a minute, or crashed
  QString out, err;
};

inline HeadlessRun runHeadless(const QString& home, const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(v));
  env.insert(QStringLiteral("VANTREL_HOME"), home);
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(VANTREL_EXE), args);
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return {};
  }
  HeadlessRun r;
  r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

}  // namespace vantrel::test
