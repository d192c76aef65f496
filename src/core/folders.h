#pragma once
#include <QString>

namespace vantrel {

// Makes `path` and every missing folder above it, like QDir::mkpath, but each folder made is
// for the user alone (0700): on a machine several people use, a survey or the settings are
// not readable by the others. A folder that exists keeps its mode, so one the user opened to
// others on purpose stays open. True when `path` is a folder afterwards.
bool makeFolders(const QString& path);

}  // namespace vantrel
