#include "pda/sd_card.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/folders.h"
#include "core/igrf.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace vantrel::pda {

const std::array<CardLevel, 4>& cardLevels() {
  static const std::array<CardLevel, 4> levels{{
      {"SS", "chizu", 11.25, 12.5},
      {"S", "chizu2", 22.5, 25},
      {"M", "chizu3", 45, 50},
      {"L", "CHIZU4", 112.5, 150},
  }};
  return levels;
}

namespace {
// A batched file goes under a temporary name beside its own, filled by `fill` (false with
// errno set on a failure), and renamed over it once closed without error. Plain calls, as
// thousands of tiles go this way.
template <typename Fill>
bool throughTemporaryName(const QString& path, QString* error, Fill fill) {
  const QByteArray part = QFile::encodeName(path + QStringLiteral(".part~"));
  auto failed = [&](int fd) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    if (fd >= 0) ::close(fd);
    ::unlink(part.constData());
    return false;
  };
  const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  if (!fill(fd)) return failed(fd);
  if (::close(fd) != 0) return failed(-1);
  if (!replaceFile(QFile::decodeName(part), path, error)) {
    ::unlink(part.constData());
    return false;
  }
  return true;
}

// The batched write of bytes in hand: one write, and the start of its writing to the card.
bool writeRenamed(const QString& path, const QByteArray& bytes, QString* error) {
  return throughTemporaryName(path, error, [&](int fd) {
    for (qsizetype done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = ENOSPC;
        return false;
      }
      done += n;
    }
    // The file starts on its way to the card now, while other tiles are copied; the batch's
    // syncCard waits for it. Only a hint: a failure to write shows at that flush.
    (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return true;
  });
}
}  // namespace

CardFolder::CardFolder(QString path) : path_(std::move(path)) {
  fd_ = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

CardFolder::~CardFolder() {
  if (fd_ >= 0) ::close(fd_);
}

long CardWriter::copyRange(int in, int out, unsigned long length) {
  return static_cast<long>(::copy_file_range(in, nullptr, out, nullptr, length, 0));
}

int CardWriter::openUnnamed(int folder) {
  return ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

int CardWriter::linkByDescriptor(int file, int folder, const char* name) {
  return ::linkat(file, "", folder, name, AT_EMPTY_PATH);
}

bool CardWriter::copyBytes(int source, qint64 size, int out, bool* sourceFailed) {
  *sourceFailed = false;
  // In the kernel the bytes go from the source's pages to the card's without a copy of
  // ours. A short copy that reached the size seen is the end, as a short read is.
  const unsigned long ask = static_cast<unsigned long>(std::max<qint64>(size, 0)) + 1;
  qint64 done = 0;
  for (;;) {
    const long n = copyRange(source, out, ask);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == 0) return true;
    done += n;
    if (static_cast<unsigned long>(n) < ask && done >= size) return true;
  }
  // Refused (another file system, an old kernel, a file system without it) or failed:
  // the copy starts over through a buffer, which also tells a source that cannot be read
  // from a card that cannot be written.
  if (::lseek(source, 0, SEEK_SET) != 0) {
    *sourceFailed = true;
    return false;
  }
  if (::ftruncate(out, 0) != 0 || ::lseek(out, 0, SEEK_SET) != 0) return false;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(source, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *sourceFailed = true;
      return false;
    }
    if (n == 0) return true;
    for (ssize_t put = 0; put < n;) {
      const ssize_t m = ::write(out, buffer + put, static_cast<size_t>(n - put));
      if (m < 0 && errno == EINTR) continue;
      if (m <= 0) {
        if (m == 0) errno = ENOSPC;
        return false;
      }
      put += m;
    }
  }
}

int CardWriter::nameUnnamed(int file, CardFolder& folder, const char* name) {
  if (!folder.linkByProc_.load(std::memory_order_relaxed)) {
    if (linkByDescriptor(file, folder.fd_, name) == 0) return 0;
    // Refused to an unprivileged process by older kernels: by its /proc name from then on.
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) return errno;
    folder.linkByProc_.store(true, std::memory_order_relaxed);
  }
  char proc[40];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", file);
  if (::linkat(AT_FDCWD, proc, folder.fd_, name, AT_SYMLINK_FOLLOW) == 0) return 0;
  const int why = errno;
  // No /proc (some sandboxes): no unnamed file can be named here, so the tiles after this
  // one go by a temporary name at once instead of being copied twice.
  if (why == ENOENT) folder.noUnnamed_.store(true, std::memory_order_relaxed);
  return why;
}

