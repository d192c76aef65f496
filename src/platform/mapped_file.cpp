/*
 * Maps whole files read-only and keeps one process-wide SIGBUS handler that turns faults past a
 * shrunken file's end into zero pages. open registers the mapping's page-rounded range in a fixed
 * table of 256 entries, and the destructor frees the entry before unmapping. The handler scans the
 * table without a lock; a fault inside a registered range remaps the rest of it as anonymous zero
 * pages and marks the entry cut, which wasCut and readAt report.
 */
#include "platform/mapped_file.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <cstdint>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

// The mapped ranges the handler answers for. The handler reads them without a lock (a
// signal may come at any moment); mappings are added and removed under one.
struct Guarded {
  // An entry is live while from is nonzero; from is written last when claiming and cleared first
  // when freeing.
  std::atomic<uintptr_t> from{0}, to{0};
  std::atomic<bool> cut{false};
};
constexpr int kGuarded = 256;
Guarded g_guarded[kGuarded];
std::mutex g_guardLock;
struct sigaction g_previous {};
uintptr_t g_pageSize = 4096;

void onBusError(int sig, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (Guarded& g : g_guarded) {
    const uintptr_t from = g.from.load(std::memory_order_acquire), to = g.to.load(std::memory_order_acquire);
    if (from == 0 || at < from || at >= to) continue;
    // Past the file's new end: zero pages from here to the end of the mapping, read again.
    const uintptr_t page = at & ~(g_pageSize - 1);
    // MAP_FIXED replaces the pages in place, so the faulting read runs again and sees zeros: with
    // 4096-byte pages, a fault at from+5000 remaps from+4096 up to to.
    if (mmap(reinterpret_cast<void*>(page), to - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      g.cut.store(true, std::memory_order_release);
      return;
    }
    break;
  }
  // Not one of ours: whatever handled it before, or the default (the program stops).
  if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    if (g_previous.sa_flags & SA_SIGINFO)
      g_previous.sa_sigaction(sig, info, context);
    else
      g_previous.sa_handler(sig);
    return;
  }
  // Restoring the default and raising again ends the program with SIGBUS instead of returning into
  // the same fault.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(SIGBUS, &plain, nullptr);
  raise(SIGBUS);
}

void installHandler() {
  g_pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  struct sigaction sa {};
  sa.sa_sigaction = onBusError;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGBUS, &sa, &g_previous);
}

// The handler's entry for a new mapping; -1 when every entry is taken.
int guard(uintptr_t from, uintptr_t to) {
  static std::once_flag installed;
  std::call_once(installed, installHandler);
  const std::lock_guard<std::mutex> lock(g_guardLock);
  for (int i = 0; i < kGuarded; ++i) {
    Guarded& g = g_guarded[i];
    if (g.from.load(std::memory_order_relaxed) != 0) continue;
    // cut is reset and to set before from, so the handler never sees a live from with a stale end
    // or a leftover cut flag.
    g.cut.store(false, std::memory_order_relaxed);
    g.to.store(to, std::memory_order_release);
    g.from.store(from, std::memory_order_release);
    return i;
  }
  return -1;
}

void unguard(int i) {
  const std::lock_guard<std::mutex> lock(g_guardLock);
  g_guarded[i].from.store(0, std::memory_order_release);
  g_guarded[i].to.store(0, std::memory_order_release);
}

}  // namespace

std::shared_ptr<const MappedFile> MappedFile::open(const QString& path, QString* error) {
  auto fail = [error](const QString& why) {
    if (error) *error = why;
    return std::shared_ptr<const MappedFile>();
  };
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(QStringLiteral("cannot open %1").arg(path));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    ::close(fd);
    return fail(QStringLiteral("%1 is not a file with bytes in it").arg(path));
  }
  const auto size = static_cast<qint64>(st.st_size);
  void* p = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
  if (p == MAP_FAILED) {
    ::close(fd);
    return fail(QStringLiteral("cannot map %1").arg(path));
  }
  const long page = sysconf(_SC_PAGESIZE);
  // The kernel maps whole pages: a 5000-byte file with 4096-byte pages maps 8192 bytes, and all of
  // that range is guarded.
  const qint64 mapped = (size + page - 1) / page * page;
  const auto from = reinterpret_cast<uintptr_t>(p);
  const int entry = guard(from, from + static_cast<uintptr_t>(mapped));
  if (entry < 0) {
    munmap(p, static_cast<size_t>(mapped));
    ::close(fd);
    return fail(QStringLiteral("too many files mapped"));
  }
  return std::shared_ptr<const MappedFile>(
      new MappedFile(static_cast<const unsigned char*>(p), size, mapped, entry, fd));
}

MappedFile::~MappedFile() {
  // The entry is freed before munmap, so a later mapping reusing these addresses is never taken
  // for this one.
  unguard(guard_);
  munmap(const_cast<unsigned char*>(data_), static_cast<size_t>(mapped_));
  ::close(fd_);
}

void MappedFile::readAt(qint64 offset, unsigned char* to, qint64 length) const {
  if (length <= 0) return;
  // Only the part inside the file's size is read: size 100, offset 90, length 20 reads 10 bytes
  // and zeroes 10; an offset outside 0..size zeroes everything.
  const qint64 within = offset < 0 || offset >= size_ ? 0 : std::min(length, size_ - offset);
  qint64 got = 0;
  while (got < within) {
    // Short reads continue where they stopped and EINTR retries; end of file or another error
    // stops the loop.
    const ssize_t n = pread(fd_, to + got, static_cast<size_t>(within - got), offset + got);
    if (n > 0) {
      got += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  // Past the file's new end (or unreadable): zeros, as the mapping would show them.
  if (got < within) g_guarded[guard_].cut.store(true, std::memory_order_release);
  // Bytes past the recorded size are zeros too, without counting as a cut.
  if (got < length) std::memset(to + got, 0, static_cast<size_t>(length - got));
}

bool MappedFile::wasCut() const { return g_guarded[guard_].cut.load(std::memory_order_acquire); }

}  // namespace vantrel
