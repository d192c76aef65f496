#pragma once
// A folder that need not exist yet, asked through the prompter: with the real one the user
// may also type the name of a new folder (in a folder that exists), which the caller then
// makes; a scripted prompter is asked chooseFolder.
#include <QString>

namespace vantrel {

QString chooseNewFolder(const QString& title, const QString& folder);

}  // namespace vantrel
