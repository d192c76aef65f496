#pragma once
// The wait for the modeller's result (Timer4): every 500 ms the completion file of the model
// folder is looked at; it ends the wait when it is there with a time other than the one
// recorded before the modeller started. The modeller's process is watched too, so a
// modeller that ends without a result, or one that runs past the time limit, ends the wait
// with a message instead of blinking for ever. Nothing here blocks.
// Only the user's cancel stops a modeller: a new wait, the time limit and the end of the
// program stop waiting and leave the modeller to finish its model.
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace vantrel {

// The text of a file's modification time, "" when the file is absent or empty.
QString resultTimeText(const QString& path);

enum class WaitTick { Waiting, Done, Failed, TimedOut };

class ModelWait : public QObject {
  Q_OBJECT
 public:
  explicit ModelWait(QObject* parent = nullptr);
  ~ModelWait() override;

  QTimer Timer4;
  // The completion file, looked at every tick.
  std::function<QString()> resultPath;
  // Ticks after which a modeller that still runs without a result is given up (500 ms each).
  int tickLimit = 2 * 60 * 60 * 2;

  // Starts (or restarts, for a new model) the wait. `recordedTime` is the result file's time
  // before the modeller ran. The process, when given, is owned from now on. A modeller of an
  // earlier wait that still runs is left running.
  void start(const QString& recordedTime, std::unique_ptr<QProcess> process);
  // Ends the wait; a modeller still running is stopped.
  void cancel();
  // Stops the modellers, waited for or left running, that work on `modelFolder`: the model is
  // made again, so what they read is replaced and their result would be the old one. A wait
  // for that folder ends with them.
  void stopModellersOf(const QString& modelFolder);
  // Modellers no longer waited for that still run.
  QList<QProcess*> leftRunning() const;
  // The model folders of every modeller that still runs, the one waited for first.
  QStringList runningModelFolders() const;
  // The model folder a modeller works on: its one argument up to the last comma.
  static QString modelFolderOf(const QProcess& p);
  bool running() const { return Timer4.isActive(); }
  int ticks() const { return ticks_; }
  QString recordedTime() const { return recorded_; }
  // Why a failed wait failed: the exit code and the modeller's error output.
  QString failure() const { return failure_; }
  QProcess* process() const { return process_.get(); }

  // Timer4_Timer: one look at the result.
  WaitTick Timer4_Timer();

 signals:
  void ended(vantrel::WaitTick how);
  void ticked(int ticks);

 private:
  void stop();
  void leaveRunning();
  QString recorded_;
  QString failure_;
  int ticks_ = 0;
  std::unique_ptr<QProcess> process_;
};

}  // namespace vantrel
