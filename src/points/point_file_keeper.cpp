#include "points/point_file_keeper.h"

#include "core/cp932.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "points/point_lines.h"
#include "points/point_record.h"
#include "points/point_table.h"
#include "state/program_state.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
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

int stopAfterStep = -1;

const QByteArray kRecordHead("after ");

QByteArray bytesPrint(const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex(); }

QString pendingPath(const QString& record) { return record + QStringLiteral(".new"); }

// A `.new` record left by a kill: into place when the point file holds the bytes it was
// written with, else dropped (the point file was never written with it).
void settleRecord(const QString& path, const QByteArray& pointBytes) {
  const QString record = pointFileRecordPath(path), pending = pendingPath(record);
  if (!QFileInfo(pending).isFile()) return;
  FileRead in = readBoundedFile(pending, kTextFileLimit);
  const qsizetype eol = in.ok() ? in.bytes.indexOf('\n') : -1;
  const bool goes = eol > 0 && in.bytes.startsWith(kRecordHead) &&
                    in.bytes.mid(kRecordHead.size(), eol - kRecordHead.size()) == bytesPrint(pointBytes);
  if (goes) std::rename(QFile::encodeName(pending).constData(), QFile::encodeName(record).constData());
  else QFile::remove(pending);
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

QString pointFileRecordPath(const QString& path) {
  const QFileInfo fi(path);
  return joinPath(fi.absolutePath(), QStringLiteral("field_ids"), fi.fileName());
}

void stopPointFileChangeAfterStepForTests(int step) { stopAfterStep = step; }

namespace {

// The point file's bytes as on disk (none for a missing or empty file), its record settled.
bool readPointBytes(const QString& path, QByteArray* bytes, KeeperResult* fault) {
  const QFileInfo fi(path);
  if (fi.exists() && !fi.isFile()) {
    *fault = {false, true, QStringLiteral("not a file: ") + path};
    return false;
  }
  if (fi.isFile() && fi.size() > 0) {
    FileRead in = readPointFileBytes(path);
    if (!in.ok()) {
      *fault = {false, true, readFaultText(in, path, programState().english())};
      return false;
    }
    *bytes = std::move(in.bytes);
  }
  settleRecord(path, *bytes);
  return true;
}

QByteArray recordBody(const QString& path) {
  const QString record = pointFileRecordPath(path);
  if (!QFileInfo(record).isFile()) return {};
  FileRead in = readBoundedFile(record, kTextFileLimit);
  if (!in.ok()) return {};
  // Past the line naming the point file's bytes it was written with.
  const qsizetype eol = in.bytes.indexOf('\n');
  return in.bytes.startsWith(kRecordHead) && eol >= 0 ? in.bytes.mid(eol + 1) : in.bytes;
}

}  // namespace

KeeperResult changePointFile(const QString& path, const std::function<bool(PointFileLines&)>& change) {
  PointFileLines f;
  QByteArray bytes;
  KeeperResult fault;
  if (!readPointBytes(path, &bytes, &fault)) return fault;
  f.lines = splitRawLinesShared(bytes);  // no line copied on its own
  if (!change(f)) return {};
  return writeAndCopy(path, f.bytes());
}

QByteArray readPointFileRecord(const QString& path) {
  QByteArray bytes;
  KeeperResult fault;
  if (!readPointBytes(path, &bytes, &fault)) return {};
  return recordBody(path);
}

KeeperResult changePointFileAndRecord(const QString& path,
                                      const std::function<bool(PointFileLines&, QByteArray& record)>& change) {
  PointFileLines f;
  QByteArray bytes;
  KeeperResult fault;
  if (!readPointBytes(path, &bytes, &fault)) return fault;
  f.lines = splitRawLinesShared(bytes);
  QByteArray record = recordBody(path);
  if (!change(f, record)) return {};
  const QByteArray out = f.bytes();
  const QString recordPath = pointFileRecordPath(path), pending = pendingPath(recordPath);
  KeeperResult r;
  if (!makeFolders(QFileInfo(recordPath).absolutePath()) ||
      !writeBytes(pending, kRecordHead + bytesPrint(out) + '\n' + record, &r.error)) {
    r.failed = true;
    if (r.error.isEmpty()) r.error = pending;
    return r;
  }
  if (stopAfterStep == 1) return {};
  r = writeAndCopy(path, out);
  if (r.failed) {
    QFile::remove(pending);
    return r;
  }
  if (stopAfterStep == 2) return {};
  // Both are on disk: the record goes into place (a kill before this is settled next time).
  settleRecord(path, out);
  return r;
}

KeeperResult replacePointFile(const QString& path, const QStringList& lines) {
  PointFileLines f;
  for (const QString& l : lines) f.appendText(l);
  return writeAndCopy(path, f.bytes());
}

}  // namespace vantrel
