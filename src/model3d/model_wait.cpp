/*
 * Waits, without blocking, for the modeller's completion file while watching the modeller's
 * process. start records the file's earlier time and takes the process. Timer4 then calls
 * Timer4_Timer every 500 ms, which ends the wait on a new file time, an ended process or tickLimit
 * ticks, emitting ticked or ended. Processes no longer waited for that still run become children
 * of this object and delete themselves when they finish.
 */
#include "model3d/model_wait.h"

#include "core/textfile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace vantrel {

QString resultTimeText(const QString& path) {
  const QFileInfo fi(path);
  if (!fi.exists() || fi.size() <= 0) return QString();
  return fi.lastModified().toString(Qt::ISODateWithMs);
}

ModelWait::ModelWait(QObject* parent) : QObject(parent) {
  // With 500 ms ticks, the tickLimit of 14400 is two hours.
  Timer4.setInterval(500);
  connect(&Timer4, &QTimer::timeout, this, [this] { Timer4_Timer(); });
}

ModelWait::~ModelWait() {
  // The program ends: the modellers go on; their processes are let go, not killed.
  Timer4.stop();
  leaveRunning();
  // Running children lose their parent so they outlive this object; finished ones stay and are
  // deleted with it.
  for (QProcess* p : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
    if (p->state() == QProcess::NotRunning) continue;
    p->disconnect(this);
    p->setParent(nullptr);
  }
}

void ModelWait::leaveRunning() {
  if (!process_) return;
  // A running process is kept as a direct child, which is how leftRunning finds it later.
  QProcess* p = process_.release();
  if (p->state() == QProcess::NotRunning) {
    delete p;
    return;
  }
  p->setParent(this);
  connect(p, &QProcess::finished, p, &QObject::deleteLater);
}

QList<QProcess*> ModelWait::leftRunning() const {
  QList<QProcess*> out;
  for (QProcess* p : findChildren<QProcess*>(Qt::FindDirectChildrenOnly))
    if (p->state() != QProcess::NotRunning) out << p;
  return out;
}

QString ModelWait::modelFolderOf(const QProcess& p) {
  const QString arg = p.arguments().value(0);
  const qsizetype comma = arg.lastIndexOf(QLatin1Char(','));
  // cleanPath makes "a/b/" and "a/b" compare equal; no argument or no comma gives "".
  return comma >= 0 ? QDir::cleanPath(arg.left(comma)) : QString();
}

QStringList ModelWait::runningModelFolders() const {
  QStringList out;
  if (process_ && process_->state() != QProcess::NotRunning) out << modelFolderOf(*process_);
  for (const QProcess* p : leftRunning()) out << modelFolderOf(*p);
  return out;
}

void ModelWait::start(const QString& recordedTime, std::unique_ptr<QProcess> process) {
  Timer4.stop();
  leaveRunning();
  recorded_ = recordedTime;
  failure_.clear();
  ticks_ = 0;
  process_ = std::move(process);
  Timer4.start();
}

void ModelWait::stop() {
  Timer4.stop();
  if (process_) {
    if (process_->state() != QProcess::NotRunning) {
      process_->kill();
      process_->waitForFinished(2000);
    }
    process_.reset();
  }
}

void ModelWait::cancel() { stop(); }

void ModelWait::stopModellersOf(const QString& modelFolder) {
  // The modeller's one argument is the model folder, a comma and a flag.
  auto worksOn = [&](const QProcess* p) {
    const QString folder = modelFolderOf(*p);
    return !folder.isEmpty() && folder == QDir::cleanPath(modelFolder);
  };
  // stop ends the timer without emitting ended.
  if (process_ && process_->state() != QProcess::NotRunning && worksOn(process_.get())) stop();
  for (QProcess* p : leftRunning()) {
    if (!worksOn(p)) continue;
    p->kill();
    p->waitForFinished(2000);
  }
}

WaitTick ModelWait::Timer4_Timer() {
  // A call after the timer has stopped counts nothing.
  if (!Timer4.isActive()) return WaitTick::Waiting;
  ++ticks_;
  const QString path = resultPath ? resultPath() : QString();
  const QString now = fileExists(path) ? resultTimeText(path) : QString();
  WaitTick how = WaitTick::Waiting;
  // A new result is checked before the process state, so a modeller that wrote its result and then
  // exited is Done. A failed exit 3 with error text gives "exit code 3: " followed by at most 400
  // characters of that text.
  if (!now.isEmpty() && now != recorded_) {
    how = WaitTick::Done;
  } else if (process_ && process_->state() == QProcess::NotRunning) {
    // The modeller has ended and left no new result.
    const QString err = QString::fromLocal8Bit(process_->readAllStandardError()).trimmed();
    failure_ = process_->exitStatus() == QProcess::CrashExit
                   ? QStringLiteral("crashed")
                   : QStringLiteral("exit code %1").arg(process_->exitCode());
    if (!err.isEmpty()) failure_ += QStringLiteral(": ") + err.left(400);
    how = WaitTick::Failed;
  } else if (ticks_ >= tickLimit) {
    how = WaitTick::TimedOut;
  }
  if (how == WaitTick::Done || how == WaitTick::TimedOut) {
    // The completion file is written last, so the modeller may still be closing; after the
    // time limit it may still finish. Either way it is not stopped.
    Timer4.stop();
    leaveRunning();
    emit ended(how);
    return how;
  }
  if (how == WaitTick::Waiting) {
    emit ticked(ticks_);
    return how;
  }
  // Only Failed reaches here; stop releases the ended process.
  stop();
  emit ended(how);
  return how;
}

}  // namespace vantrel
