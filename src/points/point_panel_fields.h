#pragma once
// The elevation field of the point panel: while the target type is "Boundary", entering
// Z (m) blanks and locks it; entering any other field of Text14 unlocks it again.
#include "points/point_panel.h"

namespace vantrel {

// Text14_GotFocus and Text14_KeyDown (the key is not used): the same steps.
void Text14_GotFocus(PointPanel& panel, int index);
void Text14_KeyDown(PointPanel& panel, int index, int keyCode, int shift);

// Runs Text14_GotFocus when a field of Text14 gets the focus or a key press.
void installText14Handlers(PointPanel& panel);

}  // namespace vantrel
