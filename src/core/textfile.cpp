/*
 * Reads and writes text files encoded in code page 932 with CRLF line ends. Each read is bounded
 * in size, and folders, devices and other non-regular files are refused with a fault the caller
 * can turn into a message. Every disk operation goes through a DiskSeam: the built-in one, or
 * another installed by setDiskSeam, and the free functions forward to whichever is current at the
 * time of the call. A save writes a QSaveFile, then flushes, syncs and commits it; a failure
 * before the commit cancels the new file and leaves the old one. ItemReader walks decoded text as
 * comma-separated items with optional double quotes, the form quotedItem writes.
 */
#include "core/textfile.h"

#include "core/cp932.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

// An empty file counts as absent: only a regular file holding at least one byte gives true.
bool fileExists(const QString& path) {
  QFileInfo fi(path);
  return fi.isFile() && fi.size() > 0;
}

// CR, LF and CRLF each count as one break, and a trailing break adds no empty last line. For
// example, "a\r\nb\n" gives "a","b"; "a\n\nb" gives "a","","b"; and an empty text gives an empty
// list.
QStringList splitLines(const QString& text) {
  QStringList lines;
  qsizetype from = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      lines.append(text.mid(from, i - from));
      if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
      from = i + 1;
    }
  }
  if (from < n) lines.append(text.mid(from));
  return lines;
}

namespace {

// Null until setDiskSeam installs a replacement. While it is set, disk() returns it instead of the
// function-local default, which lives until the program ends.
DiskSeam* installedSeam = nullptr;
DiskSeam& disk() {
  static DiskSeam own;
  return installedSeam ? *installedSeam : own;
}

// With headOnly, at most limit bytes are read and TooLarge is never reported; otherwise a file
// above limit is refused whole. Every refusal clears bytes, so the caller gets either all the
// content or none of it.
FileRead readRegular(const QString& path, qint64 limit, bool headOnly) {
  FileRead r;
  r.limit = limit;
  const QByteArray name = QFile::encodeName(path);
  auto refused = [&r](ReadFault f) {
    r.fault = f;
    r.bytes.clear();
    return r;
  };
  // ENOENT and ENOTDIR both mean nothing is at that path. Any other errno keeps its system text in
  // why.
  auto failed = [&](int err) {
    if (err == ENOENT || err == ENOTDIR) return refused(ReadFault::Missing);
    r.why = QString::fromLocal8Bit(std::strerror(err));
    return refused(ReadFault::Unreadable);
  };
  auto kindFault = [](const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return ReadFault::Folder;
    if (!S_ISREG(st.st_mode)) return ReadFault::NotRegular;
    return ReadFault::None;
  };
  if (path.isEmpty()) return refused(ReadFault::Missing);
  // Looked at before it is opened: opening a device can already act on it.
  struct stat st {};
  if (::stat(name.constData(), &st) != 0) return failed(errno);
  if (const ReadFault f = kindFault(st); f != ReadFault::None) return refused(f);
  if (!headOnly && st.st_size > limit) return refused(ReadFault::TooLarge);
  // Not blocking, so a FIFO put in its place since cannot hold the open; looked at again
  // once open, as the name may have been given to another file in between.
  const int fd = disk().openForReading(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &st) != 0) return failed(errno);
  if (const ReadFault f = kindFault(st); f != ReadFault::None) return refused(f);
  if (!headOnly && st.st_size > limit) return refused(ReadFault::TooLarge);
  // Read as the file comes, one byte past the bound to see a file that grew beyond it.
  const qint64 wanted = headOnly ? limit : limit + 1;
  // The first buffer is the reported size plus one, capped at wanted. A 100-byte file under a 1 MB
  // limit gets 101 bytes, so the final zero-length read needs no resize. A reported size of 0
  // starts at one byte and grows.
  r.bytes.resize(static_cast<qsizetype>(std::min<qint64>(std::max<qint64>(st.st_size, 0) + 1, wanted)));
  qint64 have = 0;
  while (have < wanted) {
    // The buffer grows to twice what it holds plus 4096, never past wanted: a full 101-byte buffer
    // becomes 4298 bytes.
    if (have == r.bytes.size()) r.bytes.resize(static_cast<qsizetype>(std::min<qint64>(have * 2 + 4096, wanted)));
    const ssize_t n = ::read(fd, r.bytes.data() + have, static_cast<size_t>(r.bytes.size() - have));
    // A read interrupted by a signal is tried again; any other error ends the read with
    // Unreadable.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(errno);
    if (n == 0) break;
    have += n;
  }
  r.bytes.truncate(static_cast<qsizetype>(have));
  // Byte limit+1 arrived, so the file grew past the bound after it was looked at.
  if (!headOnly && have > limit) return refused(ReadFault::TooLarge);
  return r;
}

}  // namespace

