#pragma once
#include <QString>

namespace vantrel {

// The program folder: settings files, reference data and temporary files. It is
// $VANTREL_HOME when set; else, for an installed program, $XDG_DATA_HOME/vantrel (made 0700 when
// missing; an installed program never writes beside its executable); else, in the build
// tree, the folder of the executable.
QString programFolder();
// A file of the program folder.
QString programFile(const QString& name);
// True when the executable runs from an installed tree: <prefix>/bin beside
// <prefix>/share/vantrel.
bool isInstalled();
// Where the files of data/ are shipped: <prefix>/share/vantrel for an installed program,
// else the folder of the executable (the build copies data/ beside it).
QString shippedFolder();
// A file shipped with the program: the program folder's own copy when it has one, else the
// shipped one.
QString shippedFile(const QString& name);

}  // namespace vantrel
