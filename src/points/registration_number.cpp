#include "points/registration_number.h"

#include "core/basic_number.h"
#include "core/csv.h"
#include "core/mesh_code.h"
#include "core/paths.h"
#include "core/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

QString datePrefix(const QDate& date) {
  const QString year = QString::number(date.year()).rightJustified(4, QLatin1Char(' '));
  return year.mid(2, 2) + QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) +
         QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
}

namespace {
// Field 9 (the registration number) of every line of every "*.csv" file of `folder`, until
// `each` returns false.
void eachNumber(const QString& folder, const std::function<bool(const QString&)>& each) {
  FieldArray f(kPointLineItems);
  for (const QString& name : QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name)) {
    const QString path = joinPath(folder, name);
    if (!fileExists(path)) continue;
    const auto lines = readLines(path);
    if (!lines) continue;
    for (const QString& line : *lines) {
      csv_split(line, f);
      if (!each(f[9])) return;
    }
  }
}
}  // namespace

double largestSerial(const QString& folder, const QString& prefix, int serialFrom) {
  double n = 0;
  eachNumber(folder, [&](const QString& number) {
    if (number.left(prefix.size()) == prefix) n = std::max(n, val(QStringView(number).mid(serialFrom - 1)));
    return true;
  });
  return n;
}

bool numberInFiles(const QString& folder, const QString& registration) {
  bool found = false;
  eachNumber(folder, [&](const QString& number) {
    found = number.section(QLatin1Char('*'), 0, 0).compare(registration, Qt::CaseInsensitive) == 0;
    return !found;
  });
  return found;
}

QString nextNumber(const QString& prefix, double largest, int digits) {
  // Where the serial's digits run out it gains one: a serial wrapping to 000 gave a number
  // (and with it a memo, photos and a field sheet) that a point of the day already had.
  const double next = std::floor(std::max(largest, 0.0)) + 1;
  return prefix + QLatin1Char('-') + numberText(next).rightJustified(digits, QLatin1Char('0'));
}

namespace {
// The panel holds its number on the window's thread; an import plans on a worker.
QMutex heldLock;
QHash<const void*, QString>& held() {
  static QHash<const void*, QString> numbers;
  return numbers;
}

// A number held for other processes: its record, locked (flock) for as long as it is open.
struct HeldRecord {
  int fd = -1;
  QByteArray path;
};
QHash<const void*, HeldRecord>& records() {
  static QHash<const void*, HeldRecord> open;
  return open;
}

QByteArray recordFolder(const QString& folder) { return QFile::encodeName(joinPath(folder, QStringLiteral(".held_numbers"))); }

void dropRecord(const void* owner) {
  const auto it = records().find(owner);
  if (it == records().end()) return;
  ::unlink(it->path.constData());
  ::close(it->fd);
  records().erase(it);
}

// The record folder, the user's own and no link (made 0700 when missing); "" when it is so.
QString ownFolder(const QByteArray& dir) {
  if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST) return QString::fromLocal8Bit(std::strerror(errno));
  struct stat st {};
  if (::lstat(dir.constData(), &st) != 0) return QString::fromLocal8Bit(std::strerror(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return QStringLiteral("not a folder of this user");
  return {};
}

QStringList recordedNumbers(const QString& folder, bool sweep, QString* error);

// Writes the record under a name of its own, locked before it takes its name, so that no
// reader finds it unlocked while its holder lives.
QString writeRecord(const void* owner, const QString& number, const QString& folder) {
  // No point files' folder yet: no process has a point file there to import into.
  if (!QFileInfo(folder).isDir()) return {};
  const QByteArray dir = recordFolder(folder);
  if (QString why = ownFolder(dir); !why.isEmpty()) return QString::fromLocal8Bit(dir) + QStringLiteral(": ") + why;
  // Sweeping the records a crash left is a courtesy: one that cannot be read stays.
  QString unread;
  recordedNumbers(folder, true, &unread);
  static std::atomic<unsigned> serial{0};
  const QByteArray name = dir + "/held-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(++serial);
  const QByteArray temporary = name + ".new";
  const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return QString::fromLocal8Bit(temporary) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
  const QByteArray bytes = number.toUtf8();
  const bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size() &&
                  ::rename(temporary.constData(), name.constData()) == 0;
  if (!ok) {
    const QString why = QString::fromLocal8Bit(std::strerror(errno));
    ::unlink(temporary.constData());
    ::close(fd);
    return QString::fromLocal8Bit(name) + QStringLiteral(": ") + why;
  }
  records().insert(owner, {fd, name});
  return {};
}

// Why a record of `path` cannot be read: the name and the system's reason.
QString recordError(const QByteArray& path, int err) {
  return QString::fromLocal8Bit(path) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
}

// The number a live holder keeps in the record `path` (none when its lock is free: left by a
// holder that ended without releasing it, a crash, it holds nothing; the panel (`sweep`)
// removes it). A record gone meanwhile, a link or another user's file holds nothing either; a
// record that cannot be read sets `error`: what it holds is not known.
std::optional<QString> recordedNumber(const QByteArray& path, bool sweep, QString* error) {
  const int fd = openFileForReading(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT && errno != ELOOP) *error = recordError(path, errno);
    return std::nullopt;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    *error = recordError(path, errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
  if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    if (sweep) ::unlink(path.constData());
    return std::nullopt;
  }
  if (errno != EWOULDBLOCK) {
    *error = recordError(path, errno);
    return std::nullopt;
  }
  char text[256];
  const ssize_t n = ::pread(fd, text, sizeof text, 0);
  if (n < 0) *error = recordError(path, errno);
  if (n <= 0) return std::nullopt;
  return QString::fromUtf8(text, n).trimmed();
}

// The numbers every live holder keeps in `folder`'s records (recordedNumber); `error` set, and
// what was read so far given, when the records cannot all be read.
QStringList recordedNumbers(const QString& folder, bool sweep, QString* error) {
  QStringList out;
  if (folder.isEmpty()) return out;
  const QByteArray dir = recordFolder(folder);
  DIR* d = ::opendir(dir.constData());
  if (!d) {
    // No records' folder (none yet, or a file in its place, where no record can be made):
    // nothing is held there.
    if (errno != ENOENT && errno != ENOTDIR) *error = recordError(dir, errno);
    return out;
  }
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const QByteArray name(e->d_name);
    if (name.startsWith("held-") && !name.endsWith(".new"))
      if (const std::optional<QString> number = recordedNumber(dir + '/' + name, sweep, error)) out << *number;
    if (!error->isEmpty()) break;
    errno = 0;
  }
  if (error->isEmpty() && errno != 0) *error = recordError(dir, errno);
  ::closedir(d);
  return out;
}

// Every number held: this process's and, with `folder`, every process's there; `error` set
// when the records there cannot be read.
QStringList allHeld(const QString& folder, QString* error) {
  QStringList numbers = recordedNumbers(folder, false, error);
  const QMutexLocker lock(&heldLock);
  for (const QString& n : std::as_const(held())) numbers << n;
  return numbers;
}
}  // namespace

