#pragma once
#include <QDate>

namespace vantrel {

// The date registration numbers are made from: the machine's local date, or the date a test
// fixed so that a run across midnight numbers as a run within one day.
QDate todaysDate();
// Fixes the date `todaysDate` gives; an invalid date gives the machine's date back.
void fixTodaysDate(const QDate& date);

}  // namespace vantrel
