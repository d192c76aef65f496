#pragma once
// The record list of the clinometer window: display rows in fixed columns (List1) and the
// record line behind each row (List2), from a record file or the download table.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel::tiltrak {

// The date and time of a record's column 8 as the device writes it (2008/02/28 10:15:30;
// "-" in place of "/" and a missing second are accepted too), as a wall-clock value of one
// fixed zone (held as UTC), so that no daylight saving of the machine moves or drops it.
std::optional<QDateTime> recordDateTime(const QString& text);

// The parts of such a date and time, read by hand (no regular expression: the NMEA export
// reads one per record): blanks (space, tab, line ends) around, a year of 2 to 4 digits
// (two digits are 1950 to 2049), month and day of 1 or 2 digits, and after blanks an
// optional h:m or h:m:s of 1 or 2 digits each. False when the text is not one, or the day or
// time does not exist.
struct RecordStamp {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
bool parseRecordStamp(QStringView text, RecordStamp& out);

// A header line of the record table or a record file ("IDNO,..." or "計測NO,..."). Only the
// first column is looked at: a record whose mark holds those words is a record.
bool isRecordHeader(const QString& line);

// `text` padded on the left with blanks to `width`; only its last `width` characters stay.
QString rightAlign(const QString& text, int width);

struct RecordList {
  QStringList rows;   // List1
  QStringList lines;  // List2
};

// Tiltrak_out: the rows and lines of a file's lines (header lines skipped, stop at "END"),
// magnetic north, the device's own declination undone.
RecordList tiltrakOutRows(const QStringList& fileLines);
// Tiltrak_out2: the rows for the List2 lines; true north with the declination box's text
// when `trueNorth`.
QStringList tiltrakOut2Rows(const QStringList& lines, bool trueNorth, const QString& declinationText);

}  // namespace vantrel::tiltrak
