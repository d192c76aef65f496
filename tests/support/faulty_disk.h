#pragma once
// A disk that fails as SQLite's I/O error tests make it fail: every file operation the
// program asks of the disk seam (a save's temporary file, a move, a replacement, a folder
// made, a file or folder removed) is counted, and operation number `at` (0 first) fails
// once, fails with every one after it too, or sends the program a signal.
#include "core/textfile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace vantrel::test {

enum class Fault { Once, FromThenOn, Signal };

class FaultyDisk : public DiskSeam {
 public:
  // Installed for the object's life. With Fault::Signal, `signal` is raised at operation
  // `at` (SIGKILL ends the program there; a signal that waits comes when it may).
  FaultyDisk(Fault fault, int at, int signal = 0);
  ~FaultyDisk() override;
  FaultyDisk(const FaultyDisk&) = delete;
  FaultyDisk& operator=(const FaultyDisk&) = delete;
  // True once operation `at` was reached: a run that never reaches it tried every step.
  bool struck() const { return count_ > at_; }

  bool open(QSaveFile& file, QString* why) override;
  bool move(const QString& from, const QString& to, QString* why) override;
  bool replace(const QString& from, const QString& to, QString* why) override;
  bool makeFolder(const QString& path, QString* why) override;
  bool remove(const QString& path, QString* why) override;
  bool removeFolder(const QString& path, QString* why) override;

 private:
  bool fails(QString* why);
  Fault fault_;
  int at_, signal_, count_ = 0;
};

// Runs `body` in a child process of this one (fork) and gives the child's wait status.
int inChildProcess(const std::function<void()>& body);

// The bytes at each of `places` ("" for a place where no file is; a link is told by its
// target, "->target"), to tell one whole set from another.
using SetBytes = std::map<QString, QByteArray>;
SetBytes setBytes(const QStringList& places);
// "older", "newer" or a list of the places that are neither, for a failure message.
QString wholeSet(const SetBytes& now, const SetBytes& older, const SetBytes& newer);

}  // namespace vantrel::test
