#include "gis/export_folder.h"

#include "core/stop_signals.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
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

ExportFolder::ExportFolder(const QString& parent) {
  g_mutex.lock();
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
    hook_.reset();
    sigaction(SIGXFSZ, &g_previousXfsz, nullptr);
  }
  g_mutex.unlock();
}

}  // namespace vantrel::gis
