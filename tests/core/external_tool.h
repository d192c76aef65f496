#pragma once
// Runs one of PROJ's command-line programs as an independent check. The install script
// provides them, so a missing program fails the test instead of skipping it.
#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace vantrel::test {

// Feeds `input` lines to `program args...` and returns its output split into numbers per
// line; empty when the program is missing or failed (the test has failed then).
inline std::vector<std::vector<double>> runNumberTool(const QString& program, const QStringList& args,
                                                      const QStringList& input) {
  const QString exe = QStandardPaths::findExecutable(program);
  if (exe.isEmpty()) {
    ADD_FAILURE() << program.toStdString() << " is not installed; scripts/install-deps.sh installs proj-bin";
    return {};
  }
  QProcess p;
  p.start(exe, args);
  if (!p.waitForStarted(30000)) {
    ADD_FAILURE() << program.toStdString() << " did not start";
    return {};
  }
  p.write((input.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLatin1());
  p.closeWriteChannel();
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return {};
  }
  std::vector<std::vector<double>> rows;
  const QString out = QString::fromLatin1(p.readAllStandardOutput());
  for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    std::vector<double> row;
    for (const QString& t : line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
      bool ok = false;
      const double v = t.toDouble(&ok);
      if (!ok) {
        ADD_FAILURE() << program.toStdString() << " wrote an unexpected line: " << line.toStdString();
        return {};
      }
      row.push_back(v);
    }
    rows.push_back(row);
  }
  if (rows.size() != static_cast<size_t>(input.size()))
    ADD_FAILURE() << program.toStdString() << " answered " << rows.size() << " lines for " << input.size();
  return rows;
}

}  // namespace vantrel::test
