#pragma once
// A GeoPackage a new export goes over may hold what the user added (layers, tables, styles,
// triggers). What it holds is read, and what must go before GDAL writes into a copy of it is
// taken away, through a connection of SQLite's own that runs none of the package's SQL. Part
// of the GDAL module.
#include "gis/ogr_job.h"

#include <QString>
#include <QStringList>

namespace vantrel::gis {

// The package's tables and views other than GDAL's own, its style rows, its triggers that
// are not GDAL's own (by their whole definitions) and the definitions that would run SQL of
// the package (in the language `japanese` says); false and why in `why`.
bool readInventory(const QString& path, GpkgInventory& out, QString* why, bool japanese);

// Drops the triggers of `triggers` from the package `path` (a private copy), with none of its
// triggers run; false and why in `why`.
bool dropTriggers(const QString& path, const QStringList& triggers, QString* why);

}  // namespace vantrel::gis
