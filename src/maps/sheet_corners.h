#pragma once
// The four corner texts of the open sheet (corner_text_ul_lat and the others): a hemisphere
// letter followed by degrees, minutes and seconds without separators, such as N354500.000
// and E1393730.000. They come from the 1:25,000 catalogue, the 1:50,000 catalogue, the code
// of a quarter sheet or the sheet's georeference file.
#include "core/csv.h"
#include "maps/sheet_catalogue.h"

#include <QString>

namespace vantrel {

struct SheetCorners {
  QString ul_lat, ul_lon, lr_lat, lr_lon;
  bool operator==(const SheetCorners&) const = default;
};

// From a ZUMEI.CSV row: its texts after "N" and "E".
SheetCorners cornersFromCatalogue25000(const ZumeiRow& row);
// From a 50000.CSV row: its twelve numbers formatted "00", "00", "00.##0".
SheetCorners cornersFromCatalogue50000(const ZumeiRow& row);
// From an eight-digit quarter-sheet code.
SheetCorners cornersOfQuarterSheet(const QString& code);
// From the fields of a georeference line in either form (all empty: zero angles).
SheetCorners cornersFromGeoreference(const FieldArray& fields);

// Fields a georeference line of this form must have: 16 for the current form, 12 for the older.
int georeferenceFieldsNeeded(const FieldArray& fields);

}  // namespace vantrel
