#pragma once
// The point table: the records of the current point file held in memory, rebuilt whole by
// `chisoumen_read` at every full redraw and sheet opening. Entries are numbered from 1.
#include "points/point_record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace vantrel {

// Entries the table holds (1 .. 15000).
constexpr int kPointCapacity = 15000;
// More records than this over one read empties the table.
constexpr int kPointReadLimit = 50000;

struct PointEntry : PointRecord {
  // Index in the read's path list (0 = the point file itself; others are only shown).
  int source = 0;
  // Line of the point file (0-based) the entry was read from; -1 for a new entry.
  qsizetype fileLine = -1;
  // The line's bytes as read, without its line end.
  QByteArray raw;
  // The line holds more than the entry keeps: a save writes `raw` back unless the entry
  // was changed in the panel.
  bool keepRaw = false;
  // Reserved by the new-point command and not filled by a save yet: never written.
  bool reserved = false;
};

// A line of the point file that is not in the table and that a save writes back as it was.
struct KeptLine {
  int afterEntry = 0;  // written after entry afterEntry (0: before the first)
  qsizetype fileLine = 0;
  QByteArray raw;
};

// What a read could not take as it stood; the user is told once per file state.
struct PointLoadReport {
  QString path;
  int unreadable = 0;       // invalid bytes: kept unchanged, not shown
  std::vector<qsizetype> unreadableLines;  // their lines (1-based), named as every output names them
  int overCapacity = 0;     // beyond 15000 entries: kept unchanged, not shown
  int keptWhole = 0;        // shown, but written back unchanged unless edited
  int boundedCounts = 0;    // vertex counts above the vertices the line holds
  bool overLimit = false;   // more than 50000 records: the table is empty
  bool any() const { return unreadable || overCapacity || keptWhole || boundedCounts || overLimit; }
};

// The entries are shared between copies of a table until one of them is written through
// a non-const accessor (at, entries, append, removeAt), which then copies them for itself:
// the kept copy of a read costs nothing while neither side changes. A reference taken
// through a non-const accessor is the table's own until the table is next copied.
class PointTable {
 public:
  PointTable() : entries_(std::make_shared<std::vector<PointEntry>>()) {}
  // Copies share the entries; there is no move, so that a table is never left without them.
  PointTable(const PointTable&) = default;
  PointTable& operator=(const PointTable&) = default;

  // PointCount: the number of valid entries.
  int count() const { return static_cast<int>(entries_->size()); }
  PointEntry& at(int i) { return entries().at(static_cast<size_t>(i - 1)); }
  const PointEntry& at(int i) const { return entries_->at(static_cast<size_t>(i - 1)); }
  bool valid(int i) const { return i >= 1 && i <= count(); }
  // Adds an empty entry at the end and returns its number; 0 when the table is full.
  int append();
  void removeAt(int i);
  void clear();

  // The file the table was read from (the first path of the last read), and its bytes as
  // the read found them (shared with the read: no copy).
  QString path;
  QByteArray fileBytes;
  std::vector<KeptLine> kept;
  PointLoadReport report;

  // The entries to change (copied first while another table shares them).
  std::vector<PointEntry>& entries() {
    if (entries_.use_count() > 1) entries_ = std::make_shared<std::vector<PointEntry>>(*entries_);
    return *entries_;
  }
  const std::vector<PointEntry>& entries() const { return *entries_; }
  // Whether `other` holds these very entries (a copy neither side has written since).
  bool sharesEntriesWith(const PointTable& other) const { return entries_ == other.entries_; }

 private:
  std::shared_ptr<std::vector<PointEntry>> entries_;
};

// The main window's one point table.
PointTable& pointTable();

// Rebuilds `table` from the point file paths[0] and, for count > 1, the further files of
// `paths` (their entries are shown but never saved into the point file). Lines containing
// "-9999" are skipped. Missing and empty files give no entries and no message.
void chisoumen_read(PointTable& table, int count, const QStringList& paths);
// The same on the main window's table, telling the user (once per file state) what could
// not be read.
void chisoumen_read(int count, const QStringList& paths);

// Whether the file at `path` is the one `table` was last read from and still holds the
// bytes the read found (no file and an empty one count as no bytes).
bool readFromFileAsItIs(const PointTable& table, const QString& path);

// The attitudes of the table the map cannot read, each named with its file and line and the
// reason, in the current language; and the message that names them.
QStringList unreadAttitudes(const PointTable& table, const QStringList& paths);
QString unreadAttitudesMessage(const QString& path, const QStringList& named);
// The main window's read names them from the event loop, after the map is drawn: whether
// that is still to come.
bool attitudeNamingPending();

// The message for a report in the current language ("" when nothing to tell).
QString loadReportMessage(const PointLoadReport& r);

// Lines of a file as raw bytes split at CR LF, LF or CR (a final line end adds no line).
std::vector<QByteArray> splitRawLines(const QByteArray& bytes);
// The same lines without a copy of each: views of one copy of `bytes` in which every line
// end became a zero byte, so that each line's data still ends in a zero.
std::vector<QByteArray> splitRawLinesShared(const QByteArray& bytes);

}  // namespace vantrel
