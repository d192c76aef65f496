#pragma once
// A new export over an earlier one (a GeoPackage, its project) keeps what the user added:
// the survey's own layers and styles are made anew in a copy of the package there, whose
// other tables, views and styles stay; the project saved in QGIS keeps its other layers and
// settings, only the export's own layers being made anew. What cannot be carried over (a
// change made to the survey's own layers, a table of the user's under a name a layer of the
// survey takes, a trigger that would run within GDAL's writes, the style the user gave the
// survey's own layers) is named, and the older file is kept beside the new one.
#include "gis/survey_export.h"

#include <QString>
#include <QStringList>

namespace vantrel::gis {

struct RefreshPlan {
  // The GeoPackage there.
  bool packageThere = false;
  QStringList keptTables;    // the user's tables and views, carried over as they are
  QStringList dropTables;    // the earlier export's own, made anew
  QStringList takenTables;   // the user's, under a name a layer of the survey takes
  QStringList droppedTriggers;  // not GDAL's own: the new package lacks them
  QStringList changedLayers;    // the export's own layers changed since it wrote them
  // Why the package or project there cannot be read ("" where it can or none is there): a
  // new one replaces it, the file as it was kept beside.
  QString packageUnreadable, projectUnreadable;
  // The project there.
  bool projectThere = false;
  bool projectSaved = false;    // saved in QGIS: it holds what QGIS and the user added
  QStringList keptLayers;       // layers the user added, kept
  QStringList remadeLayers;     // the export's own, made anew (their style with them)
  // The names, in the output's folder, the older package and project are kept under when
  // something of them is not carried over; "" where nothing is lost.
  QString packageCopy, projectCopy;
  // Why the plan cannot be made (nothing is then written), in the current language.
  QString error;
  // What the export did with what is there (`written`), or would do (then no older file is
  // named: none is written yet), in the current language, a line each.
  QString text(bool written = true) const;
};

// What an export of `survey` as `req` does with the GeoPackage and project at its output.
RefreshPlan planRefresh(const ExportRequest& req, const Survey& survey);

}  // namespace vantrel::gis
