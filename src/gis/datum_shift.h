#pragma once
// A survey's positions taken from the datum they were recorded in to the datum of the
// export, with the program's own shift (core/tky2jgd): the TKY2JGD.par grid where it has a
// square, the three-parameter shift elsewhere, and the same shift undone step by step for
// the way back. Positions outside the area the program converts are refused, never
// written under another datum's name.
#include "gis/survey_export.h"

#include <QString>

namespace vantrel::gis {

// Converts one position (degrees) in place; false, untouched, outside the converted area.
// `grid` tells whether the grid gave the shift.
bool shiftPosition(Datum from, Datum to, double& lon, double& lat, bool* grid = nullptr);

struct DatumShift {
  bool ok = true;
  QString error;          // in the current language: the first position that cannot be converted
  qsizetype byGrid = 0;   // positions shifted by the grid
  qsizetype byFormula = 0;  // by the three-parameter shift
};
// Every position of every layer, to `to`; on failure the survey is left as it was.
DatumShift shiftSurvey(Survey& survey, Datum to);

// The datum's name in the current language ("Tokyo datum", "JGD2000").
QString datumName(Datum d);

}  // namespace vantrel::gis
