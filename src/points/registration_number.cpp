#include "points/registration_number.h"

#include "core/basic_number.h"
#include "core/csv.h"
#include "core/mesh_code.h"
#include "core/paths.h"
#include "core/textfile.h"

#include <QDir>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vantrel {

QString datePrefix(const QDate& date) {
  const QString year = QString::number(date.year()).rightJustified(4, QLatin1Char(' '));
  return year.mid(2, 2) + QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) +
         QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
}

namespace {
// Field 9 (the registration number) of every line of every "*.csv" file of `folder`, until
// `each` returns false.
void eachNumber(const QString& folder, const std::function<bool(const QString&)>& each) {
  FieldArray f(kPointLineItems);
  for (const QString& name : QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name)) {
    const QString path = joinPath(folder, name);
    if (!fileExists(path)) continue;
    const auto lines = readLines(path);
    if (!lines) continue;
    for (const QString& line : *lines) {
      csv_split(line, f);
      if (!each(f[9])) return;
    }
  }
}
}  // namespace

double largestSerial(const QString& folder, const QString& prefix, int serialFrom) {
  double n = 0;
  eachNumber(folder, [&](const QString& number) {
    if (number.left(prefix.size()) == prefix) n = std::max(n, val(QStringView(number).mid(serialFrom - 1)));
    return true;
  });
  return n;
}

bool numberInFiles(const QString& folder, const QString& registration) {
  bool found = false;
  eachNumber(folder, [&](const QString& number) {
    found = number.section(QLatin1Char('*'), 0, 0).compare(registration, Qt::CaseInsensitive) == 0;
    return !found;
  });
  return found;
}

QString nextNumber(const QString& prefix, double largest, int digits) {
  // Where the serial's digits run out it gains one: a serial wrapping to 000 gave a number
  // (and with it a memo, photos and a field sheet) that a point of the day already had.
  const double next = std::floor(std::max(largest, 0.0)) + 1;
  return prefix + QLatin1Char('-') + numberText(next).rightJustified(digits, QLatin1Char('0'));
}

namespace {
// The panel holds its number on the window's thread; an import plans on a worker.
QMutex heldLock;
QHash<const void*, QString>& held() {
  static QHash<const void*, QString> numbers;
  return numbers;
}
}  // namespace

void holdNumber(const void* owner, const QString& number) {
  const QMutexLocker lock(&heldLock);
  if (number.isEmpty()) held().remove(owner);
  else held().insert(owner, number);
}

double largestHeldSerial(const QString& prefix, int serialFrom) {
  const QMutexLocker lock(&heldLock);
  double n = 0;
  for (const QString& number : std::as_const(held()))
    if (number.left(prefix.size()) == prefix) n = std::max(n, val(QStringView(number).mid(serialFrom - 1)));
  return n;
}

bool numberHeld(const QString& number) {
  const QMutexLocker lock(&heldLock);
  for (const QString& h : std::as_const(held()))
    if (h.compare(number, Qt::CaseInsensitive) == 0) return true;
  return false;
}

QString sheetCodeOf(const QString& xText, const QString& yText) {
  // Arc-seconds split into degrees, minutes and seconds, in single precision.
  auto split = [](float s, float& d, float& m, float& sec) {
    d = std::trunc(s / 3600);
    m = std::trunc((s - d * 3600) / 60);
    sec = s - d * 3600 - m * 60;
  };
  const float sx = static_cast<float>(val(xText) / 100000 * 3600);
  const float sy = static_cast<float>(val(yText) / 100000 * 3600);
  float lonD, lonM, lonS, latD, latM, latS;
  split(sx, lonD, lonM, lonS);
  split(sy, latD, latM, latS);
  QString rowCol, quarter;
  mesh_code_get(latD, latM, latS, lonD, lonM, lonS, rowCol, quarter);
  return quarter;
}

int largestMeasurementNumber(const PointTable& t) {
  double m = 0;
  for (const PointEntry& e : t.entries()) {
    const double label = val(e.label);
    if (!e.number.contains(QLatin1Char('*')) && !(label > 0)) continue;
    if (label > m) m = std::nearbyint(label);  // halves to even
  }
  return m > 32767 ? 32767 : static_cast<int>(m);
}

}  // namespace vantrel
