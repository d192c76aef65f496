#pragma once
// Point symbols drawn by name at a canvas position, and the box outline LBOX that the
// square symbols use. Positions and sizes are canvas units (the map transform's output);
// colours are 0x00BBGGRR values.
#include "maps/device_context.h"

#include <QString>

namespace vantrel {

// Closed outline (x1, y1) -> (x2, y1) -> (x2, y2) -> (x1, y2) -> (x1, y1) as one polyline,
// with the pen of the line primitive. A width below 1 becomes 1 in the caller's variable.
void LBOX(DeviceContext& dc, float x1, float y1, float x2, float y2, int style, int& width, int colour);

// True for a name that kigou_out draws ("○", "circle", "▲", "filled triangle", ...).
bool isSymbolName(const QString& name);

// Draws the named symbol centred at (x, y) with half-size size / 2 x 10. `width` is set to
// 2, the width of every outline; `displaySize` (the size box of the main window) gives the
// pen of the open circles. A name outside the list (compared exactly) draws nothing.
void kigou_out(DeviceContext& dc, float x, float y, int colour, int& width, float size, const QString& name,
               double displaySize);

}  // namespace vantrel
