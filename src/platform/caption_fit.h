#pragma once
// Captions of a fixed width (a check box on a narrow panel) whose text in the other language
// is longer than the control: the font is made smaller, down to a floor, until it fits.
#include <QWidget>

namespace vantrel {

// Makes the font of a check box, radio button or single-line label smaller (half a point at
// a time, to 80 % of the window's font at most) until its caption fits its width; a caption
// that fits gets the window's font back. True when it fits.
bool fitCaption(QWidget* control);

// Fits `control` as fitCaption does when it is first shown (before it is painted), or at
// fitDeferredCaptions(), whichever comes first. For a caption on a panel hidden at the
// start: each smaller size tried loads a font, which the window's first painting need not
// wait for. A control already shown is fitted at once.
void fitCaptionWhenShown(QWidget* control);

// Fits every caption still waiting for its first showing.
void fitDeferredCaptions();

}  // namespace vantrel
