#include "gis/export_folder.h"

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

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kPathMax = 4096;

// The folder the handler removes; written only while the signals are blocked.
char g_folder[kPathMax] = {};
volatile sig_atomic_t g_held = 0;
struct sigaction g_previous[std::size(kSignals)] = {};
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

void onSignal(int sig) {
  if (g_held) {
    removeFolderTree(g_folder);
    g_held = 0;
  }
  // Then the signal does what it did before: the earlier handler, or the default end.
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (kSignals[i] != sig) continue;
    const struct sigaction& prev = g_previous[i];
    if (!(prev.sa_flags & SA_SIGINFO) && prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
      prev.sa_handler(sig);
      return;
    }
    if (!(prev.sa_flags & SA_SIGINFO) && prev.sa_handler == SIG_IGN) return;
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

sigset_t handledSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  return set;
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
  const sigset_t set = handledSet();
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &set, &old);
  if (!mkdtemp(tmpl.data())) {  // mkdtemp makes it 0700
    error_ = QString::fromLocal8Bit(std::strerror(errno));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    g_mutex.unlock();
    return;
  }
  std::memcpy(g_folder, tmpl.constData(), static_cast<size_t>(tmpl.size()) + 1);
  g_held = 1;
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigfillset(&sa.sa_mask);
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &sa, &g_previous[i]);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &g_previousXfsz);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  path_ = QFile::decodeName(tmpl);
}

ExportFolder::~ExportFolder() {
  if (path_.isEmpty()) return;
  const sigset_t set = handledSet();
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &set, &old);
  if (g_held) removeFolderTree(g_folder);
  g_held = 0;
  g_folder[0] = '\0';
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  sigaction(SIGXFSZ, &g_previousXfsz, nullptr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  g_mutex.unlock();
}

}  // namespace vantrel::gis
