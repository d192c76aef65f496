#include "core/paths.h"

#include <QDir>
#include <QFileInfo>

namespace vantrel {

QString joinPath(const QString& a, const QString& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  const bool aEnds = a.endsWith(QLatin1Char('/')) || a.endsWith(QLatin1Char('\\'));
  const bool bStarts = b.startsWith(QLatin1Char('/')) || b.startsWith(QLatin1Char('\\'));
  if (aEnds && bStarts) return a + b.mid(1);
  if (aEnds || bStarts) return a + b;
  return a + QLatin1Char('/') + b;
}

QStringList splitPath(const QString& path) {
  QStringList parts;
  QString cur;
  for (QChar c : path) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\')) {
      if (!cur.isEmpty()) parts.append(cur);
      cur.clear();
    } else {
      cur.append(c);
    }
  }
  if (!cur.isEmpty()) parts.append(cur);
  return parts;
}

QString lastPathPart(const QString& path) {
  const QStringList parts = splitPath(path);
  return parts.isEmpty() ? QString() : parts.back();
}

QString toSlashes(const QString& path) {
  QString p = path;
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return p;
}

QString findCaseInsensitive(const QString& folder, const QString& name) {
  const QString exact = joinPath(folder, name);
  if (QFileInfo::exists(exact)) return exact;
  QDir dir(folder);
  const QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  for (const QString& e : entries)
    if (e.compare(name, Qt::CaseInsensitive) == 0) return joinPath(folder, e);
  return exact;
}

bool isSafeComponent(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  for (QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')) return false;
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  }
  return true;
}

}  // namespace vantrel
