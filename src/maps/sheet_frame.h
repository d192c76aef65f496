#pragma once
// zahyo_r3: the open sheet's four corner texts become the sheet frame (corners in degrees
// x 100000, the reference origin and the metre factors) and the view extent in metres.
#include "maps/map_view.h"
#include "maps/sheet_corners.h"

namespace vantrel {

// Reads the texts by position: latitude letter 1, degrees 2-3, minutes 4-5, seconds from 6;
// longitude letter 1, degrees 2-4, minutes 5-6, seconds from 7. A sheet whose upper-left
// latitude is the smaller is taken as a southern sheet (axis mode 1). Southern latitudes
// are magnitudes (degrees, minutes and seconds all add up).
void zahyo_r3(MapView& view, const SheetCorners& corners);

}  // namespace vantrel
