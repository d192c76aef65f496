/*
 * Wraps SQLite's default VFS in one that makes chosen file operations fail, so tests can see how a
 * writer copes with a failing disk. The constructor copies the default VFS once, swaps in its own
 * open, delete, access and path functions, and registers the copy as the default. The destructor
 * unregisters it. Each opened File carries the real handle right behind it in the same block, so
 * read, write, truncate, sync and size can refuse before passing on. Locks, shared memory and
 * controls always pass straight through.
 */
#include "faulty_sqlite.h"

#include <QFile>

#include <sqlite3.h>

#include <cstring>

namespace vantrel::test {
namespace {

// Points at the latest constructed FaultySqlite, so only one is in effect at a time.
FaultySqlite* g_faults = nullptr;
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;

// A file opened through the real system, and where it lies.
struct File {
  // Must stay first: SQLite's sqlite3_file pointer is cast straight to File.
  sqlite3_file base;
  sqlite3_file* real;
  // Heap-held because SQLite hands over raw memory; set only when the open succeeds and freed in
  // fileClose.
  QByteArray* path;
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
bool fails(sqlite3_file* f) { return g_faults && g_faults->fails(reinterpret_cast<File*>(f)->path->constData()); }

int fileClose(sqlite3_file* f) {
  const int rc = realOf(f)->pMethods ? realOf(f)->pMethods->xClose(realOf(f)) : SQLITE_OK;
  delete reinterpret_cast<File*>(f)->path;
  return rc;
}
int fileRead(sqlite3_file* f, void* b, int n, sqlite3_int64 at) {
  return fails(f) ? SQLITE_IOERR_READ : realOf(f)->pMethods->xRead(realOf(f), b, n, at);
}
int fileWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 at) {
  return fails(f) ? SQLITE_IOERR_WRITE : realOf(f)->pMethods->xWrite(realOf(f), b, n, at);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) {
  return fails(f) ? SQLITE_IOERR_TRUNCATE : realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int fileSync(sqlite3_file* f, int flags) { return fails(f) ? SQLITE_IOERR_FSYNC : realOf(f)->pMethods->xSync(realOf(f), flags); }
int fileSize(sqlite3_file* f, sqlite3_int64* size) {
  return fails(f) ? SQLITE_IOERR_FSTAT : realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int fileLock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xLock(realOf(f), l); }
int fileUnlock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xUnlock(realOf(f), l); }
int fileCheckReserved(sqlite3_file* f, int* out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); }
int fileControl(sqlite3_file* f, int op, void* arg) { return realOf(f)->pMethods->xFileControl(realOf(f), op, arg); }
int fileSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int fileDevice(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int fileShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return realOf(f)->pMethods->xShmMap(realOf(f), page, size, extend, out);
}
int fileShmLock(sqlite3_file* f, int offset, int n, int flags) { return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags); }
void fileShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int fileShmUnmap(sqlite3_file* f, int remove) { return realOf(f)->pMethods->xShmUnmap(realOf(f), remove); }
// No memory-mapped reads: every page comes through xRead, where it can fail.
int fileFetch(sqlite3_file*, sqlite3_int64, int, void** out) {
  *out = nullptr;
  return SQLITE_OK;
}
int fileUnfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

// Version 3 makes SQLite read the fetch and unfetch entries, which keep every page going through
// fileRead.
const sqlite3_io_methods kMethods = {3, fileClose, fileRead, fileWrite, fileTruncate, fileSync, fileSize, fileLock, fileUnlock,
                                     fileCheckReserved, fileControl, fileSectorSize, fileDevice, fileShmMap, fileShmLock,
                                     fileShmBarrier, fileShmUnmap, fileFetch, fileUnfetch};

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  auto* file = reinterpret_cast<File*>(f);
  // Cleared before anything can fail, so SQLite does not call close on a file whose open failed.
  file->base.pMethods = nullptr;
  // The real handle sits in the extra g_real->szOsFile bytes that szOsFile reserves after File.
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  file->real->pMethods = nullptr;
  // A watched open counts as one operation and can itself be the one that fails.
  if (g_faults && g_faults->fails(name)) return SQLITE_CANTOPEN;
  const int rc = g_real->xOpen(g_real, name, file->real, flags, outFlags);
  if (rc != SQLITE_OK) return rc;
  file->path = new QByteArray(name ? QByteArray(name) : QByteArray());
  file->base.pMethods = &kMethods;
  return SQLITE_OK;
}
int vfsDelete(sqlite3_vfs*, const char* name, int sync) {
  return g_faults && g_faults->fails(name) ? SQLITE_IOERR_DELETE : g_real->xDelete(g_real, name, sync);
}
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return g_real->xAccess(g_real, name, flags, out); }
int vfsFullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return g_real->xFullPathname(g_real, name, n, out); }

}  // namespace

FaultySqlite::FaultySqlite(Fault fault, int at, QStringList under) : fault_(fault), at_(at), under_(std::move(under)) {
  sqlite3_initialize();
  // Set up only on the first construction; later instances reuse the same copy.
  if (!g_real) {
    g_real = sqlite3_vfs_find(nullptr);
    g_vfs = *g_real;
    // Only the version-1 members are used, so entries copied from the real VFS beyond those are
    // ignored.
    g_vfs.iVersion = 1;
    g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_real->szOsFile;
    g_vfs.zName = "vantrel-faulty-disk";
    g_vfs.xOpen = vfsOpen;
    g_vfs.xDelete = vfsDelete;
    g_vfs.xAccess = vfsAccess;
    g_vfs.xFullPathname = vfsFullPathname;
  }
  g_faults = this;
  // The 1 makes it the default, so connections that name no VFS go through it.
  sqlite3_vfs_register(&g_vfs, 1);
}

FaultySqlite::~FaultySqlite() {
  sqlite3_vfs_unregister(&g_vfs);
  g_faults = nullptr;
}

bool FaultySqlite::fails(const char* path) {
  if (!path) return false;
  const QString p = QFile::decodeName(path);
  bool watched = false;
  // A path counts only inside a folder: with "/t/x" given, "/t/x/a.gpkg" is watched but
  // "/t/xy/a.gpkg" is not.
  for (const QString& u : under_) watched = watched || p.startsWith(u + QLatin1Char('/'));
  if (!watched) return false;
  // Only watched calls are counted. With at 2, the third watched call fails. With FromThenOn,
  // every later call fails too.
  const int n = count_++;
  return n == at_ || (fault_ == Fault::FromThenOn && n > at_);
}

}  // namespace vantrel::test
