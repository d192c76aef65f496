#pragma once
// Registration numbers of new survey points: yymmdd-nnn by input date, the 8-digit
// quarter-sheet code and a 2-digit serial, or typed by hand.
#include "points/point_table.h"

#include <QDate>
#include <QString>

#include <optional>

namespace vantrel {

// The numbering choice of the basic settings (Option4).
enum class NumberingScheme { ByDate = 0, BySheetCode = 1, Manual = 2 };

// "yymmdd" of a date.
QString datePrefix(const QDate& date);

// The largest serial over every "*.csv" file of `folder`: field 9 of each line whose
// first prefix.size() characters equal `prefix`, read as a number from character
// `serialFrom` (1-based) on. Lines of every kind count; 0 when none matches.
double largestSerial(const QString& folder, const QString& prefix, int serialFrom);

// Whether a line of some "*.csv" file of `folder` has the registration number `registration`
// (field 9 before its first "*"; letter case ignored).
bool numberInFiles(const QString& folder, const QString& registration);

// prefix "-" and the serial after `largest`, at least `digits` digits (zeros before it); where
// those run out it gains a digit (999 is followed by 1000), so that no number is given twice.
QString nextNumber(const QString& prefix, double largest, int digits);

// Numbers a point panel of this program gave a new point not saved yet, one an owner: an
// import of field work planned meanwhile gives none of them (the panel's memo, photos and
// save use the number before the point is in any file). `number` "" releases the owner's.
// With `folder` (the point files' folder) the number is also held for every other process of
// that data folder (`vantrel import-gis` in a terminal): a record in `<folder>/.held_numbers`,
// locked while held, so that one a crash left holds nothing. An error making the record is
// returned ("" when held); the number stays held in this process.
QString holdNumber(const void* owner, const QString& number, const QString& folder = {});
// The largest serial of the held numbers that begin with `prefix` (as largestSerial reads it),
// those of this process and, with `folder`, those every process holds there; none, with
// `error` set, when a record there cannot be read (what it holds is not known).
std::optional<double> largestHeldSerial(const QString& prefix, int serialFrom, const QString& folder = {},
                                        QString* error = nullptr);
// Whether `number` (a registration number) is held by some panel (of any process, with
// `folder`); none, with `error` set, when a record there cannot be read.
std::optional<bool> numberHeld(const QString& number, const QString& folder = {}, QString* error = nullptr);

// The 8-digit code of the 1:25,000 quarter sheet holding the clicked map position (the
// texts of X and Y in degrees x 100000), through mesh_code_get.
QString sheetCodeOf(const QString& xText, const QString& yText);

// The largest measurement number of the table (the number labels), rounded to a whole
// number; what the spin of a new point starts from.
int largestMeasurementNumber(const PointTable& t);

}  // namespace vantrel
