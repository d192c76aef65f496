#pragma once
// Where folder lists and file dialogs for the user's own files start.
#include <QString>

namespace vantrel {

// The data folder when it is there, else the map folder, else the home folder; never the
// folder the program was started from (that may be a source tree or anything else).
QString userFolder();

}  // namespace vantrel
