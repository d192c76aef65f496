#pragma once
// A file named on the command line, as the desktop's menu entry passes it (Exec=vantrel %f)
// when the user double-clicks a point file or a stereonet plot file.
#include <QString>

namespace vantrel {

class frm_main;
class WindowRegistry;

enum class CommandLineFile {
  PointFile,  // its data folder and the file made current
  Stereonet,  // handed to the stereonet window
  Refused,    // the user was told why
};

// True for a stereonet plot file: TAB-separated lines of twelve fields, "L" in the third,
// the plot style from "{" in the fifth to "}" at the end of the twelfth.
bool isStereonetPlotFile(const QString& path);

// Opens `path` in the shown main window: a point file (<data folder>/chisou_men/<name>.csv)
// through the basic settings with that folder chosen as map and data folder and the file
// chosen; a stereonet plot file
// in the stereonet window; anything else, or a window that is not there, gets a message in
// the current language.
CommandLineFile openCommandLineFile(frm_main& w, const QString& path);

// "The file was not found" and the path, in the current language: a file named on the
// command line that is not there, or no regular file.
void tellFileNotFound(const QString& path);

// The file given on the command line at the program's start, opened just after the main
// window was shown. A stereonet window it opens stays in front: when the main window's
// first activation comes before the stereonet window's (the window system activates the
// first window mapped; at a first start its activation shows "Please Do [BasicSetting]"
// and the settings panel, which bring the main window up), the stereonet window is raised
// and activated again once that activation has been handled.
CommandLineFile openCommandLineFileAtStart(frm_main& w, const QString& path);

// The stereonet window of the registry ("frm_Stereonet") shown and given the file through
// its addPlotFile; a message when no such window is registered or it takes no files.
CommandLineFile openStereonetFile(WindowRegistry& windows, const QString& path);

}  // namespace vantrel
