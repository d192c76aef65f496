#include "devices/record_folder.h"

#include "core/folders.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/textfile.h"
#include "state/program_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantrel::tiltrak {

namespace {
const QString kFolder = QStringLiteral("Tiltrak");
}

QString recordsFolder() {
  const QString data = programState().data_folder;
  // A data folder brought from Windows may spell it in other letter case: that one it is.
  if (!data.isEmpty() && QFileInfo(data).isDir()) return findCaseInsensitive(data, kFolder);
  return oldRecordsFolder();
}

QString oldRecordsFolder() { return joinPath(programFolder(), kFolder); }

AdoptedRecords adoptOldRecords() {
  AdoptedRecords out;
  const QString from = oldRecordsFolder();
  const QString to = recordsFolder();
  if (QFileInfo(from).canonicalFilePath() == QFileInfo(to).canonicalFilePath()) return out;
  const QStringList names = QDir(from).entryList(QDir::Files, QDir::Name);
  if (names.isEmpty()) return out;
  makeFolders(to);
  for (const QString& name : names) {
    // A name differing only in letter case is the same record there (an old Case.csv never
    // lands beside a case.csv); the first of such twins of the old folder moves, the others stay.
    const QString target = joinPath(to, name);
    QFile source(joinPath(from, name));
    if (QFileInfo::exists(findCaseInsensitive(to, name))) {
      out.left << name;
      continue;
    }
    const FileRead read = readBoundedFile(source.fileName(), kTextFileLimit);
    if (!read.ok() || !writeBytes(target, read.bytes)) {
      out.left << name;
      continue;
    }
    source.remove();
    out.moved << name;
  }
  QDir().rmdir(from);  // only when nothing is left in it
  return out;
}

}  // namespace vantrel::tiltrak
