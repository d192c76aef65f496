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
#include <mutex>

namespace vantrel {
namespace {

const QByteArray kCrLf("\r\n");

bool holdsSkipMark(const QByteArray& raw) { return raw.contains("-9999"); }

// The copy is kept for the point files of a survey, not for any file a registration was
// pointed at elsewhere.
bool inChisouMen(const QString& path) {
  return QFileInfo(path).absoluteDir().dirName().compare(QStringLiteral("chisou_men"), Qt::CaseInsensitive) == 0;
}

// One change of the point files at a time in this program: a change planned elsewhere
// compares and writes without another window's save between.
std::recursive_mutex& keeperMutex() {
  static std::recursive_mutex m;
  return m;
}

// The folders a change of the point files of `chisouMen` may write in.
QStringList rootsOf(const QString& chisouMen) {
  QStringList roots{QFileInfo(chisouMen).absolutePath()};
  const QString map = programState().map_folder.trimmed();
  if (!map.isEmpty()) roots << map;
  return roots;
}

// A change stopped half-way is finished or undone before the file is read again; false, with
// why, when it cannot be (the file is then left alone).
bool settledBefore(const QString& path, KeeperResult* fault) {
  if (!inChisouMen(path)) return true;
  const QString chisou = QFileInfo(path).absolutePath();
  bool refused = false;
  const QString said = settlePointFiles(chisou, rootsOf(chisou), &refused);
  if (!refused) return true;
  *fault = {false, true, said};
  return false;
}

// A point file a save would take apart from what the user arranged (another name of it, a
// link leading nowhere) is refused before anything is written; a link to a file is written
// through, the file it leads to taking the new bytes.
bool arrangedAsTheUserMeant(const QString& path, KeeperResult* fault) {
  const QString why = placeRefusal(path, programState().english());
  if (why.isEmpty()) return true;
  *fault = {false, true, why};
  return false;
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

// Past the line naming the point file's bytes it was written with.
QByteArray bodyOf(const QByteArray& bytes) {
  const qsizetype eol = bytes.indexOf('\n');
  return bytes.startsWith(kRecordHead) && eol >= 0 ? bytes.mid(eol + 1) : bytes;
}

QByteArray recordBody(const QString& path) {
  const QString record = pointFileRecordPath(path);
  if (!QFileInfo(record).isFile()) return {};
  FileRead in = readBoundedFile(record, kTextFileLimit);
  if (!in.ok()) return {};
  return bodyOf(in.bytes);
}

}  // namespace

KeeperResult changePointFile(const QString& path, const std::function<bool(PointFileLines&)>& change) {
  const std::lock_guard<std::recursive_mutex> one(keeperMutex());
  PointFileLines f;
  QByteArray bytes;
  KeeperResult fault;
  // A file where the user could not have put a point file is not even read as one.
  if (!settledBefore(path, &fault) || !arrangedAsTheUserMeant(path, &fault) || !readPointBytes(path, &bytes, &fault))
    return fault;
  f.lines = splitRawLinesShared(bytes);  // no line copied on its own
  if (!change(f)) return {};
  if (!arrangedAsTheUserMeant(path, &fault)) return fault;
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
  const std::lock_guard<std::recursive_mutex> one(keeperMutex());
  PointFileLines f;
  QByteArray bytes;
  KeeperResult fault;
  if (!settledBefore(path, &fault) || !arrangedAsTheUserMeant(path, &fault) || !readPointBytes(path, &bytes, &fault))
    return fault;
  f.lines = splitRawLinesShared(bytes);
  QByteArray record = recordBody(path);
  if (!change(f, record)) return {};
  if (!arrangedAsTheUserMeant(path, &fault)) return fault;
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
  const std::lock_guard<std::recursive_mutex> one(keeperMutex());
  KeeperResult fault;
  if (!settledBefore(path, &fault) || !arrangedAsTheUserMeant(path, &fault)) return fault;
  PointFileLines f;
  for (const QString& l : lines) f.appendText(l);
  return writeAndCopy(path, f.bytes());
}

QByteArray bytesPrintOf(const QByteArray& bytes) { return bytesPrint(bytes); }

bool readPointFileNow(const QString& path, QByteArray* bytes, QString* error) {
  bytes->clear();
  const QFileInfo fi(path);
  if (fi.exists() && !fi.isFile()) {
    *error = QStringLiteral("not a file: ") + path;
    return false;
  }
  if (!fi.isFile() || fi.size() == 0) return true;
  FileRead in = readPointFileBytes(path);
  if (!in.ok()) {
    *error = readFaultText(in, path, programState().english());
    return false;
  }
  *bytes = std::move(in.bytes);
  return true;
}

QByteArray peekPointFileRecord(const QString& path, const QByteArray& pointBytes) {
  const QString pending = pendingPath(pointFileRecordPath(path));
  if (QFileInfo(pending).isFile()) {
    FileRead in = readBoundedFile(pending, kTextFileLimit);
    const qsizetype eol = in.ok() ? in.bytes.indexOf('\n') : -1;
    if (eol > 0 && in.bytes.startsWith(kRecordHead) && in.bytes.mid(kRecordHead.size(), eol - kRecordHead.size()) == bytesPrint(pointBytes))
      return in.bytes.mid(eol + 1);
  }
  return recordBody(path);
}

QString pointFilesJournalFolder(const QString& chisouMen) {
  return joinPath(chisouMen, QStringLiteral("field_ids"), QStringLiteral(".journal"));
}

QString settlePointFiles(const QString& chisouMen, const QStringList& roots, bool* refused, bool* unsettled) {
  const QString folder = pointFilesJournalFolder(chisouMen);
  if (refused) *refused = false;
  if (unsettled) *unsettled = false;
  if (!filesLeft(folder)) return {};
  const std::lock_guard<std::recursive_mutex> one(keeperMutex());
  const JournalSettling s = settleFiles(folder, roots);
  if (refused) *refused = s.what == JournalState::Busy || s.what == JournalState::Refused || s.what == JournalState::Failed;
  if (unsettled) *unsettled = s.what == JournalState::Refused || s.what == JournalState::Failed;
  return settlingText(s, folder, programState().english());
}

QString setAsidePointFiles(const QString& chisouMen, const QStringList& roots, bool* ok) {
  const bool english = programState().english();
  const std::lock_guard<std::recursive_mutex> one(keeperMutex());
  const SetAsideOutcome o = setAsideFiles(pointFilesJournalFolder(chisouMen), roots, english);
  *ok = o.ok;
  if (!o.ok)
    return (english ? QStringLiteral("The unfinished change could not be set aside: ")
                    : QStringLiteral("途中の変更を脇に置けません: ")) + o.why;
  if (o.kept.isEmpty()) return {};
  return (english ? QStringLiteral("The unfinished change was set aside in %1; the point files stay as they were.")
                  : QStringLiteral("途中の変更を %1 に置きました。点ファイルは今のままです。")).arg(o.into);
}

namespace {

// Whether each file is as the change was planned on.
bool stillAsPlanned(const std::vector<PointFileCommit>& files, const std::vector<FileStamp>& sideBefore, QString* error) {
  for (const PointFileCommit& f : files) {
    QByteArray now;
    if (!readPointFileNow(f.path, &now, error)) return false;
    if (now != f.before || peekPointFileRecord(f.path, now) != f.recordBefore) return false;
  }
  for (const FileStamp& s : sideBefore) {
    const FileRead in = readBoundedFile(s.path, kTextFileLimit);
    const QByteArray print = in.ok() && !in.bytes.isEmpty() ? bytesPrint(in.bytes) : QByteArray();
    if (in.fault != ReadFault::None && in.fault != ReadFault::Missing) {
      *error = readFaultText(in, s.path, programState().english());
      return false;
    }
    if (print != s.print) return false;
  }
  return true;
}

JournalFile bytesFile(const QString& place, const QByteArray& bytes) {
  return {place, [bytes](QIODevice& out, QString* why) {
            if (out.write(bytes) == bytes.size()) return true;
            *why = out.errorString();
            return false;
          }};
}

}  // namespace

SetCommit commitPointFiles(const QString& chisouMen, const std::vector<PointFileCommit>& files,
                           const std::vector<JournalFile>& sideFiles, const std::vector<FileStamp>& sideBefore,
                           const QStringList& roots, const std::function<bool(qsizetype, qsizetype)>& progress,
                           const QStringList& notes) {
  SetCommit out;
  const bool english = programState().english();
  const std::lock_guard<std::recursive_mutex> one(keeperMutex());
  bool refused = false;
  // A change a stop left is settled first, also when this one writes nothing.
  out.note = settlePointFiles(chisouMen, roots, &refused, &out.unsettled);
  if (refused) {
    out.error = out.note;
    out.note.clear();
    return out;
  }
  if (files.empty() && sideFiles.empty()) {
    out.ok = true;
    return out;
  }
  const QString& chisou = chisouMen;
  QString error;
  if (!stillAsPlanned(files, sideBefore, &error)) {
    out.stale = error.isEmpty();
    out.error = error;
    return out;
  }
  // The side files first and the records last: a record never marks taken what is not there.
  std::vector<JournalFile> set = sideFiles;
  for (const PointFileCommit& f : files) {
    set.push_back(bytesFile(f.path, f.after));
    if (inChisouMen(f.path)) set.push_back(bytesFile(pointFileCopyPath(f.path), f.after));
  }
  for (const PointFileCommit& f : files)
    if (f.recordAfter != f.recordBefore || QFileInfo(pendingPath(pointFileRecordPath(f.path))).exists())
      set.push_back(bytesFile(pointFileRecordPath(f.path), kRecordHead + bytesPrint(f.after) + '\n' + f.recordAfter));
  const JournalOutcome o = commitFiles(pointFilesJournalFolder(chisou), roots, set, english, progress, notes);
  if (o.cancelled) {
    out.cancelled = true;
    out.error = english ? QStringLiteral("Cancelled while the files were written: nothing was changed.")
                        : QStringLiteral("ファイルを書き込んでいる途中で中止しました。何も変えていません。");
    return out;
  }
  if (!o.ok) {
    // Past the mark the change stands; the journal's reason says it is finished next time.
    const QString head = o.taken ? (english ? QStringLiteral("The files could not all be put in place: ")
                                            : QStringLiteral("ファイルをすべて置き終えられません: "))
                                 : (english ? QStringLiteral("The files could not be written (nothing was changed): ")
                                            : QStringLiteral("ファイルを書き込めません (何も変えていません): "));
    out.error = head + o.failedAt + (o.why.isEmpty() ? QString() : QStringLiteral(": ") + o.why);
    return out;
  }
  for (const PointFileCommit& f : files) QFile::remove(pendingPath(pointFileRecordPath(f.path)));
  out.ok = true;
  return out;
}

}  // namespace vantrel
