#include "core/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace vantrel {

bool makeFolders(const QString& path) {
  if (path.isEmpty()) return false;
  const QByteArray full = QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
  // Each level in turn: mkdir of an existing folder fails with EEXIST and changes nothing.
  for (qsizetype slash = full.indexOf('/', 1); ; slash = full.indexOf('/', slash + 1)) {
    const QByteArray level = slash < 0 ? full : full.left(slash);
    if (::mkdir(level.constData(), 0700) != 0 && errno != EEXIST) {
      // A level we may not make may still exist (a folder we may not read above ours).
      struct stat st {};
      if (::stat(level.constData(), &st) != 0) return false;
    }
    if (slash < 0) break;
  }
  struct stat st {};
  return ::stat(full.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace vantrel