// Both entry points share readRegular; only the headOnly flag differs.
FileRead readBoundedFile(const QString& path, qint64 limit) { return readRegular(path, limit, false); }

FileRead readFileHead(const QString& path, qint64 limit) { return readRegular(path, limit, true); }

QString readFaultText(const FileRead& read, const QString& path, bool english) {
  const QString shown = QDir::toNativeSeparators(path);
  // The limit in whole megabytes, rounded up and at least 1. A limit of 1,500,000 bytes shows 2
  // MB, and a limit of 1000 bytes or 0 shows 1.
  const QString mb = QString::number(std::max<qint64>(1, (read.limit + (1 << 20) - 1) >> 20));
  switch (read.fault) {
    case ReadFault::None:
      return {};
    case ReadFault::Missing:
      return english ? QStringLiteral("The file was not found: %1").arg(shown)
                     : QStringLiteral("ファイルが見つかりません: %1").arg(shown);
    case ReadFault::Folder:
      return english ? QStringLiteral("This is a folder, not a file: %1").arg(shown)
                     : QStringLiteral("これはファイルではなくフォルダです: %1").arg(shown);
    case ReadFault::NotRegular:
      return english ? QStringLiteral("This is not an ordinary file (a FIFO, a device or a socket) and is not read: %1").arg(shown)
                     : QStringLiteral("通常のファイルではないため(FIFO・デバイス・ソケット)読みません: %1").arg(shown);
    case ReadFault::TooLarge:
      return english ? QStringLiteral("The file is too large for its kind (at most %1 MB): %2").arg(mb, shown)
                     : QStringLiteral("この種類のファイルとしては大きすぎます(%1 MB まで): %2").arg(mb, shown);
    case ReadFault::Unreadable:
      return english ? QStringLiteral("The file cannot be read: %1 (%2)").arg(shown, read.why)
                     : QStringLiteral("ファイルを読めません: %1 (%2)").arg(shown, read.why);
  }
  return {};
}

// Only the fault fields are copied into *fault, never the bytes. On success the bytes are decoded
// from code page 932.
std::optional<QString> readText(const QString& path, qint64 limit, FileRead* fault) {
  FileRead r = readBoundedFile(path, limit);
  if (fault) {
    fault->fault = r.fault;
    fault->limit = r.limit;
    fault->why = r.why;
  }
  if (!r.ok()) return std::nullopt;
  return fromCp932(r.bytes);
}

// Same bound and fault report as readText; the decoded text is then cut by splitLines.
std::optional<QStringList> readLines(const QString& path, qint64 limit, FileRead* fault) {
  auto text = readText(path, limit, fault);
  if (!text) return std::nullopt;
  return splitLines(*text);
}

// On failure, why gets Qt's error text for the save file.
bool DiskSeam::open(QSaveFile& file, QString* why) {
  if (file.open(QIODevice::WriteOnly)) return true;
  if (why) *why = file.errorString();
  return false;
}

bool DiskSeam::move(const QString& from, const QString& to, QString* why) {
  // The entry itself, a link too (dangling or not), and never over another file.
  if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                  RENAME_NOREPLACE) == 0)
    return true;
  // These two errors are real answers, not a missing kind of rename: the target exists, or the
  // source is gone. No fallback is tried for them.
  if (errno == EEXIST || errno == ENOENT) {
    if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  // A disk without that rename, or another disk: Qt's own move.
  QFile f(from);
  // QFile::rename also refuses an existing target, so the no-replace rule holds on this path too.
  if (f.rename(to)) return true;
  if (why) *why = f.errorString();
  return false;
}

bool DiskSeam::replace(const QString& from, const QString& to, QString* why) {
  // Unlike move, std::rename puts the new file over an existing target in one step.
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
  if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
  return false;
}

