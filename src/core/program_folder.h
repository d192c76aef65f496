#pragma once
#include <QString>

namespace vantrel {

// The program folder: settings files, reference data and temporary files. It is
// $VANTREL_HOME when set, else the folder of the executable.
QString programFolder();
// A file of the program folder.
QString programFile(const QString& name);

}  // namespace vantrel
