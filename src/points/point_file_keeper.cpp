#include "points/point_file_keeper.h"

#include "core/cp932.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "points/point_lines.h"
#include "points/point_record.h"
#include "points/point_table.h"
#include "state/program_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace vantrel {
namespace {

const QByteArray kCrLf("\r\n");

bool holdsSkipMark(const QByteArray& raw) { return raw.contains("-9999"); }

// The copy is kept for the point files of a survey, not for any file a registration was
// pointed at elsewhere.
bool inChisouMen(const QString& path) {
  return QFileInfo(path).absoluteDir().dirName().compare(QStringLiteral("chisou_men"), Qt::CaseInsensitive) == 0;
}

KeeperResult writeAndCopy(const QString& path, const QByteArray& bytes) {
  KeeperResult r;
  if (!writeBytes(path, bytes, &r.error)) {
    r.failed = true;
    if (r.error.isEmpty()) r.error = path;
    return r;
  }
  r.written = true;
  if (inChisouMen(path)) {
    const QString copy = pointFileCopyPath(path);
    QString why;
    // The file itself is written: a copy that fails is told, not taken for a failed change.
    if (!makeFolders(QFileInfo(copy).absolutePath()) || !writeBytes(copy, bytes, &why))
      r.error = QStringLiteral("csv: ") + (why.isEmpty() ? copy : why);
  }
  return r;
}

}  // namespace

QString numberOfLine(const QByteArray& raw) {
  bool ok = true;
  const QString text = fromCp932(raw, &ok);
  if (!ok) return {};
  return parsePointLine(text).rec.number;
}

PointFileLines::Match PointFileLines::find(const PointIdentity& id) const {
  const auto n = static_cast<qsizetype>(lines.size());
  if (id.fileLine >= 0 && id.fileLine < n && lines[static_cast<size_t>(id.fileLine)] == id.raw && !id.raw.isEmpty())
    return {Found::Unchanged, id.fileLine};
  // The nearest line to where it was that answers `test`.
  auto nearest = [&](auto test) {
    qsizetype best = -1;
    for (qsizetype k = 0; k < n; ++k) {
      if (!test(lines[static_cast<size_t>(k)])) continue;
      if (best < 0 || std::llabs(k - id.fileLine) < std::llabs(best - id.fileLine)) best = k;
    }
    return best;
  };
  if (!id.raw.isEmpty())
    if (const qsizetype k = nearest([&](const QByteArray& l) { return l == id.raw; }); k >= 0)
      return {Found::Unchanged, k};
  QString bare = id.number;
  bare.remove(QLatin1Char('*'));
  if (bare.trimmed().isEmpty()) return {};
  const qsizetype k = nearest([&](const QByteArray& l) { return !holdsSkipMark(l) && numberOfLine(l) == id.number; });
  if (k >= 0) return {Found::Changed, k};
  return {};
}

bool PointFileLines::skipMarked(const QByteArray& l) {
  if (!holdsSkipMark(l)) return false;
  bool ok = true;
  fromCp932(l, &ok);
  // A line the code page cannot read is kept as it is: no point, but no mark either.
  return ok;
}

int PointFileLines::dropSkipMarked() {
  const auto before = lines.size();
  std::erase_if(lines, [](const QByteArray& l) { return skipMarked(l); });
  return static_cast<int>(before - lines.size());
}

void PointFileLines::appendText(const QString& line) { lines.push_back(toCp932(line)); }

QByteArray PointFileLines::bytes() const {
  qsizetype room = 0;
  for (const QByteArray& l : lines) room += l.size() + 2;
  QByteArray out;
  out.reserve(room);
  for (const QByteArray& l : lines) {
    out += l;
    out += kCrLf;
  }
  return out;
}

QString pointFileCopyPath(const QString& path) {
  const QFileInfo fi(path);
  return joinPath(fi.absolutePath(), QStringLiteral("csv"), fi.fileName());
}

KeeperResult changePointFile(const QString& path, const std::function<bool(PointFileLines&)>& change) {
  PointFileLines f;
  const QFileInfo fi(path);
  if (fi.exists() && !fi.isFile()) return {false, true, QStringLiteral("not a file: ") + path};
  if (fi.isFile() && fi.size() > 0) {
    FileRead in = readPointFileBytes(path);
    if (!in.ok()) return {false, true, readFaultText(in, path, programState().english())};
    f.lines = splitRawLinesShared(in.bytes);  // no line copied on its own
  }
  if (!change(f)) return {};
  return writeAndCopy(path, f.bytes());
}

KeeperResult replacePointFile(const QString& path, const QStringList& lines) {
  PointFileLines f;
  for (const QString& l : lines) f.appendText(l);
  return writeAndCopy(path, f.bytes());
}

}  // namespace vantrel
