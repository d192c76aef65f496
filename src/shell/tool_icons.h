#pragma once

#include <QIcon>

namespace vantrel {

// The main window's three picture buttons draw their own images: a theme lookup for a
// style's standard icons costs several milliseconds of the start, before the first paint.
enum class ToolIcon { AddPicture, EditPicture, SaveView };

// An icon drawn at whatever size and state it is asked for (grey when disabled).
QIcon toolIcon(ToolIcon kind);

}  // namespace vantrel
