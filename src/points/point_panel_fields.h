#pragma once
// The elevation field of the point panel. Choosing "Boundary" as the target type blanks and
// locks Z (m); entering any field of Text14 unlocks it again. Only the user's own change of
// the target blanks it: entering the field, or the lists being refilled, keeps what was typed.
#include "points/point_panel.h"

namespace vantrel {

// Text14_GotFocus and Text14_KeyDown (the key is not used): the same steps.
void Text14_GotFocus(PointPanel& panel, int index);
void Text14_KeyDown(PointPanel& panel, int index, int keyCode, int shift);
// The user chose or typed a target type in Combo7.
void Combo7_UserChange(PointPanel& panel);

// Runs Text14_GotFocus when a field of Text14 gets the focus or a key press, and
// Combo7_UserChange when the user changes the target type.
void installText14Handlers(PointPanel& panel);

}  // namespace vantrel
