#pragma once
// The registered sheets of a data folder (<sheet>.BMP with its corners in <sheet>.set) as
// georeferenced GeoTIFFs, written through the GDAL module from the image and its corners:
// the image's pixels copied as they are where the corners form a rectangle of the
// coordinate system written, else warped through tie points the program's datum shift
// placed. The sheet images are only read.
#include "gis/survey_export.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vantrel::gis {

struct RegisteredSheet {
  QString name;   // the sheet's name: its image's name without the extension
  QString image;  // the image file
  // The registered corners (degrees, east and north positive): the image's outer edges.
  double west = 0, north = 0, east = 0, south = 0;
};

struct SheetScan {
  std::vector<RegisteredSheet> sheets;  // by name
  QStringList problems;  // sheets left out and why, in the current language
};
// The sheets of `dataFolder` that have a georeference file and an image beside it.
SheetScan registeredSheets(const QString& dataFolder);

// The GeoTIFF of a sheet at `target`, in the datum `to` (its corners are in `from`).
// "" on success, else why not in the current language.
QString writeSheetTiff(const RegisteredSheet& sheet, Datum from, Datum to, const QString& target);

struct SheetsRequest {
  QString dataFolder;
  QString outputFolder;  // <outputFolder>/<sheet>.tif
  Datum datum = Datum::Tokyo;
  std::optional<Datum> surveyDatum;  // the corners' datum, when it is not `datum`
};
// The .tif names of the sheets.
QStringList sheetOutputFiles(const SheetsRequest& req, const SheetScan& scan);
// Writes every sheet under temporary names in the output folder and renames them into
// place; an existing .tif is replaced only when `replace` is true.
WriteResult writeSheets(const SheetsRequest& req, const SheetScan& scan, bool replace);

}  // namespace vantrel::gis
