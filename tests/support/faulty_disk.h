#pragma once
// A disk that fails as SQLite's I/O error tests make it fail: every file operation the
// program asks of the disk seam (a save's temporary file, a move, a replacement, a folder
// made, a file or folder removed) is counted, and operation number `at` (0 first) fails
// once, fails with every one after it too, or sends the program a signal. One kind of
// operation may be failed alone (only the moves, only the syncs): the others then pass
// uncounted.
#include "core/textfile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

#include <sys/types.h>

namespace vantrel::test {

enum class Fault { Once, FromThenOn, Signal };

// The kinds of operation, to count one kind or several.
enum Step : unsigned {
  kOpen = 1,
  kMove = 2,
  kReplace = 4,
  kMakeFolder = 8,
  kRemove = 16,
  kRemoveFolder = 32,
  kSync = 64,
  // The writes and closes of a file written with write(2) (a private copy): counted only when
  // asked for, as a disk that fills or a quota met mid-copy fails them.
  kWrite = 128,
  kClose = 256,
};
// The steps a full or write-protected disk refuses. A sync is not among them: it fails of
// its own, as a disk fails that lost bytes it had taken.
constexpr unsigned kFileSteps = kOpen | kMove | kReplace | kMakeFolder | kRemove | kRemoveFolder;

class FaultyDisk : public DiskSeam {
 public:
  // Installed for the object's life. With Fault::Signal, `signal` is raised at operation
  // `at` (SIGKILL ends the program there; a signal that waits comes when it may). Only the
  // kinds in `steps` are counted and failed.
  FaultyDisk(Fault fault, int at, int signal = 0, unsigned steps = kFileSteps);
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
  bool sync(int fd, QString* why) override;
  bool write(int fd, const char* data, qint64 size, QString* why) override;
  bool close(int fd, QString* why) override;

 private:
  bool fails(Step kind, QString* why);
  Fault fault_;
  int at_, signal_, count_ = 0;
  unsigned steps_;
};

// Runs `body` in a child process of this one (fork) and gives the child's wait status (and,
// when asked, its process id).
int inChildProcess(const std::function<void()>& body, pid_t* child = nullptr);

// The bytes at each of `places` ("" for a place where no file is; a link is told by its
// target, "->target"), to tell one whole set from another.
using SetBytes = std::map<QString, QByteArray>;
SetBytes setBytes(const QStringList& places);
// "older", "newer" or a list of the places that are neither, for a failure message.
QString wholeSet(const SetBytes& now, const SetBytes& older, const SetBytes& newer);

}  // namespace vantrel::test
