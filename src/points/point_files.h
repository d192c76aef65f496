#pragma once
// Writing point files: the whole table back to the point file, one line taken out of it,
// a short record appended to another surface's file, and the backup copies in `csv`.
// Every write goes to a temporary file renamed over the old one.
#include "points/point_table.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vantrel {

// `<data_folder>/chisou_men`.
QString chisouMenFolder();

// The bytes of the point file written from `t`: every entry of the point file itself
// whose X is not -9999 (entries a new-point command reserved and no save filled are left
// out), each line ended by CR LF, with the lines the read kept back in
// their places. An entry still holding a line the table could not keep whole writes that
// line unchanged.
QByteArray pointFileBytes(const PointTable& t);
// The whole table as the file (fixtures and measurements; the windows change point files
// line by line through the keeper, point_file_keeper.h).
bool writePointFile(const PointTable& t, const QString& path, QString* error = nullptr);

// Copies `<folder>/<name>` to `<folder>/csv/<name>` (the folder is made when missing).
// A missing source writes nothing and counts as done; an empty one is copied empty.
bool backupPointFile(const QString& folder, const QString& name, QString* error = nullptr);
// The same for every "*.csv" of `folder`; returns the names whose copy failed.
QStringList backupPointFiles(const QString& folder);

enum class LineDelete { Deleted, NotInFile, WriteFailed };
// Takes out of the point file at `path` the line entry `e` was read from, and only that
// line; every other line stays as it was, skipped lines included. The line is found by
// the keeper: its bytes where it was or elsewhere, else the line carrying its number.
LineDelete deletePointLine(const PointEntry& e, const QString& path, QString* error = nullptr);

// The lines of a point file as they are, raw (none when missing or empty); false when the
// file is there but cannot be read.
bool readPointFileLines(const QString& path, std::vector<QByteArray>& lines, QString* error = nullptr);
// The short record of "他の地層面に追加": "1," and the eight texts joined by ",".
QString shortRecord(const QStringList& texts);
// Rewrites `target` without its "-9999" lines (how many in `dropped`) and with `record`
// appended, through the keeper.
bool appendShortRecord(const QString& target, const QString& record, QString* error = nullptr,
                       int* dropped = nullptr);

// Writes `lines` (code page 932, each ended by CR LF) as the point file at `path`, through
// the keeper: after its present lines, left as they are, when `append` (a missing file
// counts as empty), else in place of them. False when the present
// file cannot be read or the write fails; the old file is then unchanged.
bool writePointLines(const QString& path, const QStringList& lines, bool append, QString* error = nullptr);

}  // namespace vantrel
