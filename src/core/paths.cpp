/*
 * Path helpers that treat '\' and '/' alike. They join paths without doubled separators and split
 * them into non-empty parts. They map a stored path, possibly with a drive letter, to one on this
 * machine by searching beneath a nearby folder. They also find a name in a folder regardless of
 * case and list names whose bytes do not survive the local file-name encoding.
 */
#include "core/paths.h"

#include "core/cp932.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>

#include <cstring>

namespace vantrel {

QString joinPath(const QString& a, const QString& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  const bool aEnds = a.endsWith(QLatin1Char('/')) || a.endsWith(QLatin1Char('\\'));
  const bool bStarts = b.startsWith(QLatin1Char('/')) || b.startsWith(QLatin1Char('\\'));
  // Only one separator is dropped: "a/" and "/b" give "a/b".
  if (aEnds && bStarts) return a + b.mid(1);
  if (aEnds || bStarts) return a + b;
  return a + QLatin1Char('/') + b;
}

QStringList splitPath(const QString& path) {
  QStringList parts;
  QString cur;
  // Runs of separators, and leading or trailing ones, give no empty parts: "\a//b\" gives a and b.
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

QString localPath(const QString& stored, const QString& near) {
  QString p = toSlashes(stored.trimmed());
  if (p.isEmpty()) return p;
  const bool drive = p.size() >= 2 && p[1] == QLatin1Char(':') && p[0].isLetter();
  if (!drive) return p.startsWith(QLatin1Char('/')) ? p : joinPath(near, p);
  const QStringList parts = splitPath(p.mid(2));
  const QString whole = QLatin1Char('/') + parts.join(QLatin1Char('/'));
  if (parts.isEmpty() || QFileInfo::exists(whole) || near.isEmpty()) return whole;
  // The longest tail is tried first, and for each tail every folder from `near` up to the root.
  // For "C:\a\b\model2" beneath /s, /s/a/b/model2 is tried before /s/b/model2, so a longer
  // matching tail wins over a nearer folder.
  for (qsizetype n = parts.size(); n >= 1; --n) {
    const QString tail = parts.mid(parts.size() - n).join(QLatin1Char('/'));
    for (QDir dir(QDir(near).absolutePath());;) {
      const QString candidate = dir.filePath(tail);
      if (QFileInfo::exists(candidate)) return candidate;
      if (dir.isRoot() || !dir.cdUp()) break;
    }
  }
  return whole;
}

QString findCaseInsensitive(const QString& folder, const QString& name) {
  const QString exact = joinPath(folder, name);
  if (QFileInfo::exists(exact)) return exact;
  // The folder's names read as they lie (a card's zoom folder holds thousands of tiles); where
  // several differ only in case, the one first in QDir's order, as before.
  QStringList found;
  // This scan is only reached when the exact name is absent, so every match found differs in case.
  if (DIR* d = opendir(QFile::encodeName(folder).constData())) {
    while (const dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      const QString n = QFile::decodeName(e->d_name);
      if (n.compare(name, Qt::CaseInsensitive) == 0) found << n;
    }
    closedir(d);
  }
  if (found.size() > 1) {
    // The folder's listing order decides among several matches; a single match skips this second
    // listing.
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& e : entries)
      if (e.compare(name, Qt::CaseInsensitive) == 0) return joinPath(folder, e);
  }
  return found.isEmpty() ? exact : joinPath(folder, found.front());
}

bool isSafeComponent(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  for (QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')) return false;
    // C0 control characters and DEL.
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  }
  return true;
}

QStringList namesNotInUtf8(const QString& folder, const QString& suffix) {
  QStringList out;
  DIR* d = opendir(QFile::encodeName(folder).constData());
  if (!d) return out;
  const QByteArray end = suffix.toUpper().toLatin1();
  while (const dirent* e = readdir(d)) {
    const QByteArray n(e->d_name);
    // A name is kept only when decoding and re-encoding does not give back its bytes, and when its
    // upper-cased bytes end with the upper-cased suffix.
    if (QFile::encodeName(QFile::decodeName(n)) == n || !n.toUpper().endsWith(end)) continue;
    out << fromCp932(n);
  }
  closedir(d);
  // Sorted, since readdir gives no set order.
  out.sort();
  return out;
}

}  // namespace vantrel
