#include "points/point_lines.h"

#include "core/cp932.h"
#include "points/observation.h"
#include "points/point_table.h"
#include "state/bilingual.h"
#include "state/program_state.h"

#include <QFileInfo>

namespace vantrel {

FileRead readPointFileBytes(const QString& path) {
  // No file and an empty one hold no points; anything else there (a folder, a device, a
  // file beyond the bound) is a fault the caller names.
  const QFileInfo fi(path);
  if (!fi.exists() || (fi.isFile() && fi.size() == 0)) return {};
  return readBoundedFile(path, kTextFileLimit);
}

QString PointFileText::faultText() const {
  return read.ok() ? QString() : readFaultText(read, path, programState().english());
}

bool PointFileText::decodable(size_t i) const { return cp932Readable(lines.at(i)); }

QString PointFileText::text(size_t i) const { return fromCp932(lines.at(i)); }

PointFileText readPointFileText(const QString& path) {
  PointFileText t;
  t.path = path;
  t.read = readPointFileBytes(path);
  if (t.read.ok()) t.lines = splitRawLinesShared(t.read.bytes);
  return t;
}

QString undecodableReason() { return tr2("Shift-JISの文字として読めません", "not readable as Shift-JIS text"); }

QString undecodableLineText(const QString& file, qsizetype line) {
  return placedProblem(file, line, undecodableReason());
}

}  // namespace vantrel
