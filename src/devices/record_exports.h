#pragma once
// What the clinometer window writes from the record lines of its list: record files, the
// spreadsheet CSV and stereonet plot files.
#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vantrel::tiltrak {

// The record number of a list row in a file name: its first three characters without
// blanks, padded with zeros to three and cut to the last three.
QString fileNumber(const QString& listRow);
// <yyyy>-<MM>-<dd>_<hh>-<mm>-<ss>_<first>-<last>.csv
QString recordFileName(const QDateTime& when, const QString& first, const QString& last);
// A List2 line as a record file writes it: true-north columns by the declination box's
// text, columns 1 to 21 joined by ",".
QString savedRecordLine(const QString& listLine, const QString& declinationText);

// Header lines of the spreadsheet CSV.
QString spreadsheetHeader(bool english);
// One record of the spreadsheet CSV (17 columns).
QString spreadsheetLine(const QString& listLine, bool trueNorth, const QString& declinationText);

// The mark name of a stereonet file for the mark list's text ("" for any other text).
QString stereonetMark(const QString& listText);
// "RGB[r,g,b]".
QString stereonetColour(const QColor& c);
// One TAB-separated line of a stereonet plot file: planes (or lineations) of the record.
QString stereonetLine(const QString& listLine, bool lineation, const QString& markText, const QString& sizeText,
                      const QColor& fill, const QColor& frame);
// Number of fields of a List2 line (csv_split count).
int fieldCount(const QString& listLine);
// Whether a record holds the attitude a stereonet plots: its plane (strike field) or its
// lineation; "-0-", "0" (lineation) or nothing means it was not measured.
bool hasAttitude(const QString& listLine, bool lineation);

}  // namespace vantrel::tiltrak
