#pragma once
// The record of edits a field package keeps of itself: triggers of the program's own, in
// plain SQL (QGIS, QField and GDAL run them as they write), that log each insert, update and
// delete of a feature of a layer into the package's table `edit_log` (the copy, the sequence
// as the table's key, the layer as exported, the feature id, what was done). They name no
// column but the feature id, so that a column may still be renamed or dropped in a GIS. The
// copy's identity is made by the first edit on it. Recognised by their whole definition, as
// GDAL's own are.
#include <QString>
#include <QStringList>

namespace vantrel::gis {

// The statements that make the triggers logging the edits of the layer `layer`, on the table
// `table` (the layer's name when made; a rename of the table changes only this one).
QStringList editLogTriggerSql(const QString& layer, const QString& table);
// The names of those triggers.
QStringList editLogTriggerNames(const QString& layer);

// Whether the trigger `name` on `table`, defined by `sql`, is exactly one of the log's.
bool isEditLogTrigger(const QString& name, const QString& table, const QString& sql);

}  // namespace vantrel::gis