bool CardWriter::copyFileInto(int source, qint64 size, CardFolder& folder, const char* name, bool* sourceFailed,
                              QString* error) {
  *sourceFailed = false;
  auto path = [&] { return joinPath(folder.path(), QFile::decodeName(name)); };
  if (!copiesInKernel_ || !batched_ || folder.fd_ < 0 || folder.noUnnamed_.load(std::memory_order_relaxed) ||
      diskSeamInstalled())
    return copyFile(source, size, path(), sourceFailed, error);
  const int out = openUnnamed(folder.fd_);
  if (out < 0) {
    // A file system without unnamed files (FAT, exFAT) refuses them for good; anything
    // else (a full or write-protected card) is left for the temporary name to report.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOSYS)
      folder.noUnnamed_.store(true, std::memory_order_relaxed);
    return copyFile(source, size, path(), sourceFailed, error);
  }
  if (!copyBytes(source, size, out, sourceFailed)) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    ::close(out);  // an unnamed file leaves nothing behind
    return false;
  }
  const int named = nameUnnamed(out, folder, name);
  if (named != 0) {
    // The name is taken (an old file is replaced only by a file closed without error, as
    // the temporary name gives), or no name is to be had this way (no /proc, say): the
    // copy goes by the temporary name, which also reports a card that cannot take it.
    ::close(out);
    if (::lseek(source, 0, SEEK_SET) != 0) {
      *sourceFailed = true;
      if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
      return false;
    }
    return copyFile(source, size, path(), sourceFailed, error);
  }
  if (::close(out) != 0) {
    // Named already, where no file had the name: a failed close (a write error reported
    // late) takes the name away again, as the temporary name's failed close never gives it.
    const int why = errno;
    (void)::unlinkat(folder.fd_, name, 0);
    if (error) *error = QString::fromLocal8Bit(std::strerror(why));
    return false;
  }
  return true;
}

bool CardWriter::copyFile(int source, qint64 size, const QString& path, bool* sourceFailed, QString* error) {
  *sourceFailed = false;
  auto readAll = [&](QByteArray& bytes) {
    bytes.resize(static_cast<qsizetype>(std::max<qint64>(size, 0)) + 1);
    qsizetype have = 0;
    for (;;) {
      const ssize_t n = ::read(source, bytes.data() + have, static_cast<size_t>(bytes.size() - have));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      have += n;
      if (have == bytes.size()) bytes.resize(bytes.size() * 2);
    }
    bytes.truncate(have);
    return true;
  };
  if (!copiesInKernel_ || !batched_) {
    QByteArray bytes;
    if (!readAll(bytes)) {
      *sourceFailed = true;
      if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
      return false;
    }
    return write(path, bytes, error);
  }

  // Its writing to the card is left to the kernel's own flushing, which the batch's
  // syncCard waits for: started here, it would be done on this process's time.
  return throughTemporaryName(path, error, [&](int out) { return copyBytes(source, size, out, sourceFailed); });
}

