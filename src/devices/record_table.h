#pragma once
// The clinometer's record table: the device's record lines turned into rows of 21 columns
// (magnetic attitude with the device's own declination undone, true-north attitude by the
// user's declination, position by GPS status), written to TMP2.TMP after a download.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vantrel::tiltrak {

// Header lines of the record table and the record files.
QString headerJapanese();
QString headerEnglish();
// The Japanese header as the position matching writes it ("計測NO," in place of "IDNO,").
QString headerMatched();
// The header of record files in the current language.
QString headerFor(const QString& languageMode);

// At most this many kept lines make a table.
constexpr int kTableLineLimit = 1200;

// The lines of a received text longer than 6 characters, in order (at most the limit).
QStringList keptLines(const QString& received);
// One row of the table for a device record line, with the declination box's text.
QString recordTableRow(const QString& line, const QString& declinationText);
// The whole table: the Japanese header and one row per kept line.
QStringList recordTable(const QString& received, const QString& declinationText);

// Writes TMP.TMP (the received bytes and a line end) and TMP2.TMP (the table) in the
// program folder, each replaced whole. False, with the reason, when TMP2.TMP could not be
// written; the table of the last download then stays as it was.
bool buildRecordTable(const QByteArray& received, const QString& declinationText, QString* error = nullptr);

// File names in the program folder.
QString rawLogPath();     // Tiltrak.tmp
QString receivedPath();   // TMP.TMP
QString tablePath();      // TMP2.TMP

}  // namespace vantrel::tiltrak
