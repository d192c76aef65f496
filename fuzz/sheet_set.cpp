// The corner file <sheet>.set of a registered sheet, in both its forms, through to the
// sheet frame and the neighbour codes the opening makes of it.
#include "fuzz_target.h"

#include "core/csv.h"
#include "maps/georeference_file.h"
#include "maps/map_view.h"
#include "maps/neighbours.h"
#include "maps/sheet_corners.h"
#include "maps/sheet_frame.h"

using namespace vantrel;

VANTREL_FUZZ_TARGET(sheet_set) {
  fuzz::setUp();
  const QString path = fuzz::writeInput(QStringLiteral("maps/sheet.set"), fuzz::bytesOf(data, size));
  readSheetGeoreference(path);
  FieldArray fields(40);
  const int count = readGeoreferenceFields(path, fields);
  if (count == 0 || count < georeferenceFieldsNeeded(fields)) return 0;
  const SheetCorners corners = cornersFromGeoreference(fields);
  neighbourCodes(corners, true);
  neighbourCodes(corners, false);
  MapView view;
  zahyo_r3(view, corners);
  float cx = 0, cy = 0;
  view.henkan_px(view.view_xmax / 2, view.view_ymax / 2, cx, cy);
  return 0;
}
