#pragma once
// The keeper of point files: every change to a point file (the panel's Save, delete and
// copy to another surface, the clinometer and boring registrations, the card import, the
// model record, new and emptied files) goes through changePointFile. It reads the file as
// it is on disk at that moment, lets the caller change the lines it means to change (the
// bytes of every other line stay as they are), writes the whole file to a temporary file
// renamed over the old one, and then refreshes the copy in the `csv` folder next to it,
// which therefore always holds the file as it was after its last change.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "core/file_journal.h"

namespace vantrel {

// What identifies a point in its file: field 9 (registration number "*" measurement
// number) and the line as it was when it was taken (its index and bytes).
struct PointIdentity {
  QString number;
  qsizetype fileLine = -1;
  QByteArray raw;
};

// The number field (field 9) of a raw point line; "" when the line cannot be read.
QString numberOfLine(const QByteArray& raw);

// The lines of a point file as the keeper hands them to a change.
class PointFileLines {
 public:
  enum class Found { Unchanged, Changed, Gone };
  struct Match {
    Found how = Found::Gone;
    qsizetype line = -1;
  };

  std::vector<QByteArray> lines;

  // The point `id` in the lines: its own line with the same bytes (Unchanged), else the
  // line carrying its number (Changed: another window or program rewrote it), the one
  // nearest to where it was; Gone when neither is there. A point without a number is
  // found by its bytes alone.
  Match find(const PointIdentity& id) const;
  // A line holding "-9999" (a line the code page cannot read is kept as it is).
  static bool skipMarked(const QByteArray& line);
  // Takes out every line holding "-9999" (lines that are no points); returns how many.
  int dropSkipMarked();
  void append(const QByteArray& line) { lines.push_back(line); }
  void appendText(const QString& line);
  QByteArray bytes() const;  // each line ended by CR LF
};

struct KeeperResult {
  bool written = false;  // the change was written (false: nothing to write, or failed)
  bool failed = false;   // the file could not be read or written; it is unchanged
  QString error;
};

// Reads `path` as it is on disk (a missing or empty file gives no lines), hands its lines
// to `change`, and when `change` returns true writes them back atomically and refreshes
// `<folder>/csv/<name>` (the copy is made only for files of a chisou_men folder).
KeeperResult changePointFile(const QString& path, const std::function<bool(PointFileLines&)>& change);

// Replaces the file whole by `lines` (a new or emptied point file, a registration that
// starts the file again), through the same write and copy.
KeeperResult replacePointFile(const QString& path, const QStringList& lines);

// The copy of a point file in the `csv` folder next to it.
QString pointFileCopyPath(const QString& path);

// The record kept beside a point file by those who change it with a record of their own
// (the GIS import's identities): `<folder>/field_ids/<name>`.
QString pointFileRecordPath(const QString& path);

// changePointFile, with the point file's record handed to `change` too (empty when there is
// none). When `change` returns true, both are written so that a kill at any moment leaves
// the two as they were before or both as they are after: the record is first written as
// `<record>.new` naming the point file's bytes it goes with, then the point file, then the
// record renamed into place. Every change of the point file (with a record or without)
// first settles a `.new` a kill left: kept when the point file holds the bytes it names,
// else dropped.
KeeperResult changePointFileAndRecord(const QString& path,
                                      const std::function<bool(PointFileLines&, QByteArray& record)>& change);
// The record as it goes with the point file now (a `.new` left by a kill settled first).
QByteArray readPointFileRecord(const QString& path);

// The record that goes with the point file holding `pointBytes`, as a change would find it
// (a `.new` left by a kill taken when it names those bytes), without writing anything.
QByteArray peekPointFileRecord(const QString& path, const QByteArray& pointBytes);

// The point file's bytes as they are on disk now (none for a missing or empty file); false,
// with `error`, when it cannot be read.
bool readPointFileNow(const QString& path, QByteArray* bytes, QString* error);

// The print the keeper compares bytes by (SHA-256, hex).
QByteArray bytesPrintOf(const QByteArray& bytes);

// A point file changed with other files as one change: the bytes it and its record held when
// the change was planned, and those they take.
struct PointFileCommit {
  QString path;
  QByteArray before, recordBefore;
  QByteArray after, recordAfter;
};
// Another file of the change as it was when planned: its path and the print of its bytes
// ("" when it was not there).
struct FileStamp {
  QString path;
  QByteArray print;
};
struct SetCommit {
  bool ok = false;
  bool stale = false;  // a file is no longer as planned: nothing was written
  bool cancelled = false;
  QString error;  // in the current language
  QString note;   // an earlier change stopped half-way was finished first
  bool unsettled = false;  // a change left half-done that cannot be settled stops this one; it may be set aside
};
// Writes the point files of `files` (each with its copy in `csv` and its record) and
// `sideFiles` as one change, all or nothing (core/file_journal.h), once every file is still
// as planned: the side files first, then the copies and point files, the records last.
// `roots` are the folders every file lies in (the data folder, the map folder).
// `chisouMen` is the point files' folder, whose journal a change a stop left is settled from
// first, also when nothing is written.
SetCommit commitPointFiles(const QString& chisouMen, const std::vector<PointFileCommit>& files,
                           const std::vector<JournalFile>& sideFiles, const std::vector<FileStamp>& sideBefore,
                           const QStringList& roots, const std::function<bool(qsizetype, qsizetype)>& progress = {},
                           const QStringList& notes = {});
// Where the journal of such changes to the point files of `chisouMen` lies.
QString pointFilesJournalFolder(const QString& chisouMen);
// Finishes or undoes a change to the point files of `chisouMen` that a stop left half-done;
// "" when there was none or it was settled quietly, else what was done or why not.
QString settlePointFiles(const QString& chisouMen, const QStringList& roots, bool* refused = nullptr,
                         bool* unsettled = nullptr);
// Sets aside, on the user's word, a change to the point files of `chisouMen` that cannot be
// settled (core/file_journal.h's setAsideFiles): what was done, or why not (`ok` false).
QString setAsidePointFiles(const QString& chisouMen, const QStringList& roots, bool* ok);

// Stops a change with a record after the step `step` (1: `.new` written, 2: point file
// written) as a kill would; -1: never. Only for tests of the steps.
void stopPointFileChangeAfterStepForTests(int step);

}  // namespace vantrel
