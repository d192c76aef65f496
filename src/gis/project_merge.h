#pragma once
// A new export over a QGIS project the user has saved in QGIS: the layers the export made are
// made anew (found by their ids, which every export gives them the same, or by their data
// source in a project of an earlier version), and everything else of the project stays as
// the user left it (their layers, groups, the order, the coordinate system, layouts, the
// project's settings). The project's text is changed only where a layer of the export is,
// so what QGIS wrote elsewhere stays byte for byte.
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel::gis {

// What a project holds: whether QGIS saved it (it then holds what QGIS and the user added),
// the layers the export made and the layers the user added, by the names the project shows.
struct ProjectContents {
  bool savedInQgis = false;
  QStringList exportLayers, userLayers;
};
// None, and why, for a text that is no QGIS project.
std::optional<ProjectContents> projectContents(const QString& qgs, QString* why);

// `old` with the export's layers of `fresh` in place of its own: a layer both hold is the
// fresh one under the old id (in the old one's place in the layer tree, with its visibility
// and, where the user renamed it, its name); a layer only `fresh` holds joins the tree beside
// its neighbours of `fresh`; one only `old` holds goes. `ownNames`: every name the export
// gives its layers (in either language, and their tables'), by which a layer the user did not
// rename is told. None, and why, when either text cannot be read.
std::optional<QString> mergeProject(const QString& old, const QString& fresh, const QStringList& ownNames, QString* why);

}  // namespace vantrel::gis
