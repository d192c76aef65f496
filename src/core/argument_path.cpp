/*
 * Turns a command-line argument into a path Qt can open. When the argument's bytes survive
 * decoding and re-encoding as a local file name, the decoded text is the path. Otherwise the
 * prefix up to the last component that does not survive is opened with O_PATH, and the path is
 * rebuilt under /proc/self/fd/<fd>. A display name is decoded as code page 932 where possible.
 * shownPath maps such a descriptor path back to a name for display.
 */
#include "core/argument_path.h"

#include "core/cp932.h"

#include <QFile>
#include <QList>

#include <fcntl.h>
#include <unistd.h>

namespace vantrel {

namespace {

const QString kDescriptors = QStringLiteral("/proc/self/fd/");

// True when the bytes round-trip through QString as file-name bytes, so the decoded name still
// names the same file.
bool spelt(const QByteArray& bytes) { return QFile::encodeName(QFile::decodeName(bytes)) == bytes; }

// Code page 932 when the bytes are that (as a card names its files), else UTF-8 with the
// bytes it cannot hold marked.
QString shownName(const QByteArray& bytes) {
  bool ok = false;
  const QString cp = fromCp932(bytes, &ok);
  return ok ? cp : QString::fromUtf8(bytes);
}

}  // namespace

// Consumes the next argument and advances i past it; with no argument left, it returns false and
// leaves i and into unchanged.
bool takeArgumentText(int& i, int argc, char** argv, QString& into) {
  if (i + 1 >= argc) return false;
  into = QString::fromLocal8Bit(argv[++i]);
  return true;
}

bool takeArgumentPath(int& i, int argc, char** argv, ArgumentPath& into) {
  if (i + 1 >= argc) return false;
  into = argumentPath(QByteArray(argv[++i]));
  return true;
}

ArgumentPath argumentPath(const QByteArray& arg) {
  ArgumentPath a;
  a.path = QFile::decodeName(arg);
  a.shown = a.path;
  if (spelt(arg)) return a;
  const QList<QByteArray> parts = arg.split('/');
  // Walks back from the last component while components round-trip. For /data/X/log.xml, where X
  // does not round-trip, deepest stops at X, so /data/X is opened and log.xml is appended to the
  // descriptor path.
  qsizetype deepest = parts.size() - 1;
  while (deepest > 0 && spelt(parts[deepest])) --deepest;
  QByteArray opened;
  for (qsizetype i = 0; i <= deepest; ++i) opened += (i ? "/" : "") + parts[i];
  QString shown = shownName(opened);
  // Kept open for the run: the path below lives as long as the descriptor.
  const int fd = ::open(opened.constData(), O_PATH | O_CLOEXEC);
  // A prefix that cannot be opened keeps the decoded path and marks the argument lost.
  if (fd < 0) {
    a.shown = shownName(arg);
    a.lost = true;
    return a;
  }
  a.path = kDescriptors + QString::number(fd);
  for (qsizetype i = deepest + 1; i < parts.size(); ++i) {
    a.path += QLatin1Char('/') + QFile::decodeName(parts[i]);
    shown += QLatin1Char('/') + QFile::decodeName(parts[i]);
  }
  a.shown = shown;
  a.byDescriptor = true;
  return a;
}

bool reachedByDescriptor(const QString& path) { return path.startsWith(kDescriptors); }

QString shownPath(const QString& path) {
  if (!reachedByDescriptor(path)) return path;
  const qsizetype slash = path.indexOf(QLatin1Char('/'), kDescriptors.size());
  const QString link = slash < 0 ? path : path.left(slash);
  QByteArray target(4096, '\0');
  const ssize_t n = ::readlink(QFile::encodeName(link).constData(), target.data(), static_cast<size_t>(target.size()));
  // readlink does not end its text with a NUL; a result that fills the whole buffer may be cut, so
  // the descriptor path is returned unchanged.
  if (n <= 0 || n >= target.size()) return path;
  target.truncate(static_cast<qsizetype>(n));
  return shownName(target) + (slash < 0 ? QString() : path.mid(slash));
}

}  // namespace vantrel
