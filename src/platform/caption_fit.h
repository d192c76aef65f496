#pragma once
// Captions of a fixed width (a check box on a narrow panel) whose text in the other language
// is longer than the control: the font is made smaller, down to a floor, until it fits.
#include <QWidget>

namespace vantrel {

// Makes the font of a check box, radio button or single-line label smaller (half a point at
// a time, to 80 % of the window's font at most) until its caption fits its width; a caption
// that fits gets the window's font back. True when it fits.
bool fitCaption(QWidget* control);

}  // namespace vantrel