bool CardWriter::syncCard(const QString& folder, QString* error) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
  if (fd < 0 || ::syncfs(fd) != 0) {
    if (error) *error = QDir::toNativeSeparators(folder) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

bool CardWriter::write(const QString& path, const QByteArray& bytes, QString* error) {
  if (batched_) return writeRenamed(path, bytes, error);
  return writeBytes(path, bytes, error);
}

CardWriter& defaultCardWriter() {
  static CardWriter w(true, true);
  return w;
}

QString PdaDataSet::path(const QString& relative) const { return QDir(root_).filePath(relative); }

bool PdaDataSet::makeFolders(QString* error) const {
  static const char* const names[] = {"chisou", "file", "files", "save_files", "settei"};
  for (const char* n : names) {
    const QString p = path(QString::fromLatin1(n));
    if (!vantrel::makeFolders(p)) {
      if (error) *error = p;
      return false;
    }
  }
  return true;
}

namespace {
QByteArray lineBytes(const QString& line) { return toCp932(line + QStringLiteral("\r\n")); }

bool writeNamed(CardWriter& w, const QString& path, const QByteArray& bytes, QString* error) {
  QString why;
  if (w.write(path, bytes, &why)) return true;
  if (error) *error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + why;
  return false;
}
}  // namespace

QString defaultChisoLine() { return QStringLiteral("a,b,c,d,,,,,,,,,,,,,,"); }
QString defaultTaishoLine() { return QString::fromUtf8("地層面,亀裂,断層,,,,,,,,,,,,,,,"); }

bool PdaDataSet::writeDefaultSettings(CardWriter& w, QString* error) const {
  const struct {
    const char* name;
    QString line;
  } files[] = {{"Chiso.txt", defaultChisoLine()}, {"Taisho.txt", defaultTaishoLine()}};
  for (const auto& f : files) {
    const QString p = QDir(settingsFolder()).filePath(QString::fromLatin1(f.name));
    if (QFileInfo(p).size() > 0) continue;
    if (!writeNamed(w, p, lineBytes(f.line), error)) return false;
  }
  return true;
}

bool PdaDataSet::writeTileFolderNote(CardWriter& w, const QString& tileFolder, QString* error) const {
  return writeNamed(w, path(QStringLiteral("pdasettei.ini")), lineBytes(tileFolder), error);
}

QString PdaDataSet::readTileFolderNote() const {
  const QFileInfo note(path(QStringLiteral("pdasettei.ini")));
  // One line of a path: anything larger, or a link, is not the note we wrote.
  if (note.isSymLink() || !note.isFile() || note.size() <= 0 || note.size() > 4096) return {};
  QFile f(note.filePath());
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QString line = fromCp932(f.readAll()).section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r')).trimmed();
  if (line.isEmpty() || !QFileInfo(line).isAbsolute() || !QFileInfo(line).isDir()) return {};
  return line;
}

double gridWest(double lon, const CardLevel& level) {
  return std::floor(lon / level.tileWidth) * level.tileWidth;
}

double gridNorth(double lat, const CardLevel& level) {
  return std::floor(lat / level.tileHeight) * level.tileHeight + level.tileHeight;
}

QString setIniLine(const CardLevel& level, double west, double north, int lastColumn, int lastRow,
                   double declination) {
  QString s;
  s += printForm(west) + QLatin1Char(',');
  s += printForm(north) + QLatin1Char(',');
  s += printFormSingle(static_cast<float>(3600.0 / level.tileWidth)) + QLatin1Char(',');
  s += printFormSingle(static_cast<float>(4800.0 / level.tileHeight)) + QLatin1Char(',');
  s += QStringLiteral("1000,1000,2000,2000,");
  s += printForm(static_cast<double>(lastColumn)) + QLatin1Char(',');
  s += printForm(static_cast<double>(lastRow)) + QLatin1Char(',');
  s += QStringLiteral("N,S,");
  s += printForm(declination);
  return s;
}

bool writeSetIni(CardWriter& w, const QString& zoomFolder, const CardLevel& level, double gridWestSec,
                 double gridNorthSec, double lonCorrection, double latCorrection, int lastColumn,
                 int lastRow, QString* error) {
  QString why;
  // The program folder's coefficient file, else the one shipped beside the program.
  const auto decl = modFunction::GetDeclinationFrom(shippedFile(QStringLiteral("igrf10.coef")), gridNorthSec / 3600.0,
                                                    gridWestSec / 3600.0, &why);
  if (!decl) {
    if (error) *error = why;
    return false;
  }
  const QString line = setIniLine(level, gridWestSec + lonCorrection, gridNorthSec + latCorrection,
                                  lastColumn, lastRow, *decl);
  // One file in any case: a SET.INI of the image data set there is the one replaced.
  return writeNamed(w, findCaseInsensitive(zoomFolder, QStringLiteral("set.ini")), lineBytes(line), error);
}

bool isSafeCardFileName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  for (QChar c : name) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    if (QStringLiteral("/\\:*?\"<>|").contains(c)) return false;
  }
  // A name ending in a blank or a point is changed by the card's file system.
  const QChar last = name.back();
  return last != QLatin1Char(' ') && last != QLatin1Char('.');
}

}  // namespace vantrel::pda