bool DiskSeam::makeFolder(const QString& path, QString* why) {
  // The folder is created for its owner only (0700, narrowed further by the umask).
  if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0) return true;
  if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
  return false;
}

bool DiskSeam::remove(const QString& path, QString* why) {
  if (::unlink(QFile::encodeName(path).constData()) == 0) return true;
  if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
  return false;
}

bool DiskSeam::removeFolder(const QString& path, QString* why) {
  if (::rmdir(QFile::encodeName(path).constData()) == 0) return true;
  if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
  return false;
}

// fdatasync is repeated while a signal interrupts it.
bool DiskSeam::sync(int fd, QString* why) {
  int rc;
  do rc = ::fdatasync(fd);
  while (rc != 0 && errno == EINTR);
  // A file system that cannot sync at all (EINVAL) holds nothing that a sync would keep.
  if (rc == 0 || errno == EINVAL) return true;
  if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
  return false;
}

int DiskSeam::openForReading(const QByteArray& name, int flags) { return ::open(name.constData(), flags); }

// Loops until every byte is taken, since write(2) may accept fewer bytes than it is given.
bool DiskSeam::write(int fd, const char* data, qint64 size, QString* why) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing without an error is a full disk.
      if (why) *why = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC));
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

bool DiskSeam::close(int fd, QString* why) {
  // After close(2) fails the descriptor is gone all the same (Linux): never closed twice.
  if (::close(fd) == 0) return true;
  if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
  return false;
}

bool DiskSeam::mayReplace(const QString& path, QString* why) {
  // A save writes a new file beside the old one and renames it over it: the folder must take
  // both; an existing file that is write-protected is not replaced either.
  const QByteArray name = QFile::encodeName(path);
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  // A file that does not exist yet passes the first test, so then only the folder decides. why
  // gets the errno of whichever access call failed.
  if ((::access(name.constData(), F_OK) == 0 && ::access(name.constData(), W_OK) != 0) ||
      ::access(folder.constData(), W_OK | X_OK) != 0) {
    if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  return true;
}

// These functions go through disk(), so each one uses the seam installed at the moment it is
// called.
bool mayReplaceFile(const QString& path, QString* why) { return disk().mayReplace(path, why); }
int openFileForReading(const QByteArray& name, int flags) { return disk().openForReading(name, flags); }

// The pointer is stored, not owned: an installed seam must outlive its installation, and nullptr
// returns to the built-in one.
void setDiskSeam(DiskSeam* seam) { installedSeam = seam; }
bool diskSeamInstalled() { return installedSeam != nullptr; }

bool moveFile(const QString& from, const QString& to, QString* why) { return disk().move(from, to, why); }

bool replaceFile(const QString& from, const QString& to, QString* why) { return disk().replace(from, to, why); }

bool makeFolderOnDisk(const QString& path, QString* why) { return disk().makeFolder(path, why); }
bool removeFromDisk(const QString& path, QString* why) { return disk().remove(path, why); }
bool removeFolderFromDisk(const QString& path, QString* why) { return disk().removeFolder(path, why); }
bool writeToDisk(int fd, const char* data, qint64 size, QString* why) { return disk().write(fd, data, size, why); }
bool closeOnDisk(int fd, QString* why) { return disk().close(fd, why); }
bool syncOnDisk(int fd, QString* why) { return disk().sync(fd, why); }

// Opened read-only without following a symbolic link. The open bypasses the seam's openForReading,
// but the sync uses the seam. A close that fails after a good sync still gives false, with the
// close error in why.
bool syncFileOnDisk(const QString& path, QString* why) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  const bool synced = disk().sync(fd, why);
  const bool closed = ::close(fd) == 0;
  if (synced && !closed && why) *why = QString::fromLocal8Bit(std::strerror(errno));
  return synced && closed;
}

