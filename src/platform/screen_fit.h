#pragma once
// Windows designed for a large screen opened on a small one: a window never opens larger
// than the available area of its screen (its frame included), and what no longer fits is
// reached by scrolling.
#include <QMargins>

class QWidget;

namespace vantrel {

// Before a top-level window is shown: shrinks it to the available area of its screen (the
// screen of its parent's window, else its own) and moves its frame onto that area, centred
// over its parent's window when its design gives no place. Unless the
// window lays itself out for any size (`adaptsToSize`), its controls go into a scroll area
// the first time it is made smaller than its design.
void fitToScreen(QWidget* window, bool adaptsToSize = false);

// The frame the window system puts round a window: measured on a shown window, else on
// another shown window, else a usual title bar and border.
QMargins windowFrameMargins(const QWidget* window);

}  // namespace vantrel
