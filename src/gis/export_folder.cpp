#include "gis/export_folder.h"

#include "core/stop_signals.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vantrel::gis {

namespace {

constexpr size_t kPathMax = 4096;

// The folder the handler removes; written only while the signals are blocked.
char g_folder[kPathMax] = {};
volatile sig_atomic_t g_held = 0;
struct sigaction g_previousXfsz = {};
std::mutex g_mutex;  // one held folder at a time

struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// Empties the folder open as `fd`, descending `depth` levels; closes fd.
bool emptyFolder(int fd, int depth) {
  bool all = true;
  alignas(8) char buffer[4096];
  for (;;) {
    const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (n <= 0) break;
    bool removedAny = false;
    for (long off = 0; off < n;) {
      auto* d = reinterpret_cast<LinuxDirent64*>(buffer + off);
      off += d->d_reclen;
      const char* name = d->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (unlinkat(fd, name, 0) == 0) {
        removedAny = true;
        continue;
      }
      if ((errno == EISDIR || errno == EPERM) && depth > 0) {
        const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0 && emptyFolder(sub, depth - 1) && unlinkat(fd, name, AT_REMOVEDIR) == 0) {
          removedAny = true;
          continue;
        }
      }
      all = false;
    }
    // Entries removed while reading: read the folder again from its start.
    if (removedAny) lseek(fd, 0, SEEK_SET);
    else break;
  }
  close(fd);
  return all;
}

void removeHeldFolder() {
  if (g_held) {
    removeFolderTree(g_folder);
    g_held = 0;
  }
}

}  // namespace

bool removeFolderTree(const char* path) {
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  const bool emptied = emptyFolder(fd, 4);
  return rmdir(path) == 0 && emptied;
}

int removeLeftExportFolders(const QString& parent) { return removeLeftFolders(parent, ".gis-export-"); }

int removeLeftFolders(const QString& parent, const char* prefix) {
  const QByteArray folder = QFile::encodeName(parent);
  const int fd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  QList<QByteArray> names;
  if (DIR* dir = fdopendir(fd)) {
    while (const dirent* e = readdir(dir))
      if (std::strncmp(e->d_name, prefix, std::strlen(prefix)) == 0) names << QByteArray(e->d_name);
    closedir(dir);  // closes fd
  } else {
    close(fd);
  }
  int removed = 0;
  for (const QByteArray& name : names) {
    const QByteArray path = folder + '/' + name;
    const int held = open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (held < 0) continue;
    struct stat st {};
    // Another export's folder holds its lock for as long as it works there.
    const bool left = fstat(held, &st) == 0 && st.st_uid == geteuid() && flock(held, LOCK_EX | LOCK_NB) == 0;
    if (left && removeFolderTree(path.constData())) ++removed;
    close(held);
  }
  return removed;
}

ExportFolder::ExportFolder(const QString& parent) {
  g_mutex.lock();
  // Under the lock: no folder of this process is taken for a left one between its making and its flock.
  removeLeftExportFolders(parent);
  QByteArray tmpl = QFile::encodeName(parent) + "/.gis-export-XXXXXX";
  if (static_cast<size_t>(tmpl.size()) >= kPathMax) {
    error_ = QStringLiteral("path too long");
    g_mutex.unlock();
    return;
  }
  // Signals wait while the folder is made and named for the handler.
  const StopSignalsWait wait;
  if (!mkdtemp(tmpl.data())) {  // mkdtemp makes it 0700
    error_ = QString::fromLocal8Bit(std::strerror(errno));
    g_mutex.unlock();
    return;
  }
  std::memcpy(g_folder, tmpl.constData(), static_cast<size_t>(tmpl.size()) + 1);
  g_held = 1;
  // Held while the folder is in use, so that another run's clean-up leaves it alone.
  lock_ = open(tmpl.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (lock_ >= 0) flock(lock_, LOCK_EX | LOCK_NB);
  hook_ = std::make_unique<StopSignalHook>(removeHeldFolder);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &g_previousXfsz);
  path_ = QFile::decodeName(tmpl);
}

ExportFolder::~ExportFolder() {
  if (path_.isEmpty()) return;
  {
    const StopSignalsWait wait;
    if (g_held) removeFolderTree(g_folder);
    g_held = 0;
    g_folder[0] = '\0';
    if (lock_ >= 0) close(lock_);
    hook_.reset();
    sigaction(SIGXFSZ, &g_previousXfsz, nullptr);
  }
  g_mutex.unlock();
}

}  // namespace vantrel::gis