QString holdNumber(const void* owner, const QString& number, const QString& folder) {
  const QMutexLocker lock(&heldLock);
  dropRecord(owner);
  if (number.isEmpty()) {
    held().remove(owner);
    return {};
  }
  held().insert(owner, number);
  return folder.isEmpty() ? QString() : writeRecord(owner, number, folder);
}

std::optional<double> largestHeldSerial(const QString& prefix, int serialFrom, const QString& folder, QString* error) {
  QString unread;
  const QStringList held = allHeld(folder, &unread);
  if (!unread.isEmpty()) {
    if (error) *error = unread;
    return std::nullopt;
  }
  double n = 0;
  for (const QString& number : held)
    if (number.left(prefix.size()) == prefix) n = std::max(n, val(QStringView(number).mid(serialFrom - 1)));
  return n;
}

std::optional<bool> numberHeld(const QString& number, const QString& folder, QString* error) {
  QString unread;
  const QStringList held = allHeld(folder, &unread);
  if (!unread.isEmpty()) {
    if (error) *error = unread;
    return std::nullopt;
  }
  return std::any_of(held.begin(), held.end(), [&](const QString& h) { return h.compare(number, Qt::CaseInsensitive) == 0; });
}

QString sheetCodeOf(const QString& xText, const QString& yText) {
  // Arc-seconds split into degrees, minutes and seconds, in single precision.
  auto split = [](float s, float& d, float& m, float& sec) {
    d = std::trunc(s / 3600);
    m = std::trunc((s - d * 3600) / 60);
    sec = s - d * 3600 - m * 60;
  };
  const float sx = static_cast<float>(val(xText) / 100000 * 3600);
  const float sy = static_cast<float>(val(yText) / 100000 * 3600);
  float lonD, lonM, lonS, latD, latM, latS;
  split(sx, lonD, lonM, lonS);
  split(sy, latD, latM, latS);
  QString rowCol, quarter;
  mesh_code_get(latD, latM, latS, lonD, lonM, lonS, rowCol, quarter);
  return quarter;
}

int largestMeasurementNumber(const PointTable& t) {
  double m = 0;
  for (const PointEntry& e : t.entries()) {
    const double label = val(e.label);
    if (!e.number.contains(QLatin1Char('*')) && !(label > 0)) continue;
    if (label > m) m = std::nearbyint(label);  // halves to even
  }
  return m > 32767 ? 32767 : static_cast<int>(m);
}

}  // namespace vantrel
