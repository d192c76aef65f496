#pragma once
// The application's style: the platform's own, unchanged in every drawing, except that the
// icon of the menu bar's extension button (shown only when the menus do not fit) is read
// when it is first drawn instead of when a menu bar is made. Reading it at once asks every
// image format plugin whether it reads PNG, loading and relocating each (some 6 ms of a
// start); the pictures the program shows load them when they need them.
class QStyle;

namespace vantrel {

// Makes the application's style the platform's own behind that deferral; once, after the
// QApplication is made and before any window. Later calls change nothing.
void useProgramStyle();

// Whether `style` is the one useProgramStyle set.
bool isProgramStyle(const QStyle* style);

}  // namespace vantrel
