#pragma once
// A GeoPackage that comes back from the field is outside input: it may hold views whose
// SELECT never ends, triggers that write elsewhere, virtual tables, rows of any size. Before
// GDAL reads it, a connection of our own that runs none of the package's SQL (no trigger, no
// view, no function of its schema) looks at the tables the import means to read, and the
// import's few rows go back through such a connection too. Part of the GDAL module.
#include "gis/gpkg_job.h"

#include <QString>
#include <QStringList>

namespace vantrel::gis {

// The tables of `names` that `path` holds as plain tables (as the package spells them);
// "" when each of them is within `bounds`, else why not. A name the package lacks is left out;
// a name that is a view or a virtual table is refused.
QString checkTablesToRead(const QString& path, const QStringList& names, const GpkgReadBounds& bounds, bool japanese,
                          QStringList* present);

// Writes the rows of `job` (no table made) with no trigger of the package run; false and
// why in `detail` when the file is left as it was. A table written that is not a plain
// table, or that carries triggers other than GDAL's own, is refused.
bool writeRowsGuarded(const GpkgWriteJob& job, QString* detail);

}  // namespace vantrel::gis
