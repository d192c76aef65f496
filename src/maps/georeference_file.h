#pragma once
// <map>.set beside a sheet image that no catalogue describes: one line giving the upper-left
// and lower-right corners as hemisphere letter, degrees, minutes and seconds of longitude
// and latitude. The current form has 16 fields (with letters), the older form 12 (without;
// east and north). The texts are kept as typed; readers that need numbers take each
// field's leading number.
#include "core/csv.h"

#include <QString>

#include <array>
#include <optional>

namespace vantrel {

struct CornerCoordinate {
  QString letter, degrees, minutes, seconds;
};

// Upper-left longitude, upper-left latitude, lower-right longitude, lower-right latitude.
struct SheetGeoreference {
  std::array<CornerCoordinate, 4> entries;
};

// The georeference file of a sheet: `<folder>/<sheet name>.set`, found without regard to
// case. Empty when the sheet name is not one safe file-name component.
QString georeferencePath(const QString& folder, const QString& sheetName);

// The fields of the file's first line, split at commas into `fields` (cleared first);
// returns the number of fields, 0 when the file is missing, empty or unreadable.
int readGeoreferenceFields(const QString& path, FieldArray& fields);

// True when field 1, upper-cased, is "E" or "W" (the 16-field form).
bool isCurrentGeoreferenceForm(const FieldArray& fields);

// The reading routine of the registration and corner editing windows: nullopt when the
// file is missing or empty (the boxes keep what they hold). Only field 1 is upper-cased;
// the older form gets the letters E, N, E, N.
std::optional<SheetGeoreference> readSheetGeoreference(const QString& path);

// Writes the 16-field line, replacing any old file atomically.
bool writeSheetGeoreference(const QString& path, const SheetGeoreference& geo, QString* error = nullptr);

}  // namespace vantrel
