/*
 * Fails chosen disk operations on purpose for tests. FaultyDisk installs itself as the disk seam
 * for its lifetime, and each override asks fails() before it passes the call to the base DiskSeam.
 * One counter in fails() numbers every counted kind of operation in the order the program asks for
 * them. Alongside it are helpers that run code in a forked child and that take and compare
 * snapshots of file contents.
 */
#include "support/faulty_disk.h"

#include <QFile>
#include <QFileInfo>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel::test {

FaultyDisk::FaultyDisk(Fault fault, int at, int signal, unsigned steps)
    : fault_(fault), at_(at), signal_(signal), steps_(steps) {
  setDiskSeam(this);
}

FaultyDisk::~FaultyDisk() { setDiskSeam(nullptr); }

bool FaultyDisk::fails(Step kind, QString* why) {
  // Kinds not in steps_ are neither counted nor failed.
  if ((steps_ & kind) == 0) return false;
  // Counting starts at 0. With at_ = 2, calls 0 and 1 pass and call 2 fails; with Once, calls 3
  // onward pass, while with FromThenOn every call from 2 on fails.
  const int n = count_++;
  if (n < at_) return false;
  if (fault_ == Fault::Signal) {
    // The signal is raised only at call at_, and the operation then goes on to the real disk
    // unless the signal ended the process.
    if (n == at_) raise(signal_);
    return false;
  }
  if (fault_ == Fault::Once && n != at_) return false;
  if (why) *why = QStringLiteral("Input/output error");
  return true;
}

// A failed step never reaches the real disk.
bool FaultyDisk::open(QSaveFile& file, QString* why) { return !fails(kOpen, why) && DiskSeam::open(file, why); }
bool FaultyDisk::move(const QString& from, const QString& to, QString* why) {
  return !fails(kMove, why) && DiskSeam::move(from, to, why);
}
bool FaultyDisk::replace(const QString& from, const QString& to, QString* why) {
  return !fails(kReplace, why) && DiskSeam::replace(from, to, why);
}
bool FaultyDisk::makeFolder(const QString& path, QString* why) {
  return !fails(kMakeFolder, why) && DiskSeam::makeFolder(path, why);
}
bool FaultyDisk::remove(const QString& path, QString* why) { return !fails(kRemove, why) && DiskSeam::remove(path, why); }
bool FaultyDisk::removeFolder(const QString& path, QString* why) {
  return !fails(kRemoveFolder, why) && DiskSeam::removeFolder(path, why);
}
// The sync runs too before a failure is said: the bytes are as the disk has them.
bool FaultyDisk::sync(int fd, QString* why) { return DiskSeam::sync(fd, why) && !fails(kSync, why); }
// A write that fails takes part of its bytes first, as a disk that fills does.
bool FaultyDisk::write(int fd, const char* data, qint64 size, QString* why) {
  if (!fails(kWrite, why)) return DiskSeam::write(fd, data, size, why);
  // Half the bytes reach the file and their own error is ignored: a 1000-byte write leaves 500.
  DiskSeam::write(fd, data, size / 2, nullptr);
  return false;
}
// The descriptor is closed whatever the close says.
bool FaultyDisk::close(int fd, QString* why) {
  const bool failed = fails(kClose, why);
  // When failing, the real close's message is kept out so that `why` stays "Input/output error".
  return DiskSeam::close(fd, failed ? nullptr : why) && !failed;
}

// The child runs `body` and leaves through _exit(0), which skips atexit handlers and stdio
// flushing. If fork fails, pid is -1, nothing is waited for and -1 is returned.
int inChildProcess(const std::function<void()>& body, pid_t* child) {
  const pid_t pid = fork();
  if (child) *child = pid;
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = -1;
  if (pid > 0) waitpid(pid, &status, 0);
  return status;
}

SetBytes setBytes(const QStringList& places) {
  SetBytes out;
  for (const QString& p : places) {
    const QFileInfo fi(p);
    // The link is checked first because exists() follows links; a dangling link is still recorded
    // by its target.
    if (fi.isSymLink()) out[p] = "->" + QFile::encodeName(fi.symLinkTarget());
    else if (fi.exists()) {
      QFile f(p);
      // Contents carry a leading "=" so that an empty file differs from an absent one, which is
      // recorded as an empty array.
      out[p] = f.open(QIODevice::ReadOnly) ? "=" + f.readAll() : "unreadable";
    } else {
      out[p] = QByteArray();
    }
  }
  return out;
}

QString wholeSet(const SetBytes& now, const SetBytes& older, const SetBytes& newer) {
  if (now == older) return QStringLiteral("older");
  if (now == newer) return QStringLiteral("newer");
  QStringList odd;
  for (const auto& [place, bytes] : now) {
    const auto o = older.find(place), n = newer.find(place);
    // Only places present in `now` are listed, each tagged by the set whose bytes it matches.
    odd << place + (o != older.end() && o->second == bytes ? QStringLiteral(": older")
                    : n != newer.end() && n->second == bytes ? QStringLiteral(": newer")
                                                             : QStringLiteral(": neither"));
  }
  return odd.join(QLatin1Char('\n'));
}

}  // namespace vantrel::test
