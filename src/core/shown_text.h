#pragma once
// Text from a file or a package shown on a terminal or in a message: a name may hold any
// character, and terminal escapes or a line end in it would clear the screen, set the
// window's title or forge a line of output.
#include <QString>

namespace vantrel {

// `text` with every control character (C0, DEL, C1) and every character that turns the
// direction of the text shown as an escape (\n, \t, \x1b, \u202e): printable as one line.
QString shownSafely(const QString& text);

}  // namespace vantrel
