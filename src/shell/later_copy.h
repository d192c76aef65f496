#pragma once
// The running copy's answer to a later copy of the program (a double-click while it runs).
#include "shell/single_instance.h"

namespace vantrel {

class frm_main;

// The main window to the front, then the file the later copy was given opened as a file
// named at the start is: an existing regular file through openCommandLineFile, a path that
// was none told as not found.
void answerLaterCopy(frm_main& w, const LaterCopyRequest& request);

}  // namespace vantrel
