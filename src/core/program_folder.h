#pragma once
#include <QString>

namespace vantrel {

// The program folder: settings files, reference data and temporary files. It is
// $VANTREL_HOME when set, else the folder of the executable.
QString programFolder();
// A file of the program folder.
QString programFile(const QString& name);
// A file shipped with the program (data/ is copied beside the executable): the program
// folder's own copy when it has one, else the one beside the executable.
QString shippedFile(const QString& name);

}  // namespace vantrel
