// The GIS export's reading of a survey: a point file, a clinometer record file and a route
// file (parts between "%%"), collected into layers and written as a GeoPackage through OGR.
#include "fuzz_target.h"

#include "gis/survey_export.h"

#include <QDir>

using namespace vantrel;

VANTREL_FUZZ_TARGET(gis_survey) {
  fuzz::setUp();
  const QList<QByteArray> parts = fuzz::splitInput(fuzz::bytesOf(data, size));
  const QString folder = fuzz::home() + QStringLiteral("/gis");
  QDir(folder).removeRecursively();
  gis::ExportRequest req;
  req.dataFolder = folder;
  req.pointFiles = {fuzz::writeInput(QStringLiteral("gis/chisou_men/survey.csv"), parts.value(0))};
  fuzz::writeInput(QStringLiteral("gis/Tiltrak/records.csv"), parts.value(1));
  fuzz::writeInput(QStringLiteral("gis/chisou_men/keiro_out.dat"), "r1.txt\r\n");
  fuzz::writeInput(QStringLiteral("gis/chisou_men/gps/r1.txt"), parts.value(2));
  req.output = fuzz::home() + QStringLiteral("/gis_out.gpkg");
  const gis::Survey survey = gis::collectSurvey(req);
  for (const gis::Skipped& s : survey.skipped) gis::skippedText(s);
  gis::writeSurvey(req, survey, true);
  return 0;
}
