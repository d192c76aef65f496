#pragma once
// The one reader of a point file's lines, for every output that shows or writes its points
// (the map, the stereonet, the GIS export, the 3D export, the field-terminal transfer) and
// for the keeper: the file read within the keeper's bound, split at CR LF, LF or CR, and
// each line either text of code page 932 or, when it is not, left out of every output and
// named with its file and line in the same words everywhere.
#include "core/textfile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace vantrel {

// The bytes of a point file within the keeper's bound; a missing or empty file reads as no
// bytes, without a fault.
FileRead readPointFileBytes(const QString& path);

struct PointFileText {
  QString path;
  FileRead read;                  // the bytes as read (shared with `lines`) and the fault
  std::vector<QByteArray> lines;  // the lines without their ends

  bool ok() const { return read.ok(); }
  // Why the file could not be read, in the current language ("" when it was read).
  QString faultText() const;
  // Whether line `i` (0-based) is text of code page 932: a line that is not is no point.
  bool decodable(size_t i) const;
  // The text of a decodable line.
  QString text(size_t i) const;
};
PointFileText readPointFileText(const QString& path);

// "not readable as Shift-JIS text", in the current language.
QString undecodableReason();
// "survey.csv line 3: not readable as Shift-JIS text" for line `line` (1-based) of `file`
// (a name as the output shows it), in the current language.
QString undecodableLineText(const QString& file, qsizetype line);

}  // namespace vantrel
