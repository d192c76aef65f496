#pragma once
// Whether a folder for the field holds work not yet taken into the point files: a new export
// into it would replace that work, so it is named and the user is told to import it first
// (or to export elsewhere).
#include <QString>
#include <QStringList>

namespace vantrel::gis {

struct PendingFieldWork {
  bool ok = false;   // the package could be planned as an import; else `error` says why
  QString error;     // in the current language
  // The package's private copy could not be written whole or read (the disk or the system,
  // not the package: an I/O error, a full temporary folder): nothing may replace it.
  bool copyFailed = false;
  // The package is another survey's ("" for this survey's), in a sentence: all its features
  // count as not yet imported.
  QString otherSurvey;
  // A line each for the features added, changed or unreadable in the field and not yet
  // imported, in the current language ("added points.csv ... (points 12)").
  QStringList features;
};

// The features of the field package `gpkgPath` that an import into `dataFolder` would still
// take in, by the import's plan (read from a private copy: nothing is written, nothing is
// asked). `pointFile`: the point file new features would go into (a full path).
PendingFieldWork pendingFieldWork(const QString& dataFolder, const QString& gpkgPath, const QString& pointFile);

// Why the package at `gpkgPath` must not be replaced: `pending`'s features named, with what
// the user may do; "" where nothing waits.
QString pendingFieldWorkText(const QString& gpkgPath, const PendingFieldWork& pending);

}  // namespace vantrel::gis
