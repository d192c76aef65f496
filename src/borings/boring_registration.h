#pragma once
// Registration of boring logs as survey points: one point line per log at the borehole's
// position, named after the borehole and linked to the log file. The lines of a run are
// made first and written in one atomic write through the point-file writer, so a run that
// stops (a log of another datum, a failed write) leaves the point file as it was.
#include "borings/boring_header.h"
#include "borings/boring_listing.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace vantrel {

// Longitude X and latitude Y in degrees x 100000, rounded to three decimals; nullopt when
// the log has no position (degrees reading 0, or -1 for "not known").
struct LogPosition {
  double x = 0, y = 0;
};
std::optional<LogPosition> logPosition(const BoringLogHeader& h);

struct RegistrationStyle {
  QString symbol = QStringLiteral("○");
  QString size = QStringLiteral("2");
  std::array<int, 3> mark{0, 0, 255};
};

// One point line without its end: "1", X, Y, five single blanks, name, link, symbol, size,
// and the mark colour in print form.
QString boringRecordLine(const LogPosition& pos, const QString& name, const QString& link,
                         const RegistrationStyle& style);

// The file-name parts (after the last '\' or '/') of field 10 of every line of a point file;
// lines of fewer than 10 fields give an empty name.
QStringList registeredNames(const QByteArray& pointFileBytes);

// The log file name a list line carries: its first 22 characters without outer blanks.
QString listLineFileName(const QString& line);

struct RegistrationRun {
  int written = 0;
  std::vector<SkippedLog> skipped;  // logs left out, with the reason
  bool datumStopped = false;        // a log of another datum stopped the run: nothing written
  QString datumLog;
  bool failed = false;              // the point file could not be read or written
  QString error;
};

// Registers the logs `fileNames` of `folder` into the point file `target`, anew or
// appended. `mapDatum` is 0 (Tokyo) or 1 (WGS-84). `progress` is told the count of each
// log as its handling starts.
RegistrationRun registerBoringLogs(const QStringList& fileNames, const QString& folder, const QString& target,
                                   bool append, int mapDatum, const RegistrationStyle& style,
                                   const std::function<void(int)>& progress = {});

}  // namespace vantrel
