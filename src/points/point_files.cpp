/*
 * Turns a point table into point-file bytes and routes every point-file write through
 * changePointFile or replacePointFile. Each write therefore reads the file as it is on disk, edits
 * the lines, and gets the keeper's atomic write and its `csv` copy. Deleting finds the entry's
 * line with PointFileLines::find and erases only that line. Appending a short record first drops
 * the "-9999" lines. Backups are the exception: they copy straight into `csv` with writeBytes,
 * outside the keeper.
 */
#include "points/point_files.h"

#include "core/cp932.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "points/point_file_keeper.h"
#include "points/point_lines.h"
#include "state/program_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantrel {
namespace {

const QByteArray kCrLf("\r\n");

// A bounded read (kTextFileLimit); `ok` and `why` are optional, and the fault text follows
// programState().english().
QByteArray readBytes(const QString& path, bool* ok = nullptr, QString* why = nullptr) {
  FileRead r = readBoundedFile(path, kTextFileLimit);
  if (ok) *ok = r.ok();
  if (!r.ok() && why) *why = readFaultText(r, path, programState().english());
  return std::move(r.bytes);
}

}  // namespace

QString chisouMenFolder() { return findCaseInsensitive(programState().data_folder, QStringLiteral("chisou_men")); }

QByteArray pointFileBytes(const PointTable& t) {
  // Room for the lines as they were read (a changed line rarely grows by more than a
  // little): growing the bytes on the way would copy them again and again.
  qsizetype room = 0;
  for (const PointEntry& e : t.entries()) room += e.raw.size() + 16;
  for (const KeptLine& k : t.kept) room += k.raw.size() + 2;
  QByteArray out;
  out.reserve(room + 4096);
  // `k` only moves forward through t.kept, so kept lines must be ordered by afterEntry. A kept
  // line with afterEntry 0 lands before entry 1, and one with afterEntry 2 lands between entries 2
  // and 3.
  size_t k = 0;
  auto keptUpTo = [&](int after) {
    while (k < t.kept.size() && t.kept[k].afterEntry <= after) {
      out += t.kept[k].raw;
      out += kCrLf;
      ++k;
    }
  };
  // Entries are numbered from 1. Kept lines are written before the skip test, so they keep their
  // places even next to an entry that is left out.
  for (int i = 1; i <= t.count(); ++i) {
    keptUpTo(i - 1);
    const PointEntry& e = t.at(i);
    if (e.source != 0 || e.reserved || e.x == -9999) continue;
    // A keepRaw entry writes its original bytes; any other entry is formatted again by
    // appendPointLine.
    if (e.keepRaw) out += e.raw;
    else appendPointLine(out, e);
    out += kCrLf;
  }
  // Writes the kept lines after the last entry: every remaining one whose afterEntry is at most
  // count + kPointReadLimit.
  keptUpTo(t.count() + kPointReadLimit);
  return out;
}

bool writePointFile(const PointTable& t, const QString& path, QString* error) {
  const QByteArray bytes = pointFileBytes(t);
  const KeeperResult r = changePointFile(path, [&](PointFileLines& f) {
    // The lines on disk are thrown away and replaced by the table's. The keeper still gives the
    // atomic write and the `csv` copy.
    f.lines = splitRawLinesShared(bytes);
    return true;
  });
  if (error) *error = r.error;
  return !r.failed;
}

bool backupPointFile(const QString& folder, const QString& name, QString* error) {
  const QString src = joinPath(folder, name);
  // A missing source, or a path that is not a regular file, counts as done and nothing is written.
  if (!QFileInfo(src).isFile()) return true;
  bool ok = false;
  const QByteArray bytes = readBytes(src, &ok);
  if (!ok) {
    if (error) *error = QStringLiteral("cannot read ") + src;
    return false;
  }
  const QString dir = joinPath(folder, QStringLiteral("csv"));
  if (!makeFolders(dir)) {
    if (error) *error = QStringLiteral("cannot create ") + dir;
    return false;
  }
  return writeBytes(joinPath(dir, name), bytes, error);
}

QStringList backupPointFiles(const QString& folder) {
  QStringList failed;
  const QStringList names = QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
  for (const QString& name : names)
    if (!backupPointFile(folder, name)) failed << name;
  return failed;
}

LineDelete deletePointLine(const PointEntry& e, const QString& path, QString* error) {
  // An entry with no file line, or one from another source, gives NotInFile without reading the
  // file.
  if (e.fileLine < 0 || e.source != 0) return LineDelete::NotInFile;
  bool found = false;
  const KeeperResult r = changePointFile(path, [&](PointFileLines& f) {
    const PointFileLines::Match m = f.find({e.number, e.fileLine, e.raw});
    // Returning false makes the keeper write nothing, and `found` stays false.
    if (m.how == PointFileLines::Found::Gone) return false;
    found = true;
    f.lines.erase(f.lines.begin() + m.line);
    return true;
  });
  if (error) *error = r.error;
  // WriteFailed only when the line was found, so the read worked and the write did not. A failed
  // read leaves `found` false and gives NotInFile, with r.error set.
  if (r.failed) return found ? LineDelete::WriteFailed : LineDelete::NotInFile;
  return found ? LineDelete::Deleted : LineDelete::NotInFile;
}

bool readPointFileLines(const QString& path, std::vector<QByteArray>& lines, QString* error) {
  PointFileText t = readPointFileText(path);
  if (!t.ok()) {
    lines.clear();
    if (error) *error = t.faultText();
    return false;
  }
  lines = std::move(t.lines);
  return true;
}

// For {"a","b"} this gives "1,a,b".
QString shortRecord(const QStringList& texts) { return QStringLiteral("1,") + texts.join(QLatin1Char(',')); }

bool appendShortRecord(const QString& target, const QString& record, QString* error, int* dropped) {
  int gone = 0;
  const KeeperResult r = changePointFile(target, [&](PointFileLines& f) {
    // The drop runs before the append, so the new record stays even if it holds "-9999".
    gone = f.dropSkipMarked();
    f.appendText(record);
    return true;
  });
  if (dropped) *dropped = gone;
  if (error) *error = r.error;
  return !r.failed;
}

bool writePointLines(const QString& path, const QStringList& lines, bool append, QString* error) {
  const KeeperResult r = append ? changePointFile(path,
                                                  [&](PointFileLines& f) {
                                                    for (const QString& l : lines) f.appendText(l);
                                                    return true;
                                                  })
                                : replacePointFile(path, lines);
  if (error) *error = r.error;
  return !r.failed;
}

}  // namespace vantrel