// fill writes into the save file and returns false to cancel the save. *code takes Qt's error when
// one was recorded; otherwise it takes OpenError, WriteError or RenameError, according to the step
// that failed.
bool saveWhole(const QString& path, const std::function<bool(QIODevice& out, QString* why)>& fill, QString* error,
               QFileDevice::FileError* code) {
  QSaveFile f(path);
  auto failed = [&](const QString& why) {
    if (error) *error = why;
    if (code) *code = f.error() != QFileDevice::NoError ? f.error() : QFileDevice::WriteError;
    f.cancelWriting();
    return false;
  };
  QString why;
  if (!disk().open(f, &why)) {
    if (error) *error = why;
    if (code) *code = f.error() != QFileDevice::NoError ? f.error() : QFileDevice::OpenError;
    return false;
  }
  // A fill that fails without giving a reason gets the save file's own error text.
  if (!fill(f, &why)) return failed(why.isEmpty() ? f.errorString() : why);
  // The flush is checked here: with the bytes still in the write buffer, commit can report
  // success on a full disk and rename a short file over the old one.
  if (!f.flush()) return failed(f.errorString());
  // Qt's commit syncs as well but passes over a failure, and would name a file the disk
  // could not keep as if it were whole: the sync is ours, and a failure keeps the old file.
  if (!disk().sync(static_cast<int>(f.handle()), &why)) return failed(why);
  // commit renames the written file over path; its failure is reported with RenameError when Qt
  // recorded no error.
  if (!f.commit()) {
    if (error) *error = f.errorString();
    if (code) *code = f.error() != QFileDevice::NoError ? f.error() : QFileDevice::RenameError;
    return false;
  }
  return true;
}

bool writeBytes(const QString& path, const QByteArray& bytes, QString* error, QFileDevice::FileError* code) {
  return saveWhole(
      path,
      [&bytes](QIODevice& out, QString* why) {
        // A write that takes fewer bytes than given counts as a failure.
        if (out.write(bytes) == bytes.size()) return true;
        *why = out.errorString();
        return false;
      },
      error, code);
}

QByteArray linesBytes(const QStringList& lines) {
  QString all;
  qsizetype total = 0;
  // Reserves two more characters per line for the CRLF that follows every line, the last one
  // included.
  for (const QString& l : lines) total += l.size() + 2;
  all.reserve(total);
  for (const QString& l : lines) {
    all += l;
    all += QLatin1String("\r\n");
  }
  return toCp932(all);
}

bool writeLines(const QString& path, const QStringList& lines, QString* error) {
  return writeBytes(path, linesBytes(lines), error);
}

// Sizes are compared first, so a different length fails without reading, and a missing file fails
// at open even against empty bytes. The final one-byte read checks that the file ends where the
// bytes do.
bool fileHolds(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.size() != bytes.size() || !f.open(QIODevice::ReadOnly)) return false;
  // Piece by piece, so that a big file costs no buffer of its size.
  char piece[1 << 16];
  qsizetype at = 0;
  while (at < bytes.size()) {
    const qint64 n = f.read(piece, std::min<qsizetype>(sizeof piece, bytes.size() - at));
    if (n <= 0 || std::memcmp(piece, bytes.constData() + at, static_cast<size_t>(n)) != 0) return false;
    at += n;
  }
  char more;
  return f.read(&more, 1) == 0;
}

// *written is true only when new bytes went to disk. It is false both when the content already
// matched and when the write failed.
bool writeBytesIfChanged(const QString& path, const QByteArray& bytes, QString* error, bool* written) {
  if (written) *written = false;
  if (fileHolds(path, bytes)) return true;
  if (!writeBytes(path, bytes, error)) return false;
  if (written) *written = true;
  return true;
}

bool writeLinesIfChanged(const QString& path, const QStringList& lines, QString* error, bool* written) {
  return writeBytesIfChanged(path, linesBytes(lines), error, written);
}

// Reads under the same bound as readText. On any fault it returns nullopt and keeps no detail.
std::optional<ItemReader> ItemReader::open(const QString& path, qint64 limit) {
  auto text = readText(path, limit);
  if (!text) return std::nullopt;
  return ItemReader(std::move(*text));
}

// True when only spaces and tabs remain. Does not move pos_.
bool ItemReader::atEnd() const {
  qsizetype p = pos_;
  while (p < text_.size() && (text_.at(p) == QLatin1Char(' ') || text_.at(p) == QLatin1Char('\t'))) ++p;
  return p >= text_.size();
}

namespace {
bool isLineEnd(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }
bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
}  // namespace

