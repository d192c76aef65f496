/*
 * Returns the test-fixed date while it is valid, else the machine's local date.
 */
#include "core/today.h"

namespace vantrel {

namespace {
QDate g_fixed;
}

QDate todaysDate() { return g_fixed.isValid() ? g_fixed : QDate::currentDate(); }

void fixTodaysDate(const QDate& date) { g_fixed = date; }

}  // namespace vantrel
