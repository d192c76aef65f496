#pragma once
// The folder for the field as the export writes it, for the tests of the way back: identities
// on, no clinometer records or routes, and no declination, so that the angles stay as typed.
#include "gis/field_package.h"
#include "gis/survey_export.h"

#include <QString>

#include <optional>

namespace vantrel::test {

inline gis::FieldPackageResult exportForTheField(const QString& data, const QString& points, const QString& folder,
                                                 bool replace = false, const QString& mapFolder = {}) {
  gis::ExportRequest req;
  req.dataFolder = data;
  req.mapFolder = mapFolder;
  req.pointFiles = {points};
  req.clinometer = false;
  req.routes = false;
  req.fieldIdentity = true;
  req.declination = [](double, double) { return std::optional<double>(0.0); };
  return gis::writeFieldPackage(req, gis::collectSurvey(req), folder, replace);
}

}  // namespace vantrel::test