// Returns one item and moves past its delimiter. Leading blanks are skipped. An unquoted item runs
// to the next comma or line end, with trailing blanks cut. At the end of the text it returns an
// empty string, the same as an empty item, so only atEnd tells the two apart.
QString ItemReader::next() {
  const qsizetype n = text_.size();
  auto skipLineEnd = [&] {
    if (pos_ < n && text_.at(pos_) == QLatin1Char('\r')) ++pos_;
    if (pos_ < n && text_.at(pos_) == QLatin1Char('\n')) ++pos_;
  };
  while (pos_ < n && isBlank(text_.at(pos_))) ++pos_;
  if (pos_ >= n) return {};
  QString item;
  if (text_.at(pos_) == QLatin1Char('"')) {
    // An item quotedItem wrote never holds a line end: in such a file an unclosed quote
    // ends with its line, so no value read holds one (it could not be written back).
    qsizetype stop = n;
    // With doubledQuotes_, the search for the closing quote stops at the line end. Without it, a
    // quote may close on a later line, or at the end of the text.
    if (doubledQuotes_)
      for (stop = pos_ + 1; stop < n && !isLineEnd(text_.at(stop));) ++stop;
    auto closing = [&](qsizetype from) {
      const qsizetype c = text_.indexOf(QLatin1Char('"'), from);
      return c >= 0 && c < stop ? c : -1;
    };
    qsizetype close = closing(pos_ + 1);
    if (doubledQuotes_) {
      qsizetype from = pos_ + 1;
      // Each doubled quote keeps one quote. In "a""b", the first pass appends a" and resumes after
      // the pair; the tail adds b, giving a"b.
      while (close >= 0 && close + 1 < stop && text_.at(close + 1) == QLatin1Char('"')) {
        item += QStringView(text_).mid(from, close + 1 - from);
        from = close + 2;
        close = closing(from);
      }
      // pos_ is set one before the unread rest, so the shared step below takes the item from
      // `from`.
      pos_ = from - 1;
    }
    // When no closing quote is found, the item runs to stop.
    const qsizetype end = close < 0 ? stop : close;
    item += QStringView(text_).mid(pos_ + 1, end - pos_ - 1);
    pos_ = close < 0 ? stop : close + 1;
    // Anything after the closing quote up to the delimiter is dropped.
    while (pos_ < n && text_.at(pos_) != QLatin1Char(',') && !isLineEnd(text_.at(pos_))) ++pos_;
  } else {
    qsizetype e = pos_;
    while (e < n && text_.at(e) != QLatin1Char(',') && !isLineEnd(text_.at(e))) ++e;
    item = text_.mid(pos_, e - pos_);
    while (!item.isEmpty() && isBlank(item.back())) item.chop(1);
    pos_ = e;
  }
  // A comma followed only by blanks and a line end consumes the line end too, so "a,\r\nb" reads
  // "a" and then "b" with no empty item between them.
  if (pos_ < n && text_.at(pos_) == QLatin1Char(',')) {
    ++pos_;
    // A comma that ends a line is one delimiter with the line end.
    qsizetype p = pos_;
    while (p < n && isBlank(text_.at(p))) ++p;
    if (p < n && isLineEnd(text_.at(p))) {
      pos_ = p;
      skipLineEnd();
    }
  } else {
    // The item ended at a line end or at the end of the text: one CR, LF or CRLF is skipped.
    skipLineEnd();
  }
  return item;
}

// Returns the raw rest of the current line, with blanks and commas kept, and moves past one line
// end.
QString ItemReader::nextLine() {
  const qsizetype n = text_.size();
  qsizetype e = pos_;
  while (e < n && !isLineEnd(text_.at(e))) ++e;
  QString line = text_.mid(pos_, e - pos_);
  pos_ = e;
  if (pos_ < n && text_.at(pos_) == QLatin1Char('\r')) ++pos_;
  if (pos_ < n && text_.at(pos_) == QLatin1Char('\n')) ++pos_;
  return line;
}

// Quotes only when next would otherwise split or trim the text: a comma, a quote, or a blank at
// either end. Inner quotes are doubled, so a"b becomes "a""b".
QString quotedItem(const QString& text) {
  const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  const bool quoted = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                      (!text.isEmpty() && (blank(text.front()) || blank(text.back())));
  if (!quoted) return text;
  QString out = text;
  out.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + out + QLatin1Char('"');
}

}  // namespace vantrel
